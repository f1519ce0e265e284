// The worklist's parts on their own: queue matching, queue and batch commands, the replacement
// record of an artifact over a mirrored source in each readiness, and the source filters.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "livereplay/planning/worklist.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using livereplay::planning::ArtifactCollectionAction;
using livereplay::planning::EvidenceSectionQueue;
using livereplay::planning::GapOptions;
using nlohmann::json;

// The record test expects the mirrored source at this same path under captures/. The objects and
// create folders in it agree with the domain and operation that WorklistPartsAction sets, so
// change them together.
constexpr const char* kWorklistPartsTarget = "outputs/setup-svc-live-replay/objects/create/setup-svc.json";

// Sets only the type, section and page size; every other field keeps its default. A page size of 0
// is passed on as it is, which lets a test reach the fallback page size.
EvidenceSectionQueue WorklistPartsQueue(std::string type, std::string section, int64_t page_size = 25) {
  EvidenceSectionQueue q;
  q.artifactType = std::move(type);
  q.section = std::move(section);
  q.pageSize = page_size;
  return q;
}

// Leaves the replacement checklist and the capture task's source system unset. The record test
// relies on both gaps: it expects an empty checklist and a capture task rebuilt for the mirrored
// source.
ArtifactCollectionAction WorklistPartsAction() {
  ArtifactCollectionAction a;
  a.domain = "objects";
  a.operation = "create";
  a.artifactType = "setup-svc";
  a.path = kWorklistPartsTarget;
  a.requiredShapeKey = "requiredSnapshotShape";
  a.manifestStatusField = "setupSvcEvidenceStatus";
  // The order counts, because the record test compares the missing sections as a JSON array and
  // arrays are equal only in the same order.
  a.requiredEvidenceSections = {"tableSnapshots", "runtimeEffectChecks"};
  return a;
}

TEST(LiveReplayWorklistParts, QueueMatching) {
  struct Row {
    std::string name;
    GapOptions options;
    bool want;
  };
  // Applies one setter to fresh default options, so a row differs from the unfiltered case only in
  // what it names.
  auto with = [](auto set) {
    GapOptions o;
    set(o);
    return o;
  };
  // Spelled with capitals and an underscore on purpose: the filter value query-readback must still
  // match it.
  const auto queue = WorklistPartsQueue("Query_Readback", "readbackTables");
  const std::vector<Row> rows = {
      {"no filter", {}, true},
      {"type normalised", with([](auto& o) { o.artifactType = "query-readback"; }), true},
      {"other type", with([](auto& o) { o.artifactType = "setup-svc"; }), false},
      {"section ignoring case", with([](auto& o) { o.evidenceSection = "READBACKtables"; }), true},
      {"other section", with([](auto& o) { o.evidenceSection = "relationships"; }), false},
      {"missing", with([](auto& o) { o.sectionStatus = "missing"; }), true},
      {"present selects none", with([](auto& o) { o.sectionStatus = "present"; }), false},
      {"domain, status, system and mode do not select", with([](auto& o) {
         // All five are set at once to values foreign to the queue, so if any one of them began to
         // select queues the row would turn false.
         o.domain = "nowhere";
         o.status = "passed";
         o.sourceSystem = "x";
         o.captureMode = "y";
         o.operation = "z";
       }),
       true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(livereplay::planning::WorklistQueueMatches(row.options, queue), row.want) << row.name;
  }
}

TEST(LiveReplayWorklistParts, QueueAndBatchCommands) {
  GapOptions o;
  o.domain = "objects";
  // The offset of 50 must not reach the commands. Both expect --offset 0, since a queue command
  // starts at the first page and a batch is picked by its index.
  o.offset = 50;
  o.batchLimit = 3;
  o.sourceReadiness = "incomplete";
  const auto queue = WorklistPartsQueue("setup_svc", "tableSnapshots");
  // With a batch index the command ends in --batch-index 1 and drops the batch limit of 3, while
  // the source readiness filter stays.
  EXPECT_EQ(
      livereplay::planning::WorklistQueueCommand(".", "m.json", 1, o, queue),
      "vellora scan vador . setup-svc-live-replay-worklist m.json --domain objects --artifact-type setup-svc "
      "--evidence-section tableSnapshots --section-status missing --offset 0 --limit 25 --source-readiness "
      "incomplete --batch-index 1");
  // An index of -1 means no batch is chosen, so the batch limit is written instead.
  EXPECT_EQ(
      livereplay::planning::WorklistQueueCommand(".", "m.json", -1, o, queue),
      "vellora scan vador . setup-svc-live-replay-worklist m.json --domain objects --artifact-type setup-svc "
      "--evidence-section tableSnapshots --section-status missing --offset 0 --limit 25 --source-readiness "
      "incomplete --batch-limit 3");
  // A queue without a page size pages by 25; values from a manifest are quoted.
  const auto odd = WorklistPartsQueue("setup-svc", "x; rm -rf ~", 0);
  // Default options add no batch limit. Only the words that need it are quoted: the project with a
  // space and the section with shell characters, not m.json.
  EXPECT_EQ(livereplay::planning::WorklistQueueCommand("my project", "m.json", -1, {}, odd),
            "vellora scan vador 'my project' setup-svc-live-replay-worklist m.json --artifact-type setup-svc "
            "--evidence-section 'x; rm -rf ~' --section-status missing --offset 0 --limit 25");
}

TEST(LiveReplayWorklistParts, ReplacementRecordByReadiness) {
  TempDir dir;
  const std::string source = std::string("captures/") + kWorklistPartsTarget;
  const ArtifactCollectionAction a = WorklistPartsAction();
  struct Row {
    std::string name;
    // No value means no file is written, which differs from a file whose text does not parse.
    std::optional<std::string> content;
    std::string readiness;
    json missing;
  };
  // The order matters: the rows share one folder and one source path, so the row without a source
  // has to run before any other row writes the file.
  const std::vector<Row> rows = {
      {"no source", std::nullopt, "missing", json::array({"tableSnapshots", "runtimeEffectChecks"})},
      {"not JSON", "{", "incomplete", json::array({"tableSnapshots", "runtimeEffectChecks"})},
      {"template", R"({"tableSnapshots":{"t":{"rows":[{"id":1}]}}})", "incomplete",
       json::array({"runtimeEffectChecks"})},
      {"complete",
       R"({"tableSnapshots":{"t":{"rows":[{"id":1}]}},"runtimeEffectChecks":[{"name":"x","status":"passed"}]})",
       "complete", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.content) dir.Write(source, *row.content);
    json r = ToJSON(livereplay::planning::ArtifactReplacementRecordForTesting(dir.path(), "m.json", a));
    EXPECT_EQ(r["suggestedSourcePath"], source);
    EXPECT_EQ(r["suggestedSourceExists"], row.content.has_value());
    EXPECT_EQ(r["sourceReadiness"], row.readiness);
    // An absent key is read as null, which is how the complete row states that nothing is missing.
    EXPECT_EQ(r.contains("missingEvidenceSections") ? r["missingEvidenceSections"] : json(nullptr),
              row.missing);
    // Both required sections are summarised in every readiness, even when there is no source to
    // read.
    EXPECT_EQ(r["sourceEvidenceSections"].size(), 2u);
    EXPECT_EQ(r["checklist"], json::array());
    EXPECT_EQ(r["replacementStatusTarget"], "passed|verified|success");
    // The action names no tables, and the key is then left out, unlike the checklist, which is
    // written as an empty array.
    EXPECT_FALSE(r.contains("requiredTables"));
    // A capture task without a source system is rebuilt for the mirrored source.
    EXPECT_FALSE(r["captureTask"]["sourceSystem"].get<std::string>().empty());
    EXPECT_EQ(r["captureTask"]["suggestedSourcePath"], source);
  }
  // The complete source of the last row is still in place here. A source system that is already
  // set keeps the capture task from being rebuilt.
  ArtifactCollectionAction own = a;
  own.captureTask.sourceSystem = "kept";
  own.replacementChecklist = {"check"};
  json r = ToJSON(livereplay::planning::ArtifactReplacementRecordForTesting(dir.path(), "m.json", own));
  EXPECT_EQ(r["captureTask"]["sourceSystem"], "kept");
  EXPECT_EQ(r["checklist"], json::array({"check"}));
}

TEST(LiveReplayWorklistParts, SourceFilters) {
  TempDir dir;
  // The three actions end up in three states: the first has no source, the second has one that is
  // present but incomplete, and the third has a complete one.
  std::vector<ArtifactCollectionAction> list(3, WorklistPartsAction());
  list[1].path = "outputs/setup-svc-live-replay/objects/update/setup-svc.json";
  list[2].path = "outputs/setup-svc-live-replay/objects/delete/setup-svc.json";
  dir.Write("captures/" + list[1].path, "{}");
  // Complete: the identity texts and both evidence sections of a setup-svc file.
  dir.Write("captures/" + list[2].path,
            R"({"status":"passed","project":"p","contractVersion":"v","contractFingerprint":"f",
                "domain":"objects","operation":"delete","artifactType":"setup-svc",
                "tableSnapshots":{"t":{"rows":[{"id":1}]}},"runtimeEffectChecks":[{"name":"x","status":"passed"}]})");
  struct Row {
    std::string status, readiness;
    size_t want;
  };
  // Status and readiness must both hold, so present with missing keeps none. Case and surrounding
  // blanks are ignored: " Present " keeps the second and third actions, giving 2. An unknown
  // status keeps nothing rather than being ignored.
  for (const Row& row : std::vector<Row>{{"", "", 3},
                                         {" Present ", "", 2},
                                         {"missing", "", 1},
                                         {"", "COMPLETE", 1},
                                         {"present", "missing", 0},
                                         {"elsewhere", "", 0}}) {
    SCOPED_TRACE(row.status + "/" + row.readiness);
    size_t kept = 0;
    for (const ArtifactCollectionAction& a : list) {
      if (livereplay::planning::WorklistSourceFiltersKeep(dir.path(), a, row.status, row.readiness)) kept++;
    }
    EXPECT_EQ(kept, row.want);
  }
}

}  // namespace
}  // namespace vellora::test
