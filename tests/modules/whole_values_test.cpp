// Members that are copied whole, not read as text: an object or a list is sent or shown as it
// is, a number beyond 64 bits keeps its digits and a blank text stays blank; only null (and a
// missing member) gives way to the next spelling or to the site's default. The text rule that
// passes objects and lists over belongs to members whose text is wanted, never to these.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "config/internal.h"
#include "data/bulk_run.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "metadata/connection.h"
#include "pages/custom_page_payload.h"
#include "setup_command_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kReportSave = "/setup/api/report/chart/save";
constexpr const char* kTrackRead = "/setup/api/fieldTrackManage/queryFieldToTrack";

// The value under test: its JSON text, or nullopt for a member left out.
using Given = std::optional<std::string>;

// `object` with `key` set to the value under test, when there is one.
json With(json object, const char* key, const Given& given) {
  if (given) object[key] = jsonx::Parse(*given);
  return object;
}

class WholeValuesTest : public SetupCommandTest {
 protected:
  // The chartData row of a detail-page chart save holding `chart`, as sent; "" when no save went.
  json SentChart(const json& chart) {
    fake_.ClearRequests();
    const json spec = {{"object", "Account"}, {"charts", json::array({chart})}};
    project_.Write("chart.json", jsonx::Marshal(spec));
    CliResult r = RunCli(Words({"save", "detail-page-chart", "P", "@chart.json"}), project_.path());
    std::vector<RecordedRequest> sent = fake_.RequestsTo("POST", kReportSave);
    if (r.status != 0 || sent.size() != 1) {
      ADD_FAILURE() << sent.size() << " saves\n" << r;
      return json();
    }
    return jsonx::Parse(jsonx::Parse(sent[0].body).at("chartData").get<std::string>()).at(0);
  }

  // The one field of the read-only field-tracking view of a candidate answer holding `row`.
  json ShownField(const json& row) {
    fake_.On("POST", kTrackRead,
             FakeResponse::Json(jsonx::Marshal(json{{"data", {{"fieldList", json::array({row})}}}})));
    CliResult r = RunCli(Words({"get", "fieldTracking", "P", "acc"}), project_.path());
    if (r.status != 0) {
      ADD_FAILURE() << r;
      return json();
    }
    return jsonx::Parse(r.out).at("fields").at(0);
  }
};

TEST_F(WholeValuesTest, CopiedMembersKeepTheirValue) {
  // Each site reads the value under test at its first spelling and gives the bytes it sends,
  // shows or stores for it.
  struct Site {
    const char* name;
    std::function<std::string(const Given&)> bytes;
    // Expected bytes for an object, a list, an integer beyond 64 bits, a blank text, null and a
    // missing member, in that order.
    std::vector<std::string> want;
  };
  const json chart = {{"reportId", "r1"}};
  const json track_row = {{"ID", "f9"}, {"apiname", "name"}, {"schemefieldType", "n"}};
  const std::vector<Site> sites = {
      {"detail page chart id (id, then detailid)",
       [&](const Given& g) {
         return jsonx::Marshal(SentChart(With(With(chart, "detailid", R"("d2")"), "id", g)).at("detailid"));
       },
       {R"({"a":1})", R"([1,"x"])", "123456789012345678901234567890", R"(" ")", R"("d2")", R"("d2")"}},
      {"detail page chart report name",
       [&](const Given& g) { return jsonx::Marshal(SentChart(With(chart, "reportName", g)).at("reportname")); },
       {R"({"a":1})", R"([1,"x"])", "123456789012345678901234567890", R"(" ")", "null", "null"}},
      {"detail page chart show-refresh flag",
       [&](const Given& g) { return jsonx::Marshal(SentChart(With(chart, "showRefresh", g)).at("isshow")); },
       {R"({"a":1})", R"([1,"x"])", "123456789012345678901234567890", R"(" ")", "false", "false"}},
      {"field tracking view id (id, then ID)",
       [&](const Given& g) { return jsonx::Marshal(ShownField(With(track_row, "id", g)).at("id")); },
       {R"({"a":1})", R"([1,"x"])", "123456789012345678901234567890", R"(" ")", R"("f9")", R"("f9")"}},
      {"field tracking view label",
       [&](const Given& g) { return jsonx::Marshal(ShownField(With(track_row, "labelName", g)).at("label")); },
       {R"({"a":1})", R"([1,"x"])", "123456789012345678901234567890", R"(" ")", "null", "null"}},
      // The flag is read from the member that was taken: only true, "1" and "true" are set.
      {"field tracking flag (isTracked, then is_tracked)",
       [&](const Given& g) {
         return jsonx::Marshal(
             ShownField(With(With(track_row, "is_tracked", R"("true")"), "isTracked", g)).at("selected"));
       },
       {"false", "false", "false", "false", "true", "true"}},
      {"meridane configuration filled from endpoints",
       [](const Given& g) {
         json env = json::object();
         config::internal::CopyMissing(env, With(json::object(), "mainAppUrl", g), "mainAppUrl");
         return jsonx::Marshal(env);
       },
       {R"({"mainAppUrl":{"a":1}})", R"({"mainAppUrl":[1,"x"]})",
        R"({"mainAppUrl":123456789012345678901234567890})", R"({"mainAppUrl":" "})", "{}", "{}"}},
      {"bulk job summary",
       [](const Given& g) {
         metadata::Client conn;  // a job that has not finished asks the service for nothing
         const json job = With(json{{"jobId", "J1"}, {"status", "QUEUED"}}, "chunkLastRow", g);
         auto [summary, rows] = data::BulkSummary(conn, data::BulkCommand{}, json::array({job}),
                                                  base::MonotonicNow());
         return jsonx::Marshal(summary.at("jobs").at(0).at("chunkLastRow"));
       },
       {R"({"a":1})", R"([1,"x"])", "123456789012345678901234567890", R"(" ")", "null", "null"}},
      {"custom page summary id (id, then customPageId)",
       [](const Given& g) {
         const json page = With(json{{"customPageId", "p2"}}, "id", g);
         return jsonx::Marshal(pages::CustomPageSummary(page).at("id"));
       },
       {R"({"a":1})", R"([1,"x"])", "123456789012345678901234567890", R"(" ")", R"("p2")", R"("p2")"}},
  };
  const std::vector<Given> values = {
      R"({"a":1})", R"([1,"x"])", "123456789012345678901234567890", R"(" ")", "null", std::nullopt};
  for (const Site& site : sites) {
    ASSERT_EQ(site.want.size(), values.size()) << site.name;
    for (size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE(std::string(site.name) + ", given " + values[i].value_or("nothing"));
      EXPECT_EQ(site.bytes(values[i]), site.want[i]);
    }
  }
}

// The report entry as it travels: the object given as the report name is in the chart text.
TEST_F(WholeValuesTest, ReportNameObjectIsSentAsWritten) {
  project_.Write("chart.json", R"({"object":"Account","charts":[{"reportId":"r1","reportName":{"a":1}}]})");
  CliResult r = RunCli(Words({"save", "detail-page-chart", "P", "@chart.json"}), project_.path());
  ASSERT_EQ(r.status, 0) << r;
  std::vector<RecordedRequest> sent = fake_.RequestsTo("POST", kReportSave);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(jsonx::Parse(sent[0].body).at("chartData"),
            R"([{"detailid":null,"isshow":false,"reportid":"r1","reportname":{"a":1},"screening":"无",)"
            R"("sort":0,"title":"","whetherDisableScreening":true}])");
}

}  // namespace
}  // namespace vellora::test
