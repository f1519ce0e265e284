// The worklist through `vellora scan vador <project> setup-svc-live-replay-worklist` over the
// pending workspace, with mirrored capture sources under captures/ in each readiness, and a saved
// worklist read back by the evidence-import dry run.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "jsonx/writer.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/worklist.h"
#include "planning_scan.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kWorklistImportPhrase = "LGRONBT_DWYIE_POL_YOGLUX_JOOLUTFY_QPTVHR_ZFCJAFVP";
constexpr const char* kWorklistManifestRel = "outputs/setup-svc-live-replay/manifest.json";

class LiveReplayWorklistScan : public LiveReplayPlanningScanTest {
 protected:
  json Worklist(std::vector<std::string> extra = {},
                const std::string& word = "setup-svc-live-replay-worklist") {
    return Scan(word, extra);
  }
  json TableSnapshots(std::vector<std::string> extra = {}) {
    std::vector<std::string> words{"--artifact-type", "setup-svc", "--evidence-section", "tableSnapshots"};
    words.insert(words.end(), extra.begin(), extra.end());
    return Worklist(words);
  }

  // Mirrors the passing artifact of objects/<op>/setup-svc (the evidence-tree builder's) under
  // captures/, or a template of it lacking its table snapshots; filled in a template the
  // capture-source workspace laid out, so carrying the tree's identity when it has one.
  void MirrorSetupSvc(const std::string& op, bool complete) {
    const auto& domains = livereplay::contract::CatalogDomains();
    const auto objects =
        std::find_if(domains.begin(), domains.end(), [](const auto& d) { return d.domain == "objects"; });
    json a = EvidenceTree::Artifact(project_.path(), *objects, op, "setup-svc");
    livereplay::contract::StampTree(a, livereplay::contract::ProjectTreeId(project_.path()));
    if (!complete) a.erase("tableSnapshots");
    project_.Write("captures/" + EvidenceTree::FilePath("objects", op, "setup-svc"), a.dump());
  }

  std::string P() const { return project_.path(); }
  std::string M() const { return project_.Path(kWorklistManifestRel); }
};

TEST_F(LiveReplayWorklistScan, OneQueueExpandsIntoItsBatches) {
  PrepareWorkspace();
  json r = TableSnapshots();
  ASSERT_FALSE(r.is_null()) << last_;
  std::vector<std::string> keys;
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(last_.out);
  for (const auto& item : ordered.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"mode",
                                            "project",
                                            "readOnly",
                                            "status",
                                            "manifestPath",
                                            "sourceRoot",
                                            "captureRoot",
                                            "sourceGapStatus",
                                            "sourceFiles",
                                            "targetFiles",
                                            "sourceFilesPresent",
                                            "sourceFilesMissing",
                                            "sourceFilesComplete",
                                            "sourceFilesIncomplete",
                                            "queuesCount",
                                            "batches",
                                            "artifacts",
                                            "uniqueArtifactFiles",
                                            "duplicateArtifactRecords",
                                            "missingSections",
                                            "queryReadbackQueues",
                                            "queryReadbackArtifacts",
                                            "omittedBatches",
                                            "totals",
                                            "evidenceTreeId",
                                            "filters",
                                            "batchLimit",
                                            "queues",
                                            "batchSaveCommands",
                                            "sourceEvidenceSections",
                                            "operatorPacket",
                                            "nextCommands",
                                            "notes"}));
  EXPECT_EQ(r["status"], "pending_evidence");
  EXPECT_EQ(r["manifestPath"], M());
  EXPECT_EQ(r["sourceRoot"], "captures");
  EXPECT_EQ(r["captureRoot"], P() + "/captures");
  EXPECT_EQ(r["sourceGapStatus"], "replace_pending_artifacts");
  EXPECT_EQ(r["batchLimit"], 10);
  ASSERT_EQ(r["queues"].size(), 1u);
  const json& q = r["queues"][0];
  EXPECT_EQ(q["missing"], 97);
  EXPECT_EQ(q["pageSize"], 25);
  EXPECT_EQ(q["batchCount"], 4);
  EXPECT_FALSE(q.contains("omittedBatches"));
  ASSERT_EQ(q["batches"].size(), 4u);
  const std::string queue_command = "vellora scan vador " + P() + " setup-svc-live-replay-worklist " + M() +
                                    " --artifact-type setup-svc --evidence-section tableSnapshots"
                                    " --section-status missing --offset 0 --limit 25";
  EXPECT_EQ(q["queueCommand"], queue_command);
  const json& b1 = q["batches"][1];
  EXPECT_EQ(b1["batchIndex"], 1);
  EXPECT_EQ(b1["offset"], 25);
  EXPECT_EQ(b1["limit"], 25);
  EXPECT_EQ(b1["count"], 25);
  EXPECT_EQ(b1["command"], queue_command + " --batch-index 1");
  const std::string s1 = P() +
                         "/outputs/setup-svc-live-replay/"
                         "worklist-setup-svc-tablesnapshots-missing-batch-1-offset-25-limit-25.json";
  EXPECT_EQ(b1["suggestedWorklistPath"], s1);
  EXPECT_EQ(b1["saveWorklistCommand"], "mkdir -p " + P() + "/outputs/setup-svc-live-replay && " +
                                           queue_command + " --batch-index 1 > " + s1);
  EXPECT_EQ(b1["dryRunImportCommand"],
            "vellora apply vador " + P() + " setup-svc-live-replay-evidence-import @" + s1 + " --dry-run");
  EXPECT_EQ(b1["executeImportCommand"], "vellora apply vador " + P() +
                                            " setup-svc-live-replay-evidence-import @" + s1 +
                                            " --execute --approval " + kWorklistImportPhrase);
  EXPECT_EQ(q["batches"][0]["suggestedWorklistPath"],
            P() + "/outputs/setup-svc-live-replay/worklist-setup-svc-tablesnapshots-missing-batch-0.json");
  EXPECT_EQ(q["batches"][3]["count"], 22);

  // Every record is a different target whose mirrored source does not exist yet.
  EXPECT_EQ(r["artifacts"], 97);
  EXPECT_EQ(r["uniqueArtifactFiles"], 97);
  EXPECT_EQ(r["targetFiles"], 97);
  EXPECT_EQ(r["duplicateArtifactRecords"], 0);
  EXPECT_EQ(r["sourceFiles"], 97);
  EXPECT_EQ(r["sourceFilesMissing"], 97);
  EXPECT_EQ(r["missingSections"], 97);
  EXPECT_EQ(r["totals"]["batches"], 4);
  const json& record = b1["operatorBatch"]["artifactReplacementRecords"][0];
  EXPECT_EQ(record["sourceReadiness"], "missing");
  EXPECT_EQ(record["suggestedSourceExists"], false);
  EXPECT_EQ(record["suggestedSourcePath"], "captures/" + record["path"].get<std::string>());
  // A source that does not exist yet misses every section, identity sections included.
  EXPECT_EQ(record["missingEvidenceSections"].size(), 9u);
  EXPECT_EQ(record["missingEvidenceSections"].back(), "runtimeEffectChecks");
  EXPECT_EQ(b1["operatorBatch"]["postReplacementCommands"].size(), 5u);

  // The batch rows repeat the batches, type normalised; the packet carries them and the counts.
  ASSERT_EQ(r["batchSaveCommands"].size(), 4u);
  EXPECT_EQ(r["batchSaveCommands"][1]["suggestedWorklistPath"], s1);
  EXPECT_EQ(r["batchSaveCommands"][1]["artifactType"], "setup-svc");
  const json& packet = r["operatorPacket"];
  EXPECT_EQ(packet["batchSaveCommands"], r["batchSaveCommands"]);
  EXPECT_EQ(packet["artifactReplacementCount"], 97);
  EXPECT_EQ(packet["sourceFilesMissing"], 97);
  EXPECT_FALSE(packet.contains("sourceMissingSectionQueues"));
  EXPECT_EQ(packet["suggestedWorklistPath"],
            P() + "/outputs/setup-svc-live-replay/worklist-setup-svc-tablesnapshots.json");

  // The sources' own section summaries point at the worklist queue of their section.
  ASSERT_EQ(r["sourceEvidenceSections"].size(), 9u);
  const json& summary = r["sourceEvidenceSections"][7];
  EXPECT_EQ(summary["section"], "tableSnapshots");
  EXPECT_EQ(summary["missing"], 97);
  EXPECT_EQ(summary["nextAction"], "repair_incomplete_source_evidence_section");
  EXPECT_EQ(summary["queueCommand"], queue_command);
  EXPECT_EQ(r["notes"].size(), 5u);
}

TEST_F(LiveReplayWorklistScan, BatchChoiceAndLimit) {
  PrepareWorkspace();
  json r = TableSnapshots({"--batch-index", "3"});
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["batchIndex"], 3);
  EXPECT_EQ(r["batchLimit"], 1);
  ASSERT_EQ(r["queues"][0]["batches"].size(), 1u);
  const json& b = r["queues"][0]["batches"][0];
  EXPECT_EQ(b["batchIndex"], 3);
  EXPECT_EQ(b["offset"], 75);
  EXPECT_EQ(b["count"], 22);
  EXPECT_EQ(b["artifacts"].size(), 22u);
  EXPECT_EQ(r["queues"][0]["omittedBatches"], 3);

  // Batch 0 is written as a number; a batch beyond the queue gives none.
  r = TableSnapshots({"--batch-index", "0"});
  EXPECT_EQ(r["batchIndex"], 0);
  r = TableSnapshots({"--batch-index", "4"});
  EXPECT_FALSE(r["queues"][0].contains("batches"));
  EXPECT_EQ(r["queues"][0]["omittedBatches"], 4);
  EXPECT_FALSE(r.contains("batchSaveCommands"));

  // No batch at all under a zero limit; a non-default limit stays in the queue command but not in
  // the batch commands.
  r = TableSnapshots({"--batch-limit", "0"});
  EXPECT_EQ(r["batches"], 0);
  EXPECT_EQ(r["omittedBatches"], 4);
  EXPECT_EQ(r["batchLimit"], 0);
  r = TableSnapshots({"--batch-limit", "2"});
  ASSERT_EQ(r["queues"][0]["batches"].size(), 2u);
  EXPECT_EQ(r["queues"][0]["omittedBatches"], 2);
  EXPECT_NE(r["queues"][0]["queueCommand"].get<std::string>().find(" --batch-limit 2"), std::string::npos);
  EXPECT_EQ(r["queues"][0]["batches"][1]["command"].get<std::string>().find("--batch-limit"),
            std::string::npos);
}

TEST_F(LiveReplayWorklistScan, SourceFiltersDropBatchesWithoutSurvivors) {
  PrepareWorkspace();
  // No complete source yet: every batch is dropped and counted as omitted.
  json r = TableSnapshots({"--source-readiness", "complete"});
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_FALSE(r["queues"][0].contains("batches"));
  EXPECT_EQ(r["omittedBatches"], 4);
  EXPECT_EQ(r["filters"]["sourceReadiness"], "complete");

  // One complete and one incomplete mirrored source of the first page.
  MirrorSetupSvc("create", true);
  MirrorSetupSvc("update", false);
  r = TableSnapshots({"--source-readiness", "complete"});
  ASSERT_EQ(r["queues"][0]["batches"].size(), 1u);
  const json& b = r["queues"][0]["batches"][0];
  EXPECT_EQ(b["batchIndex"], 0);
  EXPECT_EQ(b["count"], 1);
  const json& record = b["operatorBatch"]["artifactReplacementRecords"][0];
  EXPECT_EQ(record["path"], EvidenceTree::FilePath("objects", "create", "setup-svc"));
  EXPECT_EQ(record["sourceReadiness"], "complete");
  EXPECT_EQ(record["suggestedSourceExists"], true);
  EXPECT_FALSE(record.contains("missingEvidenceSections"));
  EXPECT_EQ(r["sourceFilesComplete"], 1);
  EXPECT_EQ(r["sourceFilesPresent"], 1);
  EXPECT_EQ(r["omittedBatches"], 3);
  for (const json& summary : r["sourceEvidenceSections"]) {
    EXPECT_EQ(summary["missing"], 0);
    EXPECT_FALSE(summary.contains("queueCommand")) << "a complete source needs no repair";
  }

  r = TableSnapshots({"--source-status", "present"});
  EXPECT_EQ(r["artifacts"], 2);
  EXPECT_EQ(r["sourceFilesComplete"], 1);
  EXPECT_EQ(r["sourceFilesIncomplete"], 1);
  EXPECT_EQ(r["sourceFilesPresent"], 2);
  for (const json& summary : r["sourceEvidenceSections"]) {
    EXPECT_EQ(summary["missing"], summary["section"] == "tableSnapshots" ? 1 : 0) << summary;
  }
  r = TableSnapshots({"--source-status", "missing"});
  EXPECT_EQ(r["artifacts"], 95);

  // Without a source filter a batch whose page is empty is still produced.
  r = TableSnapshots({"--domain", "objects"});
  ASSERT_EQ(r["queues"][0]["batches"].size(), 4u);
  EXPECT_EQ(r["queues"][0]["batches"][3]["count"], 0);
  EXPECT_FALSE(r["queues"][0]["batches"][3].contains("artifacts"));
}

TEST_F(LiveReplayWorklistScan, OneTargetUnderTwoQueuesCountsOnce) {
  PrepareWorkspace();
  // The first page of both setup-svc queues lists the same files.
  json r = Worklist({"--artifact-type", "setup_svc", "--batch-limit", "1"});
  ASSERT_FALSE(r.is_null()) << last_;
  ASSERT_EQ(r["queues"].size(), 2u);
  EXPECT_EQ(r["artifacts"], 50);
  EXPECT_EQ(r["uniqueArtifactFiles"], 25);
  EXPECT_EQ(r["duplicateArtifactRecords"], 25);
  EXPECT_EQ(r["sourceFiles"], 25);
  // Each source's sections counted on its first sight only.
  ASSERT_EQ(r["sourceEvidenceSections"].size(), 9u);
  for (const json& summary : r["sourceEvidenceSections"]) EXPECT_EQ(summary["total"], 25);

  // A section status other than missing selects no queue; other filters do not select queues.
  r = Worklist({"--section-status", "present"});
  EXPECT_FALSE(r.contains("queues"));
  EXPECT_EQ(r["queuesCount"], 0);
  r = Worklist({"--artifact-type", "query-readback", "--batch-limit", "1", "--capture-mode", "nothing"});
  ASSERT_FALSE(r["queues"].empty());
  for (const json& q : r["queues"]) EXPECT_EQ(q["artifactType"], "query-readback");
  EXPECT_EQ(r["queryReadbackQueues"], r["queuesCount"]);
  EXPECT_EQ(r["queryReadbackArtifacts"], r["artifacts"]);
}

// The scan word prints the worklist a batch at a time; the text must be the whole result's.
TEST_F(LiveReplayWorklistScan, PrintedInPartsAsTheWholeResultIsWritten) {
  PrepareWorkspace();
  MirrorSetupSvc("create", true);
  MirrorSetupSvc("update", false);
  const std::vector<std::vector<std::string>> cases = {
      {"--batch-limit", "1"},
      {"--artifact-type", "setup-svc", "--source-status", "present"},  // batches dropped by the filter
      {"--artifact-type", "setup-svc", "--batch-index", "9"},          // queues without batches
      {"--section-status", "present"},                                 // no queue at all
      {"--artifact-type", "query-readback", "--domain", "objects", "--limit", "3"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ASSERT_FALSE(Worklist(args).is_null()) << last_;
    EXPECT_EQ(last_.out,
              jsonx::MarshalIndent(ToJSON(livereplay::planning::BuildWorklistResult(P(), "", args, P()))));
  }
}

TEST_F(LiveReplayWorklistScan, BadOptionsPrintNothing) {
  struct Row {
    std::vector<std::string> args;
    std::string err;
  };
  for (const Row& row : std::vector<Row>{
           {{"--source-readiness", "done"},
            R"(invalid --source-readiness "done"; expected complete, incomplete, or missing)"},
           {{"--batch-index", "-1"}, R"(invalid --batch-index "-1"; expected non-negative integer)"},
           {{"--approval", "x"}, "unsupported setup-svc-live-replay-gaps option --approval"},
       }) {
    SCOPED_TRACE(row.err);
    EXPECT_TRUE(Worklist(row.args, "parity-live-replay-worklist").is_null());
    EXPECT_EQ(last_.status, 1);
    EXPECT_NE(last_.err.find(row.err), std::string::npos) << last_;
  }
  EXPECT_FALSE(project_.Exists("outputs"));
  EXPECT_FALSE(project_.Exists("captures"));
}

// A planning word reads its words once, at its entry: the words it builds on (the gap report under
// the worklist, the worklist under the checklist, the checklist under the packets and plans) are
// handed the parsed options, not words to read again. An option error is then found once too.
TEST_F(LiveReplayWorklistScan, ReadsItsWordsOnce) {
  PrepareWorkspace();
  MirrorSetupSvc("create", false);
  // Each word with several options it takes: the gap report refuses the source filters, the
  // capture plan the batch options.
  const std::vector<std::string> gap = {"--domain", "objects", "--limit", "3"};
  std::vector<std::string> source = gap;
  source.insert(source.end(), {"--source-readiness", "incomplete"});
  std::vector<std::string> batched = source;
  batched.insert(batched.end(), {"--batch-limit", "2"});
  const std::vector<std::pair<const char*, std::vector<std::string>>> rows = {
      {"setup-svc-live-replay-worklist", batched},
      {"setup-svc-live-replay-source-checklist", batched},
      {"setup-svc-live-replay-source-health", batched},
      {"setup-svc-live-replay-source-execution-packet", batched},
      {"setup-svc-live-replay-source-validate", batched},
      {"setup-svc-live-replay-query-readback-capture-plan", batched},
      {"setup-svc-live-replay-gaps", gap},
      {"setup-svc-live-replay-capture-plan", source},
  };
  for (const auto& [word, words] : rows) {
    SCOPED_TRACE(word);
    const int64_t before = livereplay::planning::GapArgsParseCountForTesting();
    const json r = Worklist(words, word);
    EXPECT_FALSE(r.is_null()) << last_;
    EXPECT_EQ(livereplay::planning::GapArgsParseCountForTesting() - before, 1);

    const int64_t refused = livereplay::planning::GapArgsParseCountForTesting();
    EXPECT_TRUE(Worklist({"--limit", "-2"}, word).is_null());
    const std::string refusal = R"(invalid --limit "-2"; expected non-negative integer)";
    const size_t at = last_.err.find(refusal);
    ASSERT_NE(at, std::string::npos) << last_;
    EXPECT_EQ(last_.err.find(refusal, at + 1), std::string::npos) << "reported once\n" << last_;
    EXPECT_EQ(livereplay::planning::GapArgsParseCountForTesting() - refused, 1);
  }
}

TEST_F(LiveReplayWorklistScan, EveryScanWordAndNoManifest) {
  // Without a manifest every operation is missing; the source options reach the worklist and
  // never the gap report's refusal.
  for (const char* word : {"setup-svc-live-replay-worklist", "setup-svc-live-replay-evidence-worklist",
                           "parity-live-replay-worklist", "setup-svc-parity-replay-worklist"}) {
    SCOPED_TRACE(word);
    json r = Worklist({"--batch-limit", "0", "--source-status", "missing"}, word);
    ASSERT_FALSE(r.is_null()) << last_;
    EXPECT_EQ(r["mode"], "setup-svc-live-replay-worklist");
    EXPECT_EQ(r["status"], "missing_manifest");
    EXPECT_GT(r["queuesCount"], 0);
    EXPECT_EQ(r["batches"], 0);
  }
  EXPECT_FALSE(project_.Exists("outputs"));
}

TEST_F(LiveReplayWorklistScan, SavedWorklistIsAnImportPacket) {
  PrepareWorkspace();
  MirrorSetupSvc("create", true);
  MirrorSetupSvc("update", true);
  json r = TableSnapshots({"--source-readiness", "complete"});
  ASSERT_EQ(r["artifacts"], 2) << last_;
  project_.Write("outputs/setup-svc-live-replay/worklist.json", last_.out);
  CliResult imported = Run({"apply", "vador", P(), "setup-svc-live-replay-evidence-import",
                            "@outputs/setup-svc-live-replay/worklist.json", "--dry-run"});
  ASSERT_EQ(imported.status, 0) << imported;
  json out = json::parse(imported.out);
  EXPECT_EQ(out["status"], "dry_run_ready") << out;
  EXPECT_EQ(out["passedArtifacts"], 2);
}

}  // namespace
}  // namespace vellora::test
