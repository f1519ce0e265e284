// Evidence-section summaries, missing-section queues, batch commands and page commands.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/strconv.h"
#include "livereplay/planning/queues.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using livereplay::planning::EvidenceSectionQueue;
using livereplay::planning::EvidenceSectionSummary;
using livereplay::planning::EvidenceSectionTally;
using livereplay::planning::GapOptions;

// The calls and the expected commands share this path. It has no blanks or quotes, so it appears
// in the command texts without quoting.
constexpr const char* kPlanQueuesManifest = "outputs/setup-svc-live-replay/manifest.json";

// A tally with `present` and `missing` files for each (type, section).
struct PlanQueuesCount {
  std::string type, section;
  int present, missing;
};

// The counts are reached by adding files one at a time. A row with 0 present and 0 missing would
// add nothing, so it would leave no trace in the tally.
EvidenceSectionTally PlanQueuesTally(const std::vector<PlanQueuesCount>& counts) {
  EvidenceSectionTally tally;
  for (const auto& c : counts) {
    for (int i = 0; i < c.present; ++i)
      livereplay::planning::EvidenceSectionTallyAdd(tally, c.type, c.section, true);
    for (int i = 0; i < c.missing; ++i)
      livereplay::planning::EvidenceSectionTallyAdd(tally, c.type, c.section, false);
  }
  return tally;
}

std::vector<EvidenceSectionSummary> PlanQueuesSummaries(const std::vector<PlanQueuesCount>& counts,
                                                        const std::string& project = ".",
                                                        const GapOptions& options = {}) {
  return livereplay::planning::EvidenceSectionSummaries(PlanQueuesTally(counts),
                                                        livereplay::planning::ArtifactTypeOrder(), project,
                                                        kPlanQueuesManifest, options);
}

// This spells out the expected command for project "." with no other filters. The type and section
// are inserted unquoted, so it suits plain words only. Offset and limit come last, as in the
// commands under test.
std::string PlanQueuesGapsCommand(const std::string& type, const std::string& section, int64_t offset,
                                  int64_t limit = 25) {
  return "vellora scan vador . setup-svc-live-replay-gaps " + std::string(kPlanQueuesManifest) +
         " --artifact-type " + type + " --evidence-section " + section +
         " --section-status missing --offset " + base::Itoa(offset) + " --limit " + base::Itoa(limit);
}

TEST(LiveReplayPlanningQueues, SummariesInTypeOrderWithRequiredSectionsOnly) {
  // The rows are out of order on purpose. Known types come first in their fixed order, setup-svc
  // before cleanup, and unknown ones follow by name, custom before zeta. Counts for a section that
  // the type does not have are dropped, even the four missing ones under setup-svc.
  auto summaries = PlanQueuesSummaries({{"zeta", "status", 1, 0},
                                        {"cleanup", "status", 2, 0},
                                        {"setup-svc", "queryShape", 0, 4},  // not a setup-svc section
                                        {"custom", "status", 1, 0},
                                        {"custom", "queryShape", 0, 1},  // not a section of an unknown type
                                        {"setup-svc", "tableSnapshots", 1, 2},
                                        {"setup-svc", "status", 3, 0}});
  std::vector<std::string> got;
  for (const auto& s : summaries) got.push_back(s.artifactType + "/" + s.section);
  EXPECT_EQ(got, (StringList{"setup-svc/status", "setup-svc/tableSnapshots", "cleanup/status",
                             "custom/status", "zeta/status"}));

  // Missing 0: neither action nor command, and no queue.
  EXPECT_EQ(ToJSON(summaries[0]).dump(),
            R"({"artifactType":"setup-svc","section":"status","total":3,"present":3,"missing":0})");
  // The total is the sum of both counts, here 1 present and 2 missing. A gap adds the next action
  // and a command that opens the first page of missing files.
  EXPECT_EQ(ToJSON(summaries[1]).dump(),
            R"({"artifactType":"setup-svc","section":"tableSnapshots","total":3,"present":1,"missing":2,)"
            R"("nextAction":"collect_missing_evidence_section","queueCommand":")" +
                PlanQueuesGapsCommand("setup-svc", "tableSnapshots", 0) + R"("})");
  auto queues =
      livereplay::planning::EvidenceSectionQueues(summaries, livereplay::planning::ArtifactTypeOrder());
  // Five summaries yield one queue, since the other four have nothing missing.
  ASSERT_EQ(queues.size(), 1u);
  EXPECT_EQ(queues[0].section, "tableSnapshots");

  EXPECT_TRUE(PlanQueuesSummaries({}).empty());
}

TEST(LiveReplayPlanningQueues, QueueCommandsKeepFiltersAndForceTheSection) {
  // Some of these options must survive into the queue command and some must give way. The section
  // "other" is replaced by the counted section, the section status is forced to missing, and
  // offset 50 goes back to 0 so that the queue starts at its beginning.
  GapOptions o;
  o.domain = "fields";
  o.status = "pending_evidence";
  o.sourceSystem = "Hub";  // never printed in page commands
  o.captureMode = "live";
  o.sourceReadiness = "incomplete";
  o.evidenceSection = "other";
  o.offset = 50;
  o.limit = 0;  // a queue always pages by 25 then
  // The type is counted in a form that is not normalised. The commands below print it as
  // query-readback, while the summary keeps the counted spelling.
  auto tally = PlanQueuesTally({{"Query_Readback", "queryShape", 0, 3}});

  auto collection = livereplay::planning::EvidenceSectionSummaries(
      tally, livereplay::planning::ArtifactTypeOrder(), "my project", kPlanQueuesManifest, o);
  ASSERT_EQ(collection.size(), 1u);
  EXPECT_EQ(collection[0].nextAction, "collect_missing_evidence_section");
  // The project path contains a blank and is therefore quoted as one word. The source system and
  // capture mode are absent, but the source readiness is kept.
  EXPECT_EQ(collection[0].queueCommand,
            "vellora scan vador 'my project' setup-svc-live-replay-gaps "
            "outputs/setup-svc-live-replay/manifest.json "
            "--domain fields --artifact-type query-readback --status pending_evidence --evidence-section "
            "queryShape "
            "--section-status missing --source-readiness incomplete --offset 0 --limit 25");

  // The same tally and options give a different command for capture plans: another scan word,
  // another next action and no --status, although the options set one.
  auto capture = livereplay::planning::CapturePlanEvidenceSectionSummaries(
      tally, livereplay::planning::ArtifactTypeOrder(), "my project", kPlanQueuesManifest, o);
  ASSERT_EQ(capture.size(), 1u);
  EXPECT_EQ(capture[0].nextAction, "capture_missing_source_evidence_section");
  EXPECT_EQ(capture[0].queueCommand,
            "vellora scan vador 'my project' setup-svc-live-replay-capture-plan "
            "outputs/setup-svc-live-replay/manifest.json --domain fields --artifact-type query-readback "
            "--evidence-section queryShape --section-status missing --source-readiness incomplete --offset 0 "
            "--limit 25");

  auto queues =
      livereplay::planning::EvidenceSectionQueues(capture, livereplay::planning::ArtifactTypeOrder());
  ASSERT_EQ(queues.size(), 1u);
  // Limit 0 cannot serve as a page size, so the queue uses 25. The three missing files then fit
  // into one batch.
  EXPECT_EQ(queues[0].pageSize, 25);
  EXPECT_EQ(queues[0].batchCount, 1);
  // The type is kept exactly as counted, so no shape key is found for it.
  EXPECT_EQ(queues[0].requiredShapeKey, "");
  EXPECT_EQ(queues[0].manifestStatusField, "queryEvidenceStatus");
  // The first batch starts at offset 0, just as the queue command does, so with a single batch the
  // two texts are equal.
  EXPECT_EQ(queues[0].batchCommands, StringList{capture[0].queueCommand});
}

TEST(LiveReplayPlanningQueues, BatchCommandsPerPage) {
  GapOptions o;
  // The placeholder section must not reach the commands; the expected texts below name
  // residualCounters.
  o.evidenceSection = "x";
  struct Row {
    std::string name;
    int missing;
    int64_t limit;
    int64_t pageSize, batchCount, omitted;
  };
  // The batch count is the missing count divided by the page size, rounded up: 60 by 25 gives 3,
  // 50 by 25 gives exactly 2 and 15 by 7 gives 3. At most ten commands are written out. With 260
  // missing there are 11 batches, so one is reported as omitted.
  const std::vector<Row> rows = {
      {"one short page", 1, 25, 25, 1, 0},     {"missing 60", 60, 25, 25, 3, 0},
      {"exactly two pages", 50, 25, 25, 2, 0}, {"missing 260", 260, 25, 25, 11, 1},
      {"page size 7", 15, 7, 7, 3, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    o.limit = r.limit;
    auto summaries = PlanQueuesSummaries({{"cleanup", "residualCounters", 0, r.missing}}, "my project", o);
    auto queues =
        livereplay::planning::EvidenceSectionQueues(summaries, livereplay::planning::ArtifactTypeOrder());
    ASSERT_EQ(queues.size(), 1u);
    const auto& q = queues[0];
    EXPECT_EQ(q.pageSize, r.pageSize);
    EXPECT_EQ(q.batchCount, r.batchCount);
    EXPECT_EQ(q.omittedBatchCommands, r.omitted);
    EXPECT_EQ(q.requiredShapeKey, "requiredCleanupShape");
    EXPECT_EQ(q.manifestStatusField, "cleanupStatus");
    ASSERT_EQ(static_cast<int64_t>(q.batchCommands.size()), std::min<int64_t>(r.batchCount, 10));
    // Batch i starts at i times the page size; with a page size of 7 the third one has offset 14.
    // The limit stays the full page size even for a last page that is not full.
    for (size_t i = 0; i < q.batchCommands.size(); ++i) {
      const std::string want =
          "vellora scan vador 'my project' setup-svc-live-replay-gaps " + std::string(kPlanQueuesManifest) +
          " --artifact-type cleanup --evidence-section residualCounters --section-status "
          "missing --offset " +
          base::Itoa(static_cast<int64_t>(i) * r.pageSize) + " --limit " + base::Itoa(r.pageSize);
      EXPECT_EQ(q.batchCommands[i], want) << i;
    }
    nlohmann::ordered_json json = ToJSON(q);
    // The omitted count is written to the JSON when it is above zero and left out entirely
    // otherwise.
    EXPECT_EQ(json.contains("omittedBatchCommands"), r.omitted > 0);
  }
}

TEST(LiveReplayPlanningQueues, BatchCommandsAreRebuiltNotPatched) {
  // Words that a split at blanks and a search for "--offset" would mangle: a project path with
  // two blanks and a tab, and a manifest path that reads like the offset option.
  GapOptions o;
  // Thirty missing files make two pages of 25, so there is a second command whose offset has to
  // differ from the first.
  auto tally = PlanQueuesTally({{"cleanup", "status", 0, 30}});
  auto summaries = livereplay::planning::EvidenceSectionSummaries(
      tally, livereplay::planning::ArtifactTypeOrder(), "a  b\tc", "--offset", o);
  auto queues =
      livereplay::planning::EvidenceSectionQueues(summaries, livereplay::planning::ArtifactTypeOrder());
  ASSERT_EQ(queues.size(), 1u);
  // Between the two commands just the final offset changes, from 0 to 25. The manifest word
  // "--offset" stays in place, and the blanks and the tab inside the quoted path are kept exactly.
  EXPECT_EQ(
      queues[0].batchCommands,
      (StringList{"vellora scan vador 'a  b\tc' setup-svc-live-replay-gaps --offset --artifact-type cleanup "
                  "--evidence-section status --section-status missing --offset 0 --limit 25",
                  "vellora scan vador 'a  b\tc' setup-svc-live-replay-gaps --offset --artifact-type cleanup "
                  "--evidence-section status --section-status missing --offset 25 --limit 25"}));
}

TEST(LiveReplayPlanningQueues, HugePageSizesDoNotOverflow) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Row {
    int64_t missing, limit;
    StringList offsets;
  };
  // With kMax missing and a limit of kMax / 2 + 1, which is 2 to the power 62, there are two
  // batches. Their offsets are 0 and that limit; one step further would no longer fit into 64
  // bits. An empty offsets list means that the count alone is checked.
  const std::vector<Row> rows = {
      {2, kMax, {"0"}}, {kMax, kMax / 2 + 1, {"0", base::Itoa(kMax / 2 + 1)}}, {kMax, 25, {}},  // ten pages
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.limit);
    GapOptions o;
    o.limit = r.limit;
    // The summary is filled in by hand, because a tally grows one file at a time and could not
    // reach counts this large.
    EvidenceSectionSummary s;
    s.artifactType = "cleanup";
    s.section = "status";
    s.total = r.missing;
    s.missing = r.missing;
    // This call adds the queue command, and the page size in it comes from the limit in the
    // options. It has to come before EvidenceSectionQueues, which makes no queue for a summary
    // without a command.
    s = livereplay::planning::EvidenceSectionSummaryWithQueue(".", "m.json", s, o);
    auto queues = livereplay::planning::EvidenceSectionQueues({s}, livereplay::planning::ArtifactTypeOrder());
    ASSERT_EQ(queues.size(), 1u);
    // The quotient plus one for a remainder rounds up without overflow. Adding limit - 1 to
    // missing first would overflow in all three rows; for 2 missing and a limit of kMax this form
    // gives 0 + 1.
    const int64_t want = r.missing / r.limit + (r.missing % r.limit != 0 ? 1 : 0);
    EXPECT_EQ(queues[0].batchCount, want);
    if (r.offsets.empty()) continue;
    ASSERT_EQ(queues[0].batchCommands.size(), r.offsets.size());
    for (size_t i = 0; i < r.offsets.size(); ++i) {
      // The comparison looks at the end of the command, where the offset and limit stand.
      EXPECT_TRUE(queues[0].batchCommands[i].ends_with("--offset " + r.offsets[i] + " --limit " +
                                                       base::Itoa(r.limit)));
    }
  }
}

TEST(LiveReplayPlanningQueues, QueueOrder) {
  // The helper sets the fields that decide whether a queue exists and where it sorts. The command
  // is the same for all types, since an empty one would drop the summary.
  auto summary = [](std::string type, std::string section, int64_t missing) {
    EvidenceSectionSummary s;
    s.artifactType = std::move(type);
    s.section = std::move(section);
    s.missing = missing;
    s.queueCommand = "vellora scan vador . setup-svc-live-replay-gaps m.json --offset 0 --limit 25";
    return s;
  };
  // Queues sort by missing count, largest first, then by type order and then by section order.
  // Most rows share the count 5, so the later keys decide. Unknown types and unknown sections come
  // after the known ones and sort by name, which puts aaa before zzz and custom before zeta.
  const std::vector<EvidenceSectionSummary> summaries = {
      summary("zeta", "status", 5),
      summary("custom", "status", 5),
      summary("query-readback", "queryShape", 5),
      summary("setup-svc", "tableSnapshots", 5),
      summary("setup-svc", "zzz", 5),  // not a setup-svc section: after the known ones
      summary("setup-svc", "aaa", 5),
      summary("setup-svc", "status", 5),
      summary("cleanup", "status", 9),  // the largest gap leads
      summary("cleanup", "status", 0),  // nothing missing: no queue
      [&] {
        // Three files are missing here, so the blank command is the sole reason for leaving this
        // summary out. A command made of blanks counts as none.
        auto s = summary("cleanup", "project", 3);
        s.queueCommand = "  ";  // no command: no queue
        return s;
      }(),
  };
  auto queues =
      livereplay::planning::EvidenceSectionQueues(summaries, livereplay::planning::ArtifactTypeOrder());
  std::vector<std::string> got;
  for (const auto& q : queues) got.push_back(q.artifactType + "/" + q.section);
  EXPECT_EQ(got,
            (StringList{"cleanup/status", "setup-svc/status", "setup-svc/tableSnapshots", "setup-svc/aaa",
                        "setup-svc/zzz", "query-readback/queryShape", "custom/status", "zeta/status"}));
  // The shape key depends on the type: the three types checked here have three different keys. The
  // normalised "query-readback" finds its key, unlike the spelling "Query_Readback" in the earlier
  // test.
  EXPECT_EQ(queues[0].requiredShapeKey, "requiredCleanupShape");
  EXPECT_EQ(queues[1].requiredShapeKey, "requiredSnapshotShape");
  EXPECT_EQ(queues[5].requiredShapeKey, "requiredReadbackShape");
}

TEST(LiveReplayPlanningQueues, CommandTextsOfUnknownOrigin) {
  struct PageSizeRow {
    std::string command;
    int64_t want;
  };
  // The page size is read from a --limit word followed by a positive number. Zero, a negative
  // number and a missing value are passed over, so "--limit 0 --limit 7" gives 7. The form with an
  // equals sign is not read here, although the option parser accepts it. When nothing usable is
  // found the size is 25.
  for (const PageSizeRow& r : std::vector<PageSizeRow>{{"x --limit 5", 5},
                                                       {"x --limit=5", 25},
                                                       {"x --limit 0 --limit 7", 7},
                                                       {"x --limit -3", 25},
                                                       {"x --limit", 25},
                                                       {"x", 25}}) {
    EXPECT_EQ(livereplay::planning::EvidenceSectionQueuePageSize(r.command), r.want) << r.command;
  }
  struct OffsetRow {
    std::string command, want;
  };
  // An offset that has a value is replaced where it stands; without one, a new pair is added at
  // the end. A bare --offset has no value to replace, so it stays and the pair follows it.
  // Rebuilding from words also turns the double blank after "a" into a single one.
  for (const OffsetRow& r : std::vector<OffsetRow>{{"a  --offset 0 --limit 5", "a --offset 30 --limit 5"},
                                                   {"a --limit 5", "a --limit 5 --offset 30"},
                                                   {"a --offset", "a --offset --offset 30"}}) {
    EXPECT_EQ(livereplay::planning::EvidenceSectionQueueCommandWithOffset(r.command, 30), r.want)
        << r.command;
  }
  // A page size of 0 falls back to 25, which is why the second command starts there and does not
  // repeat offset 0.
  EXPECT_EQ(livereplay::planning::EvidenceSectionQueueBatchCommands("a --offset 0", 0, 2),
            (StringList{"a --offset 0", "a --offset 25"}));
  // A batch count of 0 gives an empty list, not one command for the first page.
  EXPECT_TRUE(livereplay::planning::EvidenceSectionQueueBatchCommands("a", 25, 0).empty());

  // A summary whose command was put in by its caller is paged from the text.
  EvidenceSectionSummary s;
  // The limit of 5 in the text below sets the page size. Twelve missing files then need three
  // batches, at offsets 0, 5 and 10. The scan word is carried over from the text as well.
  s.artifactType = "cleanup";
  s.section = "status";
  s.missing = 12;
  s.queueCommand = "vellora scan vador . setup-svc-live-replay-worklist m.json --offset 0 --limit 5";
  auto queues = livereplay::planning::EvidenceSectionQueues({s}, livereplay::planning::ArtifactTypeOrder());
  ASSERT_EQ(queues.size(), 1u);
  EXPECT_EQ(queues[0].pageSize, 5);
  EXPECT_EQ(queues[0].batchCount, 3);
  EXPECT_EQ(queues[0].batchCommands[2],
            "vellora scan vador . setup-svc-live-replay-worklist m.json --offset 10 --limit 5");
}

TEST(LiveReplayPlanningQueues, PageCommands) {
  // The extra filters go between the manifest and the offset, which is where the page commands
  // print them.
  auto page = [](const std::string& word, int64_t offset, int64_t limit, const std::string& extra = "") {
    return "vellora scan vador 'my project' " + word + " m.json" + extra + " --offset " + base::Itoa(offset) +
           " --limit " + base::Itoa(limit);
  };
  const std::string gaps = "setup-svc-live-replay-gaps";
  struct Row {
    std::string name;
    int64_t offset, limit, total;
    std::string current, next, previous;
  };
  // A next page exists when files remain past the current one: 10 + 25 is below 100, but 50 + 25
  // is not below 60. A previous page exists when the offset is above 0, and it starts no lower
  // than 0, so offset 10 leads back to 0 and not to -15. Limit 0 never has a next page. At the
  // largest offset, adding the limit would overflow, so the end has to be found without that sum.
  const std::vector<Row> rows = {
      {"one page", 0, 25, 25, page(gaps, 0, 25), "", ""},
      {"last short page", 50, 25, 60, page(gaps, 50, 25), "", page(gaps, 25, 25)},
      {"offset below the limit", 10, 25, 100, page(gaps, 10, 25), page(gaps, 35, 25), page(gaps, 0, 25)},
      {"limit 0", 0, 0, 100, page(gaps, 0, 0), "", ""},
      {"limit 0 past the start", 50, 0, 100, page(gaps, 50, 0), "", page(gaps, 0, 0)},
      {"largest offset", std::numeric_limits<int64_t>::max(), 25, std::numeric_limits<int64_t>::max(),
       page(gaps, std::numeric_limits<int64_t>::max(), 25), "",
       page(gaps, std::numeric_limits<int64_t>::max() - 25, 25)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GapOptions o;
    o.offset = r.offset;
    o.limit = r.limit;
    auto got = livereplay::planning::CollectionPlanPageCommandsFor("my project", "m.json", r.total, o);
    EXPECT_EQ(got.currentPage, r.current);
    EXPECT_EQ(got.nextPage, r.next);
    EXPECT_EQ(got.previousPage, r.previous);
    nlohmann::ordered_json json = ToJSON(got);
    // A page that does not exist is an empty text in the struct, and its member is left out of the
    // JSON.
    EXPECT_EQ(json.contains("nextPage"), !r.next.empty());
    EXPECT_EQ(json.contains("previousPage"), !r.previous.empty());
  }

  // The capture plan's commands drop --status; values are quoted, a quote written as '\''.
  GapOptions o;
  // The status is set so that the two kinds of plan can be told apart: the capture commands must
  // drop it, while the collection command at the end must print it.
  o.status = "pending";
  o.operation = "create";
  o.evidenceSection = "it's";
  o.sourceStatus = "missing";
  o.offset = 25;
  auto capture = livereplay::planning::CapturePlanPageCommandsFor("my project", "m.json", 100, o);
  const std::string filters = R"( --operation create --evidence-section 'it'\''s' --source-status missing)";
  // Offset 25 and the default limit of 25 put this page in the middle of 100, so both neighbours
  // exist, at 50 and 0. All three commands must carry the same filters.
  EXPECT_EQ(capture.currentPage, page("setup-svc-live-replay-capture-plan", 25, 25, filters));
  EXPECT_EQ(capture.nextPage, page("setup-svc-live-replay-capture-plan", 50, 25, filters));
  EXPECT_EQ(capture.previousPage, page("setup-svc-live-replay-capture-plan", 0, 25, filters));
  // Even with a total of 0 there is a current page, which repeats the default paging.
  EXPECT_EQ(livereplay::planning::CapturePlanPageCommandsFor(".", "m.json", 0, {}).currentPage,
            "vellora scan vador . setup-svc-live-replay-capture-plan m.json --offset 0 --limit 25");
  // The same options keep --status here, between the operation and the evidence section. The path,
  // the paging and the quoting match the capture commands.
  EXPECT_EQ(
      livereplay::planning::CollectionPlanPageCommandsFor("my project", "m.json", 100, o).currentPage,
      page(gaps, 25, 25,
           " --operation create --status pending --evidence-section 'it'\\''s' --source-status missing"));
}

}  // namespace
}  // namespace vellora::test
