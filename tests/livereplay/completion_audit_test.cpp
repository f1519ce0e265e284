// The completion audit (`vellora scan vador <project> setup-svc-live-replay-completion-audit`):
// the early stops on projects without usable evidence, one passing evidence tree carried from a
// missing bundle through the matrix promotion to a completed goal and then broken, and the domain
// rules, failed evidence and next commands on their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/env.h"
#include "base/files.h"
#include "base/process.h"
#include "failed_evidence_count.h"
#include "harness.h"
#include "jsonx/writer.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/completion/audit.h"
#include "livereplay/diff/normalized_diff.h"
#include "livereplay/verify/evidence_scan.h"
#include "parity_fixture.h"
#include "printed_commands.h"
#include "stage_once.h"
#include "support/golden.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

constexpr const char* kCompletionAuditWord = "setup-svc-live-replay-completion-audit";
constexpr const char* kCompletionAuditManifestRel = "outputs/setup-svc-live-replay/manifest.json";

// Each test runs the audit over files in a temporary project and compares the printed JSON.
// parity_ holds the matrix and test evidence in memory: changing it has no effect on the audit
// until WriteMatrix, WriteEvidence or WriteAll puts it on disk.
class CompletionAuditTest : public LiveReplayTest {
 protected:
  // parity_ is declared further down, but its initializer runs before this constructor's body, so
  // the matching fixture is ready when it is written.
  CompletionAuditTest() { parity_.WriteAll(project_); }

  // Blocked audits also have to exit with 0 and print nothing on the error stream. After a failed
  // run the output is not parsed, and the null result makes the checks that follow fail instead of
  // throwing a parse error here.
  json Cli(StringList words) {
    last_ = Run(std::move(words));
    EXPECT_EQ(last_.status, 0) << last_;
    EXPECT_EQ(last_.err, "");
    return last_.status == 0 ? json::parse(last_.out) : json();
  }
  json Audit(StringList extra = {}, std::string word = kCompletionAuditWord) {
    StringList words{"scan", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    return Cli(words);
  }
  // The last output with the project folder written as <project>.
  std::string Printed() const {
    std::string out = last_.out;
    // Each hit is replaced until none is left. The loop ends because the text put in does not
    // contain the project path.
    for (size_t at; (at = out.find(project_.path())) != std::string::npos;)
      out.replace(at, project_.path().size(), "<project>");
    return out;
  }
  std::string Manifest() const { return project_.Path(kCompletionAuditManifestRel); }

  // Collects one string per item in printed order, so comparing the list checks the order of the
  // gates as well as their values.
  static StringList Names(const json& list, const char* key) {
    StringList out;
    for (const json& item : list) out.push_back(item[key]);
    return out;
  }

  ParityFixture parity_ = ParityFixture::Matching();
  CliResult last_;
};

// No manifest: the whole printed result, the same under every scan word, exit status 0.
TEST_F(CompletionAuditTest, MissingManifestPrintsTheWholeResult) {
  // The project folder has a new name in each run, so the golden text is compared after Printed()
  // has masked it.
  json r = Audit();
  ExpectGolden(Printed(), "tests/livereplay/testdata/completion_audit_missing_manifest.json");
  const std::string first = last_.out;
  // The other words must give the same bytes as the first. The second has blanks around it and
  // capitals, so the scan word is matched trimmed and without regard to case.
  for (const char* word :
       {"setup-svc-live-replay-completion", " Setup-Svc-Live-Replay-Final-Audit ",
        "parity-live-replay-completion-audit", "setup-svc-parity-replay-completion-audit"}) {
    Audit({}, word);
    EXPECT_EQ(last_.out, first) << word;
  }
}

// The runs that stop before the promotion audit: the first failing gate names the status, later
// gates still add theirs, and every domain counts as blocked.
TEST_F(CompletionAuditTest, EarlyStops) {
  // prepare is a plain function pointer, so the lambdas below capture nothing and get the fixture
  // and the project as arguments.
  struct Case {
    const char* name;
    void (*prepare)(ParityFixture& parity, const TempProject& project);
    const char* status;
    StringList gateStatuses;
    StringList firstIssues;  // the leading blocking issues
    const char* lastIssuePrefix;
    size_t nextActions;
    // A manifest that cannot be read is moved aside and laid out again from what stands.
    bool relaysManifest;
  };
  const Case cases[] = {
      {"blocked matrix, no manifest",
       [](ParityFixture& parity, const TempProject& project) {
         // The matrix gate is blocked, the test evidence gate still runs and passes, and the
         // manifest gate reports "missing". The status follows the first of the two failures, and
         // both leave a blocking issue: the matrix line first, the manifest line last.
         parity.Entry("roles")["queryIncluded"] = false;
         parity.WriteMatrix(project);
       },
       "blocked_parity_matrix_contract",
       {"blocked", "passed", "missing"},
       {"parityMatrix: roles: queryIncluded must be true"},
       "manifest: missing live replay evidence /",
       1,
       false},
      {"blocked test evidence, no manifest",
       [](ParityFixture& parity, const TempProject& project) {
         // With the matrix sound, the test evidence gate is the first to fail and names the
         // status. The missing manifest still adds its own issue at the end of the list.
         parity.Evidence("roles")["operationEvidence"][0]["testMethod"] = "noSuchMethod";
         parity.WriteEvidence(project);
       },
       "blocked_test_evidence_contract",
       {"passed", "blocked", "missing"},
       {"testEvidence: roles/create: missing replay test method RolesParityReplayTest.noSuchMethod"},
       "manifest: missing live replay evidence /",
       2,
       false},
      {"manifest that is not JSON",
       [](ParityFixture&, const TempProject& project) {
         project.Write(kCompletionAuditManifestRel, "{not json");
       },
       "blocked_live_replay_evidence",
       {"passed", "passed", "blocked"},
       {},
       "manifest: /",
       1,
       true},
      {"manifest is a link out of the project",
       [](ParityFixture&, const TempProject& project) {
         // The folder is static because the audit runs after prepare has returned; a local one
         // would end with the lambda, before the link to its file is looked at.
         static TempDir elsewhere;
         elsewhere.Write("manifest.json", "{}");
         // The loop has just removed outputs/, so the parent folder has to be made again before a
         // link can be put into it.
         base::MakeDirs(base::PathDir(project.Path(kCompletionAuditManifestRel)));
         ASSERT_EQ(::symlink(elsewhere.Path("manifest.json").c_str(),
                             project.Path(kCompletionAuditManifestRel).c_str()),
                   0);
       },
       "blocked_live_replay_evidence",
       {"passed", "passed", "blocked"},
       {},
       "manifest: refusing to read ",
       1,
       true},
      {"manifest path is a folder",
       [](ParityFixture&, const TempProject& project) {
         // The folders are made down to and including the manifest's own name, which leaves a
         // folder where a file is expected.
         base::MakeDirs(project.Path(kCompletionAuditManifestRel));
       },
       "blocked_live_replay_evidence",
       {"passed", "passed", "blocked"},
       {},
       "manifest: ",
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a matching fixture and no outputs/. Otherwise the edited matrix or the
    // broken manifest of one case would decide the status of the next.
    parity_ = ParityFixture::Matching();
    parity_.WriteAll(project_);
    base::RemoveAll(project_.Path("outputs"));
    c.prepare(parity_, project_);
    json r = Audit();
    EXPECT_EQ(r["status"], c.status);
    EXPECT_EQ(Names(r["gates"], "status"), c.gateStatuses) << r["gates"];
    StringList issues = r["blockingIssues"];
    // One more than firstIssues, because the last issue is checked on its own by prefix. This also
    // keeps the iterator range and back() below within the list.
    ASSERT_GE(issues.size(), c.firstIssues.size() + 1);
    EXPECT_EQ(StringList(issues.begin(), issues.begin() + c.firstIssues.size()), c.firstIssues) << r;
    EXPECT_TRUE(issues.back().starts_with(c.lastIssuePrefix)) << issues.back();
    EXPECT_EQ(r["nextActions"].size(), c.nextActions);
    EXPECT_EQ(r.contains("nextCommands"), c.relaysManifest);
    if (c.relaysManifest) {
      const std::string manifest = project_.Path(kCompletionAuditManifestRel);
      // The unreadable manifest is moved away before anything else, since the later commands lay a
      // new one out at the same path.
      EXPECT_EQ(r["nextCommands"][0], "mv " + manifest + " " + manifest + ".aside");
      bool lays_out = false;
      for (const json& line : r["nextCommands"]) {
        const std::string text = line;
        lays_out = lays_out || text.find("setup-svc-live-replay-workspace @") != std::string::npos;
        // Once the manifest has been moved aside, a stage that reads it would fail, so none of
        // these may stand among the commands.
        for (const char* reads : {"evidence-import", "manifest-sync", "normalized-diff", "evidence-bundle"})
          EXPECT_EQ(text.find(reads), std::string::npos) << "a stage that reads the manifest: " << text;
      }
      EXPECT_TRUE(lays_out) << r["nextCommands"];
    }
    // All 22 domains count as blocked although a case changes at most the roles entry: without
    // verified live evidence no domain can be complete.
    EXPECT_EQ(r["totals"]["blockedDomains"], 22);
    EXPECT_EQ(r["totals"]["completedDomains"], 0);
    EXPECT_EQ(r["totals"]["evidenceVerifiedDomains"], 0);
    EXPECT_FALSE(r.contains("contractVersion"));
    for (const json& d : r["domains"]) EXPECT_EQ(d["completionStatus"], "waiting_live_replay_evidence");
    // The operator packet repeats the status and the blocking issues, so someone who reads just
    // that part sees the same reasons as in the full result.
    EXPECT_EQ(r["operatorPacket"]["status"], c.status);
    EXPECT_EQ(r["operatorPacket"]["blockingIssues"], r["blockingIssues"]);
  }
}

// The audit printed as it is made prints its record: failed evidence from operations the catalog
// does not know, with the repair plans of the audit and of each domain.
TEST_F(CompletionAuditTest, PrintedAsItsRecord) {
  json domains = json::array();
  for (const char* domain : {"objects", "fields", "roles"}) {
    json operations = json::array();
    // Three domains with three made-up operations each give failed evidence in several domains, so
    // the audit-wide plan and the domain plans all have something to print.
    for (int i = 0; i < 3; ++i)
      operations.push_back({{"operation", std::string("unknown-") + std::to_string(i)}});
    domains.push_back({{"domain", domain}, {"operations", operations}});
  }
  project_.Write(kCompletionAuditManifestRel, json{{"domains", domains}}.dump());
  const livereplay::completion::CompletionAuditResult result =
      livereplay::completion::BuildCompletionAuditResult(project_.path(), Manifest(), project_.path());
  // Without failed evidence the comparison below would pass while leaving the repair plans out, so
  // the test stops here.
  ASSERT_FALSE(result.failedEvidence.empty());
  std::ostringstream printed;
  livereplay::completion::PrintCompletionAudit(printed, result);
  // The audit reaches text in two ways: printed straight to a stream, and built as JSON and then
  // indented. A field added to one and forgotten in the other shows up as a difference here.
  EXPECT_EQ(printed.str(), jsonx::MarshalIndent(ToJSON(result)));
  const json r = json::parse(printed.str());
  EXPECT_EQ(r["operatorPacket"]["failedEvidence"], r["failedEvidence"]);
  EXPECT_EQ(r["operatorPacket"]["domains"], r["domains"]);
}

// One passing tree: no bundle, then a bundle with three domains still covered, then the promotion,
// then one failing artifact.
TEST_F(CompletionAuditTest, PassingTreeFromBundleToCompletionAndBack) {
  // The stages build on one another: the bundle needs the passing tree, the promotion needs the
  // bundle, and the last part spoils one artifact of a goal that was complete. Moving a stage
  // changes what the following audits see.
  EvidenceTree tree = EvidenceTree::Passing(project_.path());
  tree.Write(project_.path());
  const std::string p = project_.path();
  const std::string m = Manifest();

  json r = Audit();
  EXPECT_EQ(r["status"], "blocked_evidence_bundle");
  // Five gates are printed: the audit stops at the missing bundle, so the sixth, matrix_status,
  // does not appear yet.
  EXPECT_EQ(Names(r["gates"], "name"),
            (StringList{"matrix_contract", "test_evidence_contract", "live_replay_evidence",
                        "promotion_audit", "evidence_bundle"}));
  EXPECT_EQ(r["gates"][4]["status"], "missing");
  EXPECT_EQ(r["gates"][2]["evidence"], "22/22 domains and 97/97 operations verified");
  EXPECT_EQ(r["gates"][3]["evidence"], "22 promotable domains and 97 promotable operations");
  EXPECT_EQ(r["blockingIssues"],
            json({"evidenceBundle: missing " + p + "/outputs/setup-svc-live-replay/evidence-bundle.json"}));
  EXPECT_EQ(r["nextCommands"],
            json({"vellora scan vador " + p + " setup-svc-live-replay-evidence-bundle " + m,
                  "vellora apply vador " + p + " setup-svc-live-replay-evidence-bundle " + m + " --dry-run",
                  "vellora apply vador " + p + " setup-svc-live-replay-evidence-bundle " + m +
                      " --execute --approval DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU",
                  "vellora scan vador " + p + " setup-svc-live-replay-promotion " + m,
                  "vellora scan vador " + p + " setup-svc-live-replay-completion-audit " + m}));
  // A missing bundle blocks the audit as a whole, not the single domain: this one has its evidence
  // and waits for nothing but the matrix update.
  EXPECT_EQ(r["domains"][0]["completionStatus"], "ready_for_matrix_update");
  // The promotion audit blocks no domain; the gate's summary counts the audit's own blocked domains.
  EXPECT_EQ(r["gateSummaries"]["promotion_audit"], (json{{"blockedDomains", 22},
                                                         {"promotableDomains", 22},
                                                         {"promotableOperations", 97},
                                                         {"status", "passed"}}));
  EXPECT_EQ(r["gates"][3]["summary"], r["gateSummaries"]["promotion_audit"]);
  // The version is taken from the live evidence gate, which is why the early stops above print
  // none.
  EXPECT_EQ(r["contractVersion"], r["gateSummaries"]["live_replay_evidence"]["contractVersion"]);
  EXPECT_FALSE(r.contains("failedEvidence"));
  // A plan without failures is still printed, with its counts at 0, while the failedEvidence list
  // is left out.
  EXPECT_EQ(r["repairPlan"],
            (json{{"repairQueueCount", 0}, {"totalSourceFiles", 0}, {"totalTargetFiles", 0}}));

  // Bundle written, all but three domains verified in the matrix.
  json bundle = Cli({"apply", "vador", p, "setup-svc-live-replay-evidence-bundle", "--execute", "--approval",
                     "DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU"});
  // If the bundle were not written, the next audit would stop at the same gate as before and the
  // checks that follow would mislead.
  ASSERT_EQ(bundle["status"], "applied");
  const StringList covered{"objects", "roles", "workflows"};
  // Just the three listed domains keep the status they had, so the matrix shows 22 - 3 = 19
  // verified ones. The change reaches the audit through the WriteMatrix call below.
  for (json& entry : parity_.matrix["domains"]) {
    if (std::find(covered.begin(), covered.end(), entry["domain"]) == covered.end())
      entry["status"] = "verified";
  }
  parity_.WriteMatrix(project_);
  r = Audit();
  EXPECT_EQ(r["status"], "ready_for_matrix_status_update");
  EXPECT_EQ(r["gates"].size(), 6u);
  // The whole gate is compared, so the wording is fixed too. Its numbers come from the matrix: 19
  // verified and 3 others make the 22 domains.
  EXPECT_EQ(r["gates"][5],
            (json{{"name", "matrix_status"},
                  {"status", "pending_update"},
                  {"blocking", true},
                  {"evidence", "3 domains remain non-verified in the parity matrix"},
                  {"summary",
                   {{"completedDomains", 19},
                    {"completedOperations", r["totals"]["completedOperations"]},
                    {"matrixNonVerifiedDomains", 3},
                    {"matrixVerifiedDomains", 19},
                    {"status", "pending_update"}}},
                  {"nextAction",
                   "Record live replay evidence, apply the promotion matrix updates, rebuild, and "
                   "rerun completion audit."}}));
  EXPECT_EQ(r["blockingIssues"], json({"matrix: 3 domains are not verified yet"}));
  EXPECT_EQ(r["nextActions"].size(), 3u);
  ASSERT_EQ(r["nextCommands"].size(), 4u);
  // The third command is the one that changes the matrix. It carries the promotion's own approval
  // phrase, which differs from that of the bundle.
  EXPECT_TRUE(r["nextCommands"][2].get<std::string>().ends_with(
      " setup-svc-live-replay-promotion " + m +
      " --execute --approval UDEYPNU_DBMPQ_AEY_MTKRAX_OJLWNG_OVLIAHXMD_VFKFQOMV"));
  for (const json& d : r["domains"]) {
    bool is_covered = std::find(covered.begin(), covered.end(), d["domain"]) != covered.end();
    EXPECT_EQ(d["completionStatus"], is_covered ? "ready_for_matrix_update" : "complete") << d["domain"];
  }
  EXPECT_EQ(r["totals"]["matrixCoveredDomains"], 3);
  // Here "blocked" means not complete: these three domains have sound evidence and are counted
  // because the matrix does not show them as verified.
  EXPECT_EQ(r["totals"]["blockedDomains"], 3);

  // The promotion makes the goal complete.
  json promoted = Cli({"apply", "vador", p, "setup-svc-live-replay-promotion", "--execute", "--approval",
                       "UDEYPNU_DBMPQ_AEY_MTKRAX_OJLWNG_OVLIAHXMD_VFKFQOMV"});
  // The promotion changes the matrix on disk, while parity_ in memory still has three domains
  // unverified. Calling WriteMatrix after this point would undo the promotion.
  ASSERT_EQ(promoted["status"], "applied") << promoted;
  r = Audit();
  EXPECT_EQ(r["status"], "passed");
  EXPECT_EQ(r["gates"][5]["status"], "passed");
  EXPECT_EQ(r["totals"]["completedDomains"], 22);
  EXPECT_EQ(r["totals"]["completedOperations"], r["totals"]["operations"]);
  for (const json& d : r["domains"]) EXPECT_EQ(d["completionStatus"], "complete") << d["domain"];
  EXPECT_EQ(r["nextActions"].size(), 1u);
  // A finished goal leaves these keys out altogether instead of printing empty lists, so readers
  // have to test for the key first.
  EXPECT_FALSE(r.contains("nextCommands"));
  EXPECT_FALSE(r.contains("blockingIssues"));

  // One failing artifact.
  tree.Pending("roles", "create", "setup-svc");
  tree.Write(project_.path());
  r = Audit();
  EXPECT_EQ(r["status"], "blocked_live_replay_evidence");
  // The gate list is shorter than before: the promotion audit still reports, but the bundle and
  // matrix gates are not reached.
  EXPECT_EQ(Names(r["gates"], "name"), (StringList{"matrix_contract", "test_evidence_contract",
                                                   "live_replay_evidence", "promotion_audit"}));
  // The parts that show the failure, in their printed order.
  const nlohmann::ordered_json printed = nlohmann::ordered_json::parse(last_.out);
  nlohmann::ordered_json excerpt;
  for (const char* key : {"status", "gates", "blockingIssues", "failedEvidence", "failedEvidenceTotal",
                          "repairQueueCount", "repairPlan", "failedEvidenceSummary", "nextCommands"})
    excerpt[key] = printed[key];
  for (const auto& d : printed["domains"]) {
    if (d["domain"] == "roles") excerpt["rolesDomain"] = d;
  }
  std::ostringstream excerpt_text;
  jsonx::Print(excerpt_text, excerpt, jsonx::kIndented);
  const std::string audit = last_.out;
  last_.out = excerpt_text.str();
  ExpectGolden(Printed(), "tests/livereplay/testdata/completion_audit_failed_artifact.json");

  // The domain plan's save command, run by bash with a stand-in vellora that prints this audit,
  // writes an executable script of the plan's next repair commands.
  try {
    // The save command uses jq. Checking for it first gives a message that says what to install
    // instead of a failed bash run.
    base::LookPath("jq");
  } catch (const Error&) {
    FAIL() << "jq missing: run scripts/bootstrap";
  }
  const json& plan = printed["domains"][7]["repairPlan"];
  ASSERT_EQ(printed["domains"][7]["domain"], "roles");
  const std::string bin = project_.Path("stand-in-bin");
  project_.Write("stand-in-bin/audit.json", audit);
  project_.Write("stand-in-bin/vellora", "#!/bin/sh\ncat \"$(dirname \"$0\")/audit.json\"\n", 0755);
  base::ProcessOptions options;
  options.argv = {"bash", "-c", plan["saveNextRepairScriptCommand"].get<std::string>()};
  options.env = {{"PATH", bin + ":" + base::Getenv("PATH")}};
  options.timeout = std::chrono::seconds(30);
  base::ProcessResult run = base::RunProcess(options);
  ASSERT_TRUE(run.Success()) << run.StatusText() << run.err;
  const std::string script_path = plan["nextRepairScriptPath"];
  EXPECT_TRUE(
      script_path.ends_with("/outputs/setup-svc-live-replay/repair-plan-roles-next-repair-commands.sh"));
  // The script is built here by hand: the header, then one command per line. With set -e and
  // pipefail it stops at the first command that fails, so later repairs do not run on a
  // half-repaired tree.
  std::string expected = "#!/usr/bin/env bash\nset -euo pipefail\n\n";
  for (const json& command : plan["nextRepairCommands"]) expected += command.get<std::string>() + "\n";
  EXPECT_EQ(plan["nextRepairScript"], expected);
  EXPECT_EQ(base::ReadFile(script_path), expected + "\n");  // jq -r ends its output with a line feed
  // Only the owner's execute bit is tested, so the permissions of group and others do not matter
  // to the test.
  EXPECT_EQ(base::Stat(script_path).Perm() & 0100, 0100);
}

// An evidence file marked failed while its mirrored capture source is sound: the repair plan's
// next repair commands and its post-repair commands, run as printed, offer that source again,
// import it, and the audit returns to "passed".
TEST_F(CompletionAuditTest, RepairPlanOfASoundSourceConverges) {
  EvidenceTree tree = EvidenceTree::Passing(project_.path());
  tree.Write(project_.path());
  const std::string p = project_.path();
  // With the whole matrix verified and the bundle written, the audit passes before anything is
  // spoiled. The failure seen later can then come from nothing but the one file changed below.
  for (json& entry : parity_.matrix["domains"]) entry["status"] = "verified";
  parity_.WriteMatrix(project_);
  ASSERT_EQ(Cli({"apply", "vador", p, "setup-svc-live-replay-evidence-bundle", "--execute", "--approval",
                 "DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU"})["status"],
            "applied");
  ASSERT_EQ(Audit()["status"], "passed");

  const std::string path = EvidenceTree::FilePath("roles", "create", "setup-svc");
  // The source under captures/ has the passing content, and the evidence file has the same content
  // with just its status changed. Importing the source again is therefore a full repair.
  project_.Write("captures/" + path, tree.files.at(path).dump());
  json failed = tree.files.at(path);
  failed["status"] = "failed";
  project_.Write(path, failed.dump());
  json r = Audit();
  ASSERT_EQ(r["status"], "blocked_live_replay_evidence") << r["status"];
  const json plan = r["repairPlan"];
  ASSERT_TRUE(plan.contains("postRepairCommands")) << plan;

  // A printed command run as printed, in the project; its last vellora run kept in last_.
  PrintedCommandRunner runner(project_.path());
  // Each run must succeed and must have called vellora at least once, since o.runs.back() needs an
  // entry. A command may call it several times; the last call is the one kept for the checks.
  auto run_printed = [&](const std::string& command) {
    SCOPED_TRACE(command);
    const PrintedCommandRunner::Outcome o = runner.Run(command);
    ASSERT_TRUE(o.ok) << o.error;
    ASSERT_FALSE(o.runs.empty());
    last_ = o.runs.back();
  };
  // The order matters: the next repair commands prepare the source, and the post-repair commands
  // then check and import it.
  for (const json& command : plan["nextRepairCommands"]) run_printed(command);
  json validated;
  for (const json& command : plan["postRepairCommands"]) {
    run_printed(command);
    // The validation result is taken at once, because the commands that follow replace last_.
    if (command.get<std::string>().find("setup-svc-live-replay-source-validate") != std::string::npos)
      validated = json::parse(last_.out);
  }
  EXPECT_EQ(validated["status"], "ready_for_import_dry_run") << validated["status"];
  json imported = json::parse(base::ReadFile(project_.Path(path)));
  // The import records what it took beside the content it took.
  EXPECT_EQ(imported["importedSource"]["digest"],
            "sha256:" + base::Sha256Hex(base::ReadFile(project_.Path("captures/" + path))));
  // The note about the import is the one field the original tree does not have. With it removed,
  // the file must equal the passing artifact again.
  imported.erase("importedSource");
  EXPECT_EQ(imported, tree.files.at(path)) << "the sound source came back";
  // The import rewrote a sealed file whose bytes the normalized diff was bound to, so the audit
  // asks for the diff and the bundle again; its own printed commands finish the way.
  r = Audit();
  EXPECT_EQ(r["status"], "blocked_live_replay_evidence") << r["status"];
  // The diff has to come before the bundle: a bundle made first would take in a diff that no
  // longer matches the imported file.
  EXPECT_NE(r["nextCommands"][0].get<std::string>().find(livereplay::diff::kNormalizedDiffMode),
            std::string::npos)
      << r["nextCommands"];
  for (const json& command : r["nextCommands"]) run_printed(command);
  r = Audit();
  EXPECT_EQ(r["status"], "passed") << r["status"] << r["nextCommands"];
}

// Right after the workspace lays the tree out, its placeholder diffs are pending like every other
// placeholder, not stale: the audit sends the operator to lay the capture sources out first.
TEST_F(CompletionAuditTest, FreshTreeIsPendingAndStartsWithTheCaptureSources) {
  WritePendingWorkspace(project_);
  // Two domains of the fresh tree are enough to show it (the audit reads only what is listed).
  json manifest = json::parse(project_.Read(kCompletionAuditManifestRel));
  json& domains = manifest["domains"];
  // The reference points into the manifest, so erasing here shortens the document that is written
  // back on the next line. Two entries also keep the run short.
  domains.erase(domains.begin() + 2, domains.end());
  project_.Write(kCompletionAuditManifestRel, manifest.dump());
  json r = Audit();
  EXPECT_EQ(r["status"], "blocked_live_replay_evidence") << r["status"];
  // The whole output is searched, so a stale diff would be noticed wherever it was reported, be it
  // a domain, the summary or the operator packet.
  EXPECT_EQ(last_.out.find("normalizedDiffStale"), std::string::npos) << r["failedEvidenceSummary"];
  const StringList commands = r["nextCommands"];
  // The loop below reads the first two commands, so fewer than two must stop the test.
  ASSERT_GE(commands.size(), 2u) << r["nextCommands"];
  for (size_t i : {0, 1}) {
    EXPECT_NE(commands[i].find("setup-svc-live-replay-capture-source-workspace"), std::string::npos)
        << commands[i];
    // The pair is a plan and then a write: the first command has no --execute, the second has it,
    // so the operator sees what would be written before it happens.
    EXPECT_EQ(commands[i].find("--execute") != std::string::npos, i == 1) << commands[i];
  }
}

// The completion rules, on a two-domain catalog and hand-made scan and promotion results.
TEST(CompletionAuditDomains, CompletionRules) {
  // The checks below look at the second entry, roles. The objects row has neither evidence nor
  // promotion in any case and shows that the records follow the catalog's order.
  const std::vector<livereplay::contract::Domain> catalog = {
      livereplay::contract::LiveReplayDomain("objects", {"create", "query"}, {"t_object"}),
      livereplay::contract::LiveReplayDomain("roles", {"create", "update", "query"}, {"t_role"})};
  livereplay::verify::EvidenceDomain verified_roles{
      "roles", "verified", {"create", "update", "query"}, {"create", "update", "query"}, {}, {}};
  // One operation of each kind: query is verified, update has no evidence, create failed with two
  // findings. Without a promotion the blocking operations are update and then create, and each
  // finding of create becomes a line of its own.
  livereplay::verify::EvidenceDomain failed_roles{
      "roles",
      "failed_evidence",
      {"create", "update", "query"},
      {"query"},
      {"update"},
      {{"create", {"setupSvcEvidenceStatus"}, {"evidenceFileStatusNotPassed:outputs/x/setup-svc.json"}}}};
  struct Case {
    const char* name;
    const char* matrixStatus;
    std::optional<livereplay::verify::EvidenceDomain> evidence;  // none: roles has no scan entry
    bool scanned;
    std::optional<livereplay::bundle::PromotionDomain> promotion;
    const char* completionStatus;
    StringList blockingOperations;
    StringList failedEvidence;
  };
  // The promotion's blockers replace those of the scan when the domain has a scan entry: "planned"
  // with a promotion blocks just update, without one all three operations. With no scan entry the
  // promotion's list is not used and all three block. A verified scan under the matrix word
  // "planned" gives "matrix_status_planned".
  const Case cases[] = {
      {"verified everywhere", "verified", verified_roles, true, std::nullopt, "complete", {}, {}},
      {"promotable",
       "covered",
       verified_roles,
       true,
       livereplay::bundle::PromotionDomain{"roles", "covered", "verified", "verified", true, {}, {}, {}},
       "ready_for_matrix_update",
       {},
       {}},
      {"no scan",
       "covered",
       std::nullopt,
       false,
       std::nullopt,
       "waiting_live_replay_evidence",
       {"create", "update", "query"},
       {}},
      {"no scan entry",
       "covered",
       std::nullopt,
       true,
       livereplay::bundle::PromotionDomain{"roles", "covered", "", "covered", false, {}, {"update"}, {}},
       "missing_live_replay_evidence",
       {"create", "update", "query"},
       {}},
      {"verified, other matrix word",
       "planned",
       verified_roles,
       true,
       std::nullopt,
       "matrix_status_planned",
       {"create", "update", "query"},
       {}},
      {"verified, promotion names the blockers",
       "planned",
       verified_roles,
       true,
       livereplay::bundle::PromotionDomain{
           "roles", "planned", "verified", "planned", false, {}, {"update"}, {}},
       "matrix_status_planned",
       {"update"},
       {}},
      {"failed evidence",
       "covered",
       failed_roles,
       true,
       std::nullopt,
       "blocked_failed_evidence",
       {"update", "create"},
       {"roles/create: setupSvcEvidenceStatus",
        "roles/create: evidenceFileStatusNotPassed:outputs/x/setup-svc.json"}},
      {"failed evidence, promotion lines win",
       "covered",
       failed_roles,
       true,
       livereplay::bundle::PromotionDomain{
           "roles", "covered", "failed_evidence", "covered", false, {}, {"create"}, {"roles/create: x"}},
       "blocked_failed_evidence",
       {"create"},
       {"roles/create: x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    livereplay::verify::EvidenceResult scan;
    if (c.evidence) scan.domains.push_back(*c.evidence);
    livereplay::bundle::PromotionResult promotion;
    if (c.promotion) promotion.domains.push_back(*c.promotion);
    std::map<std::string, std::string> statuses{{"objects", "covered"}, {"roles", c.matrixStatus}};
    // A null scan means that no scan was made and gives "waiting_live_replay_evidence"; a scan
    // without the domain gives "missing_live_replay_evidence". An empty result must therefore not
    // be passed in place of null.
    auto domains = livereplay::completion::CompletionDomains(catalog, statuses, c.scanned ? &scan : nullptr,
                                                             c.promotion ? &promotion : nullptr);
    ASSERT_EQ(domains.size(), 2u);
    const auto& d = domains[1];
    EXPECT_EQ(d.domain, "roles");
    EXPECT_EQ(d.matrixStatus, c.matrixStatus);
    EXPECT_EQ(d.completionStatus, c.completionStatus);
    EXPECT_EQ(d.blockingOperations, c.blockingOperations);
    EXPECT_EQ(d.failedEvidence, c.failedEvidence);
    EXPECT_EQ(d.evidenceStatus, c.evidence ? c.evidence->status : "missing");
    // Without a promotion entry the recommended status is the matrix status itself, so no change
    // is suggested.
    EXPECT_EQ(d.recommendedStatus, c.promotion ? c.promotion->recommendedStatus : c.matrixStatus);
  }
}

// Records made from results given up hold what records made from borrowed ones hold, also when two
// catalog rows file the same scan and promotion entry (" roles" and "roles"); both results are
// left empty.
TEST(CompletionAuditDomains, ResultsGivenUpMakeTheSameRecords) {
  // The first two rows differ by a leading blank and find the same scan and promotion entry. An
  // implementation that moves the entry's content into the first record would leave the second one
  // empty.
  const std::vector<livereplay::contract::Domain> catalog = {
      livereplay::contract::LiveReplayDomain("roles", {"create", "update"}, {"t_role"}),
      livereplay::contract::LiveReplayDomain(" roles", {"create", "update"}, {"t_role"}),
      livereplay::contract::LiveReplayDomain("objects", {"create"}, {"t_object"})};
  livereplay::verify::EvidenceResult scan;
  scan.domains.push_back({"roles",
                          "failed_evidence",
                          {"create", "update"},
                          {"update"},
                          {},
                          {{"create", {"setupSvcEvidenceStatus"}, {}}}});
  scan.domains.push_back({"objects", "verified", {"create"}, {"create"}, {}, {}});
  livereplay::bundle::PromotionResult promotion;
  promotion.domains.push_back(
      {"roles", "covered", "failed_evidence", "covered", false, {"update"}, {"create"}, {"roles/create: x"}});
  const std::map<std::string, std::string> statuses{{"roles", "covered"}, {"objects", "verified"}};

  const auto borrowed = livereplay::completion::CompletionDomains(catalog, statuses, &scan, &promotion);
  // Copies are given away, so the results behind the borrowed records stay whole. The borrowed
  // call reads through pointers and comes first, and it provides the records to compare with.
  std::optional<livereplay::verify::EvidenceResult> given_scan = scan;
  std::optional<livereplay::bundle::PromotionResult> given_promotion = promotion;
  const auto taken = livereplay::completion::CompletionDomains(catalog, statuses, std::move(given_scan),
                                                               std::move(given_promotion));
  ASSERT_EQ(taken.size(), borrowed.size());
  for (size_t i = 0; i < taken.size(); ++i)
    EXPECT_EQ(ToJSON(taken[i]), ToJSON(borrowed[i])) << catalog[i].domain;
  // The second row must still have the failed line although the first row used the same entry
  // before it.
  EXPECT_EQ(taken[1].failedEvidence, StringList{"roles/create: x"});
  EXPECT_EQ(taken[2].completionStatus, "complete");
  // Moving from a std::optional leaves it engaged with a moved-from value, so these checks hold
  // only when the call itself resets both arguments.
  EXPECT_FALSE(given_scan);
  EXPECT_FALSE(given_promotion);
}

// The result lists each failed evidence line once; a domain's plan counts its lines as given.
TEST(CompletionAuditDomains, FailedEvidenceIsDeduplicatedOnlyAcrossTheResult) {
  // The record is filled by hand, since attaching the failed evidence needs nothing but the
  // domains and their lines.
  livereplay::completion::CompletionAuditResult r;
  r.domains.resize(3);
  r.domains[0].domain = "objects";
  r.domains[0].failedEvidence = {"objects/create: evidenceFileStatusNotPassed:outputs/o/setup-svc.json",
                                 " objects/create: evidenceFileStatusNotPassed:outputs/o/setup-svc.json ",
                                 " "};
  r.domains[1].domain = "roles";
  r.domains[2].domain = "data rows";
  r.domains[2].failedEvidence = {"data rows/query: queryEvidenceStatus"};
  livereplay::completion::CompletionAttachFailedEvidence(r, "/home/dev/vl app", "/home/dev/vl app/m.json");
  EXPECT_EQ(r.failedEvidence,
            (StringList{"objects/create: evidenceFileStatusNotPassed:outputs/o/setup-svc.json",
                        "data rows/query: queryEvidenceStatus"}));
  // Four lines go in: two are equal once trimmed, one is blank and one belongs to "data rows".
  // That leaves 2 for the result, in the order in which they were first seen.
  EXPECT_EQ(r.failedEvidenceTotal, 2);
  EXPECT_EQ(r.totals.failedEvidenceTotal, 2);
  EXPECT_EQ(r.repairQueueCount, 2);  // runtimeEffectChecks and tableSnapshots of setup-svc
  EXPECT_EQ(r.totals.repairQueueCount, 2);
  EXPECT_EQ(r.repairPlan.repairQueueCount, 2);
  ASSERT_TRUE(r.domains[0].repairPlan);
  ASSERT_EQ(r.domains[0].repairPlan->domainOperations.size(), 1u);
  // The domain's plan counts both copies of the repeated line but not the blank one, so it shows 2
  // where the result as a whole keeps one.
  EXPECT_EQ(r.domains[0].repairPlan->domainOperations[0].failedEvidenceCount, 2);
  EXPECT_TRUE(r.domains[0].repairPlan->nextRepairScriptPath.ends_with(
      "/repair-plan-objects-next-repair-commands.sh"));
  // A domain without failed lines gets no plan at all, not an empty one.
  EXPECT_FALSE(r.domains[1].repairPlan);
  ASSERT_TRUE(r.domains[2].repairPlan);
  // A status field gives no queue, so that plan has no commands.
  EXPECT_EQ(r.domains[2].repairPlan->repairQueueCount, 0);
  EXPECT_TRUE(r.domains[2].repairPlan->nextRepairCommands.empty());
}

// Each line is counted once for the whole audit (trimmed, first of its text) and as given for its
// domain: the result's summary and plans are those of the de-duplicated list and of each domain's
// own lines, whatever domain a line names and wherever its evidence file is repeated.
TEST(CompletionAuditDomains, FailedEvidenceCountedForTheAuditAndForEachDomain) {
  const std::string file = "outputs/setup-svc-live-replay/roles/create/setup-svc.json";
  const std::string other = "outputs/setup-svc-live-replay/roles/update/setup-svc.json";
  struct Case {
    const char* name;
    std::vector<StringList> lines;                                    // per domain: objects, roles, fields
    // Entry 0 is the plan of the whole audit, entry i + 1 that of domain i. Operations are listed
    // by falling count and then by name: with counts 2, 1, 1, 1 the second case gives
    // roles/create, fields/y, objects/x, roles/update.
    std::vector<std::vector<std::pair<std::string, int64_t>>> plans;  // "domain/operation" and count
  };
  // In the first case objects/create has four lines in all. The audit keeps two different ones, a
  // and b, so it counts 2; the objects domain counts its three as given, the roles domain its one,
  // and fields has no plan.
  const Case cases[] = {
      {"a line repeated in its domain and in another",
       {{"objects/create: a", " objects/create: a", "objects/create: b"}, {"objects/create: a"}, {}},
       {{{"objects/create", 2}}, {{"objects/create", 3}}, {{"objects/create", 1}}, {}}},
      {"lines naming other domains, an evidence file in two domains",
       {{"roles/create: evidenceFileStatusNotPassed:" + file, "objects/x: c"},
        {"roles/create: evidenceFileStatusNotPassed:" + file,
         "roles/update: runtimeEffectsMissingEvidence:" + other,
         "roles/create: runtimeEffectsMissingEvidence:" + file},
        {"fields/y: d", "objects/x: c"}},
       {{{"roles/create", 2}, {"fields/y", 1}, {"objects/x", 1}, {"roles/update", 1}},
        {{"objects/x", 1}, {"roles/create", 1}},
        {{"roles/create", 2}, {"roles/update", 1}},
        {{"fields/y", 1}, {"objects/x", 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    livereplay::completion::CompletionAuditResult r;
    r.domains.resize(3);
    const char* names[] = {"objects", "roles", "fields"};
    for (size_t i = 0; i < 3; ++i) {
      r.domains[i].domain = names[i];
      r.domains[i].failedEvidence = c.lines[i];
    }
    const std::string p = "/home/dev/vl app";
    const std::string m = p + "/m.json";
    livereplay::completion::CompletionAttachFailedEvidence(r, p, m);
    // The expected plan is counted afresh from a plain list of lines, apart from the audit's own
    // counting. An empty domain name asks for the plan of the whole audit.
    auto plan = [&](const std::string& domain, const StringList& lines) {
      const FailedEvidenceCount failed(lines);
      return failed.Plan(p, m, domain, failed.Summary(p, m).repairQueues);
    };
    auto counts = [](const livereplay::completion::CompletionRepairPlan& plan) {
      std::vector<std::pair<std::string, int64_t>> out;
      for (const auto& o : plan.domainOperations)
        out.emplace_back(o.domain + "/" + o.operation, o.failedEvidenceCount);
      return out;
    };
    EXPECT_EQ(ToJSON(r.failedEvidenceSummary), ToJSON(FailedEvidenceCount(r.failedEvidence).Summary(p, m)));
    EXPECT_EQ(ToJSON(r.repairPlan), ToJSON(plan("", r.failedEvidence)));
    EXPECT_EQ(counts(r.repairPlan), c.plans[0]);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(names[i]);
      // A plan exists exactly when the domain had lines. The optional is read two lines further
      // down, so a mismatch has to end the test here.
      ASSERT_EQ(r.domains[i].repairPlan.has_value(), !c.lines[i].empty());
      if (!r.domains[i].repairPlan) continue;
      EXPECT_EQ(ToJSON(*r.domains[i].repairPlan), ToJSON(plan(names[i], c.lines[i])));
      EXPECT_EQ(counts(*r.domains[i].repairPlan), c.plans[i + 1]);
    }
  }
}

// Next commands by status, with a project path and a manifest that need quoting.
TEST(CompletionAuditNextCommands, ByStatusQuoted) {
  TempDir dir;
  // The blank in the folder name forces quotes round the project and the manifest. The folder
  // really exists, but no manifest is put into it.
  const std::string p = dir.Path("vl app");
  base::MakeDirs(p);
  const std::string q = "'" + p + "'";
  // The argument is relative and the printed path is absolute: it is resolved against the project,
  // so the commands work from any current folder.
  const std::string m = "'" + p + "/evidence/manifest one.json'";
  struct Case {
    const char* status;
    StringList commands;
  };
  const Case cases[] = {
      {"blocked_evidence_bundle",
       {"vellora scan vador " + q + " setup-svc-live-replay-evidence-bundle " + m,
        "vellora apply vador " + q + " setup-svc-live-replay-evidence-bundle " + m + " --dry-run",
        "vellora apply vador " + q + " setup-svc-live-replay-evidence-bundle " + m +
            " --execute --approval DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU",
        "vellora scan vador " + q + " setup-svc-live-replay-promotion " + m,
        "vellora scan vador " + q + " setup-svc-live-replay-completion-audit " + m}},
      {"ready_for_matrix_status_update",
       {"vellora scan vador " + q + " setup-svc-live-replay-promotion " + m,
        "vellora apply vador " + q + " setup-svc-live-replay-promotion " + m + " --dry-run",
        "vellora apply vador " + q + " setup-svc-live-replay-promotion " + m +
            " --execute --approval UDEYPNU_DBMPQ_AEY_MTKRAX_OJLWNG_OVLIAHXMD_VFKFQOMV",
        "vellora scan vador " + q + " setup-svc-live-replay-completion-audit " + m}},
      // The gap report finds no manifest there: no commands.
      {"blocked_live_replay_evidence", {}},
      {"passed", {}},
      {"blocked_promotion_audit", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // A leading @ marks the argument as a file and must not end up in the path; both spellings
    // give the same commands.
    for (const char* arg : {"@evidence/manifest one.json", "evidence/manifest one.json"})
      EXPECT_EQ(livereplay::completion::CompletionNextCommands(p, arg, c.status), c.commands) << arg;
  }
  // Commands are trimmed first, blank ones dropped, and a repeat keeps the place of its first
  // occurrence: " a " and "a" are one entry, ahead of "b".
  EXPECT_EQ(livereplay::completion::CompletionDedupedCommands({" a ", "", "b", "a", "\t"}),
            (StringList{"a", "b"}));
}

}  // namespace
}  // namespace vellora::test
