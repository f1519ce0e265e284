// A module command served by one endpoint-table row ("get role <project>"), run in-process through
// app::Run against a loopback service that answers at once, next to the bare post of the same
// request through httpclient::Client. Counters: p50 and p95 of both, in microseconds, and the share
// of the command's median spent outside the request (routing, provider selection, loading the
// configuration, building the body, printing).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/command.h"
#include "base/files.h"
#include "httpclient/client.h"
#include "support.h"

namespace {

constexpr char kAnswer[] = R"({"code":200,"data":[{"id":"1","name":"Sales"}]})";

// Answers every request on 127.0.0.1 with kAnswer, one connection at a time.
class LoopbackService {
 public:
  LoopbackService() {
    fd_ = vellora::bench::ListenLoopback(16, port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackService() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    while (!stop_) {
      int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) return;
      Answer(conn);
      ::close(conn);
    }
  }

  static void Answer(int conn) {
    std::string request;
    char buf[4096];
    size_t body_at = std::string::npos;
    size_t want = 0;
    for (;;) {
      ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, static_cast<size_t>(n));
      if (body_at == std::string::npos && (body_at = request.find("\r\n\r\n")) != std::string::npos) {
        body_at += 4;
        std::string head = request.substr(0, body_at);
        std::transform(head.begin(), head.end(), head.begin(), ::tolower);
        size_t at = head.find("content-length:");
        if (at != std::string::npos) want = std::stoul(head.substr(at + 15));
      }
      if (body_at != std::string::npos && request.size() >= body_at + want) break;
    }
    std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
        std::to_string(sizeof kAnswer - 1) + "\r\n\r\n" + kAnswer;
    (void)!::write(conn, answer.data(), answer.size());
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double Percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<size_t>(p * static_cast<double>(samples.size())))];
}

double MicrosSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_RunTableRowAgainstLoopback(benchmark::State& state) {
  LoopbackService service;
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
