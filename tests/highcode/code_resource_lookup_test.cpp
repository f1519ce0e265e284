/*
 * Tests the lookups of server-side code resources by calling them directly with a loaded
 * configuration instead of through the command line. The fake server supplies an answer, the call
 * returns JSON or an id or throws, and ErrorOf turns a thrown Error into text that can be
 * compared. Detail calls fetch one resource by id, while LookupClassID searches a list answer for
 * a class name.
 */
#include "highcode/code_resource_lookup.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "modules/fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

class CodeLookupTest : public ModulesTest {
 protected:
  void SetUp() override {
    ModulesTest::SetUp();
    cfg_ = config::Load(project_.path());
  }
  // The class calls take their base address as an argument. The /gw prefix shows in the recorded
  // path that it was used, in contrast to the /setup path of SetupSvcDetail.
  std::string Gateway() const { return fake_.url() + "/gw"; }
  // The message of what `call` throws; "" when it returns.
  template <class Call>
  static std::string ErrorOf(Call call) {
    // Catches just Error; an exception of another type escapes and fails the test.
    try {
      call();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
  config::Config cfg_;
};

TEST_F(CodeLookupTest, DetailsPostTheIdAndCheckTheAnswer) {
  fake_.Enqueue("POST", "/setup/api/vlPeak/detail",
                FakeResponse::Json(R"({"result":true,"data":{"id":"T1"}})"));
  // The id is sent with the type it was given: 1234567 stays a JSON number here, and "C1" below is
  // sent as a string.
  json got = highcode::SetupSvcDetail(project_.path(), cfg_, "/api/vlPeak/detail", 1234567, "timer detail");
  EXPECT_EQ(got["data"]["id"], "T1");
  EXPECT_EQ(ServiceRequests().at(0).body, R"({"id":1234567})");
  EXPECT_EQ(ServiceRequests().at(0).Header("accessToken"), "AT0");

  fake_.Enqueue("POST", "/setup/api/vlPeak/detail", FakeResponse::Json(R"({"success":false,"msg":"gone"})"));
  EXPECT_EQ(ErrorOf([&] {
              highcode::SetupSvcDetail(project_.path(), cfg_, "/api/vlPeak/detail", "T1", "timer detail");
            }),
            "timer detail failed: gone");

  // A code of "1" given as a string counts as success. The next answer has code 500 and no message
  // text, so the error falls back to showing the code.
  fake_.Enqueue("POST", "/gw/api/vlfag/detail", FakeResponse::Json(R"({"code":"1","data":{"id":"C1"}})"));
  EXPECT_EQ(highcode::ClassDetail(project_.path(), cfg_, Gateway(), "C1")["data"]["id"], "C1");
  fake_.Enqueue("POST", "/gw/api/vlfag/detail", FakeResponse::Json(R"({"code":500})"));
  EXPECT_EQ(ErrorOf([&] { highcode::ClassDetail(project_.path(), cfg_, Gateway(), "C1"); }),
            "class detail failed: code=500");
  ASSERT_EQ(ServiceRequests().size(), 4u);
  EXPECT_EQ(ServiceRequests().at(3).path, "/gw/api/vlfag/detail");
  EXPECT_EQ(ServiceRequests().at(3).body, R"({"id":"C1"})");
  // The token from the configuration is used as it is, and a business failure does not make the
  // client ask for a new one.
  EXPECT_EQ(TokenRequests(), 0u);
}

TEST_F(CodeLookupTest, LookupClassIDSendsTheFirstPageQuery) {
  fake_.On("POST", "/gw/api/vlfag/list", FakeResponse::Json(R"({"data":{"list":[]}})"));
  // The name goes out with its blanks; trimming applies when names are compared. An empty list
  // gives an empty id, not an error.
  EXPECT_EQ(highcode::LookupClassID(project_.path(), cfg_, Gateway(), " Foo "), "");
  ASSERT_EQ(ServiceRequests().size(), 1u);
  EXPECT_EQ(
      ServiceRequests()[0].body,
      R"({"fid":"","rptcond":"lastmodifydate","rptorder":"desc","shownum":"100","showpage":"1","sname":" Foo "})");
}

TEST_F(CodeLookupTest, LookupClassIDMatches) {
  struct Case {
    const char* name;
    const char* answer;
    const char* wanted;
    std::string want;  // the id, or the error
  };
  // Names match after trimming and case folding: U+212A, the Kelvin sign, folds to a plain k,
  // which ASCII lowering would miss. A match without an id is passed over, so it neither ends the
  // search nor counts as a second match. Two matches with ids are an error, whose text shows the
  // wanted name untrimmed, hence the double blank.
  const Case cases[] = {
      {"exact name", R"({"data":{"list":[{"name":"Bar","id":"B"},{"name":"Foo","id":"F"}]}})", "Foo", "F"},
      {"trimmed, any case", R"({"data":{"list":[{"name":" fOO ","id":"F"}]}})", " Foo", "F"},
      {"simple case folding", R"({"data":{"list":[{"name":"\u212Aelvin","id":"K"}]}})", "kelvin", "K"},
      {"apiname when name is empty", R"({"data":{"list":[{"name":"","apiname":"Foo","id":"A"}]}})", "Foo",
       "A"},
      {"apiName", R"({"data":{"list":[{"apiName":"Foo","data":{"id":"N"}}]}})", "Foo", "N"},
      {"integer id keeps its digits", R"({"data":{"list":[{"name":"Foo","id":1234567}]}})", "Foo", "1234567"},
      {"match without id is skipped", R"({"data":{"list":[{"name":"Foo"},{"name":"foo","id":"2"}]}})", "Foo",
       "2"},
      {"only match without id", R"({"data":{"list":[{"name":"Foo","id":""}]}})", "Foo", ""},
      {"items that are no objects", R"({"data":{"list":["Foo",["Foo"],{"name":"Foo","id":"3"}]}})", "Foo",
       "3"},
      {"no match", R"({"data":{"list":[{"name":"Bar","id":"B"}]}})", "Foo", ""},
      {"data.list only", R"({"list":[{"name":"Foo","id":"F"}],"data":[{"name":"Foo","id":"F"}]})", "Foo", ""},
      {"list not an array", R"({"data":{"list":{"name":"Foo","id":"F"}}})", "Foo", ""},
      {"two matches differing in case",
       R"({"data":{"list":[{"name":"Foo","id":"1"},{"name":"FOO","id":"2"}]}})", " Foo",
       "multiple existing classes named  Foo were returned; refusing to choose one"},
      {"business failure", R"({"success":false,"returnInfo":"denied","data":{"list":[]}})", "Foo",
       "class list failed: denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.On("POST", "/gw/api/vlfag/list", FakeResponse::Json(c.answer));
    std::string got;
    std::string error =
        ErrorOf([&] { got = highcode::LookupClassID(project_.path(), cfg_, Gateway(), c.wanted); });
    // got stays empty when the call throws, so the error text is compared then; otherwise the id
    // is, which may itself be empty.
    EXPECT_EQ(error.empty() ? got : error, c.want);
  }
}

TEST_F(CodeLookupTest, RequestFailuresPassUnchanged) {
  // The body is not JSON, and the message must arrive without the "class list failed" prefix that
  // business failures get.
  fake_.On("POST", "/gw/api/vlfag/list", FakeResponse::Json("oops", 502));
  EXPECT_EQ(ErrorOf([&] { highcode::LookupClassID(project_.path(), cfg_, Gateway(), "Foo"); }),
            "http 502: oops");
}

}  // namespace
}  // namespace vellora::test
