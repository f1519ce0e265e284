// The source execution grouping, runbook, Markdown runbook and the two batch scripts over
// hand-made checklist items, paths with a blank, " > " and a single quote included.
#include "livereplay/planning/source_execution_runbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "livereplay/planning/source_execution_packet.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using livereplay::planning::SaveTarget;
using livereplay::planning::SourceChecklistItem;

// Carries hand-made checklist items through grouping and on to the texts an operator would use.
// SourceExecutionGroups sorts and merges the items; the groups are then paired by index with
// operator batches to give runbook steps, and steps plus totals give the Markdown. The save
// scripts take their own list of commands and targets. Both tests share the same items, project
// path and manifest path, and vellora commands are only compared as text. Long outputs are checked
// against files under testdata, so an intended change to their wording needs those files updated
// too.
SourceChecklistItem ExecutionRunbookItem(std::string type, std::string mode, std::string system,
                                         std::string source, std::string readiness, StringList missing) {
  SourceChecklistItem item;
  item.artifactType = std::move(type);
  item.captureTask.captureMode = std::move(mode);
  item.captureTask.sourceSystem = std::move(system);
  // Copied rather than moved because the source is read again below for the target path and the
  // operation.
  item.sourcePath = source;
  item.targetPath = source.empty() ? "" : "t/" + source;
  item.sourceReadiness = std::move(readiness);
  item.domain = "objects";
  // An item without a source gets no target and no operation either, so it can form a group while
  // adding nothing to that group's counts.
  item.operation = source.empty() ? "" : "create";
  item.missingEvidenceSections = std::move(missing);
  return item;
}

// Listed out of the expected order, so the order of the groups has to come from the grouping. The
// captures/b.json item precedes captures/a.json to show that the first item met names the batch
// while the items are sorted afterwards. The odd spelling, the padded mode and the unlisted
// "widget" type exercise key cleaning and the fallback position.
std::vector<SourceChecklistItem> ExecutionRunbookItems() {
  return {
      ExecutionRunbookItem("cleanup", "cleanup_residual_capture", "cleanup-verifier", "captures/c.json", "",
                           {}),
      ExecutionRunbookItem("Query_Readback", " vador_query_readback_capture ", "vador-query-readback",
                           "captures/q.json", "missing", {"readbackTables"}),
      ExecutionRunbookItem("metadata-service", "vador_scan_snapshot_capture", "metadata-service",
                           "captures/s.json", "incomplete", {"tableSnapshots"}),
      ExecutionRunbookItem("metadata-service", "vador_plan_apply_snapshot_capture", "metadata-service",
                           "captures/b.json", "complete", {"tableSnapshots", " runtimeEffectChecks "}),
      ExecutionRunbookItem("metadata-service", "vador_plan_apply_snapshot_capture", "metadata-service",
                           "captures/a.json", "incomplete", {"tableSnapshots"}),
      ExecutionRunbookItem("setup-svc", "manual_or_scripted_snapshot_capture", "setup-svc", "captures/z.json",
                           "missing", {}),
      ExecutionRunbookItem("widget", "", "", "", "", {}),
  };
}

constexpr const char* kExecutionRunbookProject = "/home/dev/my proj";
// The blank, the " > " and the single quote would each change a shell command's meaning if the
// path were inserted unquoted.
constexpr const char* kExecutionRunbookManifest = "/home/dev/my proj/m > x's.json";

TEST(LiveReplaySourceExecutionGroups, OrderReadinessAndCounts) {
  auto groups = livereplay::planning::SourceExecutionGroups(
      kExecutionRunbookProject, kExecutionRunbookManifest, ExecutionRunbookItems());
  StringList keys;
  // The type alone is not enough to tell groups apart: metadata-service forms two of them, one per
  // capture mode.
  for (const auto& g : groups) keys.push_back(g.artifactType + "|" + g.captureMode);
  // Seven items make six groups, since the two apply items share a key. Types follow the working
  // order from setup-svc to cleanup, not the alphabet, and "widget", which has no place in it,
  // comes last.
  EXPECT_EQ(keys, (StringList{"setup-svc|manual_or_scripted_snapshot_capture",
                              "metadata-service|vador_plan_apply_snapshot_capture",
                              "metadata-service|vador_scan_snapshot_capture",
                              "query-readback|vador_query_readback_capture",
                              "cleanup|cleanup_residual_capture", "widget|"}));
  // A reference into the vector, valid only as long as groups is not resized.
  const auto& apply = groups[1];
  // The first item formed the group: its "complete" names the batch although a later one is not.
  EXPECT_EQ(
      apply.suggestedBatchPath,
      "/home/dev/my proj/outputs/setup-svc-live-replay/capture-batches/"
      "metadata-service-vador_plan_apply_snapshot_capture-source-capture-batch-readiness-complete.json");
  ASSERT_EQ(apply.items.size(), 2u);
  // Items are sorted by source path within the group, although b.json came first in the input.
  EXPECT_EQ(apply.items[0].sourcePath, "captures/a.json");
  EXPECT_EQ(apply.sourceFiles, 2);
  // Both items carry objects and create, and equal pairs count once.
  EXPECT_EQ(apply.domainOperations, 1);
  // The union of both items' sections, trimmed and sorted; "tableSnapshots" occurs in both but is
  // listed once.
  EXPECT_EQ(apply.evidenceSections, (StringList{"runtimeEffectChecks", "tableSnapshots"}));
  // A blank readiness gives "incomplete"; blank paths and operations are not counted.
  EXPECT_NE(groups[4].suggestedBatchPath.find("readiness-incomplete.json"), std::string::npos);
  EXPECT_EQ(groups[5].sourceFiles, 0);
  EXPECT_EQ(groups[5].domainOperations, 0);
  // A quote inside a single-quoted word is written by closing the quotes, adding an escaped quote
  // and opening them again: x's becomes x'\''s. The check asks for complete sources although this
  // group's own item is missing, because it is meant to run after the capture.
  EXPECT_EQ(
      groups[3].postCaptureCheckCommand,
      "vellora scan vador '/home/dev/my proj' setup-svc-live-replay-source-checklist '/home/dev/my proj/m > "
      "x'\\''s.json' --artifact-type query-readback --capture-mode vador_query_readback_capture "
      "--source-readiness complete");

  const auto capture = livereplay::planning::SourceExecutionCaptureCommands(
      "p", "m.json", "b.json", "metadata-service", "vador_plan_apply_snapshot_capture");
  // The metadata apply capture reads the saved batch, passed as @b.json, so that file has to exist
  // before the command can run.
  EXPECT_EQ(capture.execute,
            "vellora apply vador p setup-svc-live-replay-metadata-service-apply-capture @b.json --execute "
            "--approval "
            "ZAPYZDN_IXUVY_WXD_JLQECV_RFNHTCQP_LZUQNRB_DWDSI_YJHLSYC_IXMPKFBP");
  // The query readback capture takes the manifest instead, so the batch path passed in does not
  // show up in its command.
  EXPECT_EQ(livereplay::planning::SourceExecutionCaptureCommands("p", "m.json", "b.json", "query-readback",
                                                                 "vador_query_readback_capture")
                .dryRun,
            "vellora apply vador p setup-svc-live-replay-query-readback-capture m.json --dry-run");
  // The type and mode are matched exactly here, so capitals find no command. Callers should pass
  // the cleaned values a group carries.
  EXPECT_TRUE(livereplay::planning::SourceExecutionCaptureCommands(
                  "p", "m.json", "b.json", "Metadata-Service", "Vador_plan_apply_snapshot_capture")
                  .execute.empty());
  // A blank type gives an empty key whatever the mode and system are.
  EXPECT_EQ(livereplay::planning::SourceExecutionGroupKey(" ", "m", "s"), "");
  // Only the type is normalised in case and underscore; the mode and system are merely trimmed.
  EXPECT_EQ(livereplay::planning::SourceExecutionGroupKey("Setup_Svc", " m ", " s "), "setup-svc|m|s");
}

// The runbook, its Markdown and both scripts of the groups above, byte for byte.
TEST(LiveReplaySourceExecutionRunbook, StepsMarkdownAndScripts) {
  auto groups = livereplay::planning::SourceExecutionGroups(
      kExecutionRunbookProject, kExecutionRunbookManifest, ExecutionRunbookItems());
  // Drops cleanup and widget, leaving the four groups that the totals and the batches below
  // describe.
  groups.resize(4);
  // Batches are matched to groups by position, so both vectors need the same length and order.
  std::vector<livereplay::planning::SourceExecutionOperatorBatch> batches(groups.size());
  for (size_t i = 0; i < groups.size(); i++) {
    auto& b = batches[i];
    b.artifactType = groups[i].artifactType;
    b.captureMode = groups[i].captureMode;
    b.sourceSystem = groups[i].sourceSystem;
    b.manualCaptureRequired = i == 0;
    b.completionAuditCommand = "  vellora scan vador audit  ";
    // Only the apply batch gets a dry-run command, so the runbook is made from steps both with and
    // without one.
    if (i == 1) b.dryRunCaptureCommand = "vellora apply vador capture --dry-run";
  }
  batches[2].nextAction = "  Do the scan by hand.  ";
  const auto steps = livereplay::planning::SourceExecutionRunbook(groups, batches);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_TRUE(steps[0].dependsOn.empty());
  // Each earlier step is listed by its type without removing repeats, so metadata-service appears
  // twice, once per capture mode.
  EXPECT_EQ(steps[3].dependsOn, (StringList{"setup-svc", "metadata-service", "metadata-service"}));
  // A next action given by the batch wins over the default text and is trimmed.
  EXPECT_EQ(steps[2].nextAction, "Do the scan by hand.");
  // With no text in the batch, the step falls back to the default for its type.
  EXPECT_EQ(steps[3].nextAction, livereplay::planning::SourceExecutionNextAction("query-readback", ""));
  EXPECT_EQ(steps[1].gate, livereplay::planning::SourceExecutionGate("metadata-service"));

  // Filled in by hand to agree with the four groups kept: 1 complete, 2 incomplete and 2 missing
  // make the 5 source files, and their items name 3 different sections.
  livereplay::planning::SourceExecutionPacketTotals totals;
  totals.sourceFiles = 5;
  totals.completeSourceFiles = 1;
  totals.incompleteSourceFiles = 2;
  totals.missingSourceFiles = 2;
  totals.domainOperations = 1;
  totals.captureGroups = 4;
  totals.evidenceSections = 3;
  ExpectGolden(livereplay::planning::SourceExecutionRunbookMarkdown(kExecutionRunbookProject,
                                                                    kExecutionRunbookManifest, steps, totals),
               "tests/livereplay/testdata/source_execution_runbook.md");

  // The targets travel with their commands: a quoted " > " or quote in the manifest path and a
  // quote in a target cannot move the mkdir, mktemp or mv.
  const std::vector<SaveTarget> saves = {
      {"vellora scan vador '/home/dev/my proj' word '/home/dev/my proj/m > x'\\''s.json' --artifact-type "
       "setup-svc",
       "/home/dev/my proj/out/it's.json"},
      {"vellora scan vador p word m.json", "here.json"},
      {"echo not saved", ""},
      {"vellora scan vador p word m.json --artifact-type cleanup", "/home/dev/my proj/out/c.json"},
  };
  ExpectGolden(livereplay::planning::SourceExecutionBatchSaveScript(saves),
               "tests/livereplay/testdata/source_execution_batch_save.sh");
  ExpectGolden(livereplay::planning::SourceExecutionImportBatchSaveScript(saves),
               "tests/livereplay/testdata/source_execution_import_batches.sh");
  // Nothing to save gives an empty string, not a script holding only a header.
  EXPECT_EQ(livereplay::planning::SourceExecutionBatchSaveScript({}), "");
  // A target made of blanks counts as no target, so this list is treated like an empty one.
  EXPECT_EQ(livereplay::planning::SourceExecutionImportBatchSaveScript({{"echo not saved", " "}}), "");
}

}  // namespace
}  // namespace vellora::test
