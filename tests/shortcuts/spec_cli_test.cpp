// The family shortcuts through the whole command line in a vador build: plans filed on a fake
// MetadataService, the workflow reads, and usage errors that send nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/distribution.h"
#include "cli/invocation.h"
#include "cli_fixture.h"
#include "jsonx/writer.h"
#include "shortcuts/shortcuts.h"
#include "support/cli.h"
#include "support/env_guard.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// This line is expected on stderr for filed plans and for usage errors alike. The tests compare
// stderr as a whole, so the trailing newline counts too.
constexpr const char* kFamilyVadorLine =
    "vellora low-code provider: vador (strict_distribution; safety=native_plan_apply_rollback)\n";
constexpr const char* kFamilyPlansPath = "/metadata/v1/plans";

// The escapes spell a Chinese prompt to see the help. The message follows "vellora --help "
// unchanged, so a usage text that itself starts with "vellora" shows the word twice.
std::string FamilyRouted(const std::string& message) {
  return "\n\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help " + message + "\n\n";
}

class ShortcutFamilyCliTest : public ShortcutCliTest {
 protected:
  // GoogleTest builds a new fixture for each test, so the routes, the config and the options file
  // are set up afresh every time.
  ShortcutFamilyCliTest() {
    // The route answers, but the tests below still count requests: a filed plan must cause exactly
    // one, so an added capabilities lookup would fail FiledPlans.
    fake_.On("GET", "/metadata/v1/capabilities", FakeResponse::Json(R"({"capabilities":[]})"));
    fake_.On("POST", kFamilyPlansPath, FakeResponse::Json(R"({"planId":"p-1","status":"draft"})"));
    // The id is above 2^53, so the printed list shows whether large integers keep all their
    // digits.
    fake_.On("GET", "/metadata/v1/workflows", FakeResponse::Json(R"({"items":[{"id":12345678901234567}]})"));
    // The slash in the id is encoded as %2F and so stays inside one path segment.
    fake_.On("GET", "/metadata/v1/workflows/a%2Fb%20c", FakeResponse::Json(R"({"id":"w"})"));
    // The address comes from the running fake, so the config can be written only once fake_
    // exists.
    WriteServiceURL(fake_.url());
    project_.Write("opts.json", R"({"trigger":"onCreate"})");
  }

  // Writes the whole config anew, with "use" selecting the "dev" entry. A test can call it again
  // to replace the address set by the constructor, as the last test does.
  void WriteServiceURL(const std::string& url) const {
    json env = {{"metadataService", {{"url", url}}}, {"accessToken", "AT0"}};
    project_.WriteConfig(jsonx::Marshal(json{{"use", "dev"}, {"dev", env}}));
  }
};

TEST_F(ShortcutFamilyCliTest, FiledPlans) {
  // Expected in both description and remark when the command gives no description. The text
  // contains the label 订单 from that case.
  const std::string order_description = "用于管理订单业务数据。";
  struct Case {
    std::string name;
    std::vector<std::string> words;
    json request;
  };
  // The assign case gives two entries for one profile: the main one without a recordTypeId, then
  // the one for r1. In the create case qoz_order loses its prefix and is filed as order under
  // three keys. The rate 7.1 stays a string, and region is filed under areas.
  const std::vector<Case> cases = {
      {"assign page layout with the main entry first",
       {"assign", "pagelayout", "P", "Account", "L1", "--profile", "p1", "--record-type", "r1",
        "--include-main-record-type"},
       PlanRequest(
           "layouts", "assign",
           {{"objectId", "Account"},
            {"layoutId", "L1"},
            {"assignments",
             {{{"profileId", "p1"}, {"objectId", "Account"}, {"layoutId", "L1"}},
              {{"profileId", "p1"}, {"recordTypeId", "r1"}, {"objectId", "Account"}, {"layoutId", "L1"}}}}})},
      {"create object without the implicit prefix",
       {"create", "object", "P", "订单", "qoz_order", "管理订单"},
       PlanRequest("objects", "create",
                   {{"label", "订单"},
                    {"apiName", "order"},
                    {"name", "order"},
                    {"schemetableName", "order"},
                    {"description", "管理订单"},
                    {"remark", "管理订单"}})},
      {"create object with an access level",
       {"create", "object", "P", "订单", "--accessable=2"},
       PlanRequest("objects", "create",
                   {{"label", "订单"},
                    {"accessable", "2"},
                    {"description", order_description},
                    {"remark", order_description}})},
      {"dated currency rate",
       {"createDatedRate", "currency", "P", "2024-01-01", "USD", "7.1"},
       PlanRequest("currencies", "create-dated-rate",
                   {{"beginDate", "2024-01-01"}, {"rates", {{{"currencyCode", "USD"}, {"rate", "7.1"}}}}})},
      {"workflow with an options file",
       {"create", "workflow", "P", "Account", "W1", "@opts.json"},
       PlanRequest("workflows", "create",
                   {{"trigger", "onCreate"},
                    {"targetobjectid", "Account"},
                    {"targetObjectId", "Account"},
                    {"name", "W1"}})},
      {"fiscal quarter delete",
       {"delFiscalQuarter", "fiscal-years", "P", "q1"},
       PlanRequest("fiscal-years", "delete-quarter", {{"quarterId", "q1"}})},
      {"area create", {"create", "region", "P", "East"}, PlanRequest("areas", "create", {{"name", "East"}})},
      {"dynamic page layout by id",
       {"enable", "pagelayout", "P", "dynamic", "d1"},
       PlanRequest("layouts", "activate",
                   {{"layoutCapability", "dynamic"}, {"id", "d1"}, {"isActive", true}})},
  };
  for (const Case& c : cases) {
    // Clearing per case keeps the counts below from including the plans of earlier cases.
    fake_.ClearRequests();
    CliResult r = Run(c.words);
    ASSERT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.err, kFamilyVadorLine) << c.name;
    // The service's compact reply is expected back indented by two spaces, with its keys in the
    // same order.
    EXPECT_EQ(r.out, "{\n  \"planId\": \"p-1\",\n  \"status\": \"draft\"\n}\n") << c.name;
    std::vector<RecordedRequest> plans = fake_.RequestsTo("POST", kFamilyPlansPath);
    // This has to be an ASSERT, because plans[0] is read next and would be out of range on an
    // empty list.
    ASSERT_EQ(plans.size(), 1u) << c.name;
    EXPECT_EQ(json::parse(plans[0].body), c.request) << c.name;
    // The count above covers plan posts only; this one covers every request, so a stray read would
    // be caught as well.
    EXPECT_EQ(fake_.request_count(), 1u) << c.name;
  }
}

TEST_F(ShortcutFamilyCliTest, WorkflowReads) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string path, query, out;
  };
  const std::string list = "{\n  \"items\": [\n    {\n      \"id\": 12345678901234567\n    }\n  ]\n}\n";
  // A filter of blanks counts as none and leaves the query empty. " A B " is trimmed and its inner
  // space becomes a plus sign in the query, whereas a space in the path of a single workflow
  // becomes %20.
  const std::vector<Case> cases = {
      {"whole list", {"get", "workflow", "P"}, "/metadata/v1/workflows", "", list},
      {"blank filter", {"getList", "workflowRule", "P", " "}, "/metadata/v1/workflows", "", list},
      {"filter with a space",
       {" runtime ", "workflow", "P", " A B "},
       "/metadata/v1/workflows",
       "filter=A+B",
       list},
      {"one workflow",
       {"detail", "workflow", "P", " a/b c "},
       "/metadata/v1/workflows/a%2Fb%20c",
       "",
       "{\n  \"id\": \"w\"\n}\n"},
  };
  for (const Case& c : cases) {
    fake_.ClearRequests();
    CliResult r = Run(c.words);
    ASSERT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(r.out, c.out) << c.name;
    // Guards request(0) below, which needs a recorded request.
    ASSERT_EQ(fake_.request_count(), 1u) << c.name;
    RecordedRequest request = fake_.request(0);
    EXPECT_EQ(request.method, "GET") << c.name;
    EXPECT_EQ(request.path, c.path) << c.name;
    EXPECT_EQ(request.query, c.query) << c.name;
    EXPECT_EQ(request.body, "") << c.name;
  }
}

TEST_F(ShortcutFamilyCliTest, UsageErrorsSendNothing) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
    std::string message;
  };
  // Verbs are trimmed and aliases resolved before the message is built: " detail" with
  // workflowRule reports "detail workflow", and desktop is refused under the name pc. A blank
  // workflow id counts as missing.
  const std::vector<Case> cases = {
      {"workflow list with two filters",
       {"get", "workflow", "P", "a", "b"},
       "vellora get workflow <projectPath> [object-id-or-filter]"},
      {"workflow detail without id",
       {" detail", "workflowRule", "P"},
       "vellora detail workflow <projectPath> <workflow-id>"},
      {"workflow detail with a blank id",
       {"validDelete", "workflow", "P", " "},
       "vellora validDelete workflow <projectPath> <workflow-id>"},
      {"workflow detail with two ids",
       {"editInfo", "workflow", "P", "a", "b"},
       "vellora editInfo workflow <projectPath> <workflow-id>"},
      {"assign page layout without a profile",
       {"assign", "pagelayout", "P", "Account", "L1"},
       "vellora assign pagelayout requires at least one --profile <profileId>"},
      {"create validation rule with three values",
       {"create", "validationRule", "P", "acc", "R1", "x"},
       "vellora create validationRule <projectPath> <objectPrefix> <ruleName> <ruleContent> <errorMessage> "
       "now "
       "creates a MetadataService plan"},
      {"an unreadable spec file",
       {"update", "pagelayout", "P", "L1", "@missing.json"},
       "open missing.json: no such file or directory"},
      {"page layout kind pc", {"update", "pagelayout", "P", "desktop"}, "unsupported pagelayout kind: pc"},
  };
  for (const Case& c : cases) {
    CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, kFamilyVadorLine + FamilyRouted(c.message)) << c.name;
  }
  // Requests are not cleared between the cases, so this single check covers all of them.
  EXPECT_EQ(fake_.request_count(), 0u);
}

// The two filters alone would be a usage error, as the test above shows. Expecting the address
// message here pins the order of the two checks.
TEST_F(ShortcutFamilyCliTest, WorkflowReadReportsABadAddressBeforeItsUsage) {
  // The provider line refuses such an address earlier, so the adapter is called directly.
  WriteServiceURL("ftp://metadata.example");
  std::ostringstream out, err;
  try {
    // With no command line around the call, the Error arrives as thrown, so its text is compared
    // without the provider line and the help prompt.
    shortcuts::HandleLowCodeShortcut(
        cli::Invocation::From({"get", "workflow", project_.path(), "a", "b"}, out, err, project_.path()));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "MetadataService/VADOR URL must use http or https, got \"ftp://metadata.example\"");
  }
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
