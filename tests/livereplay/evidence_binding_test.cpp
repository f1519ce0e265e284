// A finished live replay evidence tree, held to what it proves: the completion audit passes
// however the project is typed, from any working folder, and in a copy of the tree; a snapshot
// changed after its normalized diff blocks the verifier, the bundle and the audit until the diff
// is run again and is clean, whatever other printed commands are followed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/crypto.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"
#include "harness.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/stages.h"
#include "parity_fixture.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

constexpr const char* kRolesCreateDiff = "outputs/setup-svc-live-replay/roles/create/normalized-diff.json";

class EvidenceBindingTest : public LiveReplayTest {
 protected:
  EvidenceBindingTest() {
    // The configuration is read from the process's folder in-process; the audits need only an
    // address, wherever they are run from.
    env_.Set("VELLORA_METADATA_SERVICE_URL", "http://127.0.0.1:9");
    // Every domain already verified in the matrix: a tree whose evidence and bundle pass passes.
    for (json& entry : parity_.matrix["domains"]) entry["status"] = "verified";
    parity_.WriteAll(project_);
  }

  // `vellora <words>` run in `cwd`, which the process enters for the run as the binary would
  // start there: the route tells a project word from others by looking in the process's folder.
  static json Cli(const StringList& words, const std::string& cwd) {
    const std::string before = base::CurrentDir();
    if (::chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cannot enter " << cwd;
    CliResult r = RunCli(words, cwd);
    if (::chdir(before.c_str()) != 0) ADD_FAILURE() << "cannot return to " << before;
    EXPECT_EQ(r.status, 0) << r;
    return r.status == 0 ? json::parse(r.out) : json();
  }
  static json Audit(const std::string& project, const std::string& cwd) {
    return Cli({"scan", "vador", project, "setup-svc-live-replay-completion-audit"}, cwd);
  }
  static json Seal(const std::string& project, const std::string& cwd) {
    return Cli(
        {"apply", "vador", project, "setup-svc-live-replay-evidence-bundle", "--execute", "--approval",
         std::string(livereplay::contract::ApprovalPhrase(livereplay::contract::Stage::kEvidenceBundle))},
        cwd);
  }

  // The printed command lines that are one plain call of the tool (no redirection, no quoting),
  // each split into its words without "vellora".
  static std::vector<StringList> PlainCommands(const json& commands) {
    std::vector<StringList> out;
    for (const json& command : commands) {
      const std::string text = command.get<std::string>();
      if (!text.starts_with("vellora ") || text.find_first_of("'\"<>|&;$") != std::string::npos) continue;
      StringList words;
      std::istringstream in(text.substr(8));
      for (std::string word; in >> word;) words.push_back(word);
      out.push_back(std::move(words));
    }
    return out;
  }

  // Runs the audit's plain printed commands in order (those of the normalized diff only when
  // `with_diff`), then the audit again, unless the audit was the last of them. The pages of the
  // missing-section queues are reports that change nothing, so they are not run.
  json FollowAudit(const json& audit, bool with_diff) {
    using livereplay::contract::ScanWord;
    using livereplay::contract::Stage;
    json again;
    for (const StringList& words : PlainCommands(audit["nextCommands"])) {
      auto has = [&](std::string_view word) {
        return std::find(words.begin(), words.end(), word) != words.end();
      };
      if (has(ScanWord(Stage::kGaps))) continue;
      if (has("setup-svc-live-replay-normalized-diff") && !with_diff) continue;
      CliResult r = RunCli(words, project_.path());
      again = json();
      if (has(ScanWord(Stage::kCompletionAudit))) {
        EXPECT_EQ(r.status, 0) << r;
        again = json::parse(r.out, nullptr, false);
      }
    }
    return again.is_object() ? again : Audit(project_.path(), project_.path());
  }

  // Renames the first row of the first table of a snapshot, on disk only: its diff keeps what it
  // recorded.
  void ChangeRow(EvidenceTree& tree, const char* type) {
    json& doc = tree.File("roles", "create", type);
    doc["tableSnapshots"].begin().value()["rows"][0]["name"] = "changed";
    project_.Write(EvidenceTree::FilePath("roles", "create", type), doc.dump());
  }

  static bool Names(const json& audit, std::string_view code) {
    for (const json& line : audit.value("failedEvidence", json::array()))
      if (line.get<std::string>().find(code) != std::string::npos) return true;
    return false;
  }

  ParityFixture parity_ = ParityFixture::Matching();
};

// The tree carries its identity and records the project as typed in some files (".", the
// folder's name typed from its parent) and as an absolute folder in others. Sealed from the
// parent with the folder's name, the audit passes however the project is typed and from wherever;
// in a copy under another parent it passes too, and so does a copy of the tree sealed again from
// inside with ".": the identity, not the recorded spelling or place, says whose the files are.
// One audit per fault: each spelling once where the tree was sealed, then each copy once.
TEST_F(EvidenceBindingTest, FinishedTreePassesFromAnyFolderAndInACopy) {
  const std::string name = base::PathBase(project_.path());
  const std::string parent = base::PathDir(project_.path());
  EvidenceTree tree = EvidenceTree::Passing(".");
  tree.Stamp("lrt-0123456789abcdef0123456789abcdef");
  tree.File("roles", "create", "setup-svc")["project"] = project_.path();
  tree.File("roles", "create", "metadata-service")["project"] = name;
  tree.File("fields", "query", "query-readback")["project"] = "./";
  tree.Write(project_.path());
  project_.MakeDir("src/sub");

  struct Spelling {
    const char* label;
    std::string cwd_rel;  // the working folder, relative to the project ("" for the project, ".." its parent)
    std::string project;  // "" for the absolute path
  };
  const Spelling spellings[] = {
      {"from the parent with the name", "..", name},
      {"from the parent with ./name/", "..", "./" + name + "/"},
      {"from inside with ./", "", "./"},
      {"from inside with .", "", "."},
      {"from inside with the absolute path", "", ""},
      {"from a sub-folder with ../..", "src/sub", "../.."},
      {"from / with the absolute path", "/", ""},
  };
  auto audit = [&](const std::string& root, const Spelling& s) {
    const std::string cwd = s.cwd_rel == "/" ? "/" : base::JoinPaths(root, s.cwd_rel);
    const json r = Audit(s.project.empty() ? root : s.project, cwd);
    EXPECT_EQ(r["status"], "passed") << s.label << " in " << root << ": " << r["blockingIssues"];
  };
  // The tree as it stands, copied under another parent.
  auto copy = [&](const TempDir& elsewhere) {
    base::ProcessOptions cp;
    cp.argv = {"cp", "-a", project_.path(), elsewhere.path()};
    cp.timeout = std::chrono::seconds(60);
    EXPECT_TRUE(base::RunProcess(cp).Success());
    return base::JoinPaths(elsewhere.path(), name);
  };

  ASSERT_EQ(Seal(name, parent)["status"], "applied");
  for (const Spelling& s : spellings) audit(project_.path(), s);
  TempDir first("vellora-copy-*");
  audit(copy(first), spellings[0]);

  ASSERT_EQ(Seal(".", project_.path())["status"], "applied");
  TempDir second("vellora-copy-*");
  audit(copy(second), spellings[5]);
}

// One row of a snapshot changed after "passed": the verifier, the bundle and the audit find the
// diff stale; the audit's printed commands without the diff (the bundle's re-seal among them)
// leave it blocked; with the diff, which now differs, it stays blocked; once the other snapshot
// agrees, the same printed commands bring it back to "passed".
TEST_F(EvidenceBindingTest, ChangedSnapshotLeadsThroughTheDiffAgain) {
  const std::string p = project_.path();
  EvidenceTree tree = EvidenceTree::Passing(p);
  tree.Write(p);
  ASSERT_EQ(Seal(p, p)["status"], "applied");
  ASSERT_EQ(Audit(p, p)["status"], "passed");

  ChangeRow(tree, "setup-svc");
  const std::string stale = std::string("normalizedDiffStale:") + kRolesCreateDiff;
  json evidence = Cli({"scan", "vador", p, "setup-svc-live-replay-evidence"}, p);
  EXPECT_EQ(evidence["status"], "blocked");
  for (const json& d : evidence["domains"]) {
    if (d["domain"] != "roles") continue;
    ASSERT_EQ(d["failedOperations"].size(), 1u) << d;
    EXPECT_EQ(d["failedOperations"][0],
              (json{{"operation", "create"}, {"failedEvidence", json::array({stale})}}));
  }
  EXPECT_EQ(Cli({"scan", "vador", p, "setup-svc-live-replay-evidence-bundle"}, p)["status"], "blocked");
  EXPECT_EQ(Seal(p, p)["status"], "blocked_evidence_not_passed");

  json audit = Audit(p, p);
  EXPECT_EQ(audit["status"], "blocked_live_replay_evidence");
  EXPECT_TRUE(Names(audit, stale)) << audit["failedEvidence"];
  const std::string m = project_.Path("outputs/setup-svc-live-replay/manifest.json");
  const std::string diff = "vellora apply vador " + p + " setup-svc-live-replay-normalized-diff " + m;
  ASSERT_GE(audit["nextCommands"].size(), 6u);
  EXPECT_EQ(audit["nextCommands"][0], diff + " --dry-run");
  EXPECT_EQ(
      audit["nextCommands"][1],
      diff + " --execute --approval " +
          std::string(livereplay::contract::ApprovalPhrase(livereplay::contract::Stage::kNormalizedDiff)));

  // Every printed command but the diff's: still blocked, the bundle not sealed again.
  const std::string bundle_before = project_.Read("outputs/setup-svc-live-replay/evidence-bundle.json");
  audit = FollowAudit(audit, false);
  EXPECT_EQ(audit["status"], "blocked_live_replay_evidence");
  EXPECT_TRUE(Names(audit, stale));
  EXPECT_EQ(project_.Read("outputs/setup-svc-live-replay/evidence-bundle.json"), bundle_before);

  // With the diff: it compares the changed row, so the evidence is blocked by a dirty diff now.
  audit = FollowAudit(audit, true);
  EXPECT_EQ(audit["status"], "blocked_live_replay_evidence");
  EXPECT_FALSE(Names(audit, stale));
  EXPECT_TRUE(Names(audit, std::string("normalizedDiffNotClean:") + kRolesCreateDiff))
      << audit["failedEvidence"];
  const json written = json::parse(project_.Read(kRolesCreateDiff));
  EXPECT_EQ(written["snapshotDigests"],
            (json{{"metadata-service", "sha256:" + base::Sha256File(project_.Path(EvidenceTree::FilePath(
                                                       "roles", "create", "metadata-service")))},
                  {"setup-svc", "sha256:" + base::Sha256File(project_.Path(
                                                EvidenceTree::FilePath("roles", "create", "setup-svc")))}}));

  // The other side agrees again: the printed commands lead back to "passed".
  ChangeRow(tree, "metadata-service");
  audit = Audit(p, p);
  EXPECT_TRUE(Names(audit, stale));
  for (int round = 0; round < 3 && audit["status"] != "passed"; ++round) audit = FollowAudit(audit, true);
  EXPECT_EQ(audit["status"], "passed") << audit["blockingIssues"];
}

// A diff written before diffs recorded their snapshots' digests cannot show which snapshots it
// compared: it counts as stale, and the audit leads through the diff.
TEST_F(EvidenceBindingTest, DiffWithoutDigestsIsStale) {
  const std::string p = project_.path();
  EvidenceTree tree = EvidenceTree::Passing(p);
  tree.bindDiffs = false;
  tree.Write(p);
  json evidence = Cli({"scan", "vador", p, "setup-svc-live-replay-evidence"}, p);
  EXPECT_EQ(evidence["status"], "blocked");
  EXPECT_EQ(evidence["totals"]["failedOperations"], evidence["totals"]["operations"]);
  json audit = Audit(p, p);
  EXPECT_TRUE(Names(audit, std::string("normalizedDiffStale:") + kRolesCreateDiff));
  for (int round = 0; round < 3 && audit["status"] != "passed"; ++round) audit = FollowAudit(audit, true);
  EXPECT_EQ(audit["status"], "passed") << audit["blockingIssues"];
}

}  // namespace
}  // namespace vellora::test
