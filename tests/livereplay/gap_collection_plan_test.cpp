// The collection plan of the gap report: artifact statuses and next actions, counting, filtering
// and paging of the actionable artifacts, the actions' catalog data, and the runbook.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "livereplay/contract/layout.h"
#include "livereplay/planning/collection_plan.h"
#include "livereplay/planning/gap_report.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using livereplay::planning::GapOperation;
using livereplay::planning::GapOptions;
using livereplay::planning::GapResult;
using nlohmann::json;

// Fills just the four fields the plan tests vary. The failed, missing and pending lists stay
// empty, so an artifact's status then follows from `status` alone unless a test adds entries that
// name its path.
GapOperation GapPlanOp(std::string name, std::string status, std::string next_action, StringList files) {
  GapOperation op;
  op.operation = std::move(name);
  op.status = std::move(status);
  op.nextAction = std::move(next_action);
  op.evidenceFiles = std::move(files);
  return op;
}

// The contract's files for one operation of the objects domain. Query is asked for with the last
// argument false and gets four files where the others get five, which the count of 30 in the
// paging test depends on.
StringList GapPlanFiles(const std::string& op) {
  return livereplay::contract::EvidenceFiles("objects", op, op != "query");
}

// A report over `project` holding the objects domain with the given operations.
GapResult GapPlanReport(const std::string& project, std::vector<GapOperation> operations) {
  // The report is assembled by hand, without reading a manifest, and its totals keep their
  // defaults. The next commands have to be filled in here because the runbook copies them when the
  // plan is finalized.
  GapResult r;
  r.project = project;
  r.manifestPath = project + "/outputs/setup-svc-live-replay/manifest.json";
  r.nextCommands = livereplay::planning::GapNextCommands(project, r.manifestPath);
  r.domains.push_back({"objects", "missing_evidence", std::move(operations)});
  return r;
}

// Entries that name the file outrank the operation's status, and among them failed beats missing.
// An operation marked complete therefore still yields "missing" for a file with a "file:" entry.
TEST(LiveReplayGapCollectionPlan, ArtifactStatus) {
  const std::string path = "outputs/setup-svc-live-replay/objects/create/setup-svc.json";
  struct Row {
    std::string name, listed, status;
    StringList failed, missing, pending;
    std::string want;
  };
  // In the second row "cleanupStatus=skipped" is a failed entry that names no file, so it does not
  // fail this artifact. In the fourth row the listed path has "./" and a double slash, yet it
  // matches the entry written in the plain form. While an operation is ready for its diff, its
  // captured files count as pending but the diff itself as missing.
  const std::vector<Row> rows = {
      {"failed entry first",
       path,
       "complete",
       {"evidenceFileNotObject:" + path},
       {"file:" + path},
       {},
       "failed"},
      {"missing entry", path, "complete", {"cleanupStatus=skipped"}, {"file:" + path}, {}, "missing"},
      {"pending entry", path, "complete", {}, {}, {"artifactStatus:" + path + "=pending"}, "pending"},
      {"named through the contract form",
       "./outputs/setup-svc-live-replay/objects//create/setup-svc.json",
       "complete",
       {"evidenceFileInvalidJSON:" + path},
       {},
       {},
       "failed"},
      {"failed operation", path, "failed_evidence", {}, {}, {}, "failed"},
      {"missing operation", path, "missing_evidence", {}, {}, {}, "missing"},
      {"no manifest", path, "missing_manifest_operation", {}, {}, {}, "missing"},
      {"pending operation", path, "pending_evidence", {}, {}, {}, "pending"},
      {"waiting for its diff", path, "ready_for_normalized_diff", {}, {}, {}, "pending"},
      {"the diff itself",
       "outputs/setup-svc-live-replay/objects/create/normalized-diff.json",
       "ready_for_normalized_diff",
       {},
       {},
       {},
       "missing"},
      {"complete", path, "complete", {}, {}, {}, "passed"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The operation lists no evidence files: the status comes from the path given and the
    // operation's entries, so nothing has to exist on disk.
    GapOperation op = GapPlanOp("create", r.status, "", {});
    op.failedEvidence = r.failed;
    op.missingEvidence = r.missing;
    op.pendingEvidence = r.pending;
    EXPECT_EQ(livereplay::planning::CollectionArtifactStatus(r.listed, op), r.want);
  }
}

// The verb comes from the status and the noun from the type with dashes turned into underscores. A
// missing diff is generated instead of collected, and an operation action of
// generate_normalized_diff also wins for a missing cleanup file. It does not win for a pending
// artifact, which is replaced. A passed artifact takes over the operation's own action.
TEST(LiveReplayGapCollectionPlan, NextActions) {
  struct Row {
    std::string status, type, opAction, want;
  };
  for (const Row& r : std::vector<Row>{
           {"failed", "metadata-service", "x", "repair_metadata_service_artifact"},
           {"missing", "query-readback", "x", "collect_query_readback_artifact"},
           {"missing", "normalized-diff", "x", "generate_normalized_diff"},
           {"missing", "cleanup", "generate_normalized_diff", "generate_normalized_diff"},
           {"pending", "normalized-diff", "generate_normalized_diff",
            "replace_pending_normalized_diff_artifact"},
           {"passed", "setup-svc", "ready_for_evidence_verification", "ready_for_evidence_verification"},
       }) {
    EXPECT_EQ(livereplay::planning::CollectionNextAction(r.status, r.type, r.opAction), r.want)
        << r.status << " " << r.type;
  }
}

TEST(LiveReplayGapCollectionPlan, PagingCountsEveryArtifactAndListsOnePage) {
  TempDir dir;
  std::vector<GapOperation> ops;
  for (const std::string op : {"create", "update", "delete", "physical-purge"}) {
    ops.push_back(GapPlanOp(op, "missing_evidence", "collect_missing_evidence", GapPlanFiles(op)));
  }
  // Four operations of five files make 20, query adds four, and the second create below adds six
  // with its notes file, which gives the 30 the rows expect.
  ops.push_back(GapPlanOp("query", "missing_evidence", "collect_missing_evidence", GapPlanFiles("query")));
  // The entry belongs to the first create only. The second create lists the same path, but its
  // copy stays missing, hence one failed and 29 missing.
  ops[0].failedEvidence = {"evidenceFileNotObject:" + GapPlanFiles("create")[0]};
  StringList extra = GapPlanFiles("create");
  extra.push_back("outputs/setup-svc-live-replay/objects/create/notes.json");
  ops.push_back(GapPlanOp("create", "missing_evidence", "collect_missing_evidence", extra));  // 30 in all
  struct Row {
    std::string name;
    int64_t offset, limit;
    std::string status;
    size_t listed;
    int64_t total, omitted;
  };
  // The omitted count covers what follows the page, not what precedes it: offset 25 lists the last
  // five and omits none, and offset 40 lists and omits none. A limit of 0 means an empty page, not
  // an unlimited one, so 30 are omitted. With the failed filter the total itself shrinks to 1.
  const std::vector<Row> rows = {
      {"second page", 25, 25, "", 5, 30, 0},  {"first page", 0, 25, "", 25, 30, 5},
      {"limit 0", 0, 0, "", 0, 30, 30},       {"failed only", 0, 25, "failed", 1, 1, 0},
      {"past the end", 40, 25, "", 0, 30, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Finalizing writes the plan into the report, so each row starts from a fresh one.
    GapResult report = GapPlanReport(dir.path(), ops);
    GapOptions o;
    o.offset = row.offset;
    o.limit = row.limit;
    o.status = row.status;
    livereplay::planning::FinalizeCollectionPlan(report, o);
    const auto& plan = report.collectionPlan;
    EXPECT_EQ(plan.nextArtifacts.size(), row.listed);
    EXPECT_EQ(plan.totalNextArtifacts, row.total);
    EXPECT_EQ(plan.omittedNextArtifacts, row.omitted);
    // These counters ignore filter and page, so they are the same in each row; just the three
    // values above follow the options.
    EXPECT_EQ(plan.totalArtifacts, 30);
    EXPECT_EQ(plan.failedArtifacts, 1);
    EXPECT_EQ(plan.missingArtifacts, 29);
    EXPECT_EQ(plan.queryReadbackArtifacts, 6);
    // A single failed artifact decides the plan's status, even beside 29 missing ones.
    EXPECT_EQ(plan.status, "repair_failed_artifacts");
    // The contract's types come first in a fixed order, and a type taken from an unknown file
    // name, here notes.json, follows them.
    json types = ToJSON(plan)["artifactTypes"];
    ASSERT_EQ(types.size(), 6u);
    EXPECT_EQ(types[0]["artifactType"], "setup-svc");
    EXPECT_EQ(types[4]["artifactType"], "cleanup");
    EXPECT_EQ(
        types[5],
        json::parse(R"({"artifactType":"notes","total":1,"pending":0,"missing":1,"failed":0,"passed":0})"));
    // Offset and limit do not count as filters, so the key appears in the "failed only" row alone.
    EXPECT_EQ(json(ToJSON(plan)).contains("filters"), !row.status.empty());

    // The same page taken alone from a report finalized under other options.
    GapResult other = GapPlanReport(dir.path(), ops);
    // Default options here show that the page is computed from the report and the options passed
    // in, not from the plan already stored.
    livereplay::planning::FinalizeCollectionPlan(other, {});
    const auto alone = livereplay::planning::CollectionPlanActions(other, o);
    // A fatal check, because the loop indexes both lists by the same position.
    ASSERT_EQ(alone.size(), plan.nextArtifacts.size());
    for (size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(ToJSON(alone[i]), ToJSON(plan.nextArtifacts[i])) << i;
  }

  // A section that no artifact has lists nothing, though everything is still counted.
  GapResult report = GapPlanReport(dir.path(), ops);
  // The filter goes by required evidence sections, and an unknown name is not an error.
  GapOptions o;
  o.evidenceSection = "noSuchSection";
  livereplay::planning::FinalizeCollectionPlan(report, o);
  EXPECT_TRUE(report.collectionPlan.nextArtifacts.empty());
  EXPECT_EQ(report.collectionPlan.totalArtifacts, 30);
}

TEST(LiveReplayGapCollectionPlan, ActionsCarryTheirCatalogData) {
  TempDir dir;
  StringList files = GapPlanFiles("create");
  files.push_back("outputs/setup-svc-live-replay/objects/create/notes.json");
  GapResult report =
      GapPlanReport(dir.path(), {GapPlanOp("create", "missing_evidence", "collect_missing_evidence", files)});
  livereplay::planning::FinalizeCollectionPlan(report, {});
  const auto& actions = report.collectionPlan.nextArtifacts;
  // The five files of create and the extra notes file, in listed order; the checks on the last
  // action rely on that order.
  ASSERT_EQ(actions.size(), 6u);
  for (const auto& a : actions) {
    SCOPED_TRACE(a.path);
    // Runtime effects belong to the two snapshot types alone, and readback expectations to
    // query-readback alone. Required tables are present for each action, the notes file included.
    const bool snapshot = a.artifactType == "setup-svc" || a.artifactType == "metadata-service";
    EXPECT_EQ(a.runtimeEffects.empty(), !snapshot);
    EXPECT_EQ(a.queryReadbackExpectations.empty(), a.artifactType != "query-readback");
    EXPECT_FALSE(a.requiredTables.empty());
    // One status for each required section, so the two lists must stay the same length.
    EXPECT_EQ(a.evidenceSectionStatuses.size(), a.requiredEvidenceSections.size());
    EXPECT_EQ(a.captureTask.targetPath, a.path);
    EXPECT_EQ(a.captureTask.suggestedSourcePath, "captures/" + a.path);
    // The task's check command names the project's default manifest.
    EXPECT_NE(a.captureTask.postCaptureCheckCommand.find(dir.path() +
                                                         "/outputs/setup-svc-live-replay/manifest.json"),
              std::string::npos)
        << a.captureTask.postCaptureCheckCommand;
  }
  EXPECT_EQ(actions[5].artifactType, "notes");
  // A type outside the contract has no shape to require, but its action name is still built from
  // the file name: "notes" gives collect_notes_artifact.
  EXPECT_EQ(actions[5].requiredShapeKey, "");
  EXPECT_EQ(actions[5].nextAction, "collect_notes_artifact");
  // An empty list is left out of the JSON instead of being printed as an empty array.
  json notes = ToJSON(actions[5]);
  EXPECT_FALSE(notes.contains("runtimeEffects"));
}

TEST(LiveReplayGapCollectionPlan, Runbook) {
  TempDir dir;
  // Two types of every operation missing: more than 20 batch commands across the queues.
  std::vector<GapOperation> ops;
  for (const std::string op : {"create", "update", "delete", "physical-purge", "query"}) {
    ops.push_back(GapPlanOp(op, "missing_evidence", "collect_missing_evidence", GapPlanFiles(op)));
  }
  GapResult report = GapPlanReport(dir.path(), ops);
  // A blank command must count as absent: the sync step stays in the runbook, but without a
  // commands key.
  report.nextCommands.syncManifest = "  ";
  // One operation awaiting its diff is what turns the diff step to "ready".
  report.totals.readyForDiffOperations = 1;
  GapOptions o;
  o.limit = 1;  // one artifact per batch command
  livereplay::planning::FinalizeCollectionPlan(report, o);
  const auto& runbook = report.collectionPlan.runbook;
  ASSERT_EQ(runbook.size(), 6u);
  EXPECT_EQ(runbook[0].step, "collect_or_replace_evidence");
  EXPECT_EQ(runbook[0].status, "collect_missing_artifacts");
  // The queues hold more batch commands than this, so 20 is the cap on what one step prints.
  EXPECT_EQ(runbook[0].commands.size(), 20u);
  EXPECT_EQ(runbook[0].notes.size(), 2u);
  EXPECT_EQ(runbook[1].step, "generate_normalized_diffs");
  EXPECT_EQ(runbook[1].status, "ready");
  EXPECT_EQ(runbook[1].commands, StringList{report.nextCommands.generateDiffs});
  EXPECT_EQ(runbook[2].step, "sync_manifest_status");
  EXPECT_FALSE(ToJSON(runbook[2]).contains("commands"));
  EXPECT_EQ(runbook[5].commands,
            (StringList{report.nextCommands.promotionAudit, report.nextCommands.completionAudit}));

  // Without queues the first step falls back to the current page; no second note then.
  std::vector<livereplay::planning::EvidenceSectionQueue> none;
  EXPECT_TRUE(livereplay::planning::CollectionPlanRunbookEvidenceCommands(none).empty());
  livereplay::planning::CollectionPlan plan = report.collectionPlan;
  // Clearing the queues on a copy forces the fallback while the report keeps its own plan. The
  // runbook is then built again from the report's commands and this changed plan.
  plan.missingSectionQueues.clear();
  auto steps = livereplay::planning::CollectionPlanRunbook(report, plan);
  EXPECT_EQ(steps[0].commands, StringList{plan.pageCommands.currentPage});
  EXPECT_EQ(steps[0].notes.size(), 1u);
}

}  // namespace
}  // namespace vellora::test
