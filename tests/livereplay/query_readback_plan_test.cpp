// The query-readback capture plan: its paging switch, the printed plan command and suggested
// path, the pending artifact shape and statistics, and the scan word's option errors.
#include "livereplay/planning/query_readback_plan.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "parity_fixture.h"
#include "stage_once.h"

namespace vellora::test {
namespace {

using nlohmann::json;

TEST(LiveReplayQueryReadbackPlanUnits, PagingIsExplicitOnlyForOffsetAndLimit) {
  // Option names are trimmed and compared without case, and the joined form counts too. The whole
  // name must match, so "--limits" is not taken for "--limit".
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{}, false},
      {{"--domain", "buttons"}, false},
      {{" --LIMIT ", "3"}, true},
      {{"--offset=4"}, true},
      {{"--limits"}, false},
  };
  for (const auto& [args, want] : cases) {
    EXPECT_EQ(livereplay::planning::QueryReadbackCapturePlanPagingExplicit(args), want) << json(args);
  }
}

TEST(LiveReplayQueryReadbackPlanUnits, PrintedCommandsQuoteValuesAndPathsStayInTheOutputTree) {
  livereplay::planning::GapOptions o;
  o.domain = "../../etc";
  o.sourceSystem = "a b;rm -rf";
  o.sourceReadiness = "complete";
  o.limit = 0;
  // Only values that need it are quoted: the path with a space and the source system with a
  // semicolon are, the dotted domain is not. A zero limit without an offset adds no paging words.
  EXPECT_EQ(
      livereplay::planning::QueryReadbackCapturePlanCommand("/p q", "m.json", o),
      "vellora scan vador '/p q' setup-svc-live-replay-query-readback-capture-plan m.json --domain ../../etc "
      "--source-system 'a b;rm -rf' --source-readiness complete");
  // The domain "../../etc" shrinks to "etc", which keeps the file inside the output folder. Offset
  // and limit appear in the name even when both are zero, unlike in the command.
  EXPECT_EQ(livereplay::planning::QueryReadbackCapturePlanSuggestedPath("/p", o),
            "/p/outputs/setup-svc-live-replay/"
            "query-readback-capture-plan-etc-readiness-complete-offset-0-limit-0.json");
  // An empty project path is printed as a dot, so the command still has its project argument.
  EXPECT_EQ(livereplay::planning::QueryReadbackRecommendedCommands("", "buttons", ""),
            (livereplay::contract::StringList{"vellora scan vador . standard-catalog",
                                              "vellora scan vador . field-map"}));
}

TEST(LiveReplayQueryReadbackPlanUnits, ShapeKeepsBlankEntriesInCopiesOnly) {
  json s = livereplay::planning::QueryReadbackArtifactShape("/p", "buttons", "query", {" fields ", " "},
                                                            {"names match", ""});
  EXPECT_EQ(s.size(), 13u);
  EXPECT_EQ(s["status"], "pending_capture");
  // The two shape sections repeat their input untouched, while the lists derived from it below
  // trim each name and drop blanks: two entries here become one table.
  EXPECT_EQ(s["queryShape"]["requiredTables"], json::array({" fields ", " "}));
  EXPECT_EQ(s["readbackShape"]["expectations"], json::array({"names match", ""}));
  EXPECT_EQ(s["readbackTables"],
            json::parse(R"([{"table":"fields","rows":[],"fields":[],"requiredFields":[]}])"));
  EXPECT_EQ(s["readbackExpectationChecks"], json::parse(R"([{"name":"names match","status":"pending"}])"));
  EXPECT_EQ(s["cleanCounters"].size(), 15u);
  // A counter not yet measured is null, which keeps it distinct from a measured zero.
  EXPECT_TRUE(s["cleanCounters"]["missingRows"].is_null());
  json empty = livereplay::planning::QueryReadbackArtifactShape("/p", "buttons", "query", {}, {});
  EXPECT_EQ(empty["readbackShape"]["requiredTables"], json::array());
  // A pending artifact without tables has no relationship check, whereas the captured one gets a
  // placeholder.
  EXPECT_EQ(empty["relationshipChecks"], json::array());
}

TEST(LiveReplayQueryReadbackPlanUnits, StatisticsCountDistinctNames) {
  // The third item keeps an empty domain, so it adds no domain and operation pair; the first two
  // share one, which gives 1.
  std::vector<livereplay::planning::QueryReadbackCaptureItem> items(3);
  items[0].domain = items[1].domain = "buttons";
  items[0].operation = items[1].operation = items[2].operation = "query";
  items[0].requiredTables = {"Fields", " "};
  items[0].queryReadbackExpectations = {"A", "a"};
  items[1].requiredTables = {" fields "};
  items[1].queryReadbackExpectations = {" A "};
  items[2].requiredTables = {"rows"};
  const auto stats = livereplay::planning::QueryReadbackCaptureStatsFor(items);
  EXPECT_EQ(stats.domainOperations, 1);
  // "Fields" and " fields " are one table after trimming and case folding, the blank is skipped,
  // and "rows" makes two.
  EXPECT_EQ(stats.requiredTables, 2);
  // Expectations are trimmed but keep their case: "A" and " A " are one, "a" is another.
  EXPECT_EQ(stats.expectations, 2);
}

class LiveReplayQueryReadbackPlanScan : public LiveReplayTest {};

TEST_F(LiveReplayQueryReadbackPlanScan, OptionErrorsPrintNothing) {
  CliResult r = Run({"scan", "vador", project_.path(), "setup-svc-live-replay-query-readback-capture-plan",
                     "--limit", "x"});
  EXPECT_EQ(r.status, 1) << r;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("invalid --limit \"x\"; expected non-negative integer"), std::string::npos) << r;
}

TEST_F(LiveReplayQueryReadbackPlanScan, PagesItsOwnSortedRequests) {
  ParityFixture::Matching().WriteMatrix(project_);
  WritePendingWorkspace(project_);
  auto plan = [&](std::vector<std::string> extra) {
    std::vector<std::string> words{
        "scan",   "vador", project_.path(), "setup-svc-live-replay-query-capture-plan", "--source-readiness",
        "missing"};
    words.insert(words.end(), extra.begin(), extra.end());
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 0) << r;
    // Parsing empty output would throw, so a failed run yields JSON null and the status check
    // above reports the cause.
    return json::parse(r.out.empty() ? "null" : r.out);
  };
  json all = plan({});
  ASSERT_EQ(all["captureRequests"].size(), 97u);
  EXPECT_EQ(all["totals"]["limit"], 0);
  EXPECT_EQ(all["omittedQueryReadbackSources"], 0);
  for (size_t i = 1; i < all["captureRequests"].size(); ++i) {
    const json& a = all["captureRequests"][i - 1];
    const json& b = all["captureRequests"][i];
    // Requests are ordered by domain and then operation. Paging relies on this order, since an
    // offset is only meaningful if each run lists the requests alike.
    EXPECT_LE(a["domain"].get<std::string>() + "/" + a["operation"].get<std::string>(),
              b["domain"].get<std::string>() + "/" + b["operation"].get<std::string>());
  }
  json page = plan({"--offset", "40", "--limit", "25"});
  EXPECT_EQ(page["captureRequests"].size(), 25u);
  EXPECT_EQ(page["captureRequests"][0], all["captureRequests"][40]);
  // The omitted count covers both sides of the page: 40 before it and 32 after it, which is 97
  // less the 25 shown.
  EXPECT_EQ(page["omittedQueryReadbackSources"], 72);
  EXPECT_EQ(plan({"--offset", "200"})["captureRequests"], json::array());
  json rest = plan({"--offset", "90", "--limit", "0"});
  // A limit of zero means no limit, so offset 90 leaves the last 7 of 97.
  EXPECT_EQ(rest["captureRequests"].size(), 7u);
  EXPECT_EQ(rest["totals"]["limit"], 0);
  // Once paging is given explicitly, even a zero limit is printed, and the redirect goes to the
  // suggested path for the same options. The project path is expected unquoted, so it must hold no
  // character the shell treats specially.
  EXPECT_TRUE(rest["operatorPacket"]["savePlanCommand"].get<std::string>().ends_with(
      "--offset 90 --limit 0 --source-readiness missing > " + project_.path() +
      "/outputs/setup-svc-live-replay/query-readback-capture-plan-readiness-missing-offset-90-limit-0.json"))
      << rest["operatorPacket"]["savePlanCommand"];
}

}  // namespace
}  // namespace vellora::test
