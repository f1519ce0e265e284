#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "modules/user_commands.h"
#include "setup_command_fixture.h"

namespace vellora::test {
namespace {

using UserScheduleTest = SetupCommandTest;

TEST_F(UserScheduleTest, CommandsPostTheirBodies) {
  project_.Write("u.json", R"({"id":1234567890123456789,"dataJson":"x"})");
  struct Case {
    const char* name;
    std::vector<std::string> words;  // "P" stands for the project path
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"lookup defaults",
       {"getList", "scheduleJob", "P"},
       "/setup/api/lookup/getLookupData",
       R"({"page":1,"pageSize":9999,"prefix":"vlp","searchKeyWord":""})"},
      {"lookup blank body sends the defaults",
       {"getList", "scheduleJob", "P", "  "},
       "/setup/api/lookup/getLookupData",
       R"({"page":1,"pageSize":9999,"prefix":"vlp","searchKeyWord":""})"},
      {"lookup merged",
       {"getList", "scheduleJob", "P", R"({"searchKeyWord":"job","pageSize":5,"x":true})"},
       "/setup/api/lookup/getLookupData",
       R"({"page":1,"pageSize":5,"prefix":"vlp","searchKeyWord":"job","x":true})"},
      {"schedule generic get", {"get", "scheduleJob", "P"}, "/setup/api/schedulAbleprg/list", "{}"},
      {"schedule generic delete",
       {"delete", "scheduleJob", "P", "j1"},
       "/setup/api/schedulAbleprg/delete",
       R"({"id":"j1","scheduleJobid":"j1"})"},
      {"user list without argument", {"get", "user", "P"}, "/setup/api/usermange/queryUserList", "{}"},
      {"user views blank", {"views", "user", "P", " "}, "/setup/api/usermange/queryUser", "{}"},
      {"create drops sendEmail, flag true",
       {"create", "user", "P", R"({"name":"a","sendEmail":"yes"})"},
       "/setup/api/usermange/saveUser",
       R"({"dataJson":"{\"name\":\"a\"}","sendemail":true})"},
      {"create keeps isSendEmail, escapes html",
       {"create", "user", "P", R"({"name":"<a>","isSendEmail":"y","sendemail":0})"},
       "/setup/api/usermange/saveUser",
       R"({"dataJson":"{\"isSendEmail\":\"y\",\"name\":\"\\u003ca\\u003e\"}","sendemail":true})"},
      {"create form",
       {"create", "user", "P", " amy ", " p1 ", " "},
       "/setup/api/usermange/saveUser",
       R"({"dataJson":"{\"name\":\"amy\",\"profileId\":\"p1\"}","sendemail":false})"},
      {"create form with email",
       {"create", "user", "P", "amy", "p1", "a@b.c"},
       "/setup/api/usermange/saveUser",
       R"({"dataJson":"{\"email\":\"a@b.c\",\"name\":\"amy\",\"profileId\":\"p1\"}","sendemail":false})"},
      {"save with dataJson unchanged",
       {"save", "user", "P", "@u.json"},
       "/setup/api/usermange/saveUser",
       R"({"dataJson":"x","id":1234567890123456789})"},
      {"update wraps without flag",
       {"update", "user", "P", R"({"id":1234567890123456789})"},
       "/setup/api/usermange/editandsave",
       R"({"dataJson":"{\"id\":1234567890123456789}"})"},
      {"disable forces isusing",
       {"disable", "user", "P", R"({"id":"u1","isusing":"true"})"},
       "/setup/api/usermange/editandsave",
       R"({"dataJson":"{\"id\":\"u1\",\"isusing\":\"false\"}"})"},
      {"delete forces isusing also with dataJson",
       {"delete", "user", "P", R"({"dataJson":"{\"id\":7}"})"},
       "/setup/api/usermange/editandsave",
       R"({"dataJson":"{\"dataJson\":\"{\\\"id\\\":7}\",\"isusing\":\"false\"}"})"},
      {"deactivate bare id",
       {"deactivate", "user", "P", " u1 "},
       "/setup/api/usermange/editandsave",
       R"({"dataJson":"{\"id\":\"u1\",\"isusing\":\"false\"}"})"},
      // The way back the user guide gives: the deactivation's own request with "true".
      {"reactivate by update",
       {"update", "user", "P", R"({"id":"u1","isusing":"true"})"},
       "/setup/api/usermange/editandsave",
       R"({"dataJson":"{\"id\":\"u1\",\"isusing\":\"true\"}"})"},
      {"view bare id",
       {"view", "user", "P", "u1"},
       "/setup/api/usermange/viewUser",
       R"({"id":"u1","userId":"u1"})"},
      {"resetpw bare id",
       {"resetpw", "user", "P", "u1"},
       "/setup/api/usermange/resetpw",
       R"({"checkedid":"u1","id":"u1","userId":"u1"})"},
      {"mfa-unbind bare id",
       {"mfa-unbind", "user", "P", "u1"},
       "/setup/api/usermange/unBindMfa",
       R"({"checkedid":"u1","id":"u1","userId":"u1"})"},
      {"choseemail object",
       {"choseemail", "user", "P", R"({"a":1})"},
       "/setup/api/usermange/choseemail",
       R"({"a":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedRequest req = ExpectOnePost(c.words, kAnswer);
    EXPECT_EQ(req.path, c.path);
    EXPECT_EQ(req.body, c.body);
  }
}

TEST_F(UserScheduleTest, RefusalsSendNothing) {
  const std::string k_no_user = " user: the JSON body names no user (give \"id\")";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {"schedule verb without row",
       {"pullList", "scheduleJob", "P", "{bad"},
       "unsupported scheduleJob action: pullList"},
      {"schedule lookup bad body",
       {"getList", "scheduleJob", "P", "[1]"},
       "getList scheduleJob: encodedBodyJson is not valid JSON: expected a JSON object, found an array"},
      {"user verb without row", {"pull", "user", "P"}, "unsupported user action: pull"},
      {"user needs argument",
       {"view", "user", "P", " "},
       "vellora view user <projectPath> <encodedJson-or-userId>"},
      {"create one plain word",
       {"create", "user", "P", "amy"},
       "vellora create user expects an encoded JSON body"},
      {"choseemail bare",
       {"choseemail", "user", "P", "x"},
       "vellora choseemail user expects an encoded JSON body"},
      {"list verb bare", {"get", "user", "P", "x"}, "vellora get user expects an encoded JSON body"},
      // A destructive request never goes out without the user it is about.
      {"delete names no user", {"delete", "user", "P", R"({"name":"amy"})"}, "vellora delete" + k_no_user},
      {"disable with a blank id",
       {"disable", "user", "P", R"({"id":"  ","userId":null})"},
       "vellora disable" + k_no_user},
      {"deactivate with an object id",
       {"deactivate", "user", "P", R"({"id":{}})"},
       "vellora deactivate" + k_no_user},
      {"delete with a dataJson naming no one",
       {"delete", "user", "P", R"({"dataJson":"{\"id\":\"\"}"})"},
       "vellora delete" + k_no_user},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefusedRouted(c.words, c.error);
  }
  // A missing file is never a user id.
  for (const char* verb : {"view", "delete", "resetpw"}) {
    SCOPED_TRACE(verb);
    const size_t before = fake_.request_count();
    CliResult r = RunCli({verb, "user", project_.path(), "@missing.json"}, project_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.json"), std::string::npos) << r.err;
    EXPECT_EQ(fake_.request_count(), before);
  }
  // Bodies are refused before the configuration is loaded.
  TempDir bare;
  CliResult r = RunCli({"create", "user", bare.path(), "amy"}, bare.path());
  EXPECT_EQ(r.err, Routed("vellora create user expects an encoded JSON body"));
}

TEST(UserTruthy, AcceptsMoreThanTruthyAny) {
  using nlohmann::json;
  const std::pair<json, bool> cases[] = {
      {json(1), true},           {json(-2), true},        {json(0.5), true},   {json(0), false},
      {json("Y"), true},         {json(" true "), true},  {json("YES"), true}, {json("1"), true},
      {json("no"), false},       {json(nullptr), false},  {json(true), true},  {json(false), false},
      {json::array({1}), false}, {json::object(), false}, {json("0"), false},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(modules::Truthy(value), want) << value.dump();
}

}  // namespace
}  // namespace vellora::test
