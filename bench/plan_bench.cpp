// `vellora plan objects <spec>` against a loopback fake MetadataService: the whole command
// (routing, configuration, tokens, request body, re-indented answer) beside the bare exchange of
// the same request through the same HTTP client. The difference between the two is the
// command's own share; it should stay within a few milliseconds.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/command.h"
#include "httpclient/transport.h"
#include "metadata/connection.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace {

using vellora::test::FakeResponse;

constexpr const char* kSpec = R"({"name":"Account","fields":[{"name":"A","type":"S"}]})";
constexpr const char* kAnswer =
    R"({"planId":"P1","domain":"objects","changes":[{"op":"create","path":"objects/Account"}],"valid":true})";

struct Fixture {
  vellora::test::EnvGuard env{{"VELLORA_METADATA_SERVICE_URL", std::nullopt},
                              {"VELLORA_METADATA_SERVICE_ACCESS_TOKEN", std::nullopt},
                              {"http_proxy", std::nullopt},
                              {"HTTP_PROXY", std::nullopt}};
  vellora::test::FakeServer server;
  vellora::test::TempProject project;
  Fixture() {
    server.On("POST", "/metadata/v1/plans", FakeResponse::Json(kAnswer));
    nlohmann::json config = {
        {"use", "dev"},
        {"dev", {{"metadataService", {{"url", server.url()}, {"accessToken", "T"}}}, {"accessToken", "U"}}}};
    project.WriteConfig(config.dump());
  }
};

void BM_PlanCommand(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    std::ostringstream out, err;
    int status = vellora::app::Run({"plan", "objects", kSpec}, out, err, f.project.path());
    if (status != 0) state.SkipWithError(err.str().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PlanCommand)->Unit(benchmark::kMillisecond);

void BM_BareExchange(benchmark::State& state) {
  Fixture f;
  vellora::httpclient::Transport http = vellora::metadata::DefaultTransport();
  vellora::httpclient::Request request;
  request.method = "POST";
  request.url = f.server.url() + "/metadata/v1/plans";
  request.body = kSpec;
  vellora::httpclient::SetHeader(request.headers, "Content-Type", "application/json; charset=utf-8");
  for (auto _ : state) {
    vellora::httpclient::Response response = http.Do(request);
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_BareExchange)->Unit(benchmark::kMillisecond);

}  // namespace
