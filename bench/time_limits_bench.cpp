// How soon each time limit ends its wait: the tests prove that a limit ends a stalled peer, this
// measures that it does so near the limit rather than when the peer gives up. Each case reports
// its wall time per iteration; aim: under the limit plus 0.5 s (the peers here would take 1.5 s to
// 30 s).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "base/error.h"
#include "base/process.h"
#include "config/config.h"
#include "formula/runner.h"
#include "modules/request.h"
#include "projectlayout/doctor.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/solvane_env.h"
#include "support/temp_dir.h"

namespace {

using vellora::test::FakeResponse;
using vellora::test::FakeServer;

// A setup-service post whose answer comes 1.5 s late, against a 50 ms limit.
void BM_StalledServiceTimeLimit(benchmark::State& state) {
  vellora::test::EnvGuard env{{"VELLORA_ACCESS_TOKEN", std::nullopt},
                              {"http_proxy", std::nullopt},
                              {"HTTP_PROXY", std::nullopt}};
  FakeServer server;
  vellora::test::TempProject project;
  const nlohmann::json dev = vellora::test::CompleteSolvaneEnv(server.url());
  project.WriteConfig(nlohmann::json{{"use", "dev"}, {"dev", dev}}.dump());
  const vellora::config::Config cfg = vellora::config::Load(project.path());
  const vellora::modules::ScopedRequestTimeLimitForTesting limit(std::chrono::milliseconds(50));
  nlohmann::json answer;
  for (auto _ : state) {
    server.Enqueue("POST", "/setup/api/role/queryRole", FakeResponse::Json("{}").WithDelay(1500));
    try {
      vellora::modules::PostClassResponse(project.path(), cfg, "setup", "/api/role/queryRole",
                                          nlohmann::json::object(), answer);
      state.SkipWithError("the stalled post succeeded");
      break;
    } catch (const vellora::Error&) {
    }
  }
}
BENCHMARK(BM_StalledServiceTimeLimit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The test server stopping while a client keeps its idle keep-alive connection open.
void BM_FakeServerStopWithOpenConnection(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto server = std::make_unique<FakeServer>();
    server->On("GET", "/", FakeResponse::Text("hi"));
    const std::string url = server->url();  // http://127.0.0.1:<port>
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1))));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      state.SkipWithError("cannot connect to the test server");
      break;
    }
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    char buf[512];
    (void)!::read(fd, buf, sizeof buf);  // the answer: the connection is now idle and open
    state.ResumeTiming();
    server.reset();
    state.PauseTiming();
    ::close(fd);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FakeServerStopWithOpenConnection)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The layout doctor against a git that would answer after 5 s, with a 200 ms limit per command.
void BM_LayoutDoctorSlowGit(benchmark::State& state) {
  vellora::test::TempDir bin("vellora-slowgit-*");
  bin.Write("git", "#!/bin/sh\nsleep 5\n", 0755);
  vellora::test::EnvGuard env{{"PATH", bin.path() + ":/usr/bin:/bin"}};
  vellora::test::TempProject project;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vellora::projectlayout::Doctor(project.path(), {std::chrono::milliseconds(200)}));
  }
}
BENCHMARK(BM_LayoutDoctorSlowGit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A child that would run 30 s, with a background child in its group, against a 200 ms limit.
void BM_ProcessTimeLimit(benchmark::State& state) {
  vellora::base::ProcessOptions options;
  options.argv = {"sh", "-c", "sleep 30 & sleep 30"};
  options.timeout = std::chrono::milliseconds(200);
  for (auto _ : state) {
    if (!vellora::base::RunProcess(options).timed_out) {
      state.SkipWithError("the child was not stopped by the limit");
      break;
    }
  }
}
BENCHMARK(BM_ProcessTimeLimit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The validation-rule compiler stalling after some output, against a 300 ms limit.
void BM_ValidationCompilerTimeLimit(benchmark::State& state) {
  const vellora::formula::ScopedValidationCompilerTimeoutForTesting limit(std::chrono::milliseconds(300));
  for (auto _ : state) {
    auto run = vellora::formula::RunValidationCompilerCommand("/bin/sh", {"-c", "printf partial; exec sleep 30"});
    if (run.error != "compiler timed out") {
      state.SkipWithError("the compiler was not stopped by the limit");
      break;
    }
  }
}
BENCHMARK(BM_ValidationCompilerTimeLimit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
