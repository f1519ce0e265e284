// The source health report through `vellora scan vador <project> setup-svc-live-replay-source-health`
// over mirrored capture sources (complete, incomplete and missing), and its row builders and
// filter suffix over hand-made tallies.
#include "livereplay/planning/source_health.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "livereplay/planning/source_checklist.h"
#include "verify_tree.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Covers the source health report at two levels. The fixture puts a passing evidence manifest into
// a temporary project, tests mirror capture artifacts under captures/, and Scan runs the command
// line and hands back its JSON. The plain tests call the planning functions directly, with
// checklists and tallies small enough to count by hand. Fixture tests must mirror their sources
// before they scan, and check for a null result before reading fields.
constexpr const char* kSourceHealthManifestRel = "outputs/setup-svc-live-replay/manifest.json";

class LiveReplaySourceHealth : public LiveReplayTest {
 protected:
  // The base class owns project_, so its path exists before tree_ is built from it. Only the
  // manifest is written here; the artifacts stay in memory until a test mirrors them.
  LiveReplaySourceHealth() : tree_(EvidenceTree::Passing(project_.path())) {
    project_.Write(kSourceHealthManifestRel, tree_.manifest.dump());
  }

  // Mirrors the passing artifact of objects/<op>/<type> under captures/, or `content` instead.
  void SourceHealthMirror(const std::string& type, const std::string& op, const json& content = nullptr) {
    // The same relative path is the key into tree_.files and, behind captures/, the place of the
    // mirrored file. With no content given, at() throws for a type or operation that the passing
    // tree does not hold.
    std::string path = EvidenceTree::FilePath("objects", op, type);
    project_.Write("captures/" + path, (content.is_null() ? tree_.files.at(path) : content).dump());
  }

  // Returns null when the command exits non-zero, after checking that it printed nothing to
  // stdout. On success stderr must be empty and stdout must parse as JSON. Either way last_ keeps
  // the run.
  json Scan(const std::string& word, std::vector<std::string> extra) {
    std::vector<std::string> words{"scan", "vador", project_.path(), word};
    words.insert(words.end(), extra.begin(), extra.end());
    last_ = Run(words);
    if (last_.status != 0) {
      EXPECT_EQ(last_.out, "");
      return nullptr;
    }
    EXPECT_EQ(last_.err, "");
    return json::parse(last_.out);
  }

  EvidenceTree tree_;
  // Lets a test print the whole run when an assertion fails, and read the status and error text
  // after Scan has returned null.
  CliResult last_;
};

// Five objects/create sources: first all present but unfinished, then one of them complete.
TEST_F(LiveReplaySourceHealth, PendingThenPartiallyComplete) {
  const StringList types{"cleanup", "metadata-service", "normalized-diff", "query-readback", "setup-svc"};
  // Each stub holds nothing but its artifactType, so the file is present while its evidence
  // sections are absent. That is what makes all five incomplete rather than missing.
  for (const std::string& type : types) SourceHealthMirror(type, "create", json{{"artifactType", type}});
  const std::vector<std::string> filter{"--domain", "objects", "--operation", "create"};
  // This is another word for the same stage; the mode checked below still carries the
  // source-health name.
  json r = Scan("setup-svc-live-replay-capture-health", filter);
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["mode"], "setup-svc-live-replay-source-health");
  EXPECT_EQ(r["status"], "pending_source_repair");
  EXPECT_EQ(r["generatedFrom"], "setup-svc-live-replay-source-checklist");
  EXPECT_EQ(r["sourceFiles"], 5);
  EXPECT_EQ(r["sourceFilesPresent"], 5);
  EXPECT_EQ(r["incompleteSourceFiles"], 5);
  // Readiness has rows only for the states that occur, so five incomplete files give a single row.
  EXPECT_EQ(r["readiness"], json::parse(R"([{"sourceReadiness":"incomplete","sourceFiles":5}])"));
  ASSERT_EQ(r["artifactTypes"].size(), 5u);
  for (const json& row : r["artifactTypes"]) {
    EXPECT_EQ(row["incompleteSourceFiles"], 1) << row;
    // More than five kinds of section are missing per type, yet the top list stops at five, so the
    // row's count and its list differ in size on purpose.
    EXPECT_GT(row["missingSectionKinds"], 5) << row;
    EXPECT_EQ(row["topMissingSections"].size(), 5u) << row;
  }
  EXPECT_EQ(r["domainOperations"].size(), 1u);
  EXPECT_EQ(r["totals"]["domainOperations"], 1);
  EXPECT_FALSE(r["totals"]["canImportCompleteSources"]);
  EXPECT_FALSE(r.contains("readyImportCommands"));
  ASSERT_TRUE(r.contains("repairQueues"));
  // The same rows stand under two keys, and the total of section kinds and the number of repair
  // queues both follow from their count.
  EXPECT_EQ(r["missingSections"], r["missingEvidenceSectionCounts"]);
  EXPECT_EQ(r["totals"]["missingSectionKinds"], r["missingSections"].size());
  EXPECT_EQ(r["repairQueues"].size(), r["missingSections"].size());
  // Every row has the queue of its own type and section as its command.
  for (const json& row : r["missingSections"]) {
    const std::string command = row["queueCommand"];
    // The blank after the section keeps a section whose name merely starts the same way from
    // matching.
    EXPECT_NE(command.find("--artifact-type " + row["artifactType"].get<std::string>() +
                           " --evidence-section " + row["evidenceSection"].get<std::string>() + " "),
              std::string::npos)
        << command;
  }

  // Overwrites the setup-svc stub with the passing artifact. The other four stubs stay, so the
  // counts become 1 importable and 4 to repair.
  SourceHealthMirror("setup-svc", "create");
  r = Scan("setup-svc-live-replay-source-health", filter);
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "partial_complete_sources");
  EXPECT_EQ(r["completeSourceFiles"], 1);
  EXPECT_EQ(r["totals"]["importableSourceFiles"], 1);
  EXPECT_EQ(r["totals"]["repairRequiredSourceFiles"], 4);
  EXPECT_TRUE(r["totals"]["canImportCompleteSources"]);
  const std::string p = project_.path();
  const std::string m = p + "/" + kSourceHealthManifestRel;
  // The ready commands narrow by readiness alone and drop the domain and operation the scan was
  // given. The packet's execution command below does the reverse: it keeps those two filters and
  // adds no readiness.
  EXPECT_EQ(r["readyImportCommands"],
            json({"vellora scan vador " + p + " setup-svc-live-replay-source-checklist " + m +
                      " --source-readiness complete",
                  "vellora scan vador " + p + " setup-svc-live-replay-source-execution-packet " + m +
                      " --source-readiness complete"}));
  const json& packet = r["operatorPacket"];
  EXPECT_EQ(packet["sourceExecutionCommand"], "vellora scan vador " + p +
                                                  " setup-svc-live-replay-source-execution-packet " + m +
                                                  " --domain objects --operation create");
  EXPECT_EQ(packet["completionAuditCommand"],
            "vellora scan vador " + p + " setup-svc-live-replay-completion-audit " + m);
  EXPECT_EQ(packet["repairQueues"], r["repairQueues"]);
  EXPECT_EQ(r["notes"].size(), 3u);
  EXPECT_EQ(r["recommendedRunbook"].size(), 4u);
}

TEST_F(LiveReplaySourceHealth, NoSourcesAndBadOptions) {
  // No source belongs to this source system, so the checklist comes out empty. That is a
  // successful run with its own status, not an error.
  json r = Scan("parity-live-replay-source-health", {"--domain", "objects", "--source-system", "nobody"});
  ASSERT_FALSE(r.is_null()) << last_;
  EXPECT_EQ(r["status"], "no_sources");
  // With no sources the row lists are still there as empty arrays, whereas the section, queue and
  // import keys below are left out altogether. A reader of the report must test for those keys
  // first.
  for (const char* key : {"readiness", "artifactTypes", "domainOperations"})
    EXPECT_EQ(r[key], json::array()) << key;
  for (const char* key :
       {"missingSections", "missingEvidenceSectionCounts", "repairQueues", "readyImportCommands"}) {
    EXPECT_FALSE(r.contains(key)) << key;
  }
  EXPECT_EQ(r["totals"]["sourceFiles"], 0);
  EXPECT_FALSE(r["totals"]["canImportCompleteSources"]);
  EXPECT_FALSE(r["operatorPacket"].contains("repairQueues"));

  // An unknown readiness word is refused with status 1 instead of being treated as a filter that
  // matches nothing.
  EXPECT_TRUE(Scan("setup-svc-parity-replay-source-health", {"--source-readiness", "soon"}).is_null());
  EXPECT_EQ(last_.status, 1);
  EXPECT_NE(last_.err.find("invalid --source-readiness \"soon\""), std::string::npos) << last_.err;
}

// A hand-made checklist: the words other than the three count as incomplete only in the rows.
TEST(LiveReplaySourceHealthRows, ReadinessWordsAndBlankParts) {
  livereplay::planning::SourceChecklistResult checklist;
  checklist.manifestPath = "m.json";
  // Domain and artifact type are the same for every item, so the items share one type row and only
  // the operation can split the domain rows.
  auto add = [&](const std::string& source, const std::string& readiness, const std::string& op,
                 StringList missing = {}) {
    livereplay::planning::SourceChecklistItem item;
    item.sourcePath = source;
    item.targetPath = source.empty() ? "" : "t/" + source;
    item.sourceReadiness = readiness;
    item.domain = "objects";
    item.operation = op;
    item.artifactType = "setup-svc";
    item.missingEvidenceSections = std::move(missing);
    checklist.sources.push_back(item);
  };
  // The blank section is dropped, so this item adds two missing sections, not three.
  add("a", "missing", "create", {"status", " ", "diff"});
  // The capital letter is deliberate: "Create" and "create" must land in the same domain row.
  for (const char* s : {"b", "c", "d"}) add(s, "complete", "Create");
  add("e", " ", "");
  add("a", "complete", "create");  // the same source path again counts once in sourceFiles
  const auto r = livereplay::planning::SourceHealthFromChecklist("/p", {}, checklist);
  // One missing source decides the status even though four items are complete.
  EXPECT_EQ(r.status, "missing_sources");
  EXPECT_EQ(r.complete, 4);
  EXPECT_EQ(r.incomplete, 0);
  EXPECT_EQ(r.missing, 1);
  // Distinct source paths are counted here: a, b, c, d and e make 5 out of six items.
  EXPECT_EQ(r.sourceFiles, 5);
  EXPECT_EQ(r.sourceFilesPresent, 4);
  ASSERT_EQ(r.readiness.size(), 3u);
  // Item e has a blank readiness, which is reported as "unknown" after the missing and complete
  // rows.
  EXPECT_EQ(r.readiness[2].sourceReadiness, "unknown");
  ASSERT_EQ(r.artifactTypes.size(), 1u);
  EXPECT_EQ(r.artifactTypes[0].incompleteSourceFiles, 1);
  EXPECT_EQ(r.artifactTypes[0].missingSectionInstances, 2);
  // The blank operation makes a row but no counted pair.
  ASSERT_EQ(r.domainOperations.size(), 2u);
  EXPECT_EQ(r.domainOperations[0].operation, "");
  EXPECT_EQ(r.domainOperations[0].incompleteSourceFiles, 1);
  // Rows count items, not distinct paths: b, c, d and both entries for a make 5, although only
  // four paths are involved.
  EXPECT_EQ(r.domainOperations[1].sourceFiles, 5);
  EXPECT_EQ(r.totals.domainOperations, 1);
  EXPECT_EQ(r.totals.missingSectionInstances, 2);
  EXPECT_EQ(r.readyImportCommands.size(), 2u);
  EXPECT_EQ(r.missingSections.size(), 2u);
  EXPECT_EQ(r.repairQueues.size(), 2u);
}

TEST(LiveReplaySourceHealthRows, TopSectionsByCountThenName) {
  const livereplay::planning::SourceHealthSectionTally tally{{"g", 1}, {"f", 3}, {"e", 1}, {"d", 2},
                                                             {"c", 3}, {"b", 1}, {"a", 1}};
  // The counts of 3 come first as c and f, then d with 2. Four names tie at 1, and the two places
  // left go to a and b by name, which cuts e and g.
  EXPECT_EQ(livereplay::planning::SourceHealthTopSections(tally, 5), (StringList{"c", "f", "d", "a", "b"}));
  // A limit of 0 means no limit, and a limit above the number of sections returns all seven.
  EXPECT_EQ(livereplay::planning::SourceHealthTopSections(tally, 0).size(), 7u);
  EXPECT_EQ(livereplay::planning::SourceHealthTopSections(tally, 9).size(), 7u);
}

TEST(LiveReplaySourceHealthRows, SectionRowsAndTheirQueues) {
  // Blank types and sections and zero counts make no row; targets are counted per pair.
  const std::map<std::string, livereplay::planning::SourceHealthSectionTally> tallies{
      {"", {{"queryShape", 4}}},
      {"query-readback", {{"queryShape", 2}, {"readbackTables", 3}, {" ", 5}, {"zero", 0}}},
      {"cleanup", {{"residualCounters", 2}}}};
  const std::map<std::string, std::map<std::string, std::set<std::string>>> targets{
      {"query-readback", {{"queryShape", {"t1", "t2"}}, {"readbackTables", {"t1"}}}}};
  const auto rows = livereplay::planning::SourceHealthSectionCountsWithTargets(tallies, targets);
  // Of the six tallied pairs, the blank type, the blank section and the zero count fall away,
  // leaving cleanup's one section and two of query-readback's.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].artifactTypes, StringList{"cleanup"});
  // A pair with no entry in the targets map has zero target files; it keeps its row.
  EXPECT_EQ(rows[0].targetFiles, 0);
  EXPECT_EQ(rows[1].evidenceSection, "queryShape");
  EXPECT_EQ(rows[1].sourceFiles, 2);
  EXPECT_EQ(rows[1].targetFiles, 2);

  livereplay::planning::SourceChecklistQueueCommand queue;
  queue.artifactType = "query-readback";
  queue.evidenceSection = "queryShape";
  queue.sourceChecklistCommand = "checklist queryShape";
  // Queues are joined to rows by type and section together. Only the queryShape row has a queue
  // here, so the other rows end up with an empty command.
  const auto missing = livereplay::planning::SourceHealthMissingSections(rows, {queue});
  ASSERT_EQ(missing.size(), 3u);
  // More source files first; equal counts by type, then section.
  EXPECT_EQ(missing[0].evidenceSection, "readbackTables");
  // The order is readbackTables with 3, then two rows tied at 2, where cleanup sorts before
  // query-readback by type.
  EXPECT_EQ(missing[1].artifactType, "cleanup");
  EXPECT_EQ(missing[2].evidenceSection, "queryShape");
  EXPECT_EQ(missing[2].queueCommand, "checklist queryShape");
  EXPECT_EQ(missing[0].queueCommand, "");
}

TEST(LiveReplaySourceHealthRows, FilterSuffixQuotesEveryValue) {
  livereplay::planning::CollectionPlanFilters f;
  EXPECT_EQ(livereplay::planning::SourceHealthFilterSuffix(std::nullopt), "");
  EXPECT_EQ(livereplay::planning::SourceHealthFilterSuffix(f), "");
  f.status = "missing";  // never carried
  EXPECT_EQ(livereplay::planning::SourceHealthFilterSuffix(f), "");
  f.sourceReadiness = "complete";
  f.artifactType = "metadata-service";
  // The options come out in a fixed order, not the order in which the fields were set: readiness
  // was set first but is printed last.
  EXPECT_EQ(livereplay::planning::SourceHealthFilterSuffix(f),
            " --artifact-type metadata-service --source-readiness complete");
  f.domain = "a b";
  f.captureMode = "--x;y";
  // Quotes appear only where the shell needs them. Unquoted, the blank would split the domain in
  // two and the semicolon would end the command, while metadata-service stays bare.
  EXPECT_EQ(
      livereplay::planning::SourceHealthFilterSuffix(f),
      " --domain 'a b' --artifact-type metadata-service --capture-mode '--x;y' --source-readiness complete");
}

}  // namespace
}  // namespace vellora::test
