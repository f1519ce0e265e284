/*
 * Runs detailPageReport commands against a fake setup service and checks the request each accepted
 * one posts and the message each refused one gives. One table pairs command words with a path and
 * body, the other with an error text, and the fixture's builders make input sized for the limits
 * on titles and charts. A save body is JSON inside JSON: chartData and data are strings whose text
 * is itself JSON, hence the escaped quotes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "setup_command_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kReportSave = "/setup/api/report/chart/save";

class DetailPageReportTest : public SetupCommandTest {
 protected:
  // n Chinese characters.
  static std::string Han(int n) {
    // Each character takes three bytes in UTF-8, so Han(50) is 150 bytes long and passes a limit
    // of 50 only if characters are counted, not bytes.
    std::string s;
    for (int i = 0; i < n; ++i) s += "\u56fe";
    return s;
  }
  // Ids run r0, r1 and so on without repeats, so Charts(11) breaks the count rule and not the one
  // against a report given twice. Charts(0) still has a charts key, holding an empty array.
  static std::string Charts(int n) {
    json charts = json::array();
    for (int i = 0; i < n; ++i) charts.push_back({{"reportId", "r" + std::to_string(i)}});
    return json{{"object", "Account"}, {"charts", charts}}.dump();
  }
};

TEST_F(DetailPageReportTest, CommandsPostTheirBodies) {
  project_.Write("r.json", R"({"object":"Account","charts":[{"reportId":"r1"}]})");
  // The id "old" loses to the id argument " a9 " of the update case. The title is 52 characters
  // with its spaces, so it fits the limit of 50 only because it is trimmed first. The detailid is
  // above 2^53 and would lose digits if it passed through a double.
  const std::string full = json{{"object", "Account"},
                                {"id", "old"},
                                {"recordType", {{"id", "rt1"}}},
                                {"charts",
                                 {{{"reportid", "r1"},
                                   {"filterMode", "Current-Record"},
                                   {"title", " " + Han(50) + " "},
                                   {"detailid", 1234567890123456789},
                                   {"reportName", "A&B"},
                                   {"isshow", "1"}},
                                  {{"report", "r2"}, {"filterMode", " NONE "}}}}}
                               .dump();
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string path;
    // Compared as text, so key order, escapes and number format count too.
    std::string body;
  };
  // A chart's index becomes its sort value. Current-Record gives the object name as screening and
  // whetherDisableScreening false; " NONE " gives the same result as no filterMode, with true.
  // isshow passes through as the string "1" but is false when absent. MASTER becomes an empty
  // recordtype, and placementId 7 becomes the id "7".
  const Case cases[] = {
      {"list", {"get", "detailPageReport", "P"}, "/setup/api/reportChartBase/queryReportChartList", "{}"},
      {"detail",
       {"detail", "detailPageReport", "P", " a1 "},
       "/setup/api/reportChartBase/queryReportChartDetail",
       R"({"id":"a1"})"},
      {"delete",
       {"delete", "detailPageReport", "P", "a1"},
       "/setup/api/reportChartBase/removeReportChartRecord",
       R"({"id":"a1"})"},
      {"create minimal",
       {"create", "detailPageReport", "P", "@r.json"},
       kReportSave,
       R"({"chartData":"[{\"detailid\":null,\"isshow\":false,\"reportid\":\"r1\",\"reportname\":null,)"
       R"(\"screening\":\"无\",\"sort\":0,\"title\":\"\",\"whetherDisableScreening\":true}]",)"
       R"("data":"{\"id\":\"\",\"objid\":\"Account\",\"recordtype\":\"\"}"})"},
      {"update with id argument",
       {"update", "detailPageReport", "P", " a9 ", full},
       kReportSave,
       R"({"chartData":"[{\"detailid\":1234567890123456789,\"isshow\":\"1\",\"reportid\":\"r1\",)"
       R"(\"reportname\":\"A\\u0026B\",\"screening\":\"Account\",\"sort\":0,\"title\":\")" +
           Han(50) +
           R"(\",\"whetherDisableScreening\":false},{\"detailid\":null,\"isshow\":false,\"reportid\":\"r2\",)"
           R"(\"reportname\":null,\"screening\":\"无\",\"sort\":1,\"title\":\"\",\"whetherDisableScreening\":true}]",)"
           R"("data":"{\"id\":\"a9\",\"objid\":\"Account\",\"recordtype\":\"rt1\"}"})"},
      {"master record type sent empty",
       {"save", "detailPageReport", "P",
        R"({"objid":"Account","recordTypeId":"MASTER","placementId":7,"charts":[{"reportId":"r1"}]})"},
       kReportSave,
       R"({"chartData":"[{\"detailid\":null,\"isshow\":false,\"reportid\":\"r1\",\"reportname\":null,)"
       R"(\"screening\":\"无\",\"sort\":0,\"title\":\"\",\"whetherDisableScreening\":true}]",)"
       R"("data":"{\"id\":\"7\",\"objid\":\"Account\",\"recordtype\":\"\"}"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedRequest req = ExpectOnePost(c.words, kAnswer);
    EXPECT_EQ(req.path, c.path);
    EXPECT_EQ(req.body, c.body);
  }
}

TEST_F(DetailPageReportTest, RefusalsSendNothing) {
  const std::string k_charts = "detailPageReport requires an explicit charts array containing 1 to 10 items";
  // Leaves the array open after one valid chart, so a case appends the faulty chart and the
  // closing brackets. Messages count from zero, so the faulty second chart is charts[1]; appending
  // 3]} puts the number 3 there.
  const std::string chart = R"({"object":"A","charts":[{"reportId":"r1"},)";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  // A repeat is found across key spellings: reportId and reportid both holding r1 clash. The title
  // of 51 is one character past what the update case accepts.
  const Case cases[] = {
      {"verb without row", {"list", "detailPageReport", "P"}, "unsupported detailPageReport action: list"},
      {"get with more", {"get", "detailPageReport", "P", "x"}, "vellora get detailPageReport <projectPath>"},
      {"get with nothing", {"get", "detailPageReport"}, "vellora get detailPageReport <projectPath>"},
      {"detail blank",
       {"detail", "detailPageReport", "P", " "},
       "vellora detail detailPageReport <projectPath> <assignment-id>"},
      {"create with three",
       {"create", "detailPageReport", "P", "a1", Charts(1)},
       "vellora create detailPageReport <projectPath> [assignment-id] <@spec.json>"},
      {"no object",
       {"create", "detailPageReport", "P", R"({"charts":[{"reportId":"r1"}]})"},
       "detailPageReport requires object"},
      {"eleven charts", {"create", "detailPageReport", "P", Charts(11)}, k_charts},
      {"no charts", {"create", "detailPageReport", "P", Charts(0)}, k_charts},
      {"charts an object", {"create", "detailPageReport", "P", R"({"object":"A","charts":{}})"}, k_charts},
      {"chart not object",
       {"create", "detailPageReport", "P", chart + "3]}"},
       "detailPageReport charts[1] must be an object"},
      {"chart without report",
       {"create", "detailPageReport", "P", chart + R"({"title":"t"}]})"},
       "detailPageReport charts[1] requires reportId"},
      {"report twice",
       {"create", "detailPageReport", "P", chart + R"({"reportid":"r1"}]})"},
       "a report can only appear once in the same detailPageReport assignment: r1"},
      {"bad filter",
       {"create", "detailPageReport", "P", chart + R"({"reportId":"r2","filterMode":"all"}]})"},
       "detailPageReport charts[1] filterMode must be none or currentRecord"},
      {"title of 51",
       {"create", "detailPageReport", "P", chart + R"({"reportId":"r2","title":")" + Han(51) + "\"}]}"},
       "detailPageReport charts[1] title supports at most 50 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefusedRouted(c.words, c.error);
  }
  ExpectConfigurationFirst("list", "detailPageReport");
}

}  // namespace
}  // namespace vellora::test
