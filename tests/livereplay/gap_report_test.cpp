// The gap report through `vellora scan vador <project> setup-svc-live-replay-gaps`: without a
// manifest, with a broken one, over the pending workspace, over a passing tree from the
// evidence-tree builder, and with one thing changed at a time in the manifest and the files.
#include "livereplay/planning/gap_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "base/crypto.h"
#include "base/files.h"
#include "harness.h"
#include "parity_fixture.h"
#include "stage_once.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Relative to the project root: tests join it with the project path to read or compare, and the
// worklist run passes it as it stands.
constexpr const char* kGapManifestRel = "outputs/setup-svc-live-replay/manifest.json";
constexpr const char* kGapWorkspacePhrase = "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK";

// Each test starts with a passing evidence tree held in memory and a matching parity matrix
// already on disk. A test changes the tree, writes it, and runs the command line, so the checks
// see the printed JSON as a user would. Files the tree cannot express, such as broken JSON or
// links, are put in place after the write.
class LiveReplayGapReport : public LiveReplayTest {
 protected:
  // The tree is built for the project's own path, which the manifest records. It is not written
  // yet, so a test that calls Gaps at once sees a project without a manifest. The matrix is
  // written here because a report without one is blocked, even over complete evidence.
  LiveReplayGapReport() : tree_(EvidenceTree::Passing(project_.path())) {
    ParityFixture::Matching().WriteMatrix(project_);
  }

  // Runs the report; the printed document, or null when the word failed (then nothing may be
  // printed).
  json Gaps(std::vector<std::string> extra = {}) {
    // Extra arguments follow the report's word, so a test can pass options or a manifest path.
    std::vector<std::string> words{"scan", "vador", project_.path(), "setup-svc-live-replay-gaps"};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "");
      // Becomes a JSON null, which callers test with is_null before reading any key; the run
      // itself stays in last_ for its status and error text.
      return nullptr;
    }
    // Problems in the evidence belong in the document, so a successful run must leave the error
    // stream empty.
    EXPECT_EQ(last_.err, "");
    return json::parse(last_.out);
  }
  // Writes the tree as it stands now, so changes made to it after this call are not seen until the
  // next write.
  json WriteAndGaps(std::vector<std::string> extra = {}) {
    tree_.Write(project_.path());
    return Gaps(std::move(extra));
  }

  // Returns a reference into the report, so the report must outlive it and must not be a
  // temporary. A missing operation throws, which fails the test at once with no risk of reading a
  // wrong element.
  static const json& Op(const json& report, std::string_view domain, std::string_view op) {
    for (const json& d : report["domains"]) {
      if (d["domain"] != domain) continue;
      for (const json& o : d["operations"]) {
        if (o["operation"] == op) return o;
      }
    }
    throw std::out_of_range("no operation");
  }
  static const json& Domain(const json& report, std::string_view domain) {
    for (const json& d : report["domains"]) {
      if (d["domain"] == domain) return d;
    }
    throw std::out_of_range("no domain");
  }
  // The path is relative to the project. The same string serves as a key of the tree's files, as
  // an argument to the project's Path, and as the name inside evidence entries.
  std::string Contract(std::string_view domain, std::string_view op, std::string_view type) const {
    return EvidenceTree::FilePath(domain, op, type);
  }

  EvidenceTree tree_;
  // The latest run, kept so that failed assertions can print it and the refusal tests can read its
  // status and error text.
  CliResult last_;
};

// Domains and operations come from the contract when there is no manifest, so the report is as
// long as it would be for a full one. The command still succeeds: an absent manifest is a finding,
// not an error.
TEST_F(LiveReplayGapReport, NoManifestListsEveryOperationAsMissing) {
  json r = Gaps();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["mode"], "setup-svc-live-replay-gaps");
  EXPECT_EQ(r["status"], "missing_manifest");
  EXPECT_EQ(r["manifestPath"], project_.Path(kGapManifestRel));
  EXPECT_EQ(r["blockingIssues"],
            json::array({"manifest: missing live replay evidence " + project_.Path(kGapManifestRel)}));
  // The version is echoed from the manifest, so without one the key is absent.
  EXPECT_FALSE(r.contains("contractVersion"));
  EXPECT_EQ(r["domains"].size(), 22u);
  // Counted from the printed operations, so that the totals are compared with the list itself and
  // not with a second constant.
  int64_t operations = 0;
  for (const json& d : r["domains"]) {
    EXPECT_EQ(d["status"], "missing_manifest");
    for (const json& o : d["operations"]) {
      ++operations;
      EXPECT_EQ(o["status"], "missing_manifest_operation");
      EXPECT_EQ(o["nextAction"], "prepare_evidence_workspace");
      EXPECT_EQ(o["missingEvidence"],
                json(livereplay::contract::RequiredEvidence(o["operation"].get<std::string>())));
    }
  }
  EXPECT_EQ(r["totals"]["operations"], operations);
  EXPECT_EQ(r["totals"]["missingOperations"], operations);
  // This total stays 0 although the plan below counts 463 missing artifacts: without a manifest
  // the gap is reported for operations, not for files.
  EXPECT_EQ(r["totals"]["missingFiles"], 0);
  const json& plan = r["collectionPlan"];
  EXPECT_EQ(plan["status"], "collect_missing_artifacts");
  EXPECT_EQ(plan["totalArtifacts"], 463);
  EXPECT_EQ(plan["missingArtifacts"], 463);
  EXPECT_EQ(plan["totalNextArtifacts"], 463);
  // The default page is 25 artifacts, which leaves 463 - 25 = 438 omitted.
  EXPECT_EQ(plan["nextArtifacts"].size(), 25u);
  EXPECT_EQ(plan["omittedNextArtifacts"], 438);
  for (const json& a : plan["nextArtifacts"]) {
    std::string type = a["artifactType"];
    // Action names use underscores where types use dashes: "query-readback" becomes
    // collect_query_readback_artifact. The diff is the exception, as it is generated and not
    // captured.
    std::replace(type.begin(), type.end(), '-', '_');
    EXPECT_EQ(a["nextAction"],
              type == "normalized_diff" ? "generate_normalized_diff" : "collect_" + type + "_artifact")
        << a["path"];
  }
  EXPECT_EQ(r["nextCommands"]["prepareWorkspace"],
            "vellora apply vador " + project_.path() +
                " setup-svc-live-replay-workspace --execute --approval " + kGapWorkspacePhrase);
}

// One text is valid JSON of the wrong kind, the other is empty, and each gets its own reason. Both
// leave the command successful and the domains reported as if there were no manifest.
TEST_F(LiveReplayGapReport, BrokenManifestIsReportedNotThrown) {
  struct Row {
    std::string text, issue;
  };
  for (const Row& row :
       std::vector<Row>{{"[1]", "manifest: invalid JSON expected a JSON object, found an array"},
                        {"", "manifest: invalid JSON unexpected end of JSON input"}}) {
    SCOPED_TRACE(row.text);
    // Taking the matrix away adds a second cause for blocking, which must not replace the more
    // specific manifest status. In the second row the file is already gone, which does no harm.
    std::remove(project_.Path(kParityMatrixRel).c_str());
    project_.Write(kGapManifestRel, row.text);
    json r = Gaps();
    ASSERT_FALSE(r.is_null()) << last_;
    EXPECT_EQ(r["status"], "blocked_invalid_manifest");  // not recomputed, whatever the matrix says
    // The last issue is checked because one about the matrix may stand before it.
    EXPECT_EQ(r["blockingIssues"].back(), row.issue);
    EXPECT_EQ(Domain(r, "objects")["status"], "missing_manifest");
    EXPECT_EQ(r["totals"]["missingFiles"], 0);
  }
}

TEST_F(LiveReplayGapReport, PassingTreeIsComplete) {
  json r = WriteAndGaps();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "complete");
  // An empty list of issues is left out of the document, and so is an empty list of next artifacts
  // below.
  EXPECT_FALSE(r.contains("blockingIssues")) << r["blockingIssues"];
  EXPECT_EQ(r["totals"]["completeOperations"], r["totals"]["operations"]);
  const json& plan = r["collectionPlan"];
  EXPECT_EQ(plan["status"], "complete");
  EXPECT_EQ(plan["passedArtifacts"], 463);
  EXPECT_FALSE(plan.contains("nextArtifacts"));
  EXPECT_EQ(plan["totalNextArtifacts"], 0);
  // With nothing to collect the first step of the runbook disappears, leaving five steps that
  // begin with the diffs. That step is "pending" because no operation is waiting for a diff.
  EXPECT_EQ(plan["runbook"][0]["step"], "generate_normalized_diffs");
  EXPECT_EQ(plan["runbook"][0]["status"], "pending");
  EXPECT_EQ(plan["runbook"].size(), 5u);
}

// Evidence that a link leads out of the project does not count, and the report and the preflight
// name the link as the verifier does rather than send the user to capture the file again.
TEST_F(LiveReplayGapReport, EvidenceLinkedOutOfTheProjectDoesNotCount) {
  tree_.Write(project_.path());
  TempDir outside{"gap-outside-*"};
  const std::string rel = Contract("objects", "create", "setup-svc");
  // The outside copy has the same content as the evidence that passed, so the place it lies in is
  // the one thing that can make it fail.
  outside.Write("setup-svc.json", project_.Read(rel));
  // The link can be created only when nothing holds its name.
  base::Remove(project_.Path(rel));
  ASSERT_EQ(::symlink(outside.Path("setup-svc.json").c_str(), project_.Path(rel).c_str()), 0);
  json r = Gaps();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_NE(r["status"], "complete");
  EXPECT_NE(r["totals"]["completeOperations"], r["totals"]["operations"]);
  EXPECT_NE(r["collectionPlan"]["status"], "complete");
  const std::string code = "evidenceFileOutsideProject:" + rel;
  // Gathers the failed entries of the whole report, so the comparison also shows that the link
  // caused no second finding anywhere else.
  std::vector<std::string> failed;
  for (const json& domain : r["domains"])
    for (const json& operation : domain["operations"])
      for (const json& text : operation.value("failedEvidence", json::array())) failed.push_back(text);
  EXPECT_EQ(failed, std::vector<std::string>{code});

  CliResult preflight = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-preflight"});
  ASSERT_EQ(preflight.status, 0) << preflight;
  // The preflight carries the same code under the prefix "gaps: ", and it too succeeds while
  // listing blocking issues.
  const json issues = json::parse(preflight.out)["blockingIssues"];
  EXPECT_NE(std::find(issues.begin(), issues.end(), "gaps: " + code), issues.end()) << issues;
}

// The pending workspace has each contract file in place, so the 463 artifacts count as pending and
// not as missing, and the plan asks for replacement. Queues group the missing sections by artifact
// type.
TEST_F(LiveReplayGapReport, PendingWorkspaceQueuesMissingSections) {
  WritePendingWorkspace(project_);
  json r = Gaps();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "pending_evidence") << r["blockingIssues"];
  EXPECT_EQ(r["totals"]["pendingFiles"], 463);
  const json& plan = r["collectionPlan"];
  EXPECT_EQ(plan["status"], "replace_pending_artifacts");
  ASSERT_TRUE(plan.contains("missingSectionQueues"));
  EXPECT_EQ(plan["missingSectionQueues"][0]["artifactType"], "setup-svc");
  const json& step = plan["runbook"][0];
  EXPECT_EQ(step["step"], "collect_or_replace_evidence");
  // The runbook takes its commands from the queues in order, starting with the first batch of the
  // first queue, and stops at 20.
  EXPECT_EQ(step["commands"].size(), 20u);
  EXPECT_EQ(step["notes"].size(), 2u);
  EXPECT_EQ(step["commands"][0], plan["missingSectionQueues"][0]["batchCommands"][0]);
}

// The two source options are known to the command line but refused for this report, even with a
// valid value. A bad value is reported as such first: "done" gets the list of accepted values, not
// the message about support.
TEST_F(LiveReplayGapReport, SourceOptionsAndBadOptionsAreRefused) {
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Row& row : std::vector<Row>{
           {{"--source-readiness", "complete"},
            "--source-status and --source-readiness are supported only by "
            "setup-svc-live-replay-capture-plan/worklist where documented"},
           {{"--source-status", "present"},
            "--source-status and --source-readiness are supported only by "
            "setup-svc-live-replay-capture-plan/worklist where documented"},
           {{"--source-readiness", "done"},
            R"(invalid --source-readiness "done"; expected complete, incomplete, or missing)"},
           {{"--limit", "-1"}, R"(invalid --limit "-1"; expected non-negative integer)"},
       }) {
    SCOPED_TRACE(row.err);
    EXPECT_TRUE(Gaps(row.args).is_null());
    // A refused option is a failure of the command, unlike a gap in the evidence: status 1, and
    // nothing on standard output.
    EXPECT_EQ(last_.status, 1);
    EXPECT_NE(last_.err.find(row.err), std::string::npos) << last_;
  }
}

TEST_F(LiveReplayGapReport, StatusFieldsAndManifestEntries) {
  // Case is ignored when a status is read. "PASSED" raises nothing, while "Pending" two fields on
  // is reported in lower case.
  tree_.Operation("objects", "create")["setupSvcEvidenceStatus"] = "PASSED";
  tree_.Operation("objects", "create")["queryEvidenceStatus"] = "Pending";
  tree_.Operation("fields", "create")["cleanupStatus"] = "skipped";
  // An operation named by "name"; another domain listed twice; one operation without a name.
  json& update = tree_.Operation("objects", "update");
  // The name is copied before the old key is erased. The edit comes before the domains array grows
  // below, since growing it may move its elements and leave this reference dangling.
  update["name"] = update["operation"];
  update.erase("operation");
  // The second listing has no operations, so if it replaced the first one, create and update below
  // would no longer read as pending and complete.
  tree_.manifest["domains"].push_back({{"domain", "objects"}, {"operations", json::array()}});
  tree_.Domain("menus")["operations"].push_back({{"evidenceFiles", json::array()}});
  json r = WriteAndGaps();
  ASSERT_FALSE(r.is_null()) << last_;

  const json& create = Op(r, "objects", "create");
  EXPECT_EQ(create["status"], "pending_evidence");
  // The action follows the status field that is pending, so a pending query status asks for a
  // readback capture.
  EXPECT_EQ(create["nextAction"], "collect_query_readback");
  EXPECT_EQ(create["pendingEvidence"], json::array({"queryEvidenceStatus=pending"}));
  EXPECT_FALSE(create.contains("failedEvidence"));
  EXPECT_EQ(Op(r, "objects", "update")["status"], "complete");
  const json& skipped = Op(r, "fields", "create");
  EXPECT_EQ(skipped["status"], "failed_evidence");
  // For cleanup, "skipped" counts as a failure and not as pending work.
  EXPECT_EQ(skipped["failedEvidence"], json::array({"cleanupStatus=skipped"}));
  EXPECT_EQ(Domain(r, "fields")["status"], "failed_evidence");
  // A domain takes on the gap of its operations: update is complete, but the pending create
  // decides for objects.
  EXPECT_EQ(Domain(r, "objects")["status"], "pending_evidence");
  // Blocking issues outrank the failed operation in the overall status.
  EXPECT_EQ(r["status"], "blocked");
  EXPECT_EQ(r["blockingIssues"],
            json::array({"manifest: duplicate domain objects", "menus: missing operation name"}));
}

// An evidence file listed with backslashes is the contract's file to the contract check, and the
// reading opens that same file: the operation reads as it does with slashes.
TEST_F(LiveReplayGapReport, BackslashesReadAsSeparators) {
  // The report with plain slashes is the baseline, so the check does not depend on a fixed status.
  json before = WriteAndGaps();
  ASSERT_FALSE(before.is_null()) << last_;
  const std::string listed = "outputs\\setup-svc-live-replay\\objects\\create\\setup-svc.json";
  // The first slot is taken to hold the setup-svc file. Putting this path in another file's slot
  // would leave that file unlisted and add a gap of its own.
  tree_.Operation("objects", "create")["evidenceFiles"][0] = listed;
  json r = WriteAndGaps();
  ASSERT_FALSE(r.is_null()) << last_;
  const json& create = Op(r, "objects", "create");
  EXPECT_FALSE(create.contains("missingEvidence")) << create;
  EXPECT_FALSE(create.contains("failedEvidence")) << create;
  EXPECT_EQ(create["status"], Op(before, "objects", "create")["status"]);
}

// Issues come in a fixed order: the matrix, the manifest's own fields, its domain list, then the
// operations. Objects precedes fields in the result although fields is changed first here, so the
// order is not that of the edits.
TEST_F(LiveReplayGapReport, BlockingIssuesInOrder) {
  std::remove(project_.Path(kParityMatrixRel).c_str());
  tree_.manifest["contractVersion"] = "v0";
  tree_.manifest.erase("contractFingerprint");
  tree_.manifest["project"] = "";
  // An empty project and a wrong path together yield a single "project mismatch".
  tree_.manifest["projectPath"] = "/somewhere/else";
  tree_.manifest["mode"] = "setup-svc-live-replay-workspace";
  json& domains = tree_.manifest["domains"];
  domains.push_back({{"domain", "Nope"}});
  // A name of blanks counts as no name. The plain string added next produces no issue of its own.
  domains.push_back({{"name", " "}});
  domains.push_back("not an object");
  // The key "mode" is accepted as an operation's name. Names are lowered before the comparison, so
  // "Rename" is reported as rename and "CREATE" is a duplicate of create, while an unknown domain
  // keeps its spelling.
  tree_.Domain("fields")["operations"].push_back({{"mode", "Rename"}});
  tree_.Domain("objects")["operations"].push_back({{"operation", "CREATE"}});
  json r = WriteAndGaps();
  ASSERT_FALSE(r.is_null()) << last_;
  // The manifest's version is echoed even when it is wrong; the fingerprint that was erased has
  // nothing to echo.
  EXPECT_EQ(r["contractVersion"], "v0");
  EXPECT_FALSE(r.contains("contractFingerprint"));
  EXPECT_EQ(r["blockingIssues"],
            json::array({"parityMatrix: missing parity matrix file", "manifest: contractVersion mismatch",
                         "manifest: missing contractFingerprint", "manifest: project mismatch",
                         "manifest: unexpected mode setup-svc-live-replay-workspace",
                         "manifest: unexpected domain Nope", "manifest: missing domain name",
                         "objects/create: duplicate operation", "fields/rename: unexpected operation"}));
  EXPECT_EQ(r["status"], "blocked");
}

TEST_F(LiveReplayGapReport, ArtifactContentFindings) {
  const std::string array_file = Contract("objects", "create", "cleanup");
  tree_.files[array_file] = json::array();
  // The empty status is passed over and evidenceStatus is read in its place, in lower case. The
  // file holds nothing else the contract wants, yet it is pending and not failed, so
  // failedOperations stays at 2.
  tree_.File("roles", "create", "cleanup") = json::object({{"status", ""}, {"evidenceStatus", "PENDING"}});
  tree_.Write(project_.path());
  // Written after the tree, because an empty text is not a JSON value the tree could hold. It must
  // be reported as invalid JSON, not as a missing file.
  project_.Write(Contract("fields", "create", "cleanup"), "");
  json r = Gaps();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(Op(r, "objects", "create")["failedEvidence"],
            json::array({"evidenceFileNotObject:" + array_file}));
  EXPECT_EQ(Op(r, "fields", "create")["failedEvidence"],
            json::array({"evidenceFileInvalidJSON:" + Contract("fields", "create", "cleanup")}));
  const json& pending = Op(r, "roles", "create");
  EXPECT_EQ(pending["pendingEvidence"],
            json::array({"artifactStatus:" + Contract("roles", "create", "cleanup") + "=pending"}));
  // A pending file leads to replacing artifacts, whereas a pending status field in the manifest
  // led to collecting a readback.
  EXPECT_EQ(pending["nextAction"], "replace_pending_artifacts");
  EXPECT_EQ(r["totals"]["pendingFiles"], 1);
  EXPECT_EQ(r["totals"]["failedOperations"], 2);
}

// An absent diff normally means that the operation is ready to have it generated. Whether the
// absence is also listed as a missing file depends on what the manifest claims: a pending diff is
// merely awaited, a passed one should exist. A failed snapshot stops the diff from being next, and
// then the file is listed even with a pending status.
TEST_F(LiveReplayGapReport, AbsentNormalizedDiff) {
  const std::string diff = Contract("objects", "create", "normalized-diff");
  struct Row {
    std::string name, diffStatus;
    bool breakSetupSvc;
    std::string status;
    bool fileEntry;
  };
  for (const Row& row :
       std::vector<Row>{{"pending diff awaited", "pending", false, "ready_for_normalized_diff", false},
                        {"passed diff must exist", "passed", false, "ready_for_normalized_diff", true},
                        {"failed source", "pending", true, "failed_evidence", true}}) {
    SCOPED_TRACE(row.name);
    // Built again for each row, so that a snapshot broken in one row cannot affect another.
    tree_ = EvidenceTree::Passing(project_.path());
    tree_.files.erase(diff);
    tree_.Operation("objects", "create")["normalizedDiffStatus"] = row.diffStatus;
    tree_.File("objects", "create", "query-readback")["status"] =
        "failed";  // does not win over the diff rule
    if (row.breakSetupSvc) tree_.File("objects", "create", "setup-svc")["contractVersion"] = "other";
    // Erasing the diff from the tree decides what is written; removing it from the disk keeps the
    // row independent of files left by an earlier write.
    std::remove(project_.Path(diff).c_str());
    json r = WriteAndGaps();
    ASSERT_FALSE(r.is_null()) << last_;
    const json& op = Op(r, "objects", "create");
    EXPECT_EQ(op["status"], row.status);
    // The key is absent when nothing is missing, so an empty array stands in for it.
    const json missing = op.value("missingEvidence", json::array());
    // True just when the diff is the single missing entry, which also rules out extra entries
    // where one is expected.
    EXPECT_EQ(missing.size() == 1 && missing[0] == "file:" + diff, row.fileEntry) << missing;
    EXPECT_EQ(r["totals"]["missingFiles"], row.fileEntry ? 1 : 0);
    EXPECT_EQ(op["nextAction"], row.breakSetupSvc ? "repair_failed_evidence" : "generate_normalized_diff");
  }
}

// Passed evidence whose capture source was written again after its import, complete and holding
// other content (if only in its notes, which no judge reads), is pending again, so that a
// complete-readiness worklist offers the source for import; a source that only looks newer (a
// clone), evidence edited after its import (the source is older) and a source the judge refuses
// are not. Evidence that records the digest of the source it was taken from is judged by the bytes
// alone, whatever the times say. A failed operation whose verifier names only its diff (a dirty
// diff of a wrong capture) offers its re-captured snapshot the same way.
TEST_F(LiveReplayGapReport, SourceCapturedAgainAfterImportIsPendingAgain) {
  const std::string rel = Contract("roles", "update", "setup-svc");
  const std::string diff = Contract("roles", "update", "normalized-diff");
  const json imported = tree_.File("roles", "update", "setup-svc");
  json recaptured = imported;
  // A changed row keeps the capture's shape, so it is still complete and differs in content alone.
  recaptured["tableSnapshots"].begin().value()["rows"][0]["name"] = "a row captured again";
  json incomplete = recaptured;
  // Without this section the judge refuses the source, so a newer time and other content are not
  // enough to make the evidence pending.
  incomplete.erase("runtimeEffectChecks");
  // Only a text for the operator differs, which no judge reads: still other content.
  json renoted = imported;
  renoted["notes"] = json::array({"captured again by another operator"});
  // One reading of the clock serves all rows. The source is set five seconds before or after it,
  // so the result does not hang on how fast the files are written.
  const auto now = std::filesystem::file_time_type::clock::now();
  struct Row {
    std::string name;
    json source;
    bool sourceNewer;
    bool pending;
    bool recorded = false;    // the evidence records the digest of `imported` as the source's bytes
    bool failedDiff = false;  // the operation's diff fails, and only the diff is named
  };
  // Without a recorded digest, three things are needed together: a newer source, other content,
  // and completeness. With a digest the time drops out: the same bytes stay passed though newer,
  // and other bytes are pending though older.
  const std::vector<Row> rows = {
      {"the same content, newer (a clone)", imported, true, false},
      {"captured again, complete", recaptured, true, true},
      {"evidence edited after its import", recaptured, false, false},
      {"captured again, incomplete", incomplete, true, false},
      {"captured again, only its notes changed", renoted, true, true},
      {"recorded: the same bytes, newer (a clone)", imported, true, false, true},
      {"recorded: other bytes with an older time", recaptured, false, true, true},
      {"failed diff: recorded, captured again", recaptured, true, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A copy, so the recorded digest of one row does not carry over to the next.
    EvidenceTree tree = tree_;
    if (row.recorded) {
      // Size and time that no file has, so the bytes are what decides.
      tree.File("roles", "update", "setup-svc")["importedSource"] = {
          {"digest", "sha256:" + base::Sha256Hex(imported.dump(2))}, {"size", 1}, {"modifiedNs", 1}};
    }
    tree.Write(project_.path());
    if (row.failedDiff) {
      // The diff is edited on disk after the tree is written, so the failure lies in the diff
      // while the snapshot beside it still passes.
      json dirty = json::parse(project_.Read(diff));
      dirty["status"] = "failed";
      project_.Write(diff, dirty.dump());
    }
    project_.Write("captures/" + rel, row.source.dump(2));
    const std::string source = project_.Path("captures/" + rel);
    const std::string evidence = project_.Path(rel);
    // Both times are set after the last write to the files, since writing would replace them with
    // the current time.
    std::filesystem::last_write_time(source, now + std::chrono::seconds(row.sourceNewer ? 5 : -5));
    std::filesystem::last_write_time(evidence, now);

    // The rows beyond the first five are judged by the worklist alone: it is what offers the source.
    const bool whole = !row.recorded && !row.failedDiff;
    // Rows that skip the report get an empty object, which passes the null check that follows.
    const json r = whole ? Gaps() : json::object();
    ASSERT_FALSE(r.is_null()) << last_;
    const json plan = whole ? r["collectionPlan"] : json::object();
    if (whole) {
      // The default of -1 makes an absent counter fail, where 0 would pass for a row that expects
      // none. One pending artifact leaves 463 - 1 = 462 passed.
      EXPECT_EQ(plan.value("pendingArtifacts", -1), row.pending ? 1 : 0);
      EXPECT_EQ(plan.value("passedArtifacts", -1), row.pending ? 462 : 463);
      EXPECT_EQ(plan.value("status", ""), row.pending ? "replace_pending_artifacts" : "complete");
      // The plan must also say why evidence that had passed is asked for again, and must not say
      // it otherwise.
      const bool noted =
          plan.value("notes", json()).dump().find("capture source was written after it") != std::string::npos;
      EXPECT_EQ(noted, row.pending);
    }
    // The filter keeps artifacts whose capture source is complete, so the count shows whether this
    // source is offered for import.
    const CliResult saved = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-worklist", kGapManifestRel,
                                 "--source-readiness", "complete"});
    ASSERT_EQ(saved.status, 0) << saved;
    const json worklist = json::parse(saved.out);
    EXPECT_EQ(worklist.value(json::json_pointer("/totals/uniqueArtifactFiles"), -1), row.pending ? 1 : 0)
        << saved.out.substr(0, 2000);
    // For the other rows the zero count above already shows that nothing is offered.
    if (!row.pending) continue;
    if (whole) {
      EXPECT_EQ(plan.value(json::json_pointer("/nextArtifacts/0/path"), ""), rel);
      EXPECT_EQ(plan.value(json::json_pointer("/nextArtifacts/0/status"), ""), "pending");
      EXPECT_EQ(plan.value(json::json_pointer("/nextArtifacts/0/nextAction"), ""),
                "replace_pending_setup_svc_artifact");
    }
    // A set, because the same artifact may be listed in more than one batch, while the question is
    // which files are offered.
    std::set<std::string> listed;
    for (const json& queue : worklist.value("queues", json::array()))
      for (const json& batch : queue.value("batches", json::array()))
        for (const json& artifact : batch.value("artifacts", json::array())) listed.insert(artifact.value("path", ""));
    EXPECT_EQ(listed, std::set<std::string>{rel}) << saved.out.substr(0, 3000);
  }
}

// Judging the files leaves section statuses on each operation, and the plan reuses them. This
// compares the reused ones with a fresh read over varied files: pending, an array, null, one
// without a section, broken JSON, and none at all.
TEST_F(LiveReplayGapReport, SectionsReadWhileJudgingMatchAFreshRead) {
  tree_.Pending("objects", "create", "setup-svc");
  tree_.files[Contract("objects", "create", "cleanup")] = json::array();
  tree_.files[Contract("objects", "update", "cleanup")] = nullptr;
  tree_.File("fields", "create", "setup-svc").erase("tableSnapshots");
  tree_.Write(project_.path());
  project_.Write(Contract("fields", "update", "cleanup"), "{");
  std::remove(project_.Path(Contract("fields", "delete", "cleanup")).c_str());
  // Called directly and not through the command line, because the test needs the operations'
  // stored statuses, which it then clears.
  auto report = livereplay::planning::BuildGapResult(project_.path(), "", {});
  const std::string cached = ToJSON(report.collectionPlan).dump();
  // Guards against an empty comparison: the plan must mention a section, or the two texts could
  // agree without any being read.
  EXPECT_NE(cached.find("tableSnapshots"), std::string::npos);
  for (auto& domain : report.domains) {
    // With the stored statuses gone, finalizing again has to go back to the files, which have not
    // changed in between.
    for (auto& op : domain.operations) op.sectionStatuses.clear();
  }
  livereplay::planning::FinalizeCollectionPlan(report, {});
  EXPECT_EQ(ToJSON(report.collectionPlan).dump(), cached);
}

// A path with a space must be one shell word, so both project and manifest are quoted. The
// commands that apply something carry --execute and an approval phrase, the scans carry neither,
// and preparing the workspace takes no manifest because it comes before there is one.
TEST(LiveReplayGapReportCommands, NextCommandsQuoteProjectAndManifest) {
  auto c = livereplay::planning::GapNextCommands("/w/my project", "/w/my project/m.json");
  const std::string p = "'/w/my project'";
  const std::string m = "'/w/my project/m.json'";
  EXPECT_EQ(c.prepareWorkspace, "vellora apply vador " + p +
                                    " setup-svc-live-replay-workspace --execute --approval "
                                    "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK");
  EXPECT_EQ(c.generateDiffs, "vellora apply vador " + p + " setup-svc-live-replay-normalized-diff " + m +
                                 " --execute --approval MYJKKFD_MYHAY_VTQ_NKBSPJ_UGCRFZAKOK_VNEP_NQKOEWBX");
  EXPECT_EQ(c.syncManifest, "vellora apply vador " + p + " setup-svc-live-replay-manifest-sync " + m +
                                " --execute --approval XIEIVLE_HMHXX_AGR_SQKUHP_LWAZIAUU_ZFDX_DYINJAZL");
  EXPECT_EQ(c.verifyEvidence, "vellora scan vador " + p + " setup-svc-live-replay-evidence " + m);
  EXPECT_EQ(c.writeBundle, "vellora apply vador " + p + " setup-svc-live-replay-evidence-bundle " + m +
                               " --execute --approval DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU");
  EXPECT_EQ(c.promotionAudit, "vellora scan vador " + p + " setup-svc-live-replay-promotion " + m);
  EXPECT_EQ(c.completionAudit, "vellora scan vador " + p + " setup-svc-live-replay-completion-audit " + m);
}

TEST_F(LiveReplayGapReport, EverySpellingAndAManifestArgument) {
  tree_.Write(project_.path());
  // The default manifest is on disk too, so the printed path is what shows that the argument was
  // used. A relative argument is resolved against the project, and so are the evidence files,
  // which stay where they were.
  project_.Write("other/manifest.json", tree_.manifest.dump());
  // Singular, status and parity forms lead to the same report, and the case of the word does not
  // matter.
  for (const std::string word : {"setup-svc-live-replay-gap", "Setup-Svc-Live-Replay-Status",
                                 "parity-live-replay-gaps", "setup-svc-parity-replay-gaps"}) {
    SCOPED_TRACE(word);
    CliResult r = Run({"scan", "vador", project_.path(), word, "other/manifest.json", "--limit", "0"});
    ASSERT_EQ(r.status, 0) << r;
    json report = json::parse(r.out);
    EXPECT_EQ(report["status"], "complete");
    EXPECT_EQ(report["manifestPath"], project_.Path("other/manifest.json"));
    // The limit of 0 is kept as given, not replaced by the default page of 25.
    EXPECT_EQ(report["collectionPlan"]["nextArtifactLimit"], 0);
  }
}

// The overall status and the counts are separate: the operations remain complete while the absent
// matrix alone blocks the report.
TEST_F(LiveReplayGapReport, MissingMatrixBlocksACompleteTree) {
  std::remove(project_.Path(kParityMatrixRel).c_str());
  json r = WriteAndGaps();
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "blocked");
  EXPECT_EQ(r["blockingIssues"], json::array({"parityMatrix: missing parity matrix file"}));
  EXPECT_EQ(r["totals"]["completeOperations"], r["totals"]["operations"]);
}

TEST_F(LiveReplayGapReport, ManifestWithoutADomain) {
  json& domains = tree_.manifest["domains"];
  // The domain removed from the manifest still appears first in the report, since the list comes
  // from the contract.
  domains.erase(domains.begin());
  json r = WriteAndGaps();
  ASSERT_FALSE(r.is_null()) << last_;
  const json& first = r["domains"][0];
  for (const json& o : first["operations"]) {
    // A manifest exists here, so the operations lack evidence instead of a manifest entry. The
    // action is still to prepare the workspace, as it was without a manifest.
    EXPECT_EQ(o["status"], "missing_evidence");
    EXPECT_EQ(o["nextAction"], "prepare_evidence_workspace");
  }
  // A domain left out is a gap to fill, unlike an unexpected or repeated one, which blocks.
  EXPECT_FALSE(r.contains("blockingIssues"));
  EXPECT_EQ(r["status"], "missing_evidence");
}

}  // namespace
}  // namespace vellora::test
