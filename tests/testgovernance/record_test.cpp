/*
 * Covers `record testing`: the folder it writes for a run, the verification state it derives, the
 * order of its refusals and the rule that a recorded run never changes. Every record needs a human
 * decision first, so the fixture stores two of them before each test. The folder builder and the
 * path helper are also tested directly, and the last test kills the writer at several moments to
 * show that a run folder appears whole or not at all.
 */
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "fixture.h"
#include "support/kill_runs.h"
#include "testgovernance/evidence.h"
#include "testgovernance/folder.h"

namespace vellora::test {
namespace {

using Json = nlohmann::json;

class GovernanceRecordTest : public TestGovernanceTest {
 protected:
  // The two decisions open the two sets of rules: CS-1 expects executed scenario results, CS-SKIP
  // forbids them. googletest builds a new fixture for each test, so no runs are carried over.
  void SetUp() override {
    Decided("CS-1", "affected-chain");
    Decided("CS-SKIP", "skip");
  }
};

TEST_F(GovernanceRecordTest, RecordsTheRunFolderAndPrintsTheResult) {
  Json run = Run();
  // The input is deliberately untidy. Status and acceptance are stored trimmed and in lower case,
  // the evidence text keeps its wording, and the empty testAssetRevision is left out of the
  // manifest altogether.
  run["status"] = "PASSED";
  run["businessAcceptanceStatus"] = " ACCEPTED";
  run["businessAcceptanceEvidence"] = "UAT sign-off <mail>";
  run["testAssetRevision"] = "";
  CliResult r = Testing("record", run.dump());
  ASSERT_EQ(r.status, 0) << r;
  const std::string manifest =
      R"({"schemaVersion":"vellora-test-run/v1","runId":"RUN-1","changeSetId":"CS-1","sourceRevision":"abc123",)"
      R"("environment":"sit","status":"passed","startedAt":"2026-03-01T10:00:00Z",)"
      R"("completedAt":"2026-03-01T11:00:00+08:00","scenarioResults":[{"scenarioId":"S1","status":"passed"}],)"
      R"("businessAcceptanceStatus":"accepted","businessAcceptanceEvidence":"UAT sign-off \u003cmail\u003e",)"
      R"("decisionPath":"evidence/testing/decisions/CS-1/human-decision.json","selectedScope":"affected-chain",)"
      R"("verificationState":"verified"})";
  EXPECT_EQ(r.out, R"({"status":"recorded","projectPath":")" + project_.path() +
                       R"(","runPath":"evidence/testing/runs/RUN-1",)"
                       R"("manifestPath":"evidence/testing/runs/RUN-1/manifest.json","manifest":)" +
                       manifest + "}\n");
  // The complete list of names, so a leftover temporary file would fail it.
  EXPECT_EQ(project_.Names("evidence/testing/runs/RUN-1"),
            (std::vector<std::string>{"defect-links.md", "logs", "manifest.json", "readbacks", "screenshots",
                                      "summary.md"}));
  for (const char* dir : {"logs", "readbacks", "screenshots"}) {
    EXPECT_EQ(project_.Names(std::string("evidence/testing/runs/RUN-1/") + dir), std::vector<std::string>{});
    EXPECT_EQ(project_.Mode(std::string("evidence/testing/runs/RUN-1/") + dir), 0755u);
  }
  EXPECT_EQ(project_.Mode("evidence/testing/runs/RUN-1"), 0755u);
  EXPECT_EQ(project_.Mode("evidence/testing/runs/RUN-1/manifest.json"), 0644u);
  // The stored manifest is indented by two spaces, unlike the compact printed one. The 46
  // characters reach just past the first key: 2 for the brace and line break, 19 for the indented
  // key, 21 for the quoted value, then the comma, a line break and 2 spaces.
  EXPECT_EQ(project_.Read("evidence/testing/runs/RUN-1/manifest.json").substr(0, 46),
            "{\n  \"schemaVersion\": \"vellora-test-run/v1\",\n  ");
  // Parsed on both sides, so only the values are compared here; the order of the printed keys is
  // already fixed by the text comparison above.
  EXPECT_EQ(Json::parse(project_.Read("evidence/testing/runs/RUN-1/manifest.json")), Json::parse(manifest));
  EXPECT_EQ(
      project_.Read("evidence/testing/runs/RUN-1/summary.md"),
      "# Test Run RUN-1\n\n- Change set: `CS-1`\n- Selected scope: `affected-chain`\n- Run status: "
      "`passed`\n- Verification state: `verified`\n- Business acceptance: `accepted`\n\nThis file is an "
      "index. Put structured results in manifest.json and external runner evidence in the dedicated "
      "subdirectories.\n");
  EXPECT_EQ(project_.Read("evidence/testing/runs/RUN-1/defect-links.md"),
            "# Defect Links\n\n- None recorded.\n");
}

// The status decides first and acceptance matters only for a passed run. A failed run stays
// "failed" although the business accepted it, and a passed one waits as "pending_uat" until the
// acceptance is "accepted", even after a rejection. An empty acceptance is stored as "pending".
TEST_F(GovernanceRecordTest, VerificationStates) {
  struct Case {
    std::string status, acceptance, change_set;
    bool results;
    std::string state, stored_acceptance;
  };
  // `results` follows the rules of record: a skip decision takes no scenario results, and under
  // CS-1 only an unverified run may do without them.
  const std::vector<Case> cases = {
      {"passed", "", "CS-1", true, "pending_uat", "pending"},
      {"passed", "rejected", "CS-1", true, "pending_uat", "rejected"},
      {"Passed", "not_performed", "CS-1", true, "pending_uat", "not_performed"},
      {"failed", "accepted", "CS-1", true, "failed", "accepted"},
      {" partial ", "", "CS-1", true, "partially_verified", "pending"},
      {"skipped", "", "CS-1", true, "risk_accepted", "pending"},
      {"unverified", "", "CS-1", false, "unverified", "pending"},
      {"skipped", "", "CS-SKIP", false, "risk_accepted", "pending"},
      {"UNVERIFIED", "", "CS-SKIP", false, "unverified", "pending"},
  };
  // Gives each case its own run id, R1 to R9, since an id that has been recorded once is refused.
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = c.status + "/" + c.acceptance + "/" + c.change_set;
    Json run = Run("R" + std::to_string(++n), c.change_set);
    run["status"] = c.status;
    run["businessAcceptanceStatus"] = c.acceptance;
    // Always supplied because an accepted or rejected acceptance is refused without it; the other
    // cases tolerate it.
    run["businessAcceptanceEvidence"] = "evidence";
    if (!c.results) run.erase("scenarioResults");
    CliResult r = Testing("record", run.dump());
    ASSERT_EQ(r.status, 0) << name << r;
    Json manifest = Json::parse(r.out)["manifest"];
    EXPECT_EQ(manifest["verificationState"], c.state) << name;
    EXPECT_EQ(manifest["businessAcceptanceStatus"], c.stored_acceptance) << name;
  }
}

TEST_F(GovernanceRecordTest, ScenarioResultsKeepTheirForm) {
  Json absent = Run("R-absent");
  absent.erase("scenarioResults");
  // Only an unverified run may come without results under a decision that is not a skip; the
  // default "passed" would be refused before anything was stored.
  absent["status"] = "unverified";
  Json empty = Run("R-empty");
  empty["scenarioResults"] = Json::array();
  empty["status"] = "unverified";
  ASSERT_EQ(Testing("record", absent.dump()).status, 0);
  ASSERT_EQ(Testing("record", empty.dump()).status, 0);
  // A missing list and an empty one stay distinguishable in the stored file: null for the first,
  // [] for the second.
  EXPECT_NE(project_.Read("evidence/testing/runs/R-absent/manifest.json").find("\"scenarioResults\": null,"),
            std::string::npos);
  EXPECT_NE(project_.Read("evidence/testing/runs/R-empty/manifest.json").find("\"scenarioResults\": [],"),
            std::string::npos);
}

// Each edit starts from a valid run and causes one refusal, or two at once to show which check
// speaks first. The fixture's project can be shared by the cases because none of them leaves a run
// behind.
TEST_F(GovernanceRecordTest, FailuresInTheirOrderWriteNothing) {
  struct Case {
    std::string name;
    // A plain function pointer is enough, as none of the lambdas captures anything.
    void (*edit)(Json&);
    std::string error;
  };
  const std::vector<Case> cases = {
      {"schema", [](Json& r) { r["schemaVersion"] = "vellora-test-run/v2"; },
       "run schemaVersion must be vellora-test-run/v1"},
      {"run id", [](Json& r) { r["runId"] = "../escape"; },
       "runId and changeSetId must use safe identifier characters"},
      {"change set id", [](Json& r) { r["changeSetId"] = ""; },
       "runId and changeSetId must use safe identifier characters"},
      {"first blank required key",
       [](Json& r) {
         // Both fields are blank, but only environment is named: the checks stop at the first
         // failure.
         r["environment"] = " ";
         r["completedAt"] = "";
       },
       "environment is required"},
      {"source revision", [](Json& r) { r.erase("sourceRevision"); }, "sourceRevision is required"},
      {"started with a trailing space", [](Json& r) { r["startedAt"] = "2026-03-01T10:00:00Z "; },
       R"(startedAt must be RFC3339: parsing time "2026-03-01T10:00:00Z ": extra text: " ")"},
      {"completed without zone", [](Json& r) { r["completedAt"] = "2026-03-01T10:00:00"; },
       R"(completedAt must be RFC3339: parsing time "2026-03-01T10:00:00" as "2006-01-02T15:04:05Z07:00": )"
       R"(cannot parse "" as "Z07:00")"},
      {"status as received", [](Json& r) { r["status"] = " Done\t"; }, R"(unsupported run status " Done\t")"},
      {"scenario status", [](Json& r) { r["scenarioResults"][0]["status"] = "ok"; },
       R"(invalid scenario result for "S1")"},
      {"scenario id", [](Json& r) { r["scenarioResults"][0]["scenarioId"] = "a b"; },
       R"(invalid scenario result for "a b")"},
      {"no decision", [](Json& r) { r["changeSetId"] = "CS-NONE"; }, ""},
      {"skip decision with passed",
       [](Json& r) {
         // The results are removed so that the status is the only conflict with the skip decision.
         // The next case does the reverse: it sets an allowed status and keeps the results.
         r["changeSetId"] = "CS-SKIP";
         r.erase("scenarioResults");
       },
       "a skip decision can only record skipped or unverified run status"},
      {"skip decision with results",
       [](Json& r) {
         r["changeSetId"] = "CS-SKIP";
         r["status"] = "skipped";
       },
       "a skip decision cannot claim executed scenario results"},
      {"no results", [](Json& r) { r["scenarioResults"] = Json::array(); },
       "non-skip run requires scenarioResults unless status is unverified"},
      {"acceptance as received", [](Json& r) { r["businessAcceptanceStatus"] = "Signed"; },
       R"(unsupported businessAcceptanceStatus "Signed")"},
      {"acceptance without evidence",
       [](Json& r) {
         // Evidence made only of blanks counts as absent.
         r["businessAcceptanceStatus"] = "rejected";
         r["businessAcceptanceEvidence"] = " ";
       },
       "businessAcceptanceEvidence is required for accepted or rejected business acceptance"},
  };
  for (const Case& c : cases) {
    Json run = Run();
    c.edit(run);
    CliResult r = Testing("record", run.dump());
    std::string error = c.error;
    // The text for this case contains the path of the temporary project, so it is put together
    // here instead of in the table.
    if (error.empty()) {
      error = "run requires a valid human decision: open " + project_.path() +
              "/evidence/testing/decisions/CS-NONE/human-decision.json: no such file or directory";
    }
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, Routed(error)) << c.name;
    // Not even the parent folder may exist, which shows that the checks are finished before the
    // first write.
    EXPECT_FALSE(project_.Exists("evidence/testing/runs")) << c.name;
  }
}

TEST_F(GovernanceRecordTest, TheDecisionIsReadStrictly) {
  struct Case {
    std::string name;
    std::string content;
    std::string error;
  };
  // The stored decision is held to the exact spelling: "Human" and "smoke " are refused, although
  // the run's own status may have capitals and blanks. Each message follows the same prefix, so
  // the reader can tell that the decision is at fault and not the run.
  const std::vector<Case> cases = {
      {"confirmation in capitals",
       R"({"schemaVersion":"vellora-test-decision/v1","changeSetId":"CS-X","confirmation":"Human",)"
       R"("selectedScope":"smoke"})",
       "invalid human decision contract"},
      {"bad change set", R"({"schemaVersion":"vellora-test-decision/v1","confirmation":"human"})",
       "invalid human decision contract"},
      {"scope with a space",
       R"({"schemaVersion":"vellora-test-decision/v1","changeSetId":"CS-X","confirmation":"human",)"
       R"("selectedScope":"smoke "})",
       "invalid selectedScope"},
      {"not JSON", "{", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    // Written by hand because decide is not involved here; each case overwrites the previous file.
    project_.Write("evidence/testing/decisions/CS-X/human-decision.json", c.content);
    CliResult r = Testing("record", Run("R", "CS-X").dump());
    EXPECT_EQ(r.err, Routed("run requires a valid human decision: " + c.error)) << c.name;
  }
}

// A run id that has a run folder is refused whatever the second request holds, the very same
// request included, and the first run is left as it is.
TEST_F(GovernanceRecordTest, RunsAreImmutable) {
  Json changed = Run();
  changed["status"] = "failed";
  for (const auto& [name, again] : {std::pair{"the same request", Run()}, std::pair{"a changed status", changed}}) {
    // Clears the run of the previous round, without which the first record below would be refused
    // as a repeat.
    std::filesystem::remove_all(project_.Path("evidence/testing/runs"));
    ASSERT_EQ(Testing("record", Run().dump()).status, 0) << name;
    // Stands for evidence added after recording. The snapshot is taken after this, so the refused
    // request must leave the added log alone as well.
    project_.Write("evidence/testing/runs/RUN-1/logs/runner.log", "ok\n");
    const std::map<std::string, std::string> before = TreeSnapshot(project_.path());
    CliResult r = Testing("record", again.dump());
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, Routed("runId RUN-1 already exists; run evidence is immutable")) << name;
    // The whole project is compared, so a temporary folder left by the refused request would also
    // fail.
    EXPECT_EQ(TreeSnapshot(project_.path()), before) << name;
  }
}

// The folder builder's own failure paths, which a command cannot reach on demand.
TEST(NewFolderTest, FailuresLeaveNothingBehind) {
  TempDir dir;
  {
    // The inner block matters: the unfinished folder is cleaned up when the object goes out of
    // scope, and the check after the block relies on that.
    testgovernance::NewFolder folder(dir.Path("runs"), "R1");
    folder.AddDir("logs");
    folder.AddFile("a.json", "{}\n");
    // "a.json" is already a file, so nothing can be created beneath it and the call has to throw.
    EXPECT_THROW(folder.AddFile("a.json/b", "x"), std::exception);
  }
  EXPECT_EQ(dir.Names("runs"), std::vector<std::string>{});

  dir.Write("runs/R2/keep.txt", "first");
  {
    // Building next to an existing R2 works; the clash is only found by Publish, which throws the
    // message it was given.
    testgovernance::NewFolder folder(dir.Path("runs"), "R2");
    folder.AddFile("keep.txt", "second");
    try {
      folder.Publish("taken");
      // ADD_FAILURE records a failure without throwing, so the handler below does not swallow it.
      ADD_FAILURE() << "published over an existing folder";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "taken");
    }
  }
  EXPECT_EQ(dir.Names("runs"), std::vector<std::string>{"R2"});
  EXPECT_EQ(dir.Read("runs/R2/keep.txt"), "first");

  dir.MakeDir("runs/R3");  // an empty folder is no free place either
  {
    testgovernance::NewFolder folder(dir.Path("runs"), "R3");
    // POSIX rename() replaces an empty folder without complaint, so a plain rename would succeed
    // here. Publish has to refuse the place all the same.
    EXPECT_THROW(folder.Publish("taken"), std::exception);
  }
  EXPECT_EQ(dir.Names("runs"), (std::vector<std::string>{"R2", "R3"}));
}

TEST(RelPathTest, RelativeWithSlashesOrTheTargetItself) {
  EXPECT_EQ(testgovernance::RelPath("/p", "/p/evidence/x"), "evidence/x");
  EXPECT_EQ(testgovernance::RelPath("/p", "/q"), "../q");
  // A relative target has no path from an absolute base, so it comes back as itself, with its
  // backslashes turned into slashes.
  EXPECT_EQ(testgovernance::RelPath("/p", "rel\\x"), "rel/x");
}

// Killed at any moment, the run folder is missing or whole, never a part a later record or doctor
// would take for the run.
TEST_F(GovernanceRecordTest, KilledRecordLeavesNoRunFolderOrAWholeOne) {
  const std::string runs_folder = project_.Path("evidence/testing/runs");
  std::map<std::string, std::string> whole;
  // The first callback clears the runs so that the same id can be recorded again, the second does
  // the recording, and the third examines what is left and is told whether the writer was killed.
  KillRuns runs = KillAtWriterMoments(
      project_.path(), [&] { std::filesystem::remove_all(runs_folder); },
      [&] {
        if (Testing("record", Run().dump()).status != 0) throw Error("record failed");
      },
      [&](bool killed) {
        std::map<std::string, std::string> now = TreeSnapshot(runs_folder);
        // The first run that was not killed becomes the model. Until then only an empty tree is
        // accepted; afterwards a tree must be empty or equal to the model. Comparing is possible
        // because the same request gives the same files each time.
        if (!killed && whole.empty()) whole = now;
        EXPECT_TRUE(now.empty() || now == whole) << now.size() << " entries";
      });
  // Guards the test itself: if no run had finished, the model would be empty and the comparisons
  // would prove little.
  EXPECT_TRUE(whole.contains("RUN-1/manifest.json"));
  EXPECT_GE(runs.moments, 2);
}

}  // namespace
}  // namespace vellora::test
