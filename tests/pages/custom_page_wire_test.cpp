/*
 * Checks the conversions between customPage data and the service's JSON by calling the pages
 * functions directly, with no service or command line. On the way out these build the selector
 * body, the head and the save payload; on the way in they pull lists from an answer and decide
 * whether it reports success. Results are mostly compared as marshalled text, which pins key order
 * and escaping too. CustomPageErrorOf turns a thrown error into its message, and an empty string
 * means that nothing was thrown.
 */
#include "pages/custom_page_wire.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "custom_page_fixture.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"

namespace vellora::test {
namespace {

using nlohmann::json;

TEST(CustomPageWireTest, SelectorOfTwentyFourHexDigitsIsAnID) {
  struct Case {
    const char* selector;
    const char* body;
  };
  // Blanks and tabs are cut before the characters are counted, and letter case is kept. With 23 or
  // 25 digits, or a g among the 24, the text is a pageApi. An empty selector is not refused here
  // but gives an empty pageApi, so a caller has to reject it beforehand.
  const Case cases[] = {
      {"0123456789abcdef01234567", R"({"id":"0123456789abcdef01234567"})"},
      {" 0123456789ABCDEF01234567\t", R"({"id":"0123456789ABCDEF01234567"})"},
      {"0123456789abcdef0123456", R"({"pageApi":"0123456789abcdef0123456"})"},
      {"0123456789abcdef012345678", R"({"pageApi":"0123456789abcdef012345678"})"},
      {"0123456789abcdef0123456g", R"({"pageApi":"0123456789abcdef0123456g"})"},
      {" home ", R"({"pageApi":"home"})"},
      {"", R"({"pageApi":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(jsonx::Marshal(pages::CustomPageIdentifierBody(c.selector)), c.body);
  }
}

TEST(CustomPageWireTest, HeadTakesTheTokenFromTheConfiguration) {
  struct Case {
    const char* name;
    json cfg;
    const char* head;
  };
  // An empty token counts as missing and passes the choice on to pluginToken; with neither, the
  // member stays in the head as null. The version falls back to "public".
  const Case cases[] = {
      {"access token",
       {{"accessToken", "AT"}, {"pluginToken", "PT"}, {"version", "v2"}},
       R"({"accessToken":"AT","appType":"solvane-devconsole","appVersion":"0.0.1","source":"solvane-devconsole","version":"v2"})"},
      {"empty access token: the plug-in token",
       {{"accessToken", ""}, {"pluginToken", "PT"}},
       R"({"accessToken":"PT","appType":"solvane-devconsole","appVersion":"0.0.1","source":"solvane-devconsole","version":"public"})"},
      {"neither: null",
       {{"accessToken", nullptr}},
       R"({"accessToken":null,"appType":"solvane-devconsole","appVersion":"0.0.1","source":"solvane-devconsole","version":"public"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jsonx::Marshal(pages::CustomPageDevconsoleHeader(config::Config(c.cfg))), c.head);
  }
}

// Layout fields go out as JSON text and compList as an array of objects, whichever form the
// payload used.
TEST(CustomPageWireTest, WirePayloadConvertsTheLayoutFields) {
  struct Case {
    const char* name;
    const char* payload;
    const char* wire;  // or the error
  };
  const Case cases[] = {
      {"layout array becomes its text; integers stay exact",
       R"({"pageApi":"p","pageLabel":"L","pageContent":[{"comId":1234567890123,"b":1,"a":"<x>"}],"orgId":1234567890123})",
       R"({"orgId":1234567890123,"pageApi":"p","pageContent":"[{\"a\":\"\\u003cx\\u003e\",\"b\":1,\"comId\":1234567890123}]","pageLabel":"L"})"},
      {"JSON text is re-encoded",
       R"({"pageApi":"p","pageLabel":"L","pageContent":" [ { \"b\" : 1 , \"a\" : 2 } ] ","canvasStyleData":{"w":1}})",
       R"({"canvasStyleData":"{\"w\":1}","pageApi":"p","pageContent":"[{\"a\":2,\"b\":1}]","pageLabel":"L"})"},
      {"blank text stays empty, null stays null",
       R"({"pageApi":"p","pageLabel":"L","pageContent":"  ","canvasStyleData":null})",
       R"({"canvasStyleData":null,"pageApi":"p","pageContent":"","pageLabel":"L"})"},
      {"compList null is an empty array", R"({"pageApi":"p","pageLabel":"L","compList":null})",
       R"({"compList":[],"pageApi":"p","pageLabel":"L"})"},
      {"compList object is an array holding it", R"({"pageApi":"p","pageLabel":"L","compList":{"id":"c"}})",
       R"({"compList":[{"id":"c"}],"pageApi":"p","pageLabel":"L"})"},
      {"compList text keeps null elements as objects",
       R"({"pageApi":"p","pageLabel":"L","compList":"[{\"id\":\"c\"},null]"})",
       R"({"compList":[{"id":"c"},{}],"pageApi":"p","pageLabel":"L"})"},
      {"pageApi required", R"({"pageApi":" ","pageLabel":"L"})", "customPage pageApi is required"},
      {"pageLabel required", R"({"pageApi":"p"})", "customPage pageLabel is required"},
      {"layout text that is no JSON", R"({"pageApi":"p","pageLabel":"L","pageContent":"{oops"})",
       "customPage pageContent must contain valid JSON: invalid character 'o' looking for beginning of "
       "object key "
       "string"},
      {"compList element no object", R"({"pageApi":"p","pageLabel":"L","compList":[1]})",
       "customPage compList[0] must be an object"},
      {"compList text of a mixed array", R"({"pageApi":"p","pageLabel":"L","compList":"[{}, null, 3]"})",
       "customPage compList[1] must be an object"},
      {"compList number", R"({"pageApi":"p","pageLabel":"L","compList":7})",
       "customPage compList must be an object, array, or JSON string"},
      {"compList text of a scalar", R"({"pageApi":"p","pageLabel":"L","compList":"7"})",
       "customPage compList must be a JSON object or array when supplied as a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json payload = jsonx::Parse(c.payload);
    // A copy to show that the conversion leaves its argument as it was, also when it throws
    // halfway.
    const json before = payload;
    std::string got;
    std::string error =
        CustomPageErrorOf([&] { got = jsonx::Marshal(pages::CustomPageWirePayload(payload)); });
    // A case expects either a result or an error, so one column holds both; got is still empty if
    // the call threw.
    EXPECT_EQ(error.empty() ? got : error, c.wire);
    EXPECT_EQ(payload, before);
  }
}

TEST(CustomPageWireTest, LenientListDropsWhatTheStrictOneRefuses) {
  struct Case {
    const char* value;
    const char* objects;
  };
  // The null rule of compList text holds here too: beside objects alone a null becomes {}, but
  // once a 2 is in the list both are dropped. In a real array a null is dropped in any case. A
  // lone object in text gives a list of one, and scalars or text that is no JSON give an empty
  // list.
  const Case cases[] = {
      {"null", "[]"},
      {"7", "[]"},
      {R"("not json")", "[]"},
      {R"("7")", "[]"},
      {R"([{"a":1},2,null,"x"])", R"([{"a":1}])"},
      {R"("[{\"a\":1},null]")", R"([{"a":1},{}])"},
      {R"("[{\"a\":1},null,2]")", R"([{"a":1}])"},
      {R"(" {\"a\":1} ")", R"([{"a":1}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(jsonx::Marshal(json(pages::CustomPageObjectList(jsonx::Parse(c.value)))), c.objects);
  }
}

TEST(CustomPageWireTest, ResponseListTakesTheFirstUsableMember) {
  struct Case {
    const char* answer;
    const char* objects;
  };
  // Under data, a null or empty-text list is passed over in favour of records, but an empty array
  // is usable and ends the search. Elements that are no objects, like the 3, are left out. JSON
  // text is parsed, and data that is itself an array is not taken as the list.
  const Case cases[] = {
      {R"({"data":{"list":null,"records":[{"a":1},{"b":2},3]}})", R"([{"a":1},{"b":2}])"},
      {R"({"data":{"list":"","records":[{"a":1}]}})", R"([{"a":1}])"},
      {R"({"data":{"list":[],"records":[{"a":1}]}})", "[]"},
      {R"({"data":{"data":"[{\"p\":1}]"}})", R"([{"p":1}])"},
      {R"({"data":[{"a":1}]})", "[]"},
      {"null", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(jsonx::Marshal(json(pages::ResponseList(jsonx::Parse(c.answer)))), c.objects);
  }
}

TEST(CustomPageWireTest, SuccessRule) {
  struct Case {
    const char* answer;
    const char* error;  // "" for success; otherwise the message before "; responseBody="
  };
  // The first telling member decides: returnCode, then code if that is blank, then result, then
  // status. So result true passes despite status 500. Codes are compared without regard to case or
  // outer blanks. Failing that, an error or message counts: a message beside at most one other
  // member is a failure, beside two others it is ordinary data. The text prefers returnInfo over
  // msg, and a non-null error over message.
  const Case cases[] = {
      {R"({"returnCode":"200"})", ""},
      {R"({"returnCode":1})", ""},
      {R"({"code":"ok"})", ""},
      {R"({"code":" biz_Ok "})", ""},
      {R"({"returnCode":"0"})", "L: unknown error"},
      {R"({"returnCode":"500","returnInfo":"boom","msg":"m"})", "L: boom"},
      {R"({"returnCode":"","code":"500","msg":"m"})", "L: m"},
      // A code that merely ends in "OK" while saying the opposite is a failure.
      {R"({"code":"NOK","msg":"no"})", "L: no"},
      {R"({"code":"E_NOK"})", "L: unknown error"},
      {R"({"code":"not_ok"})", "L: unknown error"},
      {R"({"code":"Not-Ok"})", "L: unknown error"},
      {R"({"returnCode":"notok"})", "L: unknown error"},
      {R"({"returnCode":"  ","result":true})", ""},
      {R"({"result":true,"status":500})", ""},
      {R"({"result":false,"msg":"m"})", "L: m"},
      {R"({"result":"false"})", ""},
      {R"({"status":500})", "L: unknown error"},
      {R"({"status":"200","data":1})", ""},
      {R"({"error":null,"message":"bad"})", "L: bad"},
      {R"({"error":{"k":"v"},"message":"bad","data":1})", "L: map[k:v]"},
      {R"({"message":"only"})", "L: only"},
      {R"({"message":"m","x":1})", "L: m"},
      {R"({"message":null,"x":1})", "L: unknown error"},
      {R"({"message":"m","a":1,"b":2})", ""},
      {R"({"data":{}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const json answer = jsonx::Parse(c.answer);
    std::string error = CustomPageErrorOf([&] { pages::RequireVelloraSuccess(answer, "L"); });
    if (std::string(c.error).empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, std::string(c.error) + "; responseBody=" + jsonx::Marshal(answer));
    }
  }
  // An answer with nothing in it fails as well, and its message carries no responseBody part.
  for (const char* empty : {"{}", "null"}) {
    SCOPED_TRACE(empty);
    EXPECT_EQ(CustomPageErrorOf([&] { pages::RequireVelloraSuccess(jsonx::Parse(empty), "L"); }),
              "L: empty response");
  }
  EXPECT_EQ(pages::VelloraResponseBody(json()), "null");
  // The detail may be a JSON value that is no string; the number 12 is written out as its text.
  EXPECT_EQ(pages::VelloraFailure("L", json(), 12).what(), std::string("L: 12; responseBody=null"));
}

}  // namespace
}  // namespace vellora::test
