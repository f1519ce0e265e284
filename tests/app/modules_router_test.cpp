#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "modules/fixture.h"
#include "shortcuts/shortcuts.h"

namespace vellora::test {
namespace {

using nlohmann::json;

class RouterTest : public ModulesTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    fake_.On("POST", "*", FakeResponse::Json(R"({"code":200,"data":{"b":"<x>","a":12345678901234567}})"));
  }
  // Low-code shortcut pairs print the provider line first, then reach the same rows.
  static std::string ProviderLine(const std::vector<std::string>& words) {
    return shortcuts::IsLowCodeShortcut(words[0], words[1]) ? kProviderLine : "";
  }
  static constexpr const char* kAnswerLine =
      "{\"code\":200,\"data\":{\"a\":12345678901234567,\"b\":\"\\u003cx\\u003e\"}}\n";
};

// Commands that reach one row: where they post, what they send, what they print.
TEST_F(RouterTest, TableRowsPostAndPrintCompactJSON) {
  ASSERT_TRUE(shortcuts::IsLowCodeShortcut("get", "role"));
  project_.Write("body.json", R"({"name":"Sales","parentId":1234567890123456789})");
  struct Case {
    const char* name;
    std::vector<std::string> words;  // "P" stands for the project path
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"get role", {"get", "role", "P"}, "/setup/api/role/queryRole", "{}"},
      {"delete role by id",
       {"delete", "role", "P", "123"},
       "/setup/api/role/deleteRole",
       R"({"id":"123","roleid":"123"})"},
      {"delete id taken as typed",
       {"delete", "role", "P", " 0012 "},
       "/setup/api/role/deleteRole",
       R"({"id":" 0012 ","roleid":" 0012 "})"},
      {"delete with an object body",
       {"delete", "role", "P", R"({"id":5})"},
       "/setup/api/role/deleteRole",
       R"({"id":5})"},
      {"delete naming its record by another id member",
       {"delete", "role", "P", R"({"roleId":"r1","name":""})"},
       "/setup/api/role/deleteRole",
       R"({"name":"","roleId":"r1"})"},
      {"body from a file keeps its integers",
       {"create", "role", "P", "@body.json"},
       "/setup/api/role/saveRole",
       R"({"name":"Sales","parentId":1234567890123456789})"},
      {"percent-encoded body",
       {"update", "role", "P", "%7B%22a%22%3A1%7D", "ignored"},
       "/setup/api/role/editSaveRole",
       R"({"a":1})"},
      {"empty second word leaves the body empty",
       {"update", "role", "P", ""},
       "/setup/api/role/editSaveRole",
       "{}"},
      {"API service row", {"detail", "dashboard", "P"}, "/apisvc/api/dashboard/getDashboardList", "{}"},
      {"dashboard getList shares the path",
       {"getList", "dashboard", "P"},
       "/apisvc/api/dashboard/getDashboardList",
       "{}"},
      {"alias of the module word", {"get", "api-register", "P"}, "/setup/api/register/list", "{}"},
      {"delete keys follow the aliased word",
       {"delete", "apiRegister", "P", "9"},
       "/setup/api/register/delete",
       R"({"apiRegistrarid":"9","id":"9"})"},
      {"fields without get is a table row",
       {"detail", "fields", "P"},
       "/setup/api/fieldSetup/detailField",
       "{}"},
      {"misspelled path",
       {"newInfo", "approvalProcess", "P"},
       "/setup/api/approvalsetup/editAapproval",
       "{}"},
      {"empty project path is the working directory",
       {"get", "view", ""},
       "/setup/api/view/list/getViewList",
       "{}"},
      {"no project path at all", {"get", "profile"}, "/setup/api/profile/listAll", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearRequests();
    std::vector<std::string> words = c.words;
    for (std::string& w : words) {
      if (w == "P") w = project_.path();
    }
    CliResult r = Run(words);
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, kAnswerLine);
    EXPECT_EQ(r.err, ProviderLine(words));
    ASSERT_EQ(fake_.request_count(), 1u);
    RecordedRequest req = fake_.request(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, c.path);
    EXPECT_EQ(req.body, c.body);
    EXPECT_EQ(req.Header("accessToken"), "AT0");
  }
}

// What nothing serves and bad input: a clear error, exit status 1, nothing printed on standard
// output and no request.
TEST_F(RouterTest, RefusalsSendNothing) {
  const std::string p = project_.path();
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {"unknown pair", {"frobnicate", "widget"}, "unsupported command: vellora frobnicate widget"},
      {"module words match exactly", {"get", "Role", p}, "unsupported command: vellora get Role"},
      {"named after aliasing", {"frob", "api-register", p}, "unsupported command: vellora frob apiRegistrar"},
      {"report module without a row",
       {"delete", "reportTabular", p},
       "unsupported command: vellora delete reportTabular"},
      {"deferred site",
       {"get", "site", "x"},
       "get site is deferred to P4 or a later task in the kiv rewrite"},
      {"deferred jsp",
       {"create", "jsp", "x"},
       "create jsp is deferred to P4 or a later task in the kiv rewrite"},
      {"deferred skill", {"x", "skill"}, "x skill is deferred to P4 or a later task in the kiv rewrite"},
      {"highcode other than format", {"get", "highcode", p}, "unsupported highcode action: get"},
      {"delete without an id",
       {"delete", "role", p},
       "vellora delete role <projectPath> <id|encodedBodyJson>"},
      {"delete with an empty id",
       {"delete", "role", p, ""},
       "vellora delete role <projectPath> <id|encodedBodyJson>"},
      {"delete with a blank id",
       {"delete", "role", p, "  "},
       "vellora delete role <projectPath> <id|encodedBodyJson>"},
      {"delete with an empty object",
       {"delete", "role", p, "{}"},
       "vellora delete role <projectPath> <id|encodedBodyJson>"},
      // A body that names no record would be a delete of nothing, or of everything.
      {"delete with an empty id member",
       {"delete", "role", p, R"({"id":""})"},
       "refused to post /setup/api/role/deleteRole: the JSON body names no record (give a non-blank \"id\")"},
      {"delete with a blank id member",
       {"delete", "role", p, R"({"id":"  ","name":"Sales"})"},
       "refused to post /setup/api/role/deleteRole: the JSON body names no record (give a non-blank \"id\")"},
      {"delete with a null id member",
       {"delete", "role", p, R"({"id":null,"roleid":{}})"},
       "refused to post /setup/api/role/deleteRole: the JSON body names no record (give a non-blank \"id\")"},
      // A blank id is never sent, whatever other member names a record beside it.
      {"delete with a blank id beside another id member",
       {"delete", "role", p, R"({"id":"","roleId":"r1"})"},
       "refused to post /setup/api/role/deleteRole: the JSON body names no record (give a non-blank \"id\")"},
      {"menu delete",
       {"delete", "menu", p, R"({"tabId":[]})"},
       "refused to post /setup/api/customTab/deleteTab: the JSON body names no record (give a non-blank "
       "\"tabId\")"},
      {"schedule job delete",
       {"delete", "scheduleJob", p, R"({"id":""})"},
       "refused to post /setup/api/schedulAbleprg/delete: the JSON body names no record (give a non-blank "
       "\"id\")"},
      {"page layout delete",
       {"delete", "pagelayout", p, R"({"id":" "})"},
       "refused to post /setup/api/layout/deleteButton: the JSON body names no record (give a non-blank "
       "\"id\")"},
      {"profile delete",
       {"delete", "profile", p, R"({"name":"x"})"},
       "refused to post /setup/api/profile/delProfile: the JSON body names no record (give a non-blank "
       "\"id\")"},
      {"delete of an id that is not UTF-8",
       {"delete", "role", p, "\xffr1"},
       R"(vellora delete role: id "\xffr1" is not valid UTF-8)"},
      {"delete with broken JSON is no id",
       {"delete", "role", p, "{\"id\":"},
       "delete role: encodedBodyJson is not valid JSON: unexpected end of JSON input"},
      {"update with a word that is no JSON",
       {"update", "role", p, "abc"},
       "update role: encodedBodyJson is not valid JSON: invalid character 'a' looking for beginning of "
       "value"},
      {"report row",
       {"detail", "report", p},
       "vellora detail report <projectPath> <reportId|encodedBodyJson>"},
      {"report folder row",
       {"create", "reportFolder", p, "{}"},
       "vellora create reportFolder JSON requires name"},
      // Later parts of the tool: refused, never a silent success.
      {"fields get needs a prefix", {"get", "fields", p}, "vellora get fields <projectPath> <prefix>"},
      {"verbs compared exactly", {"FORMAT", "classes", p}, "unsupported classes action: FORMAT"},
      {"schedule publish is the timer publish", {"publish", "schedule"}, "vellora publish <resource> <name>"},
      {"test classes",
       {"test", "classes"},
       "test classes is not part of the standalone compiler/publisher; it would introduce a main-svc runtime "
       "dependency"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = Run(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ProviderLine(c.words) + Routed(c.error));
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(RouterTest, FileArgumentErrorsAreNeverIds) {
  project_.Write("list.json", "[1]");
  const std::string p = project_.path();
  for (std::string arg : {"@missing.json", "@list.json"}) {
    SCOPED_TRACE(arg);
    CliResult r = Run({"delete", "role", p, arg});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\u8bf7\u67e5\u770b\u5e2e\u52a9\uff1avellora --help "), std::string::npos) << r;
    EXPECT_EQ(r.err.find("roleid"), std::string::npos) << r;
  }
  EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(RouterTest, RejectedTokenIsRenewedOnceAndTheRetryPrinted) {
  fake_.Enqueue("POST", "/setup/api/role/queryRole",
                FakeResponse::Json(R"({"returnInfo":"accessToken无效"})"));
  fake_.Enqueue("POST", "/setup/api/role/queryRole", FakeResponse::Json(R"({"list":[]})"));
  CliResult r = Run({"get", "role", project_.path()});
  EXPECT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.out, "{\"list\":[]}\n");
  auto posts = fake_.RequestsTo("POST", "/setup/api/role/queryRole");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].Header("accessToken"), "AT0");
  EXPECT_EQ(posts[1].Header("accessToken"), "AT1");
  EXPECT_EQ(TokenRequests(), 1u);
}

TEST_F(RouterTest, MeridaneProjects) {
  Configure({{"platformMode", "meridane"}, {"mainAppUrl", fake_.url()}});
  // A table row that is no shortcut reaches the request layer, which refuses it.
  ASSERT_FALSE(shortcuts::IsLowCodeShortcut("download", "identityProvider"));
  CliResult row = Run({"download", "identityProvider", project_.path()});
  EXPECT_EQ(row.status, 1);
  EXPECT_EQ(row.err, Routed("setup/api service request is not yet supported for platformMode=meridane; no "
                            "Solvane setup-svc/api-svc fallback is allowed"));
  // A shortcut pair is refused by the meridane low-code entry after the provider line.
  CliResult shortcut = Run({"get", "role", project_.path()});
  EXPECT_EQ(shortcut.status, 1);
  EXPECT_EQ(shortcut.err.rfind(kProviderLine, 0), 0u) << shortcut;
  EXPECT_EQ(fake_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
