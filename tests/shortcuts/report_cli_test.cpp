// The report shortcuts through the whole command line in a vador build: reads posted to the
// MetadataService query endpoints, writes filed as plans of the domain "reports", and refusals
// that send nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "jsonx/writer.h"
#include "support/cli.h"
#include "support/fake_server.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The provider line goes to stderr on success and on refusal alike, so the tests compare it as
// part of the whole stderr text. It also appears for projects configured as meridane.
constexpr const char* kReportCliVadorLine =
    "vellora low-code provider: vador (strict_distribution; safety=native_plan_apply_rollback)\n";
constexpr const char* kReportCliPlansPath = "/metadata/v1/plans";

// Builds the frame a refusal is printed in: a newline, the prompt pointing to vellora --help, the
// message, then two newlines. With the provider line in front this is the exact stderr of a
// refused command.
std::string ReportCliRouted(const std::string& message) {
  return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
}

class ReportShortcutCliTest : public ShortcutCliTest {
 protected:
  ReportShortcutCliTest() {
    fake_.On("GET", "/metadata/v1/capabilities", FakeResponse::Json(R"({"capabilities":[]})"));
    fake_.On("POST", kReportCliPlansPath, FakeResponse::Json(R"({"planId":"p-1"})"));
    // The wildcard answers the read endpoints and the login, while a plan must still get the
    // planId of the route above. The key z stands before a so that sorted output would be noticed,
    // and the large number would show a pass through a double.
    fake_.On("POST", "*", FakeResponse::Json(R"({"z":1,"a":12345678901234567})"));
    // The fake server's address has to be known by now, because it is written into the project's
    // configuration.
    Configure({{"metadataService", {{"url", fake_.url()}}}, {"accessToken", "AT0"}});
    // The id "other" differs from the ids typed in the cases, which shows whether it was dropped,
    // replaced or kept.
    project_.Write("spec.json", R"({"id":"other","name":"Orders","n":12345678901234567})");
    project_.Write("ratio.json", R"({"objecta":"Opportunity","dateFieldId":"closeDate"})");
    // The blanks and the capital letter in optionb are there to be normalised: the plan must carry
    // "outer".
    project_.Write("matrix.json",
                   R"({"fields":["amount"],"rows":["a"],"columns":["b"],"objectb":"Account","bfindid":"acc",)"
                   R"("optionb":" Outer "})");
    // Three entries in rows is one more than a matrix report may have.
    project_.Write("matrix3.json", R"({"fields":["amount"],"rows":["a","b","c"],"columns":["d"]})");
  }

  // Wraps the settings as the environment "dev" and selects it. A test that calls this again
  // relies on its settings replacing those of the constructor.
  void Configure(const json& env) const {
    project_.WriteConfig(jsonx::Marshal(json{{"use", "dev"}, {"dev", env}}));
  }
};

TEST_F(ReportShortcutCliTest, ReadsPostTheirBody) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string path;
    json body;
  };
  // Reads go to the :query and :detail endpoints of reports and report folders. The verb is
  // trimmed, so " editInfo " works. A detail read from a file sends the whole document as the
  // body, not just its id.
  const std::vector<Case> cases = {
      {"report list defaults",
       {"get", "report", "P"},
       "/metadata/v1/reports:query",
       {{"page", 1}, {"pageSize", 20}}},
      {"positional list",
       {"getList", "reports", "P", "f1", "", "2"},
       "/metadata/v1/reports:query",
       {{"folderId", "f1"}, {"page", 2}, {"pageSize", 20}}},
      {"report detail", {" editInfo ", "report", "P", " r1 "}, "/metadata/v1/reports:detail", {{"id", "r1"}}},
      {"report detail from a file",
       {"detail", "reports", "P", "@spec.json"},
       "/metadata/v1/reports:detail",
       {{"id", "other"}, {"name", "Orders"}, {"n", 12345678901234567}}},
      {"folder list without a word",
       {"getList", "reportFolder", "P"},
       "/metadata/v1/report-folders:query",
       json::object()},
      {"folder list by keyword",
       {"get", "reportFolder", "P", " sales "},
       "/metadata/v1/report-folders:query",
       {{"searchKeyWord", "sales"}}},
      {"folder detail",
       {"detail", "reportFolder", "P", "f1"},
       "/metadata/v1/report-folders:detail",
       {{"id", "f1"}}},
  };
  for (const Case& c : cases) {
    fake_.ClearRequests();
    CliResult r = Run(c.words);
    ASSERT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.err, kReportCliVadorLine) << c.name;
    // The answer is printed in the server's key order, z before a, and with all digits of the
    // number. Comparing text and not parsed JSON is what makes both visible.
    EXPECT_EQ(r.out, "{\n  \"z\": 1,\n  \"a\": 12345678901234567\n}\n") << c.name;
    // A count of one shows that a configured access token makes a login needless, and it guards
    // the access to request(0).
    ASSERT_EQ(fake_.request_count(), 1u) << c.name;
    RecordedRequest sent = fake_.request(0);
    EXPECT_EQ(sent.Summary(), "POST " + c.path) << c.name;
    EXPECT_EQ(sent.Header("content-type"), "application/json; charset=utf-8") << c.name;
    // The token comes from the configuration and travels in its own header.
    EXPECT_EQ(sent.Header("accessToken"), "AT0") << c.name;
    EXPECT_EQ(json::parse(sent.body), c.body) << c.name;
  }
}

TEST_F(ReportShortcutCliTest, WritesAreFiledAsPlans) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string operation;
    json spec;
  };
  // The plan's operation is not the typed verb: update and modify become upsert, remove becomes
  // delete, and folder writes carry the prefix "folder-". The ratio report derives several fields
  // from dateFieldId: closeDate is copied to transversegroupone and datecon, and
  // mainobjectcolumnid becomes "totalrecord,closeDate". The matrix keeps its rows and columns and
  // repeats them under groups.
  const std::vector<Case> cases = {
      {"create drops the id",
       {"create", "report", "P", "@spec.json"},
       "create",
       {{"name", "Orders"}, {"n", 12345678901234567}}},
      {"update takes the id word",
       {"update", "report", "P", "r1", "@spec.json"},
       "upsert",
       {{"id", "r1"}, {"name", "Orders"}, {"n", 12345678901234567}}},
      {"remove with confirmation",
       {"remove", "reports", "P", "r1", "yes"},
       "delete",
       {{"id", "r1"}, {"confirmdelete", "yes"}}},
      {"folder create: the name word wins",
       {"create", "reportFolder", "P", "Sales", R"({"name":"Other"})"},
       "folder-create",
       {{"name", "Sales"}}},
      {"folder update by id alone", {"editSave", "reportFolder", "P", "f1"}, "folder-update", {{"id", "f1"}}},
      {"folder delete", {"delete", "reportFolder", "P", "f1"}, "folder-delete", {{"id", "f1"}}},
      {"ratio report",
       {"create", "reportRatio", "P", "@ratio.json"},
       "create",
       {{"objecta", "Opportunity"},
        {"dateFieldId", "closeDate"},
        {"type", "ratio"},
        {"reporttype", "ratio"},
        {"issolvane", "true"},
        {"totalrecord", "1"},
        {"scope", "user"},
        {"transversegroupone", "closeDate"},
        {"datecon", "closeDate"},
        {"transversedatetypeone", "month"},
        {"mainobjectcolumnid", "totalrecord,closeDate"}}},
      {"matrix update",
       {"modify", "reportMatrix", "P", "r9", "@matrix.json"},
       "upsert",
       {{"id", "r9"},
        {"fields", {"amount"}},
        {"rows", {"a"}},
        {"columns", {"b"}},
        {"groups", {{"rows", {"a"}}, {"columns", {"b"}}}},
        {"objectb", "Account"},
        {"bfindid", "acc"},
        {"optionb", "outer"},
        {"type", "Matrix"},
        {"reporttype", "Matrix"},
        {"issolvane", "true"},
        {"totalrecord", "1"},
        {"scope", "user"}}},
  };
  for (const Case& c : cases) {
    fake_.ClearRequests();
    CliResult r = Run(c.words);
    ASSERT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.out, "{\n  \"planId\": \"p-1\"\n}\n") << c.name;
    // Picking out the plan requests first and checking the total afterwards shows both that one
    // plan was filed and that nothing else was sent.
    std::vector<RecordedRequest> plans = fake_.RequestsTo("POST", kReportCliPlansPath);
    ASSERT_EQ(plans.size(), 1u) << c.name;
    EXPECT_EQ(json::parse(plans[0].body), PlanRequest("reports", c.operation, c.spec)) << c.name;
    EXPECT_EQ(fake_.request_count(), 1u) << c.name;
  }
}

TEST_F(ReportShortcutCliTest, RefusalsSendNothing) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string message;
  };
  // The verb in " newInfo" is echoed with its blank, so the message has two blanks after the
  // colon, whereas NormalizeReportShortcut names a padded verb trimmed. The typed create without a
  // spec puts its own usage text in front of the one raised by the plain report create. The typed
  // words can be saved but neither read nor deleted.
  const std::vector<Case> cases = {
      {"a missing detail file is no id",
       {"detail", "report", "P", "@missing.json"},
       "open missing.json: no such file or directory"},
      {"matrix with three row groups",
       {"create", "reportMatrix", "P", "@matrix3.json"},
       "vellora reportMatrix supports up to 2 row groups; a third row group is not persisted by main-svc"},
      {"typed words have no reads",
       {"get", "reportMatrix", "P"},
       "unsupported reportMatrix shortcut action: get"},
      {"typed words have no deletes",
       {"delete", "reportTabular", "P", "x"},
       "unsupported reportTabular shortcut action: delete"},
      {"report verb named untrimmed",
       {" newInfo", "report", "P"},
       "unsupported report shortcut action:  newInfo"},
      {"folder verb",
       {"validDelete", "reportFolder", "P"},
       "unsupported reportFolder shortcut action: validDelete"},
      {"page that is no number",
       {"get", "reports", "P", "f1", "k", "x"},
       "vellora get report: page must be an integer"},
      {"update without an id",
       {"update", "report", "P", R"({"name":"x"})"},
       "vellora update report: report id is required"},
      {"typed create without a spec",
       {"create", "reportSummary", "P"},
       "vellora create reportSummary <projectPath> <encodedReportJson|@file>: vellora create report "
       "<projectPath> <encodedReportJson>"},
  };
  for (const Case& c : cases) {
    fake_.ClearRequests();
    CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, kReportCliVadorLine + ReportCliRouted(c.message)) << c.name;
    // Each refusal must come before the first request, so that a wrong word cannot leave a plan
    // behind.
    EXPECT_EQ(fake_.request_count(), 0u) << c.name;
  }
}

// A read's body is built before its client: in a meridane project without a token the client
// logs in to the main application first, but a bad argument stops the command before that.
TEST_F(ReportShortcutCliTest, BodyErrorsComeBeforeTheClient) {
  // There is no accessToken here, only a user name and password, so any client that gets built
  // must log in first.
  Configure({{"platformMode", "meridane"},
             {"mainAppUrl", fake_.url()},
             {"metadataService", {{"url", fake_.url()}}},
             {"auth", {{"username", "amy"}, {"password", "pw"}}}});
  CliResult bad_page = Run({"get", "report", "P", "f1", "k", "x"});
  EXPECT_EQ(bad_page.err,
            kReportCliVadorLine + ReportCliRouted("vellora get report: page must be an integer"));
  EXPECT_EQ(fake_.request_count(), 0u);
  // This is the counterpart of the call above. With a valid body the login does happen, so the
  // zero requests before it come from the bad page and not from a login that was never needed.
  // Only the login is checked, not the outcome of the read.
  CliResult fine_page = Run({"get", "report", "P"});
  EXPECT_EQ(fake_.RequestsTo("POST", "/distributor.action").size(), 1u) << fine_page;
}

TEST_F(ReportShortcutCliTest, MeridaneProjectsFileNoReportPlans) {
  // The token is configured this time, so a login cannot be the request that the zero below rules
  // out.
  Configure({{"platformMode", "meridane"},
             {"mainAppUrl", fake_.url()},
             {"metadataService", {{"url", fake_.url()}}},
             {"accessToken", "AT0"}});
  // The same words file a plan in the default project of this fixture, so the refusal comes from
  // the platform mode and not from the arguments.
  CliResult r = Run({"create", "report", "P", "@spec.json"});
  EXPECT_EQ(r.status, 1);
  // Only part of the message is compared, and on failure the whole result is printed.
  EXPECT_NE(r.err.find("meridane reports writes are pending a verified main-app persistence projection"),
            std::string::npos)
      << r;
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
