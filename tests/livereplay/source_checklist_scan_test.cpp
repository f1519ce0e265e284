// The source checklist through `vellora scan vador <project> setup-svc-live-replay-source-checklist`
// over the pending workspace, and its grouping of a hand-made worklist's records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "jsonx/writer.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/source_checklist.h"
#include "livereplay/planning/worklist.h"
#include "planning_scan.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using livereplay::planning::ArtifactReplacementRecord;
using nlohmann::json;

// Checks the source checklist both as the JSON a vador scan prints and as the result the planning
// functions return when called directly. The fixture tests first prepare the pending workspace,
// then either go through Checklist and Scan or call the Build functions on the same project, with
// ToJSON turning results into comparable values. A null JSON from Checklist means the command
// failed, and last_ then holds its exit status and output. The grouping test uses no project: it
// fills a WorklistResult by hand, so that a few records show how keys, unions and counts come
// about.
class LiveReplaySourceChecklistScan : public LiveReplayPlanningScanTest {
 protected:
  // The options come first because most tests vary only them; the second argument lets a test use
  // the parity- spelling of the command.
  json Checklist(std::vector<std::string> extra = {},
                 const std::string& word = "setup-svc-live-replay-source-checklist") {
    return Scan(word, extra);
  }
};

// The checklist gathered record by record, where an artifact listed in several queues is met
// again, equals the one grouped from the whole worklist.
TEST_F(LiveReplaySourceChecklistScan, GatheredAsTheWholeWorklistGroupsIt) {
  PrepareWorkspace();
  // The unfiltered set makes one artifact turn up in several queues; the others check that a batch
  // cap and the two filters act alike on both routes.
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"--batch-limit", "1"}, {"--source-system", "setup-svc"}, {"--evidence-section", "tableSnapshots"}};
  for (const auto& args : option_sets) {
    // Both routes start from the same words: parsed here for the worklist, passed raw to the
    // checklist builder below. A difference between the results therefore comes from the
    // gathering, not from the options.
    const auto options = livereplay::planning::ParseGapArgs("", args).options;
    const json whole = ToJSON(livereplay::planning::SourceChecklistFromWorklistForTesting(
        project_.path(), options,
        livereplay::planning::BuildWorklistResult(project_.path(), {options, ""}, project_.path())));
    const json gathered =
        ToJSON(livereplay::planning::BuildSourceChecklistResult(project_.path(), "", args, project_.path()));
    EXPECT_EQ(gathered, whole) << ::testing::PrintToString(args);
    if (args.empty()) {
      // Guards the comparison itself: if no source had more than one record, the two routes would
      // agree without ever merging a repeated artifact.
      EXPECT_GT(gathered["replacementRecords"].get<int64_t>(), gathered["sourceFiles"].get<int64_t>())
          << "records repeat across queues";
    }
  }
}

// The checklist printed as it is made prints its record; built for its sources only, it holds the
// whole checklist's sources and counts and leaves the rest empty.
TEST_F(LiveReplaySourceChecklistScan, PrintedAsItsRecordAndScopedToItsSources) {
  PrepareWorkspace();
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"--artifact-type", "query-readback", "--limit", "3"}, {"--source-system", "nowhere"}};
  for (const auto& args : option_sets) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto whole =
        livereplay::planning::BuildSourceChecklistResult(project_.path(), "", args, project_.path());
    std::ostringstream printed;
    livereplay::planning::PrintSourceChecklist(printed, whole);
    // Compared as text, not as parsed JSON, so key order, indentation and the choice of omitted
    // keys must agree between the streaming printer and ToJSON. A field added to one of them has
    // to be added to the other.
    EXPECT_EQ(printed.str(), jsonx::MarshalIndent(ToJSON(whole)));

    const auto scoped = livereplay::planning::BuildSourceChecklistResult(
        project_.path(), "", args, project_.path(), livereplay::planning::ChecklistScope::kSources);
    const json w = ToJSON(whole);
    const json s = ToJSON(scoped);
    // Both values are const, and operator[] on a const json needs the key to exist. Only keys that
    // are written even for an empty checklist belong in this list.
    for (const char* key :
         {"status", "manifestPath", "sources", "totals", "artifactTypeCounts", "sourceReadinessCounts"}) {
      EXPECT_EQ(s[key], w[key]) << key;
    }
    // These are read from the result itself because the JSON drops some of them when empty, so a
    // key lookup there could not be used in the same way.
    EXPECT_TRUE(scoped.missingEvidenceSectionCounts.empty());
    EXPECT_TRUE(scoped.nextSourceQueueCommands.empty());
    EXPECT_TRUE(scoped.pageSaveScript.empty());
    EXPECT_TRUE(scoped.operatorPacket.purpose.empty());
  }
}

// One artifact type and one section leave a single queue, so no source repeats and the record,
// source and target counts are all 97.
TEST_F(LiveReplaySourceChecklistScan, OneItemPerMirroredSource) {
  PrepareWorkspace();
  json r = Checklist({"--artifact-type", "setup-svc", "--evidence-section", "tableSnapshots"});
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["mode"], "setup-svc-live-replay-source-checklist");
  EXPECT_EQ(r["generatedFrom"], "setup-svc-live-replay-worklist");
  EXPECT_EQ(r["status"], "pending_evidence");
  EXPECT_EQ(r["sourceFiles"], 97);
  EXPECT_EQ(r["targetFiles"], 97);
  EXPECT_EQ(r["replacementRecords"], 97);
  EXPECT_EQ(r["worklistQueues"], 1);
  // The 97 records are paged by 25, giving 25 + 25 + 25 + 22, hence four batches.
  EXPECT_EQ(r["worklistBatches"], 4);
  EXPECT_EQ(r["totals"]["inputWorklists"], 1);
  ASSERT_EQ(r["sources"].size(), 97u);
  // Strictly less, not less or equal: this checks the sort order and also that no source path
  // occurs twice.
  for (size_t i = 1; i < r["sources"].size(); i++) {
    EXPECT_LT(r["sources"][i - 1]["sourcePath"], r["sources"][i]["sourcePath"]);
  }
  const json& item = r["sources"][0];
  // The source path is the target path placed below captures/, which is what makes the sources
  // mirror the targets one to one.
  EXPECT_EQ(item["sourcePath"], "captures/" + item["targetPath"].get<std::string>());
  EXPECT_EQ(item["sourceReadiness"], "missing");
  // A source not captured yet misses every section, identity sections included, in byte order.
  ASSERT_EQ(item["missingEvidenceSections"].size(), 9u);
  EXPECT_EQ(item["missingEvidenceSections"][0], "artifactType");
  // With a single queue, each target falls into one batch, so the item names one worklist file.
  EXPECT_EQ(item["worklistFiles"].size(), 1u);
  EXPECT_EQ(r["sourceReadinessCounts"],
            json::parse(R"([{"sourceReadiness":"missing","records":97,"sourceFiles":97}])"));
  EXPECT_EQ(r["artifactTypeCounts"][0]["artifactType"], "setup-svc");

  // Every section the sources miss gets a repair queue; pages start at offset 0.
  ASSERT_EQ(r["missingEvidenceSectionCounts"].size(), 9u);
  EXPECT_EQ(r["missingEvidenceSectionCounts"][0]["evidenceSection"], "artifactType");
  EXPECT_EQ(r["missingEvidenceSectionCounts"][0]["sourceFiles"], 97);
  // The filter named tableSnapshots alone, yet the queues follow what the sources miss: nine
  // sections, nine queues.
  EXPECT_EQ(r["repairQueueCount"], 9);
  EXPECT_EQ(r["nextQueueCount"], 9);
  const json& queue = r["nextSourceQueueCommands"][0];
  // All 97 sources miss this section, so its queue needs four pages of up to 25, the last one
  // holding 22.
  EXPECT_EQ(queue["pageCount"], 4);
  EXPECT_NE(queue["pageWorklistSaveCommands"][0].get<std::string>().find(" --offset 0 --limit 25 > "),
            std::string::npos);
  const std::string script = r["pageSaveScript"];
  // Cuts the script just before the newline that starts the first "# Save" line, so the expected
  // header ends in one newline. Without that marker find gives npos, substr returns the whole
  // script, and the comparison fails.
  EXPECT_EQ(script.substr(0, script.find("\n# Save")),
            "#!/usr/bin/env bash\nset -euo pipefail\n\n# Generated by "
            "setup-svc-live-replay-source-checklist. Review "
            "before executing.\n");
  EXPECT_NE(script.back(), '\n');
  const std::string script_path = r["pageSaveScriptPath"];
  // The file name is put together from the filters in use, with the section lower-cased:
  // tableSnapshots becomes tablesnapshots.
  EXPECT_EQ(script_path,
            project_.path() +
                "/outputs/setup-svc-live-replay/source-capture-checklist-setup-svc-tablesnapshots.sh");
  EXPECT_EQ(r["operatorPacket"]["pageSaveScript"], script);
  EXPECT_EQ(r["operatorPacket"]["postCaptureCommands"].size(), 5u);
  // The scan only names the script path and must not write to it. The substr drops the project
  // path and the slash after it, since Exists is given a path relative to the project.
  EXPECT_FALSE(project_.Exists(script_path.substr(project_.path().size() + 1)));
}

// Suggested file names carry the filters, so checklists made with different options do not
// overwrite each other.
TEST_F(LiveReplaySourceChecklistScan, NamesAndEmptyChecklists) {
  PrepareWorkspace();
  json r = Checklist({"--artifact-type", "query-readback", "--evidence-section", "readbackTables",
                      "--section-status", "missing", "--batch-limit", "1"},
                     "parity-live-replay-source-checklist");
  ASSERT_FALSE(r.is_null()) << last_;
  // Each filter adds a part in a fixed order: type, section, section status, then the batch limit
  // as "batches-1".
  EXPECT_EQ(
      r["operatorPacket"]["suggestedChecklistPath"],
      project_.path() +
          "/outputs/setup-svc-live-replay/source-capture-checklist-query-readback-readbacktables-missing-"
          "batches-1.json");
  // The same filters without the batch limit: only the "batches-1" part goes away.
  r = Checklist({"--artifact-type", "query-readback", "--evidence-section", "readbackTables",
                 "--section-status", "missing"});
  EXPECT_EQ(r["operatorPacket"]["suggestedChecklistPath"],
            project_.path() +
                "/outputs/setup-svc-live-replay/"
                "source-capture-checklist-query-readback-readbacktables-missing.json");

  // A filter matching nothing: empty lists written, the script left out, its path still given.
  r = Checklist({"--artifact-type", "cleanup", "--source-system", "nobody", "--batch-limit", "1"});
  EXPECT_EQ(r["sources"], json::array());
  EXPECT_EQ(r["artifactTypeCounts"], json::array());
  EXPECT_EQ(r["sourceReadinessCounts"], json::array());
  EXPECT_EQ(r["replacementRecords"], 0);
  // Batches are counted from the worklist, which the source system filter does not shrink, so they
  // stay above 0 although no record matches.
  EXPECT_GT(r["worklistBatches"], 0);
  // Uses contains because operator[] on this non-const json would insert a missing key as null,
  // and the check would then alter what it looks at.
  for (const char* key : {"missingEvidenceSectionCounts", "nextSourceQueueCommands",
                          "pageWorklistSaveCommands", "pageSourceChecklistSaveCommands", "pageSaveScript"}) {
    EXPECT_FALSE(r.contains(key)) << key;
  }
  EXPECT_TRUE(r.contains("pageSaveScriptPath"));
  EXPECT_TRUE(r.contains("savePageSaveScriptCommand"));
  EXPECT_EQ(r["filters"]["sourceSystem"], "nobody");
}

TEST_F(LiveReplaySourceChecklistScan, CaptureFiltersAndSharedSources) {
  PrepareWorkspace();
  // Both setup-svc queues page the same 25 files: one item each, two records, two worklist files.
  json r = Checklist({"--artifact-type", "setup-svc", "--batch-limit", "1"});
  ASSERT_FALSE(r.is_null()) << last_;
  // Two queues capped at one batch of 25 each give 50 records, which fold into 25 items because
  // both batches list the same files.
  EXPECT_EQ(r["replacementRecords"], 50);
  EXPECT_EQ(r["sourceFiles"], 25);
  EXPECT_EQ(r["sources"][0]["worklistFiles"].size(), 2u);
  // The type row counts in the same two ways: records before merging, source files after it.
  EXPECT_EQ(r["artifactTypeCounts"][0]["records"], 50);
  EXPECT_EQ(r["artifactTypeCounts"][0]["sourceFiles"], 25);

  // The capture filters compare exactly, letter case included.
  r = Checklist(
      {"--artifact-type", "metadata-service", "--source-system", "metadata-service", "--batch-limit", "1"});
  // The matching spelling has to find something first; otherwise the 0 for the capitalised
  // spelling below could come from an empty workspace.
  EXPECT_GT(r["replacementRecords"], 0);
  r = Checklist(
      {"--artifact-type", "metadata-service", "--source-system", "Metadata-Service", "--batch-limit", "1"});
  EXPECT_EQ(r["replacementRecords"], 0);
  r = Checklist({"--artifact-type", "metadata-service", "--capture-mode", "vador_plan_apply_snapshot_capture",
                 "--batch-limit", "1"});
  // The option is compared with the mode inside the item's capture task, so the items that remain
  // must carry exactly that mode.
  for (const json& item : r["sources"]) {
    EXPECT_EQ(item["captureTask"]["captureMode"], "vador_plan_apply_snapshot_capture");
  }

  // An unknown source system is a valid filter that yields an empty checklist, but a source status
  // outside the two accepted words fails the whole command with status 1.
  EXPECT_TRUE(Checklist({"--source-status", "somewhere"}).is_null());
  EXPECT_EQ(last_.status, 1);
  EXPECT_NE(last_.err.find(R"(invalid --source-status "somewhere"; expected present or missing)"),
            std::string::npos);
}

// A record for the hand-made worklist below.
ArtifactReplacementRecord ChecklistScanRecord(std::string path, std::string source, std::string readiness,
                                              StringList missing, StringList checklist) {
  ArtifactReplacementRecord r;
  r.domain = "objects";
  r.operation = "create";
  // Written with capitals and an underscore on purpose: the grouping has to turn it into
  // "setup-svc" before it appears in items and counts.
  r.artifactType = "Setup_Svc";
  r.path = std::move(path);
  r.suggestedSourcePath = std::move(source);
  r.sourceReadiness = std::move(readiness);
  r.missingEvidenceSections = std::move(missing);
  r.checklist = std::move(checklist);
  return r;
}

// Four records, two of them for the same source, cover key choice, merging and the different ways
// of counting.
TEST(LiveReplaySourceChecklistGrouping, KeysUnionsAndCounts) {
  livereplay::planning::WorklistResult w;
  w.manifestPath = "m.json";
  // Set by hand because nothing here derives the totals from the queues added below.
  w.totals.queues = 2;
  w.totals.batches = 2;
  livereplay::planning::WorklistBatch b1, b2;
  b1.suggestedWorklistPath = "w1.json";
  // The blanks around this name must be trimmed before it reaches the item's worklist file list.
  b2.suggestedWorklistPath = " w2.json ";
  // The first record is complete. The second has no source, so its trimmed target becomes the key,
  // and its blank readiness counts as unknown. The third has neither path, which makes its key
  // empty.
  b1.operatorBatch.artifactReplacementRecords = {
      ChecklistScanRecord("t/a.json", "captures/t/a.json", "missing", {"tableSnapshots"},
                          {"z step", "a step"}),
      ChecklistScanRecord(" t/b.json ", "", " ", {"runtimeEffectChecks"}, {}),
      ChecklistScanRecord("", "", "", {"tableSnapshots"}, {}),
  };
  // The same source as the first record above, but with another readiness and partly overlapping
  // lists, so that merging can be told from replacing.
  b2.operatorBatch.artifactReplacementRecords = {
      ChecklistScanRecord("t/a.json", "captures/t/a.json", "complete",
                          {"runtimeEffectChecks", "tableSnapshots"}, {"a step", "m step"}),
  };
  w.queues.resize(2);
  // The braces copy the batches into the queues, so a change to b1 or b2 after this point would
  // not reach the worklist.
  w.queues[0].batches = {b1};
  w.queues[1].batches = {b2};
  json r = ToJSON(livereplay::planning::SourceChecklistFromWorklistForTesting("p", {}, w));
  // Sorted by key in byte order: the empty key, then "captures/t/a.json", then "t/b.json".
  ASSERT_EQ(r["sources"].size(), 3u);
  EXPECT_EQ(r["sources"][0]["sourcePath"], "");
  EXPECT_EQ(r["sources"][0]["sourceReadiness"], "unknown");
  const json& a = r["sources"][1];
  EXPECT_EQ(a["sourcePath"], "captures/t/a.json");
  EXPECT_EQ(a["sourceReadiness"], "missing") << "the first record fixes the readiness";
  EXPECT_EQ(a["artifactType"], "setup-svc");
  EXPECT_EQ(a["missingEvidenceSections"], json::array({"runtimeEffectChecks", "tableSnapshots"}));
  // The lists {z, a} and {a, m} become a sorted union with "a step" kept once.
  EXPECT_EQ(a["checklist"], json::array({"a step", "m step", "z step"}));
  EXPECT_EQ(a["worklistFiles"], json::array({"w1.json", "w2.json"}));
  EXPECT_EQ(r["sources"][2]["sourcePath"], "t/b.json");
  EXPECT_EQ(r["replacementRecords"], 4);
  EXPECT_EQ(r["sourceFiles"], 3);
  // The empty key still counts as a source file, but a blank target does not count as a target, so
  // only t/a.json and t/b.json remain.
  EXPECT_EQ(r["targetFiles"], 2);
  // Each record counts under its own readiness, not its item's, so a.json appears in both the
  // complete and the missing row. The unknown row has two records but one file, because the empty
  // key is not counted as a file here.
  EXPECT_EQ(r["sourceReadinessCounts"], json::parse(R"([
    {"sourceReadiness":"complete","records":1,"sourceFiles":1},
    {"sourceReadiness":"missing","records":1,"sourceFiles":1},
    {"sourceReadiness":"unknown","records":2,"sourceFiles":1}])"));
  // The empty key stays out of the section rows.
  EXPECT_EQ(r["missingEvidenceSectionCounts"], json::parse(R"([
    {"evidenceSection":"runtimeEffectChecks","sourceFiles":2,"targetFiles":2,"artifactTypes":["setup-svc"]},
    {"evidenceSection":"tableSnapshots","sourceFiles":1,"targetFiles":1,"artifactTypes":["setup-svc"]}])"));
  // Holds for a stored null and for a missing key alike, since operator[] on this non-const json
  // yields null for a key that is not there.
  EXPECT_EQ(r["operatorPacket"]["postCaptureCommands"], nullptr);
  // One repair queue for each of the two section rows above.
  EXPECT_EQ(r["operatorPacket"]["repairQueueCount"], 2);
}

}  // namespace
}  // namespace vellora::test
