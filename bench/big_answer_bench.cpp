// Module commands that print a large service answer, run as a user runs them: the built binary,
// started once per run against a loopback service. `get user` and `get role` print an answer of
// 100,000 records (22 MB) whole; `get object` reshapes two lists of 50,000 objects (20 MB) into
// rows. Counters: MB_per_s, the answer's bytes (10^6) over the whole process's wall time (median
// of the runs); peak_MiB, the process's peak memory (largest of the runs); transfer_MB_per_s, the
// same answers fetched through the HTTP client in this process, for the rate of the transfer
// alone. Aims: at least 150 MB/s and under 70 MiB. Needs GNU time (/usr/bin/time) for the peak.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/files.h"
#include "httpclient/client.h"
#include "support.h"

extern const char kBenchVelloraBinary[];

namespace {

constexpr int kRecords = 100000;

// Services send their members in an order of their own; texts carry characters the printer
// escapes, non-ASCII text, nulls, whole numbers and fractions written as no printer writes them.
std::string UserList() {
  std::string list;
  for (int i = 0; i < kRecords; ++i) {
    list += fmt::format(
        R"({}{{"userName":"user{:06d}","id":"0052{:012d}","profileId":"aaa{:05d}","profileName":"{}",)"
        R"("roleName":"Sales Rep {}","isusing":"{}","createDate":"2024-03-{:02d}","lastLogin":{},)"
        R"("orgId":1234567890123,"score":{}.{}}})",
        i == 0 ? "" : ",", i, i, i % 37, i % 3 != 0 ? "标准用户" : "System <Admin> & Co", i % 11,
        i % 7 != 0 ? 1 : 0, 1 + i % 28, i % 5 == 0 ? "null" : R"("2025-01-02")", i / 4, (i % 4) * 25);
  }
  return R"({"result":true,"returnCode":"200","data":{"list":[)" + list +
         fmt::format(R"(],"total":{}}}}})", kRecords);
}

std::string RoleList() {
  std::string list;
  for (int i = 0; i < kRecords; ++i) {
    list += fmt::format(
        R"({}{{"roleName":"Role {}","id":"r{:08d}","parentRoleId":"r{:08d}","remark":"角色 & <desc>",)"
        R"("level":{},"users":["u{}","v{}"],"extra":{{"b":1,"a":[1.5,-0,1e3]}},"createdBy":"系统管理员"}})",
        i == 0 ? "" : ",", i, i, i / 2, i % 9, i, i);
  }
  return R"({"result":true,"data":[)" + list + "]}";
}

std::string StandardObjects() {
  std::string list;
  for (int i = 0; i < kRecords / 2; ++i) {
    list += fmt::format(
        R"({}{{"objname":"{}","label":"obj_{}","id":"s{}","objprefix":"{:03d}","isStandard":true,)"
        R"("remark":"标准对象 标准对象 标准对象","createDate":"2024-03-01 10:00:00","fields":{}}})",
        i == 0 ? "" : ",", i % 10 == 0 ? "" : fmt::format("Obj{}", i), i, i, i % 1000, i % 50);
  }
  return R"({"code":200,"data":[)" + list + "]}";
}

std::string CustomObjects() {
  std::string list;
  for (int i = 0; i < kRecords / 2; ++i) {
    list += fmt::format(
        R"({}{{"objLabel":"{}","label":"cust_{}","id":"c{}","schemetable_name":"cust_{}__c","prefix":"a{:03d}",)"
        R"("schemetableName":"cust_{}__c","remark":"custom object <x>","count":{}}})",
        i == 0 ? "" : ",", i % 10 == 0 ? "<nil>" : fmt::format("Custom {}", i), i, i, i, i % 1000, i, i);
  }
  return R"({"code":200,"data":{"objList":[)" + list + "]}}";
}

// One loopback service with every answer, and a project whose setup service it is.
struct BigAnswers {
  std::map<std::string, std::string> answers = {
      {"/setup/api/usermange/queryUserList", UserList()},
      {"/setup/api/role/queryRole", RoleList()},
      {"/setup/api/customObject/standardObjList", StandardObjects()},
      {"/setup/api/customObject/list", CustomObjects()},
  };
  vellora::bench::LoopbackService service{"{}", answers};
  std::string project = vellora::base::MakeTempDir("", "vellora-big-answer-bench-*");

  BigAnswers() {
    nlohmann::json env = {{"setupSvc", service.url() + "/setup"}, {"accessToken", "AT0"}};
    vellora::base::WriteFile(project + "/vellora-cli.config.json",
                             nlohmann::json{{"use", "dev"}, {"dev", env}}.dump());
  }
  ~BigAnswers() { vellora::base::RemoveAll(project); }
};

void MeasureCommand(benchmark::State& state, const std::string& verb_target,
                    const std::vector<std::string>& paths) {
  BigAnswers big;
  size_t bytes = 0;
  for (const std::string& path : paths) bytes += big.answers.at(path).size();
  const size_t space = verb_target.find(' ');
  const std::vector<std::string> words = {kBenchVelloraBinary, verb_target.substr(0, space),
                                          verb_target.substr(space + 1), big.project};
  const vellora::bench::ProcessFigures figures = vellora::bench::MeasureProcesses(
      state, words, big.project + "/peak", "the command failed, or /usr/bin/time is missing");

  const vellora::httpclient::Client client(vellora::httpclient::Transport({std::chrono::seconds(60)}));
  std::vector<double> transfer;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths)
      client.PostClass(big.service.url() + path, nlohmann::json::object(), "AT0", nullptr);
    transfer.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double megabytes = static_cast<double>(bytes) / 1e6;
  state.counters["answer_MB"] = megabytes;
  state.counters["MB_per_s"] = figures.median_seconds > 0 ? megabytes / figures.median_seconds : 0;
  state.counters["peak_MiB"] = figures.peak_mib;
  state.counters["transfer_MB_per_s"] = megabytes / vellora::bench::Median(transfer);
}

void BM_BigAnswerGetUser(benchmark::State& state) {
  MeasureCommand(state, "get user", {"/setup/api/usermange/queryUserList"});
}
void BM_BigAnswerGetRole(benchmark::State& state) {
  MeasureCommand(state, "get role", {"/setup/api/role/queryRole"});
}
void BM_BigAnswerGetObject(benchmark::State& state) {
  MeasureCommand(state, "get object",
                 {"/setup/api/customObject/standardObjList", "/setup/api/customObject/list"});
}

BENCHMARK(BM_BigAnswerGetUser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);
BENCHMARK(BM_BigAnswerGetRole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);
BENCHMARK(BM_BigAnswerGetObject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);

}  // namespace
