// The normalized-diff stage through `vellora apply vador <project>
// setup-svc-live-replay-normalized-diff`, over a trimmed evidence tree (the "fields" domain) from
// the evidence-tree builder, and the snapshot comparison on small hand-made snapshots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "base/bigint.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "harness.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/diff/compare.h"
#include "livereplay/diff/manifest_writer.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/row_lists.h"
#include "support/golden.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// The default place that a blank manifest argument resolves to, so runs that name no manifest find
// the one written here.
constexpr const char* kDiffManifestRel = "outputs/setup-svc-live-replay/manifest.json";
// The approval --execute asks for. It is matched exactly: the same text in lower case is refused.
constexpr const char* kDiffPhrase = "MYJKKFD_MYHAY_VTQ_NKBSPJ_UGCRFZAKOK_VNEP_NQKOEWBX";
// Tests address the manifest's operations by position, with create at 0 and update at 1.
const StringList kDiffFieldOps = {"create", "update", "delete", "query"};

// Holds an evidence tree in memory next to the project folder on disk. A test changes tree_, and
// Diff writes it out before running the command. A test that edits files on disk must call
// tree_.Write first, make its edits, and then run Diff with write set to false, or the edits would
// be overwritten.
class LiveReplayNormalizedDiff : public LiveReplayTest {
 protected:
  LiveReplayNormalizedDiff() { Reset(); }

  // A passing tree whose manifest keeps the "fields" domain alone.
  void Reset() {
    tree_ = EvidenceTree::Passing(project_.path());
    json fields = tree_.Domain("fields");
    tree_.manifest["domains"] = json::array({fields});
  }

  // Writes the tree (unless told not to) and runs the stage; the printed document, or null when
  // the stage failed.
  json Diff(StringList extra = {}, bool write = true,
            std::string word = "setup-svc-live-replay-normalized-diff") {
    // Skipped when a test has prepared the disk itself; writing here would undo its planted files
    // and changed texts.
    if (write) tree_.Write(project_.path());
    // Extra words come after the mode, which is also the place for a manifest path given as an
    // argument.
    StringList words{"apply", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    // Null means that the command exited with an error. Blocked or dirty results are not errors:
    // they exit with 0 and print a document, so tests must look at its "status".
    if (last_.status != 0) return nullptr;
    EXPECT_EQ(last_.err, "");
    return json::parse(last_.out);
  }
  // Writes the tree before it runs, so it does not suit a test that has edited files on disk by
  // hand.
  json Execute() { return Diff({"--execute", "--approval", kDiffPhrase}); }

  std::string DiffRel(const std::string& op) const {
    return EvidenceTree::FilePath("fields", op, "normalized-diff");
  }
  json ReadDiff(const std::string& op) const { return json::parse(project_.Read(DiffRel(op))); }
  json Manifest() const { return json::parse(project_.Read(kDiffManifestRel)); }

  // Gives a copy, or null when the operation is not listed, so a comparison fails with a readable
  // value. The result is const, and nlohmann's const operator[] requires the key to exist; callers
  // therefore check that the run succeeded before they come here.
  static json OpOf(const json& result, const std::string& op, size_t domain = 0) {
    for (const json& o : result["domains"][domain]["operations"])
      if (o["operation"] == op) return o;
    return nullptr;
  }

  // Changes the "name" of the first row of the first table of one snapshot.
  void DifferentValue(const std::string& op) {
    // The reference makes the change land in tree_; it reaches the disk with the next Write.
    json& snapshots = tree_.File("fields", op, "metadata-service")["tableSnapshots"];
    // Object keys are sorted, so begin() is the table with the smallest name. Rows are compared
    // whole, and only the metadata-service side changes, so this one edit leaves a row without a
    // partner on each side and counts as two differences.
    snapshots.begin().value()["rows"][0]["name"] = "changed";
  }

  EvidenceTree tree_;
  // Kept after each run so that tests can check the exit status and error text and print them when
  // an assertion fails.
  CliResult last_;
};

TEST_F(LiveReplayNormalizedDiff, EqualSnapshotsDryRunIsCleanAndWritesNothing) {
  tree_.Write(project_.path());
  // The texts are kept whole, so the checks at the end also catch a rewrite that changes nothing
  // but formatting.
  const std::string manifest_before = project_.Read(kDiffManifestRel);
  const std::string diff_before = project_.Read(DiffRel("create"));
  // Any approval text is fine in a dry run; every word of the mode reaches the stage.
  for (std::string word : {"setup-svc-live-replay-normalized-diff", "PARITY-LIVE-REPLAY-DIFF"}) {
    // The second word is an alias in capitals; the printed mode is the full lower-case name for
    // both.
    json r = Diff({"--approval", "wrong"}, false, word);
    ASSERT_FALSE(r.is_null()) << last_;
    EXPECT_EQ(r["mode"], "setup-svc-live-replay-normalized-diff");
    EXPECT_EQ(r["status"], "dry_run_ready");
    EXPECT_EQ(r["readOnly"], true);
    EXPECT_EQ(r["approved"], false);
    // diffFiles counts the diff files the operations name, not files written, so it is 4 even
    // though a dry run writes 0.
    EXPECT_EQ(r["totals"], json({{"domains", 1},
                                 {"operations", 4},
                                 {"diffFiles", 4},
                                 {"writtenFiles", 0},
                                 {"cleanOperations", 4},
                                 {"dirtyOperations", 0},
                                 {"blockedOperations", 0}}));
    EXPECT_EQ(r["domains"][0]["status"], "clean");
    for (const std::string& op : kDiffFieldOps) {
      EXPECT_EQ(
          OpOf(r, op),
          json({{"operation", op}, {"status", "clean"}, {"diffFile", DiffRel(op)}, {"differences", 0}}));
    }
    EXPECT_EQ(r["warnings"],
              json({"Dry run only; no normalized-diff artifacts or manifest statuses were written."}));
    EXPECT_FALSE(r.contains("blockingIssues"));
    EXPECT_EQ(r["nextCommands"]["generateDiffs"],
              "vellora apply vador " + project_.path() + " setup-svc-live-replay-normalized-diff " +
                  project_.Path(kDiffManifestRel) + " --execute --approval " + kDiffPhrase);
    EXPECT_EQ(r["notes"].size(), 3u);
  }
  EXPECT_EQ(project_.Read(kDiffManifestRel), manifest_before);
  EXPECT_EQ(project_.Read(DiffRel("create")), diff_before);
}

TEST_F(LiveReplayNormalizedDiff, ExecuteWritesEveryDiffAndRewritesTheManifestSorted) {
  tree_.Write(project_.path());
  // An integer beyond 64 bits keeps its digits through the rewrite.
  project_.Write(kDiffManifestRel,
                 "{\"bigId\": 12345678901234567890123," + project_.Read(kDiffManifestRel).substr(1));
  // The tree must not be written again here, because that would drop the bigId key just added to
  // the manifest.
  json r = Diff({"--execute", "--approval", kDiffPhrase}, false);
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "applied");
  EXPECT_EQ(r["approved"], true);
  // Four diff files and the manifest.
  EXPECT_EQ(r["totals"]["writtenFiles"], 5);
  EXPECT_FALSE(r.contains("warnings"));
  const std::string text = project_.Read(kDiffManifestRel);
  // jsonx::Parse keeps an integer beyond 64 bits exact. nlohmann's own parser would turn it into a
  // double, and the comparison below would fail.
  json manifest = jsonx::Parse(text);
  EXPECT_EQ(text, jsonx::Marshal(manifest, jsonx::kIndented));  // keys ascending, two spaces, newline
  EXPECT_NE(text.find("\"bigId\": 12345678901234567890123,"), std::string::npos) << text;
  for (const json& op : manifest["domains"][0]["operations"])
    EXPECT_EQ(op["normalizedDiffStatus"], "passed") << op;
  for (const std::string& op : kDiffFieldOps) EXPECT_EQ(ReadDiff(op)["status"], "passed") << op;
  // The file as a whole, with the temporary project folder named neutrally, and the digests of
  // the snapshots it compared (which name that folder) checked against the files, then named.
  std::string diff = project_.Read(DiffRel("delete"));
  for (const char* type : {"setup-svc", "metadata-service"}) {
    // Computed from the bytes on disk, so this also pins that the recorded digest covers the file
    // as stored and not a re-encoded form.
    const std::string digest =
        "sha256:" + base::Sha256File(project_.Path(EvidenceTree::FilePath("fields", "delete", type)));
    EXPECT_EQ(json::parse(diff)["snapshotDigests"][type], digest) << type;
    // The digest depends on the temporary folder and would differ on each run, so it gives way to
    // a fixed name. The replacement sits inside a JSON string, which lets the next round parse the
    // text again.
    diff.replace(diff.find(digest), digest.size(), std::string("<digest of ") + type + ".json>");
  }
  // Replaces every occurrence; the loop ends because the new text no longer contains the temporary
  // path.
  for (size_t at; (at = diff.find(project_.path())) != std::string::npos;)
    diff.replace(at, project_.path().size(), "/project");
  ExpectGolden(diff, "tests/livereplay/testdata/normalized_diff_clean.json");
}

TEST_F(LiveReplayNormalizedDiff, OneDifferingValueFailsTheDiff) {
  DifferentValue("update");
  json r = Execute();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(last_.status, 0);
  EXPECT_EQ(r["status"], "diffs_failed");
  EXPECT_EQ(OpOf(r, "update")["status"], "dirty");
  // One changed value counts as 2: the setup-svc row has no equal in the other snapshot, and the
  // changed row has none in setup-svc.
  EXPECT_EQ(OpOf(r, "update")["differences"], 2);
  EXPECT_EQ(r["domains"][0]["status"], "dirty");
  EXPECT_EQ(r["totals"]["dirtyOperations"], 1);
  // A failed comparison is still evidence, so all four diffs and the manifest are written. That
  // differs from a blocked operation, which holds the manifest back.
  EXPECT_EQ(r["totals"]["writtenFiles"], 5);
  json diff = ReadDiff("update");
  EXPECT_EQ(diff["status"], "failed");
  EXPECT_EQ(diff["totals"], json({{"missingRows", 1},
                                  {"unexpectedRows", 1},
                                  {"mismatchedValues", 0},
                                  {"differences", 2},
                                  {"failed", 2}}));
  EXPECT_EQ(Manifest()["domains"][0]["operations"][1]["normalizedDiffStatus"], "failed");
  EXPECT_EQ(Manifest()["domains"][0]["operations"][0]["normalizedDiffStatus"], "passed");
}

TEST_F(LiveReplayNormalizedDiff, RefusedApprovalPrintsNothingAndWritesNothing) {
  tree_.Write(project_.path());
  const std::string before = project_.Read(kDiffManifestRel);
  // One run lacks the approval, the other gives it in the wrong letter case. Both must fail before
  // any output, so stdout stays empty and the reason goes to stderr.
  for (StringList words :
       {StringList{"--execute"}, StringList{"--execute", "--approval", base::ToLower(kDiffPhrase)}}) {
    json r = Diff(words, false);
    EXPECT_TRUE(r.is_null());
    EXPECT_EQ(last_.status, 1);
    EXPECT_EQ(last_.out, "");
    EXPECT_NE(last_.err.find(
                  std::string("refusing to write setup-svc normalized diff evidence without --approval ") +
                  kDiffPhrase + "\n"),
              std::string::npos)
        << last_;
  }
  EXPECT_EQ(project_.Read(kDiffManifestRel), before);
}

TEST_F(LiveReplayNormalizedDiff, ManifestThatIsNotJSONFails) {
  project_.Write(kDiffManifestRel, "{not json");
  json r = Diff({}, false);
  EXPECT_TRUE(r.is_null());
  EXPECT_EQ(last_.status, 1);
  EXPECT_EQ(last_.out, "");
  EXPECT_NE(last_.err.find(project_.Path(kDiffManifestRel) + ": JSON file is invalid: "), std::string::npos)
      << last_;
}

TEST_F(LiveReplayNormalizedDiff, BlockedOperationKeepsTheManifestButCleanDiffsAreWritten) {
  json& op = tree_.Operation("fields", "update");
  // Only the manifest entry goes; the snapshot file still exists. A file that the manifest does
  // not list is not picked up.
  op["evidenceFiles"].erase(1);  // metadata-service.json
  tree_.Write(project_.path());
  // The planted text is not a valid diff, so the "passed" read at the end can only come from this
  // run.
  project_.Write(DiffRel("create"), "old");
  const std::string before = project_.Read(kDiffManifestRel);
  json r = Diff({"--execute", "--approval", kDiffPhrase}, false);
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "blocked");
  // Zero differences do not mean equal here: nothing was compared. The status must be read before
  // the count.
  EXPECT_EQ(OpOf(r, "update"),
            json({{"operation", "update"},
                  {"status", "blocked"},
                  {"diffFile", DiffRel("update")},
                  {"differences", 0},
                  {"blockingIssues", {"missing metadata-service.json evidenceFiles entry"}}}));
  // The run's list repeats the operation's issue with the domain and operation in front.
  EXPECT_EQ(r["blockingIssues"], json({"fields/update: missing metadata-service.json evidenceFiles entry"}));
  EXPECT_EQ(r["totals"]["diffFiles"], 4);
  EXPECT_EQ(r["totals"]["blockedOperations"], 1);
  // The three clean diffs. The manifest is not counted because one blocked operation is enough to
  // keep it from being rewritten, so no status changes there.
  EXPECT_EQ(r["totals"]["writtenFiles"], 3);
  EXPECT_EQ(project_.Read(kDiffManifestRel), before);
  EXPECT_EQ(ReadDiff("create")["status"], "passed");
}

TEST_F(LiveReplayNormalizedDiff, EntriesLeavingTheProjectBlockAndTouchNothing) {
  TempDir outside;
  const std::string escaped = base::JoinPaths(outside.path(), "normalized-diff.json");
  json& ops = tree_.manifest["domains"][0]["operations"];
  // Entry 3 is the diff file. Going up one level and down again reaches the other folder because
  // both temporary folders have the same parent.
  ops[0]["evidenceFiles"][3] = "../" + base::PathBase(outside.path()) + "/normalized-diff.json";
  // A valid snapshot is placed outside, so its location is the sole reason for the refusal.
  outside.Write("setup-svc.json", tree_.File("fields", "update", "setup-svc").dump());
  ops[1]["evidenceFiles"][0] = outside.Path("setup-svc.json");
  tree_.Write(project_.path());
  // The delete operation's folder is a link to a folder outside the project.
  const std::string delete_dir = project_.Path("outputs/setup-svc-live-replay/fields/delete");
  // The files are moved and linked back, so every listed path still looks local and still opens.
  // The refusal must come from where the path really leads.
  std::filesystem::rename(delete_dir, outside.Path("delete"));
  ASSERT_EQ(::symlink(outside.Path("delete").c_str(), delete_dir.c_str()), 0);
  const std::string outside_diff = outside.Read("delete/normalized-diff.json");

  // The dry run reports the same blocks as the executed run, so write targets are checked even
  // when nothing is to be written.
  for (StringList words : {StringList{}, StringList{"--execute", "--approval", kDiffPhrase}}) {
    json r = Diff(words, false);
    ASSERT_FALSE(r.is_null()) << last_;
    EXPECT_EQ(r["status"], "blocked");
    const std::string root = project_.path();
    EXPECT_EQ(OpOf(r, "create")["blockingIssues"],
              json({"refusing to write " + escaped + ": outside " + root}));
    EXPECT_EQ(OpOf(r, "update")["blockingIssues"],
              json({"cannot read setup-svc.json: refusing to read " + outside.Path("setup-svc.json") +
                    ": outside " + root}));
    json del = OpOf(r, "delete")["blockingIssues"];
    // Two reads and one write are refused, each reported on its own. The assertion also guards the
    // indexing below.
    ASSERT_EQ(del.size(), 3u) << del;
    // rfind with position 0 tests for a prefix. The rest of the message names the path and is not
    // pinned here.
    EXPECT_EQ(del[0].get<std::string>().rfind("cannot read setup-svc.json: refusing to read ", 0), 0u) << del;
    EXPECT_EQ(del[1].get<std::string>().rfind("cannot read metadata-service.json: refusing to read ", 0), 0u)
        << del;
    EXPECT_EQ(del[2].get<std::string>().rfind("refusing to write ", 0), 0u) << del;
    EXPECT_EQ(OpOf(r, "query")["status"], "clean");
    EXPECT_EQ(r["totals"]["blockedOperations"], 3);
  }
  EXPECT_FALSE(outside.Exists("normalized-diff.json"));
  EXPECT_EQ(outside.Read("delete/normalized-diff.json"), outside_diff);
  EXPECT_EQ(ReadDiff("query")["status"], "passed");
}

TEST_F(LiveReplayNormalizedDiff, ManifestNamingProblemsBlockWithoutStopping) {
  json fields = tree_.manifest["domains"][0];
  // Neither the entry with a blank name nor the bare text becomes a domain, and none of the three
  // entries under "fields" becomes an operation. "Fields" checks that domain names are
  // case-sensitive.
  tree_.manifest["domains"] =
      json::array({json{{"name", " "}},
                   json{{"domain", "fields"},
                        {"operations", json::array({json{{"name", ""}}, json{{"mode", "create"}}, 7})}},
                   json{{"domain", "Fields"}, {"operations", fields["operations"]}}, "not an object"});
  // A wrong fingerprint is the first issue reported, but the scan goes on and collects the naming
  // problems too.
  tree_.manifest["contractFingerprint"] = "sha256:0";
  json r = Diff();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "blocked");
  EXPECT_EQ(r["blockingIssues"], json({"manifest: contractFingerprint mismatch",
                                       "manifest: missing domain name", "fields: missing operation",
                                       "fields: missing operation", "manifest: unexpected domain Fields"}));
  // The naming problems block the run but leave the domain "fields" clean. The unexpected domain
  // is blocked and its operations are not taken up, although it carries a full list. A domain
  // without operations prints null, not an empty list.
  EXPECT_EQ(r["domains"], json({{{"domain", "fields"}, {"status", "clean"}, {"operations", nullptr}},
                                {{"domain", "Fields"}, {"status", "blocked"}, {"operations", nullptr}}}));
  EXPECT_EQ(r["totals"]["domains"], 2);
  EXPECT_EQ(r["totals"]["operations"], 0);

  // Without any domain list: nothing to compare, and an executed run still rewrites the manifest.
  tree_.manifest = {{"contractVersion", livereplay::contract::kContractVersion},
                    {"contractFingerprint", livereplay::contract::ExpectedContractFingerprint()},
                    {"projectPath", project_.path()},
                    {"zeta", 1.5},
                    {"alpha", 1}};
  r = Execute();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "applied");
  EXPECT_TRUE(r["domains"].is_null());
  // Only the manifest: with no operations there is no diff file to write.
  EXPECT_EQ(r["totals"]["writtenFiles"], 1);
  // The 15 characters run from the opening brace to the comma after 1. They show that alpha was
  // sorted ahead of the other keys.
  EXPECT_EQ(project_.Read(kDiffManifestRel).substr(0, 15), "{\n  \"alpha\": 1,");
}

// Each unclean operation in manifest order overwrites the domain status, without any ranking by
// severity. The clean delete and query operations that follow do not set it back.
TEST_F(LiveReplayNormalizedDiff, DomainStatusIsThatOfItsLastUncleanOperation) {
  // [dirty, blocked] leaves the domain blocked; [blocked, dirty] leaves it dirty.
  DifferentValue("create");
  tree_.Pending("fields", "update", "setup-svc");
  json r = Diff();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["domains"][0]["status"], "blocked");
  EXPECT_EQ(OpOf(r, "update")["blockingIssues"], json({"evidenceFileStatusNotPassed"}));
  EXPECT_EQ(r["status"], "blocked");
  // Starts again from a passing tree. Without this, create would keep its changed row from the
  // first half.
  Reset();
  tree_.Pending("fields", "create", "setup-svc");
  DifferentValue("update");
  r = Diff();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(OpOf(r, "create")["status"], "blocked");
  EXPECT_EQ(OpOf(r, "update")["status"], "dirty");
  EXPECT_EQ(r["domains"][0]["status"], "dirty");
}

TEST_F(LiveReplayNormalizedDiff, ManifestRewriteReplacesALinkInsideTheProjectAndRefusesOneLeadingOut) {
  // A link at the manifest path to a file inside the project: the manifest is written where the
  // link stands, and what it led to is never written. One that leads out of the project, and a
  // manifest named outside it, are refused as the scan refuses them: nothing is read or written
  // and the link stays.
  tree_.Write(project_.path());
  // The manifest's content is kept in a second file inside the project, which later serves as the
  // target of the permitted link.
  const std::string real = project_.Write("state/manifest-real.json", project_.Read(kDiffManifestRel));
  const std::string link = project_.Path(kDiffManifestRel);
  TempDir outside;
  // An exact copy of the valid manifest, so the refusals below cannot come from its content.
  const std::string target = outside.Write("manifest.json", project_.Read("state/manifest-real.json"));
  const std::string before = base::ReadFile(target);
  // symlink fails if its path already exists, so the manifest must be removed first.
  base::Remove(link);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_TRUE(Diff({"--execute", "--approval", kDiffPhrase}, false).is_null());
  EXPECT_NE(last_.err.find("refusing to read"), std::string::npos) << last_;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Here the outside manifest is named directly as an argument, without a link, and is refused the
  // same way.
  EXPECT_TRUE(Diff({target, "--execute", "--approval", kDiffPhrase}, false).is_null());
  EXPECT_NE(last_.err.find("refusing to read " + target + ": outside"), std::string::npos) << last_;
  EXPECT_EQ(base::ReadFile(target), before);

  base::Remove(link);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  const std::string inside_before = base::ReadFile(real);
  json r = Diff({"--execute", "--approval", kDiffPhrase}, false);
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "applied");
  // The new manifest took the place of the link itself. Writing through the link would have left
  // it standing and changed the real file.
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(
      json::parse(project_.Read(kDiffManifestRel))["domains"][0]["operations"][0]["normalizedDiffStatus"],
      "passed");
  // The linked file served as input only; its statuses are those from before the run.
  EXPECT_EQ(base::ReadFile(real), inside_before);
}

TEST_F(LiveReplayNormalizedDiff, FailedDiffWriteBlocksTheOperationAndTheManifest) {
  DifferentValue("update");
  tree_.Write(project_.path());
  // A folder where the diff file should be: the rename over it fails.
  base::Remove(project_.Path(DiffRel("update")));
  // The entry inside keeps the folder from being empty, and a file cannot be renamed over a
  // folder. So the comparison succeeds and the write fails.
  project_.MakeDir(DiffRel("update") + "/keep");
  const std::string before = project_.Read(kDiffManifestRel);
  json r = Diff({"--execute", "--approval", kDiffPhrase}, false);
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "blocked");
  json op = OpOf(r, "update");
  EXPECT_EQ(op["status"], "blocked");
  // The comparison had finished before the write failed, so its count is still reported. A block
  // found before comparing reports 0.
  EXPECT_EQ(op["differences"], 2);
  ASSERT_EQ(op["blockingIssues"].size(), 1u) << op;
  ASSERT_EQ(r["blockingIssues"].size(), 1u) << r;
  EXPECT_EQ(r["blockingIssues"][0], "fields/update: " + op["blockingIssues"][0].get<std::string>());
  // Still counted dirty, and once more as blocked; the domain keeps its dirty status.
  EXPECT_EQ(r["totals"]["dirtyOperations"], 1);
  EXPECT_EQ(r["totals"]["blockedOperations"], 1);
  // The other three diffs. One failed write does not stop them, but it does hold back the
  // manifest.
  EXPECT_EQ(r["totals"]["writtenFiles"], 3);
  EXPECT_EQ(r["domains"][0]["status"], "dirty");
  EXPECT_EQ(project_.Read(kDiffManifestRel), before);
  EXPECT_TRUE(project_.Exists(DiffRel("update") + "/keep"));
}

TEST_F(LiveReplayNormalizedDiff, ManifestWriterCreatesNoFolder) {
  const std::string path = project_.Path("missing/manifest.json");
  try {
    // The parent folder does not exist, so the write must throw and not create it. A mistyped
    // manifest path thus leaves nothing behind.
    livereplay::diff::WriteManifestMap(livereplay::contract::TreeWriter(project_.path()), project_.path(), path,
                                       json::object());
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "open " + path + ": no such file or directory");
  }
  EXPECT_FALSE(project_.Exists("missing"));
  // Keys ascending at every level, integers exact, two spaces and a line feed; the mode kept.
  project_.Write("m.json", "{}", 0600);
  // The relative name is resolved against the project. 9007199254740993 is 2^53 + 1, which a
  // double cannot hold, so it shows that integers stay exact, while 1.0 is written as 1.
  livereplay::diff::WriteManifestMap(livereplay::contract::TreeWriter(project_.path(), project_.path()),
                                     project_.path(), "m.json",
                                     jsonx::Parse(R"({"b":{"y":1,"x":[1.0,2.5]},"a":9007199254740993})"));
  EXPECT_EQ(project_.Read("m.json"),
            "{\n  \"a\": 9007199254740993,\n  \"b\": {\n    \"x\": [\n      1,\n      2.5\n    ],\n    "
            "\"y\": 1\n  }\n}\n");
  // Replacing the file must not reset its permissions to a default.
  EXPECT_EQ(project_.Mode("m.json"), 0600u);
}

// Snapshots whose tables sit wherever the snapshot readers look, in every form a row can take,
// written compact, indented and with escaped keys: the stage reads them without decoding their
// rows, and its diffs are those of the comparison over the decoded files.
TEST_F(LiveReplayNormalizedDiff, TablesAnywhereCompareAsDecodedSnapshots) {
  // Moves table number `i` of the builder's snapshot to a place chosen by `i`, with rows in a
  // form chosen by `i` and `variant`.
  auto reshape = [](json doc, int variant) {
    json tables = doc["tableSnapshots"];
    doc.erase("tableSnapshots");
    int i = 0;
    for (auto& [name, table] : tables.items()) {
      json t = table;
      json rows = t["rows"];
      t.erase("rows");
      // Tables are visited in ascending name order, so a table has the same i in both snapshots
      // and the variant moves it on by one form. Table 0, for example, takes form 0 in setup-svc
      // and form 1 in metadata-service, so its rows must be found in two different places.
      switch ((i + variant) % 6) {
        case 0:  // floats that are integers, a repeated row, a row kept apart by variant
          rows.push_back(json{{"id", 1.0}, {"name", "row-0"}});
          // Added on the metadata-service side alone, so it is a real difference. Its text has
          // characters that the canonical row form escapes.
          if (variant == 1) rows.push_back(json{{"id", 7}, {"name", "only <here> & \"there\""}});
          t["records"] = rows;
          doc["tableSnapshots"][name] = t;
          break;
        case 1:  // under a wrapper
          t["rows"] = rows;
          doc["evidence"]["snapshot"]["tableSnapshots"][name] = t;
          break;
        case 2:  // a named table in nested lists
          t["rows"] = rows;
          // The padding checks that a table name is trimmed before it is matched.
          t["tableName"] = " " + name + " ";
          doc["tables"].push_back(json::array({t}));
          break;
        case 3:  // an object whose values are the rows
          t["rows"] = json::object();
          // Keys sort as text, so "r10" comes before "r2". That does no harm, because the order of
          // rows does not count.
          for (size_t r = 0; r < rows.size(); ++r) t["rows"]["r" + std::to_string(r)] = rows[r];
          doc["snapshots"][name] = t;
          break;
        case 4:  // rows of every kind, one of them only in one snapshot
          rows.push_back(json::array({1, "x", nullptr}));
          // The same digits as a number in one snapshot and as a text in the other: the type
          // counts, so the two rows must not match.
          rows.push_back(variant == 0 ? json(12345678901234567) : json("12345678901234567"));
          // The row has a "rows" key of its own, which must not be mistaken for a table's row
          // list, and an integer beyond 64 bits.
          rows.push_back(json{{"nested", {{"rows", json::array({1, 2})}}},
                              {"big", base::MakeBigInteger<json>("123456789012345678901234567890")}});
          t["sampleRows"] = rows;
          doc["tableSnapshots"][name] = t;
          break;
        default:  // a later source replaces an earlier one
          // A decoy row under tableSnapshots. The true rows follow under summary, a later source,
          // and must win.
          t["rows"] = json::array({json{{"id", 99}}});
          doc["tableSnapshots"][name] = t;
          t["rows"] = rows;
          doc["summary"]["metadataTables"][name] = t;
      }
      ++i;
    }
    return doc;
  };
  // Kept in a local variable because the pointer to the "fields" domain below points into this
  // list.
  const std::vector<livereplay::contract::Domain> rows = livereplay::contract::CatalogDomains();
  const livereplay::contract::Domain* fields = nullptr;
  for (const auto& row : rows)
    if (row.domain == "fields") fields = &row;
  ASSERT_NE(fields, nullptr);
  int form = 0;
  std::map<std::string, std::pair<std::string, std::string>> texts;
  // Enough rows that they are most of each file, as in real snapshots.
  auto grow = [](json doc) {
    // Adds 39 rows per table, with ids 2 to 40. It has to run before reshape, which takes
    // tableSnapshots apart.
    for (auto& [name, table] : doc["tableSnapshots"].items())
      for (int k = 1; k < 40; ++k)
        table["rows"].push_back({{"id", k + 1}, {"name", "row-" + std::to_string(k)}});
    return doc;
  };
  for (const std::string& op : kDiffFieldOps) {
    json setup = reshape(grow(tree_.File("fields", op, "setup-svc")), 0);
    json metadata = reshape(grow(tree_.File("fields", op, "metadata-service")), 1);
    tree_.File("fields", op, "setup-svc") = setup;
    tree_.File("fields", op, "metadata-service") = metadata;
    auto text = [&](const json& doc) {
      // Texts alternate between compact and indented. Each operation makes two, setup-svc first,
      // so setup-svc is compact and metadata-service indented throughout.
      std::string t = ++form % 2 == 0 ? jsonx::MarshalIndent(doc) : jsonx::Marshal(doc);
      for (size_t at; (at = t.find("\"records\"")) != std::string::npos;)
        t.replace(at, 9, "\"rec\\u006frds\"");
      return t;
    };
    texts[op] = {text(setup), text(metadata)};
    // Both are read without decoding their rows.
    for (const std::string* t : {&texts[op].first, &texts[op].second}) {
      livereplay::verify::RowListReader reader;
      // Proves that these files take the path that skips decoding. If the reader turned them down,
      // the later comparison could still agree without having tested that path.
      EXPECT_TRUE(reader.Read(*t, *livereplay::verify::JudgedWithoutRows("setup-svc.json")) &&
                  reader.CheckRows());
      // Guards against a reader that accepts the text but has met no row list at all.
      EXPECT_GT(reader.lists(), 0u);
    }
  }
  tree_.Write(project_.path());
  for (const auto& [op, pair] : texts) {
    // Replaces what tree_.Write has just stored, because the tree's own output would not keep the
    // prepared spacing and escaped keys. This must come after the Write above.
    project_.Write(EvidenceTree::FilePath("fields", op, "setup-svc"), pair.first);
    project_.Write(EvidenceTree::FilePath("fields", op, "metadata-service"), pair.second);
  }
  json r = Diff({"--execute", "--approval", kDiffPhrase}, false);
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_FALSE(r.contains("blockingIssues")) << r;
  int64_t differences = 0;
  for (const auto& [op, pair] : texts) {
    SCOPED_TRACE(op);
    // The expected result comes from decoding both texts in full and comparing them directly,
    // without the stage.
    livereplay::diff::DiffArtifact want = livereplay::diff::CompareSnapshotArtifacts(
        project_.path(), "fields", op, livereplay::contract::RequiredTablesForOperation(op, *fields),
        jsonx::Parse(pair.first), jsonx::Parse(pair.second));
    differences += want.totals.differences;
    json got = ReadDiff(op);
    nlohmann::ordered_json want_json = ToJSON(want);
    // Texts are compared because nlohmann's == treats 1 and 1.0 as equal. ToMap sorts the keys of
    // the ordered document so that both sides print them in the same order.
    EXPECT_EQ(got["tables"].dump(), jsonx::ToMap(want_json["tables"]).dump());
    EXPECT_EQ(got["totals"].dump(), jsonx::ToMap(want_json["totals"]).dump());
    EXPECT_EQ(OpOf(r, op)["differences"], want.totals.differences);
  }
  // If the snapshots had no differences at all, two clean results would agree and prove little.
  EXPECT_GT(differences, 0);
}

TEST_F(LiveReplayNormalizedDiff, SnapshotsThatAreNotJSONAreUnreadable) {
  // In turn: a trailing comma inside a row list, a number too large for a double, valid JSON that
  // is not an object, and a missing closing brace. The first lies within the rows, so skipping
  // their decoding must not skip checking them.
  const std::string bad[] = {"{\"tableSnapshots\":{\"t\":{\"rows\":[1,]}}}", "{\"tableSnapshots\":[1e999]}",
                             "[]", "{\"tableSnapshots\":{\"t\":{\"rows\":[{\"id\":1}]}}"};
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    // Restores the whole tree on each round before one snapshot is spoiled.
    tree_.Write(project_.path());
    project_.Write(EvidenceTree::FilePath("fields", "create", "metadata-service"), text);
    json r = Diff({}, false);
    ASSERT_FALSE(r.is_null()) << last_;
    std::string reason;
    // The expected reason is taken from a full decode, so the stage must report the same words
    // although it reads snapshots another way. The list parses without an error, and its reason
    // comes from NotAnObjectText.
    try {
      json value = jsonx::Parse(text);
      reason = jsonx::NotAnObjectText(value);
    } catch (const Error& e) {
      reason = e.what();
    }
    EXPECT_EQ(OpOf(r, "create")["blockingIssues"],
              json({"cannot read metadata-service.json: " +
                    project_.Path(EvidenceTree::FilePath("fields", "create", "metadata-service")) +
                    ": JSON file is invalid: " + reason}));
  }
}

// Snapshot comparison on one table "T": each case gives the setup-svc and MetadataService table
// objects (null: the table is absent) and the expected table result.
struct DiffCompareCase {
  const char* name;
  const char* source;
  const char* target;
  const char* result;
};

// In these cases mismatchedValues counts column names present on one side: ["id","Name"] against
// ["id","name"] gives 2. A column found only in setup-svc is listed as missing, whereas a whole
// table found only there counts as one unexpected row. A table absent from both counts once each
// way, so it cannot pass. Repeated rows collapse, which is why the last case passes with two rows
// against three.
const DiffCompareCase kDiffCompareCases[] = {
    {"order of rows, columns and keys is ignored; 1 and 1.0 agree",
     R"({"columns":["id","name"],"rows":[{"id":1,"name":"a"},{"id":2,"name":"b"}]})",
     R"({"columns":["name","id"],"rows":[{"name":"b","id":2.0},{"name":"a","id":1}]})",
     R"({"table":"T","status":"passed","missingRows":0,"unexpectedRows":0,"mismatchedValues":0})"},
    {"one differing value", R"({"columns":["id"],"rows":[{"id":1,"v":"x"}]})",
     R"({"columns":["id"],"rows":[{"id":1,"v":"y"}]})",
     R"({"table":"T","status":"failed","missingRows":1,"unexpectedRows":1,"mismatchedValues":0})"},
    {"column case is kept", R"({"columns":["id","Name"]})", R"({"columns":["id","name"]})",
     R"({"table":"T","status":"failed","missingRows":0,"unexpectedRows":0,"mismatchedValues":2,"missingColumns":["Name"],"unexpectedColumns":["name"]})"},
    {"only in setup-svc", R"({"columns":["id"]})", "null",
     R"({"table":"T","status":"failed","missingRows":0,"unexpectedRows":1,"mismatchedValues":0})"},
    {"only in MetadataService", "null", R"({"columns":["id"]})",
     R"({"table":"T","status":"failed","missingRows":1,"unexpectedRows":0,"mismatchedValues":0})"},
    {"in neither", "null", "null",
     R"({"table":"T","status":"failed","missingRows":1,"unexpectedRows":1,"mismatchedValues":0})"},
    {"a null columns key hides fields", R"({"columns":null,"fields":["id"],"rows":[1]})",
     R"({"fields":["id"],"rows":[1]})",
     R"({"table":"T","status":"failed","missingRows":0,"unexpectedRows":0,"mismatchedValues":1,"unexpectedColumns":["id"]})"},
    {"19-digit ids stay apart", R"({"rows":[{"id":1234567890123456789}]})",
     R"({"rows":[{"id":1234567890123456788}]})",
     R"({"table":"T","status":"failed","missingRows":1,"unexpectedRows":1,"mismatchedValues":0})"},
    {"integral numbers compare by their integer text", R"({"rows":[{"n":1e21,"m":-0.0}]})",
     R"({"rows":[{"n":1000000000000000000000,"m":0}]})",
     R"({"table":"T","status":"passed","missingRows":0,"unexpectedRows":0,"mismatchedValues":0})"},
    {"an object's values are its rows", R"({"records":{"a":{"id":1},"b":{"id":2}}})",
     R"({"records":[{"id":2},{"id":1},{"id":1}]})",
     R"({"table":"T","status":"passed","missingRows":0,"unexpectedRows":0,"mismatchedValues":0})"},
};

TEST(LiveReplayNormalizedDiffCompare, TableResults) {
  for (const DiffCompareCase& c : kDiffCompareCases) {
    SCOPED_TRACE(c.name);
    // The snapshot names its table "t" while "T" is required, so each case also relies on names
    // matching without regard to letter case. The result prints the required spelling.
    auto snapshot = [](const char* table) {
      json t = jsonx::Parse(table);
      return t.is_null() ? json{{"tableSnapshots", json::object()}} : json{{"tableSnapshots", {{"t", t}}}};
    };
    auto a = livereplay::diff::CompareSnapshotArtifacts("p", "fields", "create", {"T"}, snapshot(c.source),
                                                        snapshot(c.target));
    ASSERT_TRUE(a.tables.has_value());
    // ordered_json keeps the order of keys, so the texts also pin the order of fields and the
    // absence of the column lists when they have nothing to show.
    EXPECT_EQ(ToJSON(a.tables->at(0)).dump(), nlohmann::ordered_json::parse(c.result).dump());
    const int64_t differences = a.totals.missingRows + a.totals.unexpectedRows + a.totals.mismatchedValues;
    EXPECT_EQ(a.totals.differences, differences);
    EXPECT_EQ(a.status, differences > 0 ? "failed" : "passed");
  }
}

// Rows added as their text have the canonical text of their decoded value, in both the fast and
// the decoding path; the set's queries count what one set has and the other lacks.
TEST(LiveReplayNormalizedDiffCompare, RowSetsFromTexts) {
  const char* rows[] = {R"({"id":1,"name":"a"})",
                        R"( { "name" : "a" , "id" : 1 } )",
                        R"({"id":1.0,"name":"a"})",
                        R"({"name":"<b>","id":-0})",
                        "[1,2.5,{\"b\":1,\"a\":2}]",
                        "\"t\\u0041\"",
                        "17",
                        R"({"big":123456789012345678901234567890})",
                        "{}",
                        "null"};
  livereplay::verify::CanonicalRowSet from_text, from_value;
  for (const char* row : rows) {
    ASSERT_TRUE(from_text.AddText(row)) << row;
    from_value.Add(jsonx::Parse(row));
  }
  // A text that is not valid JSON, or a number out of range, is refused and leaves the set as it
  // was: the sizes compared below still agree.
  EXPECT_FALSE(from_text.AddText("{\"a\":1,}"));
  EXPECT_FALSE(from_text.AddText("1e999"));
  // Sealing comes before size, indexing and counting; it is the step after which repeated rows
  // appear once.
  from_text.Seal();
  from_value.Seal();
  ASSERT_EQ(from_text.size(), from_value.size());
  ASSERT_EQ(from_text.size(), 8u);  // the first three are one row
  // Equal rows at equal positions show that both ways of adding give the same canonical text and
  // the same order.
  for (size_t i = 0; i < from_text.size(); ++i) EXPECT_EQ(from_text[i], from_value[i]);
  EXPECT_EQ(from_text.CountMissingFrom(from_value), 0);
  livereplay::verify::CanonicalRowSet other;
  other.AddText(R"({"id":1,"name":"a"})");
  other.AddText(R"({"id":2})");
  other.Seal();
  // Of the 8 rows, other shares the one with id 1 and name "a", which leaves 7.
  EXPECT_EQ(from_text.CountMissingFrom(other), 7);
  EXPECT_EQ(other.CountMissingFrom(from_text), 1);
  // Sealed again after more rows.
  other.AddText(R"({"id":2})");
  other.AddText("17");
  other.Seal();
  // The repeated id 2 collapses, and 17 is new: 2 rows become 3. Since 17 is also in from_text,
  // the count below falls from 7 to 6.
  EXPECT_EQ(other.size(), 3u);
  EXPECT_EQ(from_text.CountMissingFrom(other), 6);
}

TEST(LiveReplayNormalizedDiffCompare, TableSourcesAndNames) {
  // Later sources win: "evidence" over the top level; named objects in lists; the later of two
  // keys naming one table in an unnamed object (ascending key order).
  json snapshot = jsonx::Parse(R"({
    "tables": [[{"tableName": " Orders ", "rows": [1]}], {"name": "empty"}],
    "snapshots": {"Lines": {"rows": [1]}, "lines": {"rows": [2]}},
    "evidence": {"metadataTables": {"orders": {"rows": [3]}}},
    "summary": "not an object"
  })");
  // Orders is found first with row 1 and then under evidence with row 3, which wins. "Lines" sorts
  // before "lines", so row 2 wins there. The table "empty" has a name but no rows and is left out,
  // which makes two results. Their keys are in lower case, whatever the spelling asked for.
  auto tables = livereplay::verify::ComparedSnapshotTables(snapshot, {"Orders", "lines", "empty"});
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_EQ(tables.at("orders").Rows.size(), 1u);
  EXPECT_EQ(tables.at("orders").Rows[0], "3");
  ASSERT_EQ(tables.at("lines").Rows.size(), 1u);
  EXPECT_EQ(tables.at("lines").Rows[0], "2");
  // The canonical form sorts keys, writes 1.0 as 1 and escapes angle brackets. Comparing these
  // texts is what makes differently written rows equal.
  EXPECT_EQ(livereplay::verify::CanonicalRow(jsonx::Parse(R"({"b":[1.0,2.5,null],"a":"<x>"})")),
            R"({"a":"\u003cx\u003e","b":[1,2.5,null]})");
  // Without required tables there is nothing to compare.
  auto none = livereplay::diff::CompareSnapshotArtifacts("p", "d", "o", {}, snapshot, json::object());
  // The list is absent rather than empty, and prints as null. The status is still "passed",
  // although the snapshot holds tables that the other side lacks.
  EXPECT_FALSE(none.tables.has_value());
  EXPECT_EQ(none.status, "passed");
  EXPECT_TRUE(ToJSON(none)["tables"].is_null());
}

}  // namespace
}  // namespace vellora::test
