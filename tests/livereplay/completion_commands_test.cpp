// The evidence-collection commands the preflight and the completion audit print while evidence is
// still being collected: the order of the source groups over mirrored capture sources, the first
// worklist batch of every incomplete queue, the runbook appended without repeats, the fallback
// list, and the worklist argument builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "harness.h"
#include "livereplay/completion/evidence_commands.h"
#include "livereplay/planning/gap_report.h"
#include "parity_fixture.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;

// Both phrases are compared character for character inside the expected --approval arguments, so a
// change to what the command builder prints has to be made here as well.
constexpr const char* kCollectionWorkspacePhrase =
    "SKCJYNW_TDQYQ_EKJ_QVPFHN_BLVNGMV_WESARB_FTUSJUSLK_SEOTZFCK";
constexpr const char* kCollectionImportPhrase = "LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP";

// gtest constructs a fresh fixture for each TEST_F, so the matrix is written before a test body
// mirrors any capture source or builds a report.
class LiveReplayCompletionCommands : public LiveReplayTest {
 protected:
  LiveReplayCompletionCommands() { ParityFixture::Matching().WriteMatrix(project_); }

  // Mirrors `content` as the capture source of objects/create/<type>.
  void CollectionMirror(const std::string& type, const nlohmann::json& content) {
    // FilePath gets the same domain, operation and type that name the evidence file, so the mirror
    // differs from it only by the captures/ prefix. The operation is fixed to create; a test that
    // needs another one writes its file directly.
    project_.Write("captures/" + EvidenceTree::FilePath("objects", "create", type), content.dump());
  }

  // Call this after the mirrors are written, because the report reflects the project at the time
  // of the call. The project path is passed both as the project and as the folder it is resolved
  // from; the relative-project test passes two different values.
  livereplay::planning::GapResult CollectionGapReport() {
    return livereplay::planning::BuildGapResult(project_.path(), "", {}, project_.path());
  }
};

TEST_F(LiveReplayCompletionCommands, SourceGroupsInOrder) {
  // One complete source, one incomplete source, and one template without its capture guide; every
  // other source is missing.
  const auto objects = livereplay::contract::CatalogDomains().front();
  // The artifact below is built from whichever domain comes first in the catalog, so a reordered
  // catalog stops the test here instead of producing a confusing mismatch later.
  ASSERT_EQ(objects.domain, "objects");
  CollectionMirror("setup-svc", EvidenceTree::Artifact(project_.path(), objects, "create", "setup-svc"));
  CollectionMirror("cleanup", {{"artifactType", "cleanup"}});
  CollectionMirror("metadata-service", {{"status", "pending"}, {"sourceTemplateStatus", "incomplete"}});

  const livereplay::planning::GapResult report = CollectionGapReport();
  // The same report feeds the call and the expected lists below. For its nextCommands and runbook
  // entries the test therefore checks place and repetition, not wording.
  const StringList got = livereplay::completion::PreflightEvidenceCollectionCommands(report, project_.path());

  const std::string p = project_.path();
  const std::string m = p + "/outputs/setup-svc-live-replay/manifest.json";
  const std::string o = p + "/outputs/setup-svc-live-replay/";
  const std::string workspace = "vellora apply vador " + p +
                                " setup-svc-live-replay-capture-source-workspace " + m +
                                " --offset 0 --limit 0";
  // Every save makes its folder first.
  const std::string mkdir = "mkdir -p " + p + "/outputs/setup-svc-live-replay && ";
  // The shell opens the target of > before vellora starts, so without the mkdir in front a first
  // save into a project that has no outputs folder would fail.
  const std::string worklist = mkdir + "vellora scan vador " + p + " setup-svc-live-replay-worklist " + m;
  const std::string checklist =
      mkdir + "vellora scan vador " + p + " setup-svc-live-replay-source-checklist " + m;
  // The @ argument names the file that the readiness-complete worklist command saves, so the
  // import can only work when it is listed after that save.
  const std::string import = "vellora apply vador " + p + " setup-svc-live-replay-evidence-import @" + o +
                             "worklist-readiness-complete.json";
  // No tree yet: the templates' line lays it out first, so that they carry its identity.
  const std::string lay_out =
      "vellora scan vador " + p +
      " setup-svc-live-replay-packet > setup-svc-live-replay-packet.json && vellora apply vador " + p +
      " setup-svc-live-replay-workspace @setup-svc-live-replay-packet.json --execute --approval "
      "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK && ";
  // Seven lines: four for missing sources, one that applies the workspace to present ones, and two
  // that save the incomplete view. Only the executing missing-source line carries the layout
  // prefix; its dry run and the later present-source line go without it.
  const StringList head = {
      workspace + " --source-status missing --dry-run",
      lay_out + workspace + " --source-status missing --execute --approval " + kCollectionWorkspacePhrase,
      worklist + " --offset 0 --limit 25 --source-status missing --batch-limit 1 > " + o +
          "worklist-source-missing-batches-1.json",
      checklist + " --offset 0 --limit 25 --source-status missing --batch-limit 1 > " + o +
          "source-capture-checklist-source-missing-batches-1.json",
      workspace + " --source-status present --execute --approval " + kCollectionWorkspacePhrase,
      worklist + " --offset 0 --limit 25 --source-readiness incomplete > " + o +
          "worklist-readiness-incomplete.json",
      checklist + " --offset 0 --limit 25 --source-readiness incomplete > " + o +
          "source-capture-checklist-readiness-incomplete.json",
  };
  // Eleven lines. The worklist save comes first because both import lines read its output, and the
  // import's dry run precedes its execution. The five report commands close the list, after the
  // sources have been imported.
  const StringList tail = {
      worklist + " --offset 0 --limit 25 --source-readiness complete > " + o +
          "worklist-readiness-complete.json",
      checklist + " --offset 0 --limit 25 --source-readiness complete > " + o +
          "source-capture-checklist-readiness-complete.json",
      import + " --dry-run",
      import + " --execute --approval " + kCollectionImportPhrase,
      worklist + " --offset 0 --limit 25 --source-status present > " + o + "worklist-source-present.json",
      checklist + " --offset 0 --limit 25 --source-status present > " + o +
          "source-capture-checklist-source-present.json",
      report.nextCommands.syncManifest,
      report.nextCommands.verifyEvidence,
      report.nextCommands.writeBundle,
      report.nextCommands.promotionAudit,
      report.nextCommands.completionAudit,
  };
  // Between them: the first batch of every queue of the two incomplete sources' artifact types
  // (each required section of metadata-service and of cleanup is missing from their evidence).
  const size_t batches = 10 + 9;
  // The slices below do iterator arithmetic without bounds checks, so a short list has to stop the
  // test here. With 7 head, 19 batch and 11 tail lines the list needs at least 38 entries: batches
  // sit at 7 to 25, the tail at 26 to 36, and the runbook starts at 37.
  ASSERT_GT(got.size(), head.size() + batches + tail.size());
  EXPECT_EQ(StringList(got.begin(), got.begin() + static_cast<long>(head.size())), head);
  const auto batch_begin = got.begin() + static_cast<long>(head.size());
  const StringList batch_lines(batch_begin, batch_begin + static_cast<long>(batches));
  // The metadata-service queues lead although cleanup was mirrored first, so the order of the
  // queues does not follow the order in which the sources were written.
  EXPECT_EQ(batch_lines.front(),
            worklist +
                " --artifact-type metadata-service --evidence-section status --section-status "
                "missing --offset 0 --limit 25 --source-readiness incomplete --batch-index 0 > " +
                o + "worklist-metadata-service-status-missing-readiness-incomplete-batch-0.json");
  // The argument keeps the section's spelling, residualCounters, while the file name has it in
  // lower case. Code that looks for the saved file by section name has to allow for that.
  EXPECT_EQ(batch_lines.back(),
            worklist +
                " --artifact-type cleanup --evidence-section residualCounters --section-status "
                "missing --offset 0 --limit 25 --source-readiness incomplete --batch-index 0 > " +
                o + "worklist-cleanup-residualcounters-missing-readiness-incomplete-batch-0.json");
  // The complete setup-svc source and the missing sources must add no batch lines. The space after
  // each type keeps a longer type name with the same beginning from matching.
  for (const std::string& line : batch_lines) {
    EXPECT_NE(line.find(" --batch-index 0 > "), std::string::npos) << line;
    EXPECT_TRUE(line.find("--artifact-type metadata-service ") != std::string::npos ||
                line.find("--artifact-type cleanup ") != std::string::npos)
        << line;
  }
  const auto tail_begin = batch_begin + static_cast<long>(batches);
  EXPECT_EQ(StringList(tail_begin, tail_begin + static_cast<long>(tail.size())), tail);

  // Then the runbook's commands not listed yet: its sync, verify, bundle, promotion and completion
  // commands are the post-replacement ones and stay at their first place.
  const auto listed_end = tail_begin + static_cast<long>(tail.size());
  // A copy of the first 37 lines, used to filter out runbook commands that already have a place.
  const StringList listed(got.begin(), listed_end);
  StringList runbook;
  // Rebuilds the expected remainder: steps in runbook order, commands in step order, each kept at
  // its first appearance. Commands are compared untrimmed, so this matches only while the
  // runbook's own commands carry no outer spaces.
  for (const auto& step : report.collectionPlan.runbook) {
    for (const std::string& command : step.commands) {
      if (std::find(listed.begin(), listed.end(), command) == listed.end() &&
          std::find(runbook.begin(), runbook.end(), command) == runbook.end())
        runbook.push_back(command);
    }
  }
  EXPECT_FALSE(runbook.empty());
  EXPECT_EQ(StringList(listed_end, got.end()), runbook);
  // Repeats are counted over the whole list, which also catches one within the head, the batches
  // or the tail, where the runbook filter does not look.
  for (const std::string& command : got) {
    EXPECT_EQ(std::count(got.begin(), got.end(), command), 1) << command;
    EXPECT_EQ(command, base::TrimSpace(command));
  }
}

TEST_F(LiveReplayCompletionCommands, OnlyMissingSources) {
  const livereplay::planning::GapResult report = CollectionGapReport();
  // This is the worklist half alone: it ends after the five report commands and appends no
  // runbook, unlike the collection call in the previous test.
  const StringList got = livereplay::completion::PreflightEvidenceWorklistCommands(report, project_.path());
  const std::string p = project_.path();
  const std::string m = p + "/outputs/setup-svc-live-replay/manifest.json";
  const std::string workspace = "vellora apply vador " + p +
                                " setup-svc-live-replay-capture-source-workspace " + m +
                                " --offset 0 --limit 0";
  const std::string lay_out =
      "vellora scan vador " + p +
      " setup-svc-live-replay-packet > setup-svc-live-replay-packet.json && vellora apply vador " + p +
      " setup-svc-live-replay-workspace @setup-svc-live-replay-packet.json --execute --approval "
      "LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK && ";
  // With nothing mirrored, just the missing group's four lines and the five report commands
  // remain. The present, incomplete and complete groups, the import and the queue batches must all
  // be absent, and comparing the whole list proves it.
  StringList want = {
      workspace + " --source-status missing --dry-run",
      lay_out + workspace + " --source-status missing --execute --approval " + kCollectionWorkspacePhrase,
      "mkdir -p " + p + "/outputs/setup-svc-live-replay && vellora scan vador " + p +
          " setup-svc-live-replay-worklist " + m +
          " --offset 0 --limit 25 --source-status missing --batch-limit 1 > " + p +
          "/outputs/setup-svc-live-replay/worklist-source-missing-batches-1.json",
      "mkdir -p " + p + "/outputs/setup-svc-live-replay && vellora scan vador " + p +
          " setup-svc-live-replay-source-checklist " + m +
          " --offset 0 --limit 25 --source-status missing --batch-limit 1 > " + p +
          "/outputs/setup-svc-live-replay/source-capture-checklist-source-missing-batches-1.json",
      report.nextCommands.syncManifest,
      report.nextCommands.verifyEvidence,
      report.nextCommands.writeBundle,
      report.nextCommands.promotionAudit,
      report.nextCommands.completionAudit,
  };
  EXPECT_EQ(got, want);
}

TEST(LiveReplayCompletionCommandLists, ReportWithoutProjectOrManifest) {
  // A blank manifest path gives no worklist commands: the runbook alone, trimmed and without
  // repeats, or else the fallback list (never the workspace preparation).
  livereplay::planning::GapResult report;
  report.project = "/home/dev/shop";
  report.manifestPath = " ";
  // The eight values fill the members by position, so reordering that struct silently changes this
  // test. Of them "prepare" is left out of the result, " diffs " is trimmed, the second "sync" is
  // a repeat and the blanks vanish.
  report.nextCommands = {"prepare", " diffs ", "sync", "", "bundle", "sync", "audit", ""};
  report.collectionPlan.pageCommands.currentPage = "page";
  EXPECT_EQ(livereplay::completion::PreflightEvidenceWorklistCommands(report), StringList{});
  EXPECT_EQ(livereplay::completion::PreflightEvidenceCollectionCommands(report),
            (StringList{"page", "diffs", "sync", "bundle", "audit"}));

  // A runbook with commands replaces the fallback entirely: neither "page" nor "diffs" shows up
  // any more. Repeats are dropped across steps too, so the second step's "b" and "a" add nothing
  // and just "c" is new.
  report.collectionPlan.runbook = {{"collect", "pending", {" a ", "", "b"}, {}},
                                   {"sync", "pending", {"b", "a", "c"}, {}}};
  EXPECT_EQ(livereplay::completion::PreflightEvidenceCollectionCommands(report), (StringList{"a", "b", "c"}));

  // The reverse case: a manifest path but no project. The plan and the next commands are cleared
  // as well, otherwise the runbook set above would still supply lines.
  report.project = "";
  report.manifestPath = "/home/dev/shop/outputs/setup-svc-live-replay/manifest.json";
  report.collectionPlan = {};
  report.nextCommands = {};
  EXPECT_EQ(livereplay::completion::PreflightEvidenceCollectionCommands(report), StringList{});
}

TEST(LiveReplayCompletionCommandLists, UniqueCommands) {
  // Trimming happens before blanks and repeats are judged: "\t" becomes empty and is dropped, and
  // " y" becomes "y", which is already listed.
  EXPECT_EQ(livereplay::completion::UniqueCommands({" x ", "", "y", "x", "\t", " y"}),
            (StringList{"x", "y"}));
  EXPECT_EQ(livereplay::completion::UniqueCommands({}), StringList{});
}

TEST_F(LiveReplayCompletionCommands, SourceBatchesTakeTheFirstBatchOfEachQueue) {
  const std::string p = project_.path();
  livereplay::planning::GapOptions options;
  // A refused filter has to give an empty list, not an exception or a partial one.
  options.sourceReadiness = "bogus";  // the worklist refuses it
  EXPECT_EQ(livereplay::completion::PreflightSourceBatchCommands(p, "", options, p), StringList{});

  // Two incomplete sources of one type on pages of one: every queue holds two batches, and only
  // its first is listed.
  options.sourceReadiness = "incomplete";
  options.limit = 1;
  CollectionMirror("cleanup", {{"artifactType", "cleanup"}});
  // The second source differs only in its operation, update instead of create, so both fall into
  // the same queues, which are split by artifact type and evidence section.
  project_.Write("captures/" + EvidenceTree::FilePath("objects", "update", "cleanup"),
                 R"({"artifactType":"cleanup"})");
  const StringList got = livereplay::completion::PreflightSourceBatchCommands(p, "", options, p);
  // Nine queues of two batches each would give 18 lines if later batches were listed. The
  // assertion also guards the got[0] access below.
  ASSERT_EQ(got.size(), 9u);
  // With a limit of 1 the file name ends in -offset-0-limit-1, a suffix that the names for the
  // default page of 25 do not have, so saves with different page sizes do not overwrite each
  // other.
  EXPECT_EQ(got[0],
            "mkdir -p " + p + "/outputs/setup-svc-live-replay && vellora scan vador " + p +
                " setup-svc-live-replay-worklist " + p +
                "/outputs/setup-svc-live-replay/manifest.json --artifact-type cleanup --evidence-section "
                "status --section-status missing --offset 0 --limit 1 --source-readiness incomplete "
                "--batch-index 0 > " +
                p +
                "/outputs/setup-svc-live-replay/"
                "worklist-cleanup-status-missing-readiness-incomplete-batch-0-offset-0-limit-1.json");
  for (const std::string& line : got) EXPECT_NE(line.find(" --batch-index 0 > "), std::string::npos) << line;

  // The batches are per source view: the source system, capture mode and status filters, which
  // would leave no queue, are dropped.
  livereplay::planning::GapOptions narrowed = options;
  // Readiness and limit stay as they were, so an equal result shows both that the three filters
  // select nothing away and that they are not printed in the commands.
  narrowed.sourceSystem = "nowhere";
  narrowed.captureMode = "nowhere";
  narrowed.status = "nowhere";
  EXPECT_EQ(livereplay::completion::PreflightSourceBatchCommands(p, "", narrowed, p), got);
}

TEST_F(LiveReplayCompletionCommands, RelativeProjectBatchesReadTheProjectManifest) {
  // A project named relative to the working folder: the report's manifest path already starts with
  // it, and the batches must still come from that manifest's worklist, not from one under
  // <project>/<project>.
  CollectionMirror("cleanup", {{"artifactType", "cleanup"}});
  // filename() is empty for a path that ends in a slash, so this split relies on the project path
  // having none.
  const std::filesystem::path full(project_.path());
  const std::string name = full.filename().string();
  const std::string parent = full.parent_path().string();
  // The parent is passed as the working folder, so the test need not change the process's own
  // directory. The commands call below must get the same parent, or the relative name would
  // resolve elsewhere.
  const livereplay::planning::GapResult report = livereplay::planning::BuildGapResult(name, "", {}, parent);
  const StringList got = livereplay::completion::PreflightEvidenceCollectionCommands(report, parent);
  const auto batch = std::find_if(got.begin(), got.end(), [](const std::string& line) {
    return line.find(" --batch-index 0 > ") != std::string::npos;
  });
  // The iterator is dereferenced next, so a list without any batch line must end the test here.
  ASSERT_NE(batch, got.end());
  // The space directly before the name shows that the manifest is printed relative, as the project
  // was given, and not expanded to its full path.
  EXPECT_NE(batch->find(" setup-svc-live-replay-worklist " + name +
                        "/outputs/setup-svc-live-replay/manifest.json "),
            std::string::npos)
      << *batch;
  for (const std::string& line : got) EXPECT_EQ(line.find(name + "/" + name), std::string::npos) << line;
}

}  // namespace
}  // namespace vellora::test
