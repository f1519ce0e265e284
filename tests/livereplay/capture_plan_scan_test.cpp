// The capture plan through `vellora scan vador <project> setup-svc-live-replay-capture-plan`: the
// status before and after the capture-source templates exist, paging, filters, the operator
// packet, the next steps and the refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "parity_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Approval phrase given with --execute in the first test to create the capture-source templates.
// The second half of that test depends on this run, so it asserts exit status 0 before planning
// again.
constexpr const char* kCapturePlanWsPhrase = "SKCJYNW_TDQYQ_EKJ_QVPFHN_BLVNGMV_WESARB_FTUSJUSLK_SEOTZFCK";

// Runs the plan stage on a project that already holds the parity matrix. Tests call Plan for the
// parsed output and read last_ when they need the exit status or the error text of the same run.
class LiveReplayCapturePlanScan : public LiveReplayTest {
 protected:
  // The matrix is written during construction, so it is in place before a test body runs its first
  // plan.
  LiveReplayCapturePlanScan() { ParityFixture::Matching().WriteMatrix(project_); }

  // Appends the extra options after the mode word and returns the parsed standard output. A failed
  // run returns a null JSON value instead, so tests check is_null() to tell a refusal from a plan.
  // The word parameter lets a test go through another mode name.
  json Plan(std::vector<std::string> extra = {},
            const std::string& word = "setup-svc-live-replay-capture-plan") {
    std::vector<std::string> words{"scan", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    // A refusal must not leave partial JSON behind, so standard output has to be empty whenever
    // the status is not 0.
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "");
      return nullptr;
    }
    // A successful plan must also keep standard error empty; warnings mixed into it would fail
    // here.
    EXPECT_EQ(last_.err, "") << last_;
    return json::parse(last_.out);
  }

  // Overwritten by each Plan call, so a test must inspect the status and error text before it
  // plans again.
  CliResult last_;
};

TEST_F(LiveReplayCapturePlanScan, MissingBeforeTheTemplatesAndPartialAfter) {
  json r = Plan();
  // Stops on a refusal. Indexing a null JSON value by key turns it into an object with null
  // members, which would bury the real error under unrelated mismatches.
  ASSERT_FALSE(r.is_null()) << last_;
  const std::string p = project_.path();
  const std::string m = p + "/outputs/setup-svc-live-replay/manifest.json";
  EXPECT_EQ(r["mode"], "setup-svc-live-replay-capture-plan");
  EXPECT_EQ(r["readOnly"], true);
  EXPECT_EQ(r["status"], "missing");
  EXPECT_FALSE(r.contains("filters"));
  // No --limit was given, so this is the default page size. The fixture must yield at least 25
  // artifacts for the page to be full.
  EXPECT_EQ(r["nextArtifactLimit"], 25);
  ASSERT_EQ(r["artifacts"].size(), 25u);
  const json& first = r["artifacts"][0];
  EXPECT_EQ(first["sourceReadiness"], "missing");
  // With no source file on disk, nothing is satisfied yet, so the missing sections equal the
  // required ones.
  EXPECT_EQ(first["missingEvidenceSections"], first["requiredEvidenceSections"]);
  EXPECT_EQ(first["captureTask"]["suggestedSourcePath"], first["suggestedSourcePath"]);
  EXPECT_FALSE(first["checklist"].empty());
  // Counts the artifacts across all pages, not just the 25 listed; the omitted count below is this
  // total minus the page.
  const int64_t total = r["totalNextArtifacts"];
  // The capture-source totals leave out the normalized diffs, which their own stage generates.
  EXPECT_EQ(r["totals"]["artifactFiles"], total - r["totals"]["normalizedDiffArtifacts"].get<int64_t>());
  EXPECT_EQ(r["omittedNextArtifacts"], total - 25);
  const json& steps = r["recommendedNextSteps"];
  ASSERT_EQ(steps.size(), 9u);
  EXPECT_EQ(steps[0], "vellora scan vador " + p + " setup-svc-live-replay-worklist " + m +
                          " --offset 0 --limit 25 --source-status missing --batch-limit 1 > " + p +
                          "/outputs/setup-svc-live-replay/worklist-source-missing-batches-1.json");
  // Steps that do not apply yet stay in the list as empty strings, so later steps keep their
  // index: the completion audit is at 8 here. Once templates exist, step 1 is filled in.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(steps[i], "") << i;
  EXPECT_EQ(steps[8], "vellora scan vador " + p + " setup-svc-live-replay-completion-audit " + m);
  const json& op = r["operatorPacket"];
  EXPECT_EQ(op["suggestedWorklistPath"],
            p + "/outputs/setup-svc-live-replay/worklist-readiness-complete.json");
  // The redirect target must be the same file as suggestedWorklistPath, or the operator would save
  // the worklist somewhere other than where the packet points.
  EXPECT_EQ(op["saveWorklistCommand"], "vellora scan vador " + p + " setup-svc-live-replay-worklist " + m +
                                           " --offset 0 --limit 25 --source-readiness complete > " + p +
                                           "/outputs/setup-svc-live-replay/worklist-readiness-complete.json");
  EXPECT_EQ(op["artifactReplacementCount"], total);
  EXPECT_EQ(r["notes"].size(), 4u);
  EXPECT_FALSE(r["sourceMissingSectionQueues"].empty());

  // Creates templates for the cleanup type alone. Other sources stay missing, which is why the
  // next plan is partial.
  CliResult w = Run({"apply", "vador", p, "setup-svc-live-replay-capture-source-workspace", "--artifact-type",
                     "cleanup", "--execute", "--approval", kCapturePlanWsPhrase});
  ASSERT_EQ(w.status, 0) << w;
  // A limit of 0 selects the default page size of 25 rather than an empty page, as the next checks
  // show.
  r = Plan({"--source-status", "present", "--limit", "0"});
  EXPECT_EQ(r["status"], "partial");
  EXPECT_EQ(r["nextArtifactLimit"], 25);
  // Since just the cleanup templates were created, filtering on present sources must select
  // exactly the cleanup artifacts.
  EXPECT_EQ(r["totals"]["filteredArtifactFiles"], r["totals"]["cleanupArtifacts"]);
  // A template counts as present but not as complete, so both totals agree until evidence is
  // filled in.
  EXPECT_EQ(r["totals"]["sourceFilesIncomplete"], r["totals"]["sourceFilesPresent"]);
  EXPECT_EQ(r["artifacts"][0]["sourceReadiness"], "incomplete");
  EXPECT_EQ(r["artifacts"][0]["suggestedSourceExists"], true);
  // Paging options are not recorded as filters: --limit was given too, yet only the source status
  // appears.
  EXPECT_EQ(r["filters"], json({{"sourceStatus", "present"}}));
  // The closing > shows that the caller's filter is the last option before the redirect, with no
  // readiness filter added after it.
  EXPECT_NE(r["operatorPacket"]["saveWorklistCommand"].get<std::string>().find("--source-status present >"),
            std::string::npos);
  EXPECT_NE(r["recommendedNextSteps"][1], "");
}

TEST_F(LiveReplayCapturePlanScan, FiltersLeaveTheWholePacketTotalsAlone) {
  const json all = Plan();
  // Goes through the parity-replay mode name as well, which must produce the same totals as the
  // live-replay one.
  const json cleanup = Plan({"--artifact-type", "cleanup"}, "setup-svc-parity-replay-capture-plan");
  for (const char* key : {"artifactFiles", "sourceFilesPresent", "sourceFilesMissing", "sourceFilesComplete",
                          "sourceFilesIncomplete"}) {
    EXPECT_EQ(cleanup["totals"][key], all["totals"][key]) << key;
  }
  EXPECT_EQ(cleanup["totals"]["filteredArtifactFiles"], cleanup["totals"]["cleanupArtifacts"]);
  EXPECT_EQ(cleanup["totals"]["setupSvcArtifacts"], 0);
  const json& t = all["totals"];
  // Without filters, the filtered count is the sum of the five artifact types, normalized diffs
  // included.
  EXPECT_EQ(t["filteredArtifactFiles"].get<int64_t>(),
            t["setupSvcArtifacts"].get<int64_t>() + t["metadataServiceArtifacts"].get<int64_t>() +
                t["queryReadbackArtifacts"].get<int64_t>() + t["normalizedDiffArtifacts"].get<int64_t>() +
                t["cleanupArtifacts"].get<int64_t>());
  for (const json& a : cleanup["artifacts"]) EXPECT_EQ(a["artifactType"], "cleanup");

  const int64_t n = all["totalNextArtifacts"];
  // The limit is the largest signed 64-bit value, so a plain offset + limit would overflow. The
  // page end has to be worked out without that sum wrapping around.
  json beyond = Plan({"--offset", std::to_string(n + 3), "--limit", "9223372036854775807"});
  // A page past the end has no artifacts array at all, not an empty one, and nothing counts as
  // omitted after it.
  EXPECT_TRUE(beyond["artifacts"].is_null());
  EXPECT_EQ(beyond["omittedNextArtifacts"], 0);
  EXPECT_FALSE(beyond["pageCommands"].contains("nextPage"));
  // Offsets start at 0, so n - 1 is the last artifact and the page holds one entry despite the
  // huge limit.
  json last = Plan({"--offset", std::to_string(n - 1), "--limit", "9223372036854775807"});
  EXPECT_EQ(last["artifacts"].size(), 1u);
}

TEST_F(LiveReplayCapturePlanScan, RefusesOptionsItDoesNotServeAndPrintsNothing) {
  const std::string refusal =
      "setup-svc-live-replay-capture-plan supports only --domain, --operation, --artifact-type, "
      "--evidence-section, --section-status, --source-status, --source-readiness, --offset, and --limit";
  const std::vector<std::vector<std::string>> cases = {
      {"--status", "pending"}, {"--source-system", "setup-svc"}, {"--capture-mode", "x"},
      {"--batch-index", "0"},  {"--batch-limit", "3"},
  };
  // The refusal text must be the same for each option, and the null result from Plan also confirms
  // that nothing was printed.
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    EXPECT_TRUE(Plan(args).is_null());
    EXPECT_EQ(last_.status, 1);
    EXPECT_NE(last_.err.find(refusal), std::string::npos) << last_.err;
  }
  // The same option passes with 10 although 3 was refused above, so the refusal depends on the
  // value and not merely on the option being there.
  EXPECT_FALSE(Plan({"--batch-limit", "10"}).is_null());
  // Checks number parsing through a further mode name; a negative limit is an error and is not
  // clamped to 0.
  EXPECT_TRUE(Plan({"--limit", "-1"}, "setup-svc-live-replay-captures").is_null());
  EXPECT_NE(last_.err.find(R"(invalid --limit "-1"; expected non-negative integer)"), std::string::npos);
}

}  // namespace
}  // namespace vellora::test
