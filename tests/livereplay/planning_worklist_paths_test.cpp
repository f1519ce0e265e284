// Suggested worklist paths, the worklist command, the post-replacement commands and the worklist
// operator packet.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "jsonx/writer.h"
#include "livereplay/contract/layout.h"
#include "livereplay/planning/worklist_paths.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using livereplay::planning::GapCommands;
using livereplay::planning::GapOptions;

// Starts from default options and lets the caller's function change them, so a table row names
// just the fields that differ from the defaults.
GapOptions PlanPathsOptions(const std::function<void(GapOptions&)>& f) {
  GapOptions o;
  f(o);
  return o;
}

TEST(LiveReplayPlanningWorklistPaths, FilenameTokens) {
  struct Row {
    std::string text, want;
  };
  // Blank text falls back to "all", but "__" is not blank: its characters are dropped and the
  // token ends up empty. In "Ünïcode Name" the non-ASCII letters and the space act as separators,
  // and the leading one is trimmed, which leaves "n-code-name".
  for (const Row& r : std::vector<Row>{{" Table_Snapshots ", "table-snapshots"},
                                       {"queryShape", "queryshape"},
                                       {"  ", "all"},
                                       {"__", ""},
                                       {"../../x", "x"},
                                       {"Ünïcode Name", "n-code-name"}}) {
    EXPECT_EQ(livereplay::contract::FilenameToken(r.text), r.want) << r.text;
  }
}

TEST(LiveReplayPlanningWorklistPaths, SuggestedPaths) {
  struct Row {
    std::string name;
    GapOptions options;
    std::string want;  // the file name under outputs/setup-svc-live-replay/
  };
  const std::vector<Row> rows = {
      {"defaults", {}, "worklist.json"},
      {"batch limit alone", PlanPathsOptions([](auto& o) { o.batchLimit = 3; }), "worklist-batches-3.json"},
      {"batch index wins", PlanPathsOptions([](auto& o) {
         // Index 0 still counts as a chosen batch. Once an index is set, the batch limit leaves no
         // trace in the name.
         o.batchIndex = 0;
         o.batchLimit = 3;
       }),
       "worklist-batch-0.json"},
      {"limit 0", PlanPathsOptions([](auto& o) { o.limit = 0; }), "worklist-offset-0-limit-0.json"},
      {"every part", PlanPathsOptions([](auto& o) {
         // The parts follow a fixed order: artifact type, section, status, batch, then paging.
         // Only the offset is changed here, yet the default limit of 25 is written beside it, just
         // as "limit 0" above also spells out offset 0.
         o.artifactType = "query-readback";
         o.evidenceSection = "queryShape";
         o.sectionStatus = "missing";
         o.batchIndex = 2;
         o.offset = 50;
       }),
       "worklist-query-readback-queryshape-missing-batch-2-offset-50-limit-25.json"},
      {"source filters", PlanPathsOptions([](auto& o) {
         // Source filters carry a label in the name, unlike the artifact type and section parts,
         // which stand bare.
         o.sourceStatus = "present";
         o.sourceReadiness = "complete";
       }),
       "worklist-source-present-readiness-complete.json"},
      {"filters left out of the name", PlanPathsOptions([](auto& o) {
         // Worklists that differ only in these five filters share one suggested path, so saving
         // one of them there replaces another.
         o.domain = "fields";
         o.operation = "create";
         o.sourceSystem = "hub";
         o.captureMode = "live";
         o.status = "blocked";
       }),
       "worklist.json"},
      // Options come from the command line: no value may lead the file out of its folder.
      {"artifact type with dots and slashes", PlanPathsOptions([](auto& o) { o.artifactType = "../../x"; }),
       "worklist-x.json"},
      {"section status with a slash", PlanPathsOptions([](auto& o) {
         // Each run of dots and slashes shrinks to a single dash, so "a/../../b" becomes "a-b",
         // and the leading slash of the status is dropped.
         o.evidenceSection = "a/../../b";
         o.sectionStatus = "/etc/missing";
       }),
       "worklist-a-b-etc-missing.json"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(livereplay::planning::WorklistSuggestedPath("/home/dev/proj", r.options),
              "/home/dev/proj/outputs/setup-svc-live-replay/" + r.want);
  }
  // For the project "." the path is relative and has no "./" in front.
  EXPECT_EQ(livereplay::planning::WorklistSuggestedPath(".", {}),
            "outputs/setup-svc-live-replay/worklist.json");
}

TEST(LiveReplayPlanningWorklistPaths, WorklistCommands) {
  struct Row {
    std::string name;
    GapOptions options;
    std::string tail;  // after the manifest path
  };
  // Offset and limit are spelled out even at their defaults, whereas the file name mentions paging
  // only when it was changed.
  const std::vector<Row> rows = {
      {"defaults", {}, " --offset 0 --limit 25"},
      {"batch index", PlanPathsOptions([](auto& o) { o.batchIndex = 1; }),
       " --offset 0 --limit 25 --batch-index 1"},
      {"batch limit", PlanPathsOptions([](auto& o) { o.batchLimit = 2; }),
       " --offset 0 --limit 25 --batch-limit 2"},
      {"filters quoted, source filters after paging", PlanPathsOptions([](auto& o) {
         // Values with a space or a semicolon are put in single quotes, so the shell sees one
         // argument; plain words stay bare. The order of the flags is fixed by the command, not by
         // the order of these assignments.
         o.domain = "fields";
         o.sourceSystem = "Hub Two";
         o.evidenceSection = "x;rm -rf y";
         o.sourceReadiness = "incomplete";
         o.offset = 5;
       }),
       " --domain fields --source-system 'Hub Two' --evidence-section 'x;rm -rf y' --offset 5 --limit 25 "
       "--source-readiness incomplete"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(livereplay::planning::WorklistCommand("my project", "m.json", r.options),
              "vellora scan vador 'my project' setup-svc-live-replay-worklist m.json" + r.tail);
  }
}

TEST(LiveReplayPlanningWorklistPaths, PostReplacementCommands) {
  // The fields are filled by position, so the order of the struct matters to these texts.
  // "prepare" and "diffs" come before the replacement and are not candidates for the list;
  // everything after them is blank, a space and a tab included, which gives no list at all rather
  // than an empty one.
  GapCommands next{"prepare", "diffs", " ", "", "\t", "", "", ""};
  EXPECT_FALSE(livereplay::planning::WorklistPostReplacementCommands(next).has_value());
  auto packet = livereplay::planning::WorklistOperatorPacketFor(".", "m.json", {}, next);
  EXPECT_TRUE(ToJSON(packet)["postReplacementCommands"].is_null());

  next = {"prepare", "diffs", " sync ", "verify", "", "promote", "complete", ""};
  // Blank entries are dropped, but the kept ones are copied as they are: " sync " keeps its
  // spaces.
  EXPECT_EQ(livereplay::planning::WorklistPostReplacementCommands(next),
            (StringList{" sync ", "verify", "promote", "complete"}));
  // An apply whose outcome is unknown is found out before anything else waits on its operation.
  next.findOutApplyOutcomes = "find out";
  EXPECT_EQ(livereplay::planning::WorklistPostReplacementCommands(next),
            (StringList{"find out", " sync ", "verify", "promote", "complete"}));
}

TEST(LiveReplayPlanningWorklistPaths, OperatorPacket) {
  // The same options as the "every part" row above, so the packet's paths can be compared with
  // that file name. The project path holds a space, which makes the printed commands need quoting.
  GapOptions o;
  o.artifactType = "query-readback";
  o.evidenceSection = "queryShape";
  o.sectionStatus = "missing";
  o.batchIndex = 2;
  o.offset = 50;
  const GapCommands next{"prepare", "diffs", "sync", "verify", "bundle", "promote", "", ""};
  auto packet = livereplay::planning::WorklistOperatorPacketFor(
      "/home/dev/my project", "/home/dev/my project/outputs/setup-svc-live-replay/manifest.json", o, next);
  std::ostringstream out;
  jsonx::Print(out, ToJSON(packet), jsonx::kIndented);
  ExpectGolden(out.str(), "tests/livereplay/testdata/planning_worklist_packet.json");

  // What the worklist and capture plan fill in is written in place.
  packet.batchSaveCommands.push_back({"cleanup", "status", 0, 0, 25, 3, "p", "s", "d", "e"});
  // The packet is converted again because the earlier JSON was a copy made before the batch was
  // added. An ordered document keeps insertion order, so the dump below fixes the order of the
  // keys as well as their values.
  nlohmann::ordered_json json = ToJSON(packet);
  EXPECT_EQ(
      json["batchSaveCommands"][0].dump(),
      R"({"artifactType":"cleanup","evidenceSection":"status","batchIndex":0,"offset":0,"limit":25,"count":3,)"
      R"("suggestedWorklistPath":"p","saveWorklistCommand":"s","dryRunImportCommand":"d",)"
      R"("executeImportCommand":"e"})");
  // Lists that nobody filled in are left out of the document, not printed as null.
  EXPECT_FALSE(json.contains("sourceEvidenceSections"));
  EXPECT_FALSE(json.contains("sourceMissingSectionQueues"));
}

}  // namespace
}  // namespace vellora::test
