// The apply capture's way on, followed as an operator follows it: only the lines a run prints (its
// next commands, or the note a stop leaves on standard error) are run, against a MetadataService
// that keeps every plan it filed and counts every apply. Whatever happened on the way (a record
// that failed, a result file that could not be written, a stop at any moment, a connection that
// dropped), the service sees each plan applied once and the last printed hydrate takes every
// record's changes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/temp_guard.h"
#include "capture_fixture.h"
#include "livereplay/contract/apply_journal.h"
#include "printed_commands.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kWayOnMode = "setup-svc-live-replay-metadata-service-apply-capture";
constexpr const char* kWayOnPhrase = "ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP";
constexpr const char* kWayOnHydrateMode = "setup-svc-live-replay-snapshot-from-changes";

// Changes of menus/create that prove its tables and effects.
constexpr const char* kWayOnMenuChanges = R"({"changes":[
  {"tableName":"tp_sys_tab","mutationType":"insert","after":{"id":1,"name":"T"}},
  {"tableName":"tp_sys_app_tab","mutationType":"insert","after":{"id":2}},
  {"tableName":"tp_sys_profile_infoset","mutationType":"insert","after":[{"id":3},{"id":4}]},
  {"tableName":"tp_sys_multi_lang","mutationType":"insert","rows":[{"label":"T"}]}]})";

// A MetadataService that keeps what it is asked: plan "p<n>" for the n-th plan request, operation
// "op-<plan>" for each apply (counted), a plan read back naming its operation once applied, and the
// changes of each operation it made (a plan not applied reads back as still planned, naming the
// operation it will have). An apply of a
// plan filed for a marker in `failing` is refused.
class KeepingService {
 public:
  explicit KeepingService(FakeServer& server) {
    server.On("*", "*", [this](const RecordedRequest& q) { return Answer(q); });
  }

  std::map<std::string, int> AppliesByMarker() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::map<std::string, int> out;
    for (const auto& [plan, n] : applies_) out[markers_.at(plan)] += n;
    return out;
  }
  std::set<std::string> ChangesAsked() const {
    std::lock_guard<std::mutex> lock(mu_);
    return changes_asked_;
  }
  // Forgets every plan, apply and change request.
  void Reset() {
    std::lock_guard<std::mutex> lock(mu_);
    markers_.clear();
    applies_.clear();
    changes_asked_.clear();
  }
  // Whether a plan read back says its state and operation (a service that says neither).
  void SayStates(bool say) {
    std::lock_guard<std::mutex> lock(mu_);
    states_ = say;
  }
  void Fail(std::set<std::string> markers) {
    std::lock_guard<std::mutex> lock(mu_);
    failing_ = std::move(markers);
  }
  // Called once an apply is done, before it is answered (with `how` of the answer to give).
  std::function<FakeResponse(const std::string& plan, FakeResponse answer)> on_apply;

 private:
  FakeResponse Answer(const RecordedRequest& q) {
    std::unique_lock<std::mutex> lock(mu_);
    const std::string plans = "/metadata/v1/plans";
    if (q.method == "POST" && q.path == plans) {
      const std::string id = "p" + std::to_string(markers_.size() + 1);
      markers_[id] = json::parse(q.body).value("marker", "");
      return FakeResponse::Json(json{{"id", id}}.dump());
    }
    if (q.path.starts_with(plans + "/")) {
      std::string plan = q.path.substr(plans.size() + 1);
      if (q.method == "POST" && plan.ends_with(":apply")) {
        plan.resize(plan.size() - 6);
        // A refusal: known not applied (a 5xx would leave the apply unknown).
        if (failing_.count(markers_[plan]) > 0) return FakeResponse::Json(R"({"message":"busy"})", 409);
        ++applies_[plan];
        FakeResponse answer = FakeResponse::Json(json{{"result", {{"operationId", "op-" + plan}}}}.dump());
        if (!on_apply) return answer;
        lock.unlock();
        return on_apply(plan, std::move(answer));
      }
      // Like a service that names a plan's operation when it files it: its state says whether it ran.
      json read{{"id", plan}, {"state", "PLANNED"}, {"operationId", "op-" + plan}};
      if (applies_.count(plan) > 0) read = {{"id", plan}, {"state", "APPLIED"}, {"operationId", "op-" + plan}};
      if (!states_) read = {{"id", plan}};
      return FakeResponse::Json(read.dump());
    }
    const std::string operations = "/metadata/v1/operations/op-";
    if (q.method == "GET" && q.path.starts_with(operations) && q.path.ends_with("/changes")) {
      const std::string plan = q.path.substr(operations.size(), q.path.size() - operations.size() - 8);
      if (applies_.count(plan) == 0) return FakeResponse::Json(R"({"message":"no such operation"})", 404);
      changes_asked_.insert(markers_[plan]);
      return FakeResponse::Json(kWayOnMenuChanges);
    }
    return FakeResponse::Json(R"({"message":"unexpected"})", 404);
  }

  mutable std::mutex mu_;
  std::map<std::string, std::string> markers_;  // plan -> the marker of its plan request
  std::map<std::string, int> applies_;
  std::set<std::string> failing_;
  std::set<std::string> changes_asked_;
  bool states_ = true;
};

// What a stop left on standard error, the lines that lead on taken apart.
struct StopNote {
  std::string text;
  std::string hydrate, find_out, not_applied;
};

StopNote ReadStopNote(const std::string& text) {
  StopNote note{text, "", "", ""};
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (auto [prefix, into] : {std::pair<std::string, std::string*>{"hydrate every record applied so far: ", &note.hydrate},
                                {"find out with: ", &note.find_out},
                                {"applies whose outcome is unknown, looked up and never applied again by: ",
                                 &note.find_out},
                                {"the records not applied: ", &note.not_applied}}) {
      if (line.starts_with(prefix)) *into = line.substr(prefix.size());
    }
  }
  return note;
}

class LiveReplayApplyWayOn : public LiveReplayCaptureTest {
 protected:
  LiveReplayApplyWayOn() : service_(mds_) { RealDatasource(); }

  // Three menus/create records, each its own source, each filing its plan with its marker.
  static json Batch() {
    json records = json::array();
    for (const char* marker : {"a", "b", "c"}) {
      json record = LiveReplayCaptureRecord("menus", "create");
      record["sourcePath"] = std::string("captures/menus-") + marker + ".json";
      record["planRequest"] = {{"marker", marker}};
      records.push_back(record);
    }
    return {{"artifacts", records}};
  }

  // The run's result; what it said on standard error in `err` when given (else it must say nothing).
  json FirstRun(const json& packet, std::string* err = nullptr) {
    CliResult r = Capture(kWayOnMode, packet, {"--execute", "--approval", kWayOnPhrase});
    if (err == nullptr) return Printed(r);
    EXPECT_EQ(r.status, 0) << r;
    *err = r.err;
    return json::parse(r.out.empty() ? "null" : r.out);
  }

  // A printed line run as printed from the project; its result.
  json RunPrinted(const std::string& line) {
    SCOPED_TRACE(line);
    PrintedCommandRunner runner(project_.path());
    PrintedCommandRunner::Outcome o = runner.Run(line);
    EXPECT_TRUE(o.ok) << o.error;
    if (!o.runs.empty()) {
      EXPECT_EQ(o.runs.back().err, "") << o.runs.back();
    }
    return json::parse(o.out.empty() ? "null" : o.out);
  }

  // Follows a result's way on: its find-out, else its batch of the records not applied, and so on
  // until it names neither. The last hydrate printed on the way, or `hydrate`.
  std::string Follow(json r, std::string hydrate) {
    for (int round = 0; round < 6 && r.is_object(); ++round) {
      const json& next = r["nextCommands"];
      EXPECT_FALSE(next.contains("captureApplyResults") && r["failedArtifacts"] == 0) << r;
      if (next.contains("hydrateSnapshots")) hydrate = next["hydrateSnapshots"];
      std::string line = next.value("findOutApplyOutcomes", next.value("captureApplyResults", std::string()));
      if (line.empty()) break;
      r = RunPrinted(line);
    }
    return hydrate;
  }

  // The last hydrate run as printed: every record hydrated from its own operation, each plan
  // applied once.
  void ExpectEachAppliedOnceAndHydrated(const std::string& hydrate) {
    EXPECT_EQ(service_.AppliesByMarker(), (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
    ASSERT_FALSE(hydrate.empty());
    EXPECT_NE(hydrate.find(kWayOnHydrateMode), std::string::npos) << hydrate;
    json h = RunPrinted(hydrate);
    EXPECT_EQ(h["status"], "applied") << h;
    EXPECT_EQ(h["passedArtifacts"], 3) << h;
    EXPECT_EQ(service_.ChangesAsked(), (std::set<std::string>{"a", "b", "c"}));
    for (const char* marker : {"a", "b", "c"})
      EXPECT_TRUE(project_.Exists(std::string("captures/menus-") + marker + ".json")) << marker;
  }

  // The service applied the second plan and its answer never came whole (`lost`): the record is
  // named apart with the look-up that finds out, never taken again by a batch of the records not
  // applied; the look-up finds the plan's operation and the hydrate takes it.
  void ExpectALostAnswerLookedUp(FakeResponse lost) {
    service_.on_apply = [&](const std::string& plan, FakeResponse answer) { return plan == "p2" ? lost : answer; };
    std::string err;
    json r = FirstRun(Batch(), &err);
    service_.on_apply = nullptr;
    EXPECT_EQ(r["status"], "blocked") << r;
    ASSERT_EQ(r["artifacts"][1]["issues"].size(), 1u) << r;
    EXPECT_TRUE(r["artifacts"][1]["issues"][0].get<std::string>().starts_with("applyOutcomeUnknown=")) << r;
    EXPECT_FALSE(r["nextCommands"].contains("captureApplyResults")) << r;
    const std::string p = project_.path();
    const std::string find_out = "vellora apply vador " + p + " " + kWayOnMode + " @" + p +
                                 "/outputs/setup-svc-live-replay/apply-results/run-000001-unknown.json --execute "
                                 "--approval " +
                                 kWayOnPhrase;
    EXPECT_EQ(r["nextCommands"]["findOutApplyOutcomes"], find_out);
    // Said where an operator looks too, and only of the apply whose answer was lost.
    EXPECT_EQ(err, "sent with its outcome unknown: the apply of plan p2 for menus/create, artifact[1]\nfind out with: " +
                       find_out + "\n");
    // At no moment of the look-up does a batch of the records not applied hold the one looked up.
    std::set<std::string> held;
    std::string hydrate;
    {
      base::ScopedSignalNoteHookForTesting hook([&](const std::string&, const std::string&) {
        for (const auto& [path, text] : FilesUnder("outputs")) {
          if (!path.ends_with("-retry.json")) continue;
          const std::string p = project_.path();
          for (const json& record : livereplay::contract::ReadApplyBatchRecords(p, project_.Path(path), p)) {
            if (record.value("sourcePath", "") == "captures/menus-b.json") held.insert(path);
          }
        }
      });
      hydrate = Follow(r, "");
    }
    EXPECT_TRUE(held.empty()) << *held.begin();
    ExpectEachAppliedOnceAndHydrated(hydrate);
  }

  KeepingService service_;
};

TEST_F(LiveReplayApplyWayOn, AWholeRunPrintsNoApplyAndAHydrateOfEveryRecord) {
  json r = FirstRun(Batch());
  EXPECT_EQ(r["status"], "applied") << r;
  EXPECT_FALSE(r["nextCommands"].contains("captureApplyResults")) << r;
  EXPECT_FALSE(r["nextCommands"].contains("findOutApplyOutcomes")) << r;
  EXPECT_EQ(r["nextCommands"]["hydrateSnapshots"],
            "vellora apply vador " + project_.path() + " " + kWayOnHydrateMode + " @" + project_.path() +
                "/outputs/setup-svc-live-replay/apply-results/run-000001-hydrate.json --execute --approval "
                "FWHXNZY_TWOBS_YAN_LNXMUW_QQGRNIHS_UPEC_PESXMDK_YUIIWOXU");
  EXPECT_FALSE(project_.Exists("outputs/setup-svc-live-replay/apply-results/run-000001-retry.json"));
  ExpectEachAppliedOnceAndHydrated(Follow(r, ""));

  // The same batch again (the runbook's capture line, say) applies nothing twice: each record is
  // named as applied by an earlier run, by its dry run first, and the hydrate still covers them all.
  json dry = Printed(Capture(kWayOnMode, Batch(), {"--dry-run"}));
  EXPECT_EQ(dry["passedArtifacts"], 0) << dry;
  for (const json& item : dry["artifacts"]) EXPECT_EQ(item["issues"], json::array({"appliedInEarlierRun"}));
  EXPECT_EQ(dry["nextCommands"]["hydrateSnapshots"], r["nextCommands"]["hydrateSnapshots"]);
  json again = FirstRun(Batch());
  EXPECT_EQ(again["status"], "applied") << again;
  for (const json& item : again["artifacts"]) {
    EXPECT_EQ(item["status"], "skipped");
    EXPECT_EQ(item["issues"], json::array({"appliedInEarlierRun"}));
  }
  EXPECT_FALSE(again["nextCommands"].contains("captureApplyResults")) << again;
  ExpectEachAppliedOnceAndHydrated(again["nextCommands"]["hydrateSnapshots"]);
}

TEST_F(LiveReplayApplyWayOn, APartialRunTakesAgainOnlyTheFailedAndHydratesAcrossRuns) {
  service_.Fail({"b"});
  json r = FirstRun(Batch());
  service_.Fail({});
  EXPECT_EQ(r["status"], "blocked") << r;
  EXPECT_EQ(r["failedArtifacts"], 1);
  const json retry =
      json::parse(project_.Read("outputs/setup-svc-live-replay/apply-results/run-000001-retry.json"));
  EXPECT_EQ(retry["artifacts"], json::array({Batch()["artifacts"][1]})) << "the failed record alone";
  const json hydrate =
      json::parse(project_.Read("outputs/setup-svc-live-replay/apply-results/run-000001-hydrate.json"));
  ASSERT_EQ(hydrate["artifacts"].size(), 2u);
  EXPECT_EQ(hydrate["artifacts"][0]["operationId"], "op-p1");
  EXPECT_EQ(hydrate["artifacts"][1]["operationId"], "op-p3");
  ExpectEachAppliedOnceAndHydrated(Follow(r, ""));
}

// The service applied the plan, and its result file could not be written (a folder stands where
// it goes): the record is applied all the same, never taken again, and the hydrate holds its id.
TEST_F(LiveReplayApplyWayOn, AResultFileThatCannotBeWrittenLeavesTheRecordToTheHydrate) {
  service_.on_apply = [&](const std::string& plan, FakeResponse answer) {
    if (plan == "p2") {
      std::filesystem::create_directories(
          project_.Path("outputs/setup-svc-live-replay/apply-results/run-000001/menus_create-2.json/x"));
    }
    return answer;
  };
  json r = FirstRun(Batch());
  EXPECT_EQ(r["status"], "blocked") << r;
  ASSERT_EQ(r["blockingIssues"].size(), 1u) << r;
  EXPECT_TRUE(r["blockingIssues"][0].get<std::string>().starts_with("artifact[1]: resultWriteFailed=")) << r;
  EXPECT_EQ(r["artifacts"][1]["operationId"], "op-p2");
  EXPECT_FALSE(r["nextCommands"].contains("captureApplyResults")) << "no record is known to have failed";
  ExpectEachAppliedOnceAndHydrated(Follow(r, ""));
}

// The answer's head came and its body was cut short.
TEST_F(LiveReplayApplyWayOn, AnAnswerCutShortIsLookedUpNeverSentAgain) {
  ExpectALostAnswerLookedUp(FakeResponse::CutShort(R"({"result":)", 4096));
}

// The connection closed without any answer after the request went out.
TEST_F(LiveReplayApplyWayOn, ADroppedApplyIsLookedUpNeverSentAgain) {
  ExpectALostAnswerLookedUp(FakeResponse::Drop());
}

// A plan read back that names no operation and no state was perhaps applied all the same: its
// record stays unknown, named by the look-up again, and is never applied by a printed line.
TEST_F(LiveReplayApplyWayOn, ALookUpThatLearnsNothingKeepsTheRecordUnknown) {
  service_.on_apply = [&](const std::string& plan, FakeResponse answer) {
    return plan == "p2" ? FakeResponse::CutShort(R"({"result":)", 4096) : answer;
  };
  std::string err;
  json r = FirstRun(Batch(), &err);
  service_.on_apply = nullptr;
  service_.SayStates(false);
  const std::string find_out = r["nextCommands"]["findOutApplyOutcomes"];
  json looked = RunPrinted(find_out);
  EXPECT_EQ(looked["artifacts"][0]["issues"],
            json::array({"applyOutcomeUnknown=plan p2 names no operation and no state that says it is not applied"}))
      << looked;
  EXPECT_FALSE(looked["nextCommands"].contains("captureApplyResults")) << looked;
  EXPECT_TRUE(looked["nextCommands"].contains("findOutApplyOutcomes")) << looked;
  // The runbook's line again: the record is named as left unknown, not sent.
  json again = FirstRun(Batch());
  EXPECT_EQ(again["artifacts"][1]["issues"], json::array({"applyOutcomeUnknownInEarlierRun"})) << again;
  EXPECT_EQ(service_.AppliesByMarker(), (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
}

// Every file an executed run writes after the service answers lies in a results folder checked
// before the first request: one outside the project is refused by the dry run and the run alike,
// and nothing is sent.
TEST_F(LiveReplayApplyWayOn, AResultsFolderOutsideTheProjectIsRefusedBeforeAnythingIsSent) {
  TempDir elsewhere;
  project_.Write("a-file", "");
  for (const std::string& dir : {std::string("../elsewhere"), elsewhere.path(), std::string("a-file/results")}) {
    SCOPED_TRACE(dir);
    json packet = Batch();
    packet["operationResultsDir"] = dir;
    for (bool execute : {false, true}) {
      json r = Printed(Capture(kWayOnMode, packet,
                               execute ? std::vector<std::string>{"--execute", "--approval", kWayOnPhrase}
                                       : std::vector<std::string>{"--dry-run"}));
      EXPECT_EQ(r["status"], "blocked") << r;
      ASSERT_EQ(r["blockingIssues"].size(), 1u) << r;
      const std::string issue = r["blockingIssues"][0];
      EXPECT_TRUE(issue.starts_with("operationResultsDir: ")) << issue;
      if (dir != "a-file/results") {
        EXPECT_NE(issue.find("refusing to write"), std::string::npos) << issue;
      }
      EXPECT_FALSE(r.contains("artifacts")) << r;
    }
  }
  EXPECT_EQ(mds_.request_count(), 0u);
  EXPECT_TRUE(elsewhere.Names().empty());
}

// A run stopped by SIGTERM at each moment that leaves something to say, in a child whose standard
// error is kept: the note names what is known (the plans applied with their operations, the
// request in flight) and the lines that lead on; followed alone, they apply each plan once and
// hydrate every record.
TEST_F(LiveReplayApplyWayOn, KilledRunsLeadOnByTheirNotesAlone) {
  struct Case {
    const char* name;
    int stop_at_note;        // the note at which the run raises SIGTERM, -1 for none
    bool service_stops_run;  // the service stops the run once the second plan is applied
    const char* says;        // a text the note holds
  };
  // Each record makes four notes: its plan request, its apply, the apply's answer, then the
  // moment between it and the next record.
  const Case cases[] = {
      {"the first plan request in flight", 0, false, "sent with its outcome unknown: the plan request for menus/create, artifact[0]"},
      {"the second apply in flight, never arrived", 5, false, "sent with its outcome unknown: the apply of plan p2"},
      {"the second apply done by the service, its answer lost", -1, true, "sent with its outcome unknown: the apply of plan p2"},
      {"the second apply's answer arrived", 6, false, "the apply of plan p2 for menus/create, artifact[1] answered: operation op-p2"},
      {"between the second and third record", 7, false, "plan p1 as operation op-p1, plan p2 as operation op-p2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    int status = 0;
    // A child forked while a thread of this process held the sanitizer's allocator waits for it
    // for ever: such a run is ended and the case begun again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::filesystem::remove_all(project_.Path("outputs"));
      std::filesystem::remove_all(project_.Path("captures"));
      service_.Reset();
      project_.Write("packet.json", Batch().dump());
      int err_pipe[2];
      ASSERT_EQ(pipe(err_pipe), 0);
      ASSERT_TRUE(mds_.WaitUntilIdle());
      std::atomic<pid_t> running{0};
      if (c.service_stops_run) {
        service_.on_apply = [&running](const std::string& plan, FakeResponse answer) {
          if (plan == "p2" && running.load() > 0) kill(running.load(), SIGTERM);
          return answer.WithDelay(200);
        };
      }
      pid_t child = fork();
      if (child == 0) {
        close(err_pipe[0]);
        dup2(err_pipe[1], 2);
        int seen = 0;
        base::ScopedSignalNoteHookForTesting hook([&](const std::string&, const std::string&) {
          if (seen++ == c.stop_at_note) raise(SIGTERM);
        });
        RunCli({"apply", "vador", project_.path(), kWayOnMode, "@packet.json", "--execute", "--approval", kWayOnPhrase},
               project_.path());
        _exit(0);
      }
      running = child;
      close(err_pipe[1]);
      err.clear();
      bool hung = false;
      char buffer[4096];
      for (;;) {
        pollfd ready{err_pipe[0], POLLIN, 0};
        if (poll(&ready, 1, 60000) <= 0) {
          hung = true;
          kill(child, SIGKILL);
          break;
        }
        const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        err.append(buffer, static_cast<size_t>(n));
      }
      close(err_pipe[0]);
      ASSERT_EQ(waitpid(child, &status, 0), child);
      service_.on_apply = nullptr;
      if (!hung) break;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << err;
    ASSERT_TRUE(mds_.WaitUntilIdle());

    const StopNote note = ReadStopNote(err);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // One note names the request in flight: the run's, which knows the records left.
    size_t told = 0;
    for (size_t at = err.find("sent with its outcome unknown"); at != std::string::npos;
         at = err.find("sent with its outcome unknown", at + 1))
      ++told;
    EXPECT_LE(told, 1u) << err;
    // Known: an answer that arrived names its operation and is never named unknown.
    if (std::string(c.says).find("answered") != std::string::npos) {
      EXPECT_EQ(err.find("outcome unknown"), std::string::npos) << err;
    }
    std::string hydrate = note.hydrate;
    if (!note.find_out.empty()) hydrate = Follow(RunPrinted(note.find_out), hydrate);
    if (!note.not_applied.empty()) hydrate = Follow(RunPrinted(note.not_applied), hydrate);
    ExpectEachAppliedOnceAndHydrated(hydrate);
  }
}

// A run killed by SIGKILL (nothing said, nothing taken away) at each moment it changes a file a
// reader sees or names a request: its journal and the batches that read it are what is left. The
// runbook's capture line run again, then only the lines printed from there on, apply each plan
// once and hydrate every record, and a planning scan and the audit name the find-out of an apply
// the journal says was in flight.
TEST_F(LiveReplayApplyWayOn, KilledBySigkillAtAnyMomentThePrintedLinesLeadOn) {
  const std::string p = project_.path();
  const std::string unknown = "outputs/setup-svc-live-replay/apply-results/run-000001-unknown.json";
  int moments = 0;
  bool whole = false;
  for (int moment = 0; !whole && moment < 40; ++moment) {
    SCOPED_TRACE(moment);
    int status = -1;
    // A child forked while a thread of this process held the sanitizer's allocator waits for it
    // for ever: such a run is ended and the case begun again.
    for (int attempt = 0; attempt < 3 && status == -1; ++attempt) {
      std::filesystem::remove_all(project_.Path("outputs"));
      std::filesystem::remove_all(project_.Path("captures"));
      service_.Reset();
      project_.Write("packet.json", Batch().dump());
      ASSERT_TRUE(mds_.WaitUntilIdle());
      pid_t child = fork();
      if (child == 0) {
        int seen = 0;
        auto moment_reached = [&] {
          if (seen++ == moment) raise(SIGKILL);
        };
        base::ScopedSignalNoteHookForTesting notes([&](const std::string&, const std::string&) { moment_reached(); });
        base::ScopedPendingTempHookForTesting renames(nullptr, [&](const std::string&) { moment_reached(); });
        RunCli({"apply", "vador", p, kWayOnMode, "@packet.json", "--execute", "--approval", kWayOnPhrase}, p);
        _exit(0);
      }
      for (int waited = 0; waited < 600; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) break;
        status = -1;
        usleep(50000);
      }
      if (status == -1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
    }
    ASSERT_NE(status, -1);
    ASSERT_TRUE(mds_.WaitUntilIdle());
    whole = WIFEXITED(status);
    if (!whole) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      ++moments;
    }
    // What a kill left in flight is named by the scans before anything is run again.
    const bool in_flight = !livereplay::contract::ReadApplyBatchRecords(p, project_.Path(unknown), p).empty();
    const std::string find_out = livereplay::contract::ApplyOutcomesFindOutCommand(p, p);
    EXPECT_EQ(!find_out.empty(), in_flight);
    if (in_flight) {
      EXPECT_EQ(find_out, "vellora apply vador " + p + " " + kWayOnMode + " @" + p + "/" + unknown +
                              " --execute --approval " + kWayOnPhrase);
      json gaps = json::parse(Run({"scan", "vador", p, "setup-svc-live-replay-gaps"}).out);
      EXPECT_EQ(gaps["nextCommands"]["findOutApplyOutcomes"], find_out) << gaps["nextCommands"];
    }
    std::string err;
    json r = FirstRun(Batch(), &err);
    EXPECT_EQ(err, "");
    ExpectEachAppliedOnceAndHydrated(Follow(r, ""));
  }
  EXPECT_TRUE(whole) << "a run met more moments than the cases";
  EXPECT_GE(moments, 12) << "three records, each with its plan, apply, answer and result file";
}

}  // namespace
}  // namespace vellora::test
