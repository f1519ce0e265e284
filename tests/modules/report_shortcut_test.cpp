// The report modules in the shipped build: each row posts the report shortcut's body to its API
// service path; the pairs without a row are refused, and a bad body stops the command before the
// configuration is read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// Every POST gets the same answer whatever its path, so the tests judge a command by the request
// recorded in fake_ and by the one output line.
class ReportModuleTest : public ModulesTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    // The answer has its keys out of order, markup in a text and a 17-digit number above 2^53.
    // Passed through a double, 12345678901234567 would come back as 12345678901234568.
    fake_.On("POST", "*", FakeResponse::Json(R"({"code":200,"data":{"b":"<x>","a":12345678901234567}})"));
    // The id r0 must not reach the service: the create row expects no id, and the update row
    // expects the r1 of the command line.
    project_.Write("matrix.json",
                   R"({"id":"r0","fields":["amount"],"rowGroups":["a"],"lengthwaysgroupone":"c",)"
                   R"("n":12345678901234567})");
    // The value middle is neither first nor end, the two that the check accepts, so this file
    // serves the refusal test.
    project_.Write("ratio.json", R"({"objecta":"A","dateFieldId":"d","datelocation":"middle"})");
  }
  static constexpr const char* kReportAnswerLine =
      "{\"code\":200,\"data\":{\"a\":12345678901234567,\"b\":\"\\u003cx\\u003e\"}}\n";
};

TEST_F(ReportModuleTest, RowsPostTheShortcutBody) {
  // The first four members come from matrix.json. The rest is added to the body; groups repeats
  // rowGroups, so ["a"] becomes {"rows":["a"]}.
  const json matrix = {{"fields", {"amount"}},   {"rowGroups", {"a"}},          {"lengthwaysgroupone", "c"},
                       {"n", 12345678901234567}, {"groups", {{"rows", {"a"}}}}, {"type", "Matrix"},
                       {"reporttype", "Matrix"}, {"issolvane", "true"},         {"totalrecord", "1"},
                       {"scope", "user"}};
  json matrix_update = matrix;
  matrix_update["id"] = "r1";
  struct Case {
    std::string name;
    std::vector<std::string> words;  // "P" stands for the project path
    std::string path;
    json body;
  };
  // Create and update of a matrix post to the same path and differ only in the id of the body. The
  // folder save joins the id from its own word with the name from the inline JSON.
  const std::vector<Case> cases = {
      {"typed create",
       {"create", "reportMatrix", "P", "@matrix.json"},
       "/apisvc/api/report/tab/saveReport",
       matrix},
      {"typed update by id",
       {"editSave", "reportMatrix", "P", "r1", "@matrix.json"},
       "/apisvc/api/report/tab/saveReport",
       matrix_update},
      {"report list",
       {"get", "report", "P"},
       "/apisvc/api/report/tab/getReportList",
       {{"page", 1}, {"pageSize", 20}}},
      {"reports detail",
       {"detail", "reports", "P", "r1"},
       "/apisvc/api/report/tab/getReportDetail",
       {{"id", "r1"}}},
      {"report delete",
       {"delete", "report", "P", "r1", "yes"},
       "/apisvc/api/report/base/deleteReport",
       {{"id", "r1"}, {"confirmdelete", "yes"}}},
      {"folder list",
       {"getList", "reportFolder", "P"},
       "/apisvc/api/report/tab/getReportFolders",
       json::object()},
      {"folder create",
       {"create", "reportFolder", "P", "Sales"},
       "/apisvc/api/report/folder/addReportFolder",
       {{"name", "Sales"}}},
      {"folder save",
       {"save", "reportFolder", "P", "f1", R"({"name":"N"})"},
       "/apisvc/api/report/folder/updateReportFolder",
       {{"id", "f1"}, {"name", "N"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second row would find two requests, and request(0) would be that of the
    // first row.
    fake_.ClearRequests();
    std::vector<std::string> words = c.words;
    for (std::string& w : words) {
      if (w == "P") w = project_.path();
    }
    CliResult r = Run(words);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kReportAnswerLine);
    EXPECT_EQ(r.err, kProviderLine);
    // An ASSERT, because request(0) is read next and needs a recorded request.
    ASSERT_EQ(fake_.request_count(), 1u);
    RecordedRequest req = fake_.request(0);
    EXPECT_EQ(req.Summary(), "POST " + c.path);
    EXPECT_EQ(req.Header("accessToken"), "AT0");
    // Compared as decoded JSON: member order does not count, but an extra or absent member fails.
    EXPECT_EQ(json::parse(req.body), c.body);
  }
}

TEST_F(ReportModuleTest, RefusalsSendNothing) {
  const std::string p = project_.path();
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string error;
  };
  // The first four rows fail on the pair of words. The last two name a known pair and fail while
  // the body is made: one on a checked value, one because @missing.json is read as a file and not
  // sent as an id.
  const std::vector<Case> cases = {
      {"typed delete has no row",
       {"delete", "reportTabular", p, "x"},
       "unsupported command: vellora delete reportTabular"},
      {"report editInfo has no row",
       {"editInfo", "report", p, "r1"},
       "unsupported command: vellora editInfo report"},
      {"folder add has no row",
       {"add", "reportFolder", p, "S"},
       "unsupported command: vellora add reportFolder"},
      {"folder modify has no row",
       {"modify", "reportFolder", p, "f1"},
       "unsupported command: vellora modify reportFolder"},
      {"a failed check",
       {"create", "reportRatio", p, "@ratio.json"},
       "vellora reportRatio datelocation must be first or end"},
      {"a missing file is no id",
       {"detail", "report", p, "@missing.json"},
       "open missing.json: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kProviderLine + Routed(c.error));
  }
  // Requests are not cleared between the rows, so this one count covers the whole table.
  EXPECT_EQ(fake_.request_count(), 0u);
}

// The body comes before the configuration: a folder without one reports the usage first.
TEST_F(ReportModuleTest, BodyErrorsComeBeforeTheConfiguration) {
  TempDir bare{"vellora-report-module-*"};
  // Two things are wrong here, the absent folder id and the absent configuration; the usage text
  // shows which is noticed first.
  CliResult usage = Run({"delete", "reportFolder", bare.path()});
  EXPECT_EQ(usage.status, 1);
  EXPECT_NE(usage.err.find("vellora delete reportFolder <projectPath> <folderId>"), std::string::npos)
      << usage;
  // With the id given the body is complete, so the configuration is the next thing to fail.
  CliResult config = Run({"delete", "reportFolder", bare.path(), "f1"});
  EXPECT_EQ(config.status, 1);
  EXPECT_NE(config.err.find("no valid vellora-cli config found in " + bare.path()), std::string::npos)
      << config;
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
