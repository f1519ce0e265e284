// A module command served by one endpoint-table row ("get role <project>"), run in-process through
// app::Run against a loopback service that answers at once, next to the bare post of the same
// request through httpclient::Client. Counters: p50 and p95 of both, in microseconds, and the share
// of the command's median spent outside the request (routing, provider selection, loading the
// configuration, building the body, printing).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/command.h"
#include "base/files.h"
#include "httpclient/client.h"
#include "support.h"

namespace {

constexpr char kAnswer[] = R"({"code":200,"data":[{"id":"1","name":"Sales"}]})";

double Percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<size_t>(p * static_cast<double>(samples.size())))];
}

double MicrosSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_RunTableRowAgainstLoopback(benchmark::State& state) {
  vellora::bench::LoopbackService service(kAnswer);
  std::string project = vellora::base::MakeTempDir("", "vellora-bench-*");
  nlohmann::json env = {{"setupSvc", service.url() + "/setup"},
                        {"apiSvc", service.url() + "/apisvc"},
                        {"baseUrl", service.url()},
                        {"accessToken", "AT0"},
                        {"secretKey", "SK"},
                        {"pluginToken", "PT"}};
  vellora::base::WriteFile(project + "/vellora-cli.config.json",
                           nlohmann::json{{"use", "dev"}, {"dev", env}}.dump());
  const std::vector<std::string> words = {"get", "role", project};
  const vellora::httpclient::Client bare(vellora::httpclient::Transport({std::chrono::seconds(60)}));

  std::vector<double> run_us, post_us;
  for (auto _ : state) {
    std::ostringstream out, err;
    auto start = std::chrono::steady_clock::now();
    int status = vellora::app::Run(words, out, err, project);
    run_us.push_back(MicrosSince(start));
    if (status != 0) state.SkipWithError(err.str().c_str());

    state.PauseTiming();
    nlohmann::json answer;
    start = std::chrono::steady_clock::now();
    bare.PostClass(service.url() + "/setup/api/role/queryRole", nlohmann::json::object(), "AT0", &answer);
    post_us.push_back(MicrosSince(start));
    state.ResumeTiming();
  }
  vellora::base::RemoveAll(project);
  if (run_us.empty()) return;
  const double run_p50 = Percentile(run_us, 0.50);
  const double post_p50 = Percentile(post_us, 0.50);
  state.counters["run_p50_us"] = run_p50;
  state.counters["run_p95_us"] = Percentile(run_us, 0.95);
  state.counters["post_p50_us"] = post_p50;
  state.counters["post_p95_us"] = Percentile(post_us, 0.95);
  state.counters["outside_request_share"] = run_p50 > 0 ? std::max(0.0, run_p50 - post_p50) / run_p50 : 0;
}
BENCHMARK(BM_RunTableRowAgainstLoopback)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
