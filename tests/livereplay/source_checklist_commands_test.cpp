// The pure commands of the source checklist: the checklist path and command, repair queues with
// their pages, the page-save script and its save commands.
#include "livereplay/planning/source_checklist_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using livereplay::planning::GapOptions;
using livereplay::planning::SourceChecklistSectionCount;
using nlohmann::json;

// The trailing slash lets an expected file name be appended directly. The leading "p" is the root
// argument that the path tests pass in, so both must change together.
constexpr const char* kChecklistCommandsOut = "p/outputs/setup-svc-live-replay/";
constexpr const char* kChecklistCommandsM = "outputs/setup-svc-live-replay/manifest.json";

TEST(LiveReplaySourceChecklistCommands, ChecklistPathAndCommand) {
  // These three options become the name's tail in the order type, section, status. The section is
  // only lowercased: "readbackTables" gives "readbacktables", with no hyphen at the inner capital.
  GapOptions o;
  o.artifactType = "query-readback";
  o.evidenceSection = "readbackTables";
  o.sectionStatus = "missing";
  EXPECT_EQ(livereplay::planning::SourceChecklistSuggestedPath("p", o),
            std::string(kChecklistCommandsOut) +
                "source-capture-checklist-query-readback-readbacktables-missing.json");
  EXPECT_EQ(livereplay::planning::SourceChecklistScriptSuggestedPath("p", o),
            std::string(kChecklistCommandsOut) +
                "source-capture-checklist-query-readback-readbacktables-missing.sh");
  // Unset options add no segment, so default options give the bare name.
  EXPECT_EQ(livereplay::planning::SourceChecklistSuggestedPath("p", {}),
            std::string(kChecklistCommandsOut) + "source-capture-checklist.json");
  // A batch limit adds its own trailing segment, "-batches-4". The status "../x" must shrink to
  // "x", because a slash or dots kept here would move the file out of the output folder.
  o.batchLimit = 4;
  o.sectionStatus = "../x";
  EXPECT_EQ(livereplay::planning::SourceChecklistSuggestedPath("p", o),
            std::string(kChecklistCommandsOut) +
                "source-capture-checklist-query-readback-readbacktables-x-batches-4.json");

  // Offset 0 and limit 25 are left at their defaults, yet the command spells them out, unlike the
  // file name above, which leaves them out.
  GapOptions complete;
  complete.sourceReadiness = "complete";
  EXPECT_EQ(livereplay::planning::SourceChecklistCommand(".", kChecklistCommandsM, complete),
            "vellora scan vador . setup-svc-live-replay-source-checklist "
            "outputs/setup-svc-live-replay/manifest.json "
            "--offset 0 --limit 25 --source-readiness complete");
  // The root "my p" needs quotes to stay one shell argument. In jq, "// empty" prints nothing for
  // a missing field, where plain -r output would write the word null into the script.
  EXPECT_EQ(livereplay::planning::SourceChecklistSavePageScriptCommand("my p", "m", "s.sh", complete),
            "vellora scan vador 'my p' setup-svc-live-replay-source-checklist m --offset 0 --limit 25 "
            "--source-readiness complete | jq -r '.pageSaveScript // empty' > s.sh && chmod +x s.sh");
  // The preflight command takes no manifest and finds the script one level deeper, under
  // captureSources. The output name is used twice, so it must be quoted both after the redirect
  // and after chmod.
  EXPECT_EQ(
      livereplay::planning::PreflightSavePageScriptCommand("my p", "a b.sh"),
      "vellora scan vador 'my p' setup-svc-live-replay-preflight | jq -r '.captureSources.pageSaveScript // empty' > "
      "'a b.sh' && chmod +x 'a b.sh'");
}

TEST(LiveReplaySourceChecklistCommands, RepairQueuePages) {
  // The count (30) and the target files (31) differ on purpose, so the assertions show which one
  // drives the paging.
  const std::vector<SourceChecklistSectionCount> row = {{"queryShape", 30, 31, {"query-readback"}}};
  GapOptions o;
  o.sourceReadiness = "incomplete";
  // A batch index is set, but none of the full command strings expected below carries it.
  o.batchIndex = 3;
  auto queues = livereplay::planning::SourceChecklistQueueCommands("p", "m", row, o);
  ASSERT_EQ(queues.size(), 1u);
  json q = ToJSON(queues[0]);
  EXPECT_EQ(q["artifactType"], "query-readback");
  EXPECT_EQ(q["count"], 30);
  EXPECT_EQ(q["targetFiles"], 31);
  EXPECT_EQ(q["sourceReadiness"], "incomplete");
  EXPECT_EQ(q["pageSize"], 25);
  // 30 items in pages of 25 need two pages. The omitted number is 30 - 25 = 5; taken from the
  // target files it would be 6.
  EXPECT_EQ(q["pageCount"], 2);
  EXPECT_EQ(q["omittedSourceFiles"], 5);
  // The test never sets a section status; the queue builder supplies "missing", and takes the type
  // and section from the row.
  const std::string words =
      " m --artifact-type query-readback --evidence-section queryShape --section-status missing";
  EXPECT_EQ(q["worklistCommand"], "vellora scan vador p setup-svc-live-replay-worklist" + words +
                                      " --offset 0 --limit 25 --source-readiness incomplete");
  EXPECT_EQ(q["command"], q["sourceChecklistCommand"]);
  EXPECT_EQ(q["suggestedWorklistPath"],
            std::string(kChecklistCommandsOut) +
                "worklist-query-readback-queryshape-missing-readiness-incomplete.json");
  // The packet command has no offset or limit, so it is not tied to one page of the queue.
  EXPECT_EQ(q["sourceExecutionCommand"],
            "vellora scan vador p setup-svc-live-replay-source-execution-packet" + words +
                " --source-readiness incomplete");
  EXPECT_EQ(q["nextPageWorklistCommand"], "vellora scan vador p setup-svc-live-replay-worklist" + words +
                                              " --offset 25 --limit 25 --source-readiness incomplete");
  EXPECT_EQ(q["pageWorklistSaveCommands"].size(), 2u);
  // Saved pages are listed from offset 0, so index 1 is the page at offset 25, which is also the
  // next page while the current offset is 0.
  EXPECT_EQ(q["pageSourceChecklistSaveCommands"][1], q["saveNextPageSourceChecklistCommand"]);

  // On the last page: no next page, the pages still start at 0.
  o.offset = 25;
  // 25 + 25 = 50 is past the 30 items, so the next-page keys are left out of the JSON rather than
  // written as empty strings.
  q = ToJSON(livereplay::planning::SourceChecklistQueueCommands("p", "m", row, o)[0]);
  EXPECT_FALSE(q.contains("nextPageWorklistCommand"));
  EXPECT_FALSE(q.contains("saveNextPageSourceChecklistCommand"));
  // Still 30 - 25: the number depends on the count and page size, not on the current offset.
  EXPECT_EQ(q["omittedSourceFiles"], 5);
  ASSERT_EQ(q["pageWorklistSaveCommands"].size(), 2u);
  EXPECT_NE(q["pageWorklistSaveCommands"][0].get<std::string>().find("--offset 0 "), std::string::npos);

  // A zero limit pages by 25 while showing 0; offsets near the top of the range saturate.
  o.offset = std::numeric_limits<int64_t>::max();
  o.limit = 0;
  // Adding 25 to the largest int64_t would overflow, which is undefined for signed values. A sum
  // wrapped to a negative number would also look smaller than 30 and offer a false next page.
  q = ToJSON(livereplay::planning::SourceChecklistQueueCommands("p", "m", row, o)[0]);
  EXPECT_EQ(q["limit"], 0);
  EXPECT_EQ(q["pageSize"], 25);
  EXPECT_FALSE(q.contains("nextPageWorklistCommand"));
  const std::vector<SourceChecklistSectionCount> huge = {
      {"s", std::numeric_limits<int64_t>::max(), 1, {"cleanup"}}};
  o.offset = 0;
  // This limit is 2^62 and the count is 2^63 - 1, so two pages cover it. Rounding up with count +
  // limit - 1 would overflow, and so would stepping from offset 2^62 to a third page.
  o.limit = std::numeric_limits<int64_t>::max() / 2 + 1;
  q = ToJSON(livereplay::planning::SourceChecklistQueueCommands("p", "m", huge, o)[0]);
  EXPECT_EQ(q["pageCount"], 2);
  EXPECT_EQ(q["pageWorklistSaveCommands"].size(), 2u);
}

TEST(LiveReplaySourceChecklistCommands, QueueTypesAndOrder) {
  GapOptions o;
  // This type is only a fallback: rows with a single type of their own keep it, and "none", which
  // lists no types, takes "cleanup".
  o.artifactType = "cleanup";
  const std::vector<SourceChecklistSectionCount> rows = {
      {"b", 3, 3, {"setup-svc"}},     {"spans", 3, 3, {"query-readback", "setup-svc"}},
      {"a", 3, 3, {"setup-svc"}},     {"none", 2, 2, {}},
      {"most", 9, 9, {"setup-svc"}},  {"  ", 5, 5, {}},
      {"empty", 0, 0, {"setup-svc"}},
  };
  auto queues = livereplay::planning::SourceChecklistQueueCommands("p", "m", rows, o);
  std::vector<std::string> order;
  for (const auto& q : queues) order.push_back(q.artifactType + "/" + q.evidenceSection);
  // Larger rows come first. The three rows of 3 are ordered by type and then section, so "spans",
  // whose type is blank, precedes "a" and "b". The blank section and the zero count produce no
  // queue.
  EXPECT_EQ(order, (std::vector<std::string>{"setup-svc/most", "/spans", "setup-svc/a", "setup-svc/b",
                                             "cleanup/none"}));
  // "spans" has two types, and one type flag would hide part of its items, so the flag and the
  // JSON key are both dropped.
  EXPECT_EQ(queues[1].worklistCommand.find("--artifact-type"), std::string::npos);
  EXPECT_FALSE(ToJSON(queues[1]).contains("artifactType"));
  EXPECT_TRUE(livereplay::planning::SourceChecklistQueueCommands("p", "m", {}, o).empty());

  // Merged page lists keep each command once; the script lists both blocks.
  auto lists = livereplay::planning::SourceChecklistPageSaveCommands(queues);
  // Each of the five queues holds at most 9 items and fits one page, giving one worklist command
  // per queue.
  EXPECT_EQ(lists.worklistSaveCommands.size(), 5u);
  // Doubling the queues repeats each command. Comparing whole lists checks that the duplicates go
  // and that the first order stays.
  auto twice = queues;
  twice.insert(twice.end(), queues.begin(), queues.end());
  EXPECT_EQ(livereplay::planning::SourceChecklistPageSaveCommands(twice).worklistSaveCommands,
            lists.worklistSaveCommands);
}

TEST(LiveReplaySourceChecklistCommands, PageSaveScript) {
  // With nothing to save the result is an empty string, not a script holding only the header.
  EXPECT_EQ(livereplay::planning::SourceChecklistPageSaveScript({}, {}), "");
  // Adjacent literals join, so the header's comment is one line in the script. The set line makes
  // bash stop at a failing command, including one inside a pipe.
  const std::string head =
      "#!/usr/bin/env bash\nset -euo pipefail\n\n# Generated by setup-svc-live-replay-source-checklist. "
      "Review "
      "before executing.";
  EXPECT_EQ(livereplay::planning::SourceChecklistPageSaveScript({"w1", "w2"}, {"c1"}),
            head + "\n\n# Save paged worklists\nw1\nw2\n\n# Save paged source checklists\nc1");
  // An empty list drops its heading too, and the script ends without a newline.
  EXPECT_EQ(livereplay::planning::SourceChecklistPageSaveScript({}, {"c1"}),
            head + "\n\n# Save paged source checklists\nc1");
}

}  // namespace
}  // namespace vellora::test
