/*
 * Pins down how answers from the service are read: finding a value in nested wrappers, telling
 * failure from success, wording the error, and taking an id from data. The functions take parsed
 * JSON and return text, with an empty text for "nothing found" or "no failure". Similar functions
 * differ on purpose-built points such as lists, trimming and errormsg, so a change to one should
 * be held against the tables of the others.
 */
#include "highcode/result_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "jsonx/jsonx.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// The key is looked for at the current level first, then inside wrappers such as data, body,
// record and item, and in the elements of a list. Null, "<nil>" and objects are passed over, so
// {"id":"<nil>","data":{"id":"7"}} gives "7". An empty text counts as found and ends the search.
TEST(ResultRulesTest, RecursiveStringValue) {
  struct Case {
    const char* name;
    const char* answer;
    const char* key;
    std::string want;
  };
  // The 23-digit id is too long for a 64-bit integer, so its digits must survive parsing as well
  // as the search.
  const Case cases[] = {
      {"top level text", R"({"id":"A1"})", "id", "A1"},
      {"text kept untrimmed", R"({"id":" A1 "})", "id", " A1 "},
      {"empty top-level text ends the search", R"({"id":"","data":{"id":"7"}})", "id", ""},
      {"null is passed over", R"({"id":null,"data":{"id":"7"}})", "id", "7"},
      {"the text <nil> is passed over", R"({"id":"<nil>","data":{"id":"7"}})", "id", "7"},
      {"object value is passed over", R"({"id":{"x":1},"body":{"id":"B"}})", "id", "B"},
      {"array of data, first element without the key", R"({"data":[{"x":1},{"id":7}]})", "id", "7"},
      {"data then record", R"({"data":{"record":{"id":"R"}}})", "id", "R"},
      {"wrapper order: data before body", R"({"body":{"id":"b"},"data":{"id":"d"}})", "id", "d"},
      {"item is entered", R"({"item":{"id":"I"}})", "id", "I"},
      {"other members are not entered", R"({"rows":[{"id":"X"}]})", "id", ""},
      {"integers keep their digits", R"({"data":{"id":1234567}})", "id", "1234567"},
      {"long integers keep their digits", R"({"id":12345678901234567890123})", "id",
       "12345678901234567890123"},
      {"double in its value form", R"({"code":2.5e6})", "code", "2.5e+06"},
      {"boolean", R"({"success":false})", "success", "false"},
      {"array value as its text form", R"({"id":["a",1]})", "id", "[a 1]"},
      {"top-level array", R"([{"x":1},{"id":"E"}])", "id", "E"},
      {"scalar gives nothing", R"("id")", "id", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(highcode::RecursiveStringValue(jsonx::Parse(c.answer), c.key), c.want);
  }
}

// Answers from outside may nest without limit: the search stops at a fixed depth.
TEST(ResultRulesTest, RecursiveSearchIsBoundedInDepth) {
  json deep = {{"id", "found"}};
  // Each pass wraps the object once more, so the id ends up below 500 data members. The test fixes
  // no exact limit, only that 10 levels are searched and 500 are not.
  for (int i = 0; i < 500; ++i) deep = json{{"data", std::move(deep)}};
  EXPECT_EQ(highcode::RecursiveStringValue(deep, "id"), "");
  json shallow = {{"id", "found"}};
  for (int i = 0; i < 10; ++i) shallow = json{{"data", std::move(shallow)}};
  EXPECT_EQ(highcode::RecursiveStringValue(shallow, "id"), "found");
}

// A result or success of false, as a flag or a text in either case, is a failure; true leaves the
// decision to the code. returnCode is read before code unless blank, and 0, 1 and 200 pass. Codes
// given as text are not read as numbers, so "0001" fails. The failure text is the first message
// that is not blank, else the flag or code itself: {"code":"9","msg":"c","message":"b"} gives "b".
TEST(ResultRulesTest, VelloraResponseFailure) {
  struct Case {
    const char* name;
    const char* answer;
    std::string want;  // "" for a success
  };
  const Case cases[] = {
      {"no flags and no code", R"({"data":{"id":"1"}})", ""},
      {"result true with returnCode 1", R"({"result":true,"returnCode":"1"})", ""},
      {"success false with returnInfo", R"({"success":false,"returnInfo":"bad name"})", "bad name"},
      {"success as the text FALSE, blank msg", R"({"success":"FALSE","msg":"  "})", "success=false"},
      {"result false without message", R"({"result":false})", "result=false"},
      {"result false, message inside data", R"({"result":false,"data":{"message":"m"}})", "m"},
      {"success true does not decide", R"({"success":true,"code":"500","msg":"boom"})", "boom"},
      {"success as another text does not decide", R"({"success":"no","code":200})", ""},
      {"number code 500 without message", R"({"code":500})", "code=500"},
      {"code inside data", R"({"result":true,"data":{"code":"E1"}})", "code=E1"},
      {"returnCode number 0", R"({"returnCode":0})", ""},
      {"returnCode text 0001", R"({"returnCode":"0001"})", "code=0001"},
      {"code 200 as a double", R"({"code":200.0})", ""},
      {"returnCode before code", R"({"returnCode":"1","code":"500"})", ""},
      {"blank returnCode falls to code", R"({"returnCode":" ","code":"9"})", "code=9"},
      {"NOK is a failure", R"({"code":"NOK"})", "code=NOK"},
      {"message order: returnInfo, message, msg", R"({"code":"9","msg":"c","message":"b"})", "b"},
      {"errormsg is not read here", R"({"code":"9","errormsg":"e"})", "code=9"},
      {"failure text trimmed", R"({"code":"9","msg":" spaced "})", "spaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(highcode::VelloraResponseFailure(jsonx::Parse(c.answer)), c.want);
  }
}

// Unlike VelloraResponseFailure this reads errormsg, and without a message it says "unknown error"
// instead of the code. HTML characters are escaped only in responseBody; the message before it
// keeps "<b>&" as it is.
TEST(ResultRulesTest, ResponseFailureError) {
  struct Case {
    const char* name;
    const char* answer;
    std::string want;
  };
  const Case cases[] = {
      {"errormsg is read", R"({"code":500,"errormsg":"bad"})",
       R"(Save Failed: bad; responseBody={"code":500,"errormsg":"bad"})"},
      {"no message, no code reported", R"({"code":500})",
       R"(Save Failed: unknown error; responseBody={"code":500})"},
      {"compact, keys ascending, HTML escaped, integers exact", R"({"z":1234567,"msg":"<b>&"})",
       R"(Save Failed: <b>&; responseBody={"msg":"\u003cb\u003e\u0026","z":1234567})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected value is a std::string, so the texts are compared and not the pointers. The
    // temporary error lives until the comparison is done.
    EXPECT_EQ(highcode::ResponseFailureError("Save Failed", jsonx::Parse(c.answer)).what(), c.want);
  }
}

// RecursiveStringValue would return the list as the text "[7]"; an id must never be such a text.
TEST(ResultRulesTest, IdSearchPassesOverLists) {
  // The search passes the list at the top and the object in data, and ends at the number in
  // record. That number is above the signed 64-bit range, yet keeps its digits.
  const json answer =
      jsonx::Parse(R"({"id":[7],"data":{"id":{"x":1},"record":{"id":12345678901234567890}}})");
  EXPECT_EQ(highcode::RecursiveIdValue(answer, "id"), "12345678901234567890");
  // The only id here is a list, so nothing is found.
  EXPECT_EQ(highcode::RecursiveIdValue(jsonx::Parse(R"({"data":[{"id":[1,2]}]})"), "id"), "");
}

// Only data itself is read: an id beside it or inside it is ignored. The text is trimmed, so " abc
// " gives "abc", where RecursiveStringValue keeps the blanks.
TEST(ResultRulesTest, ResponseDataString) {
  struct Case {
    const char* name;
    const char* answer;
    std::string want;
  };
  const Case cases[] = {
      {"text id", R"({"data":" abc "})", "abc"},
      {"integer id keeps its digits", R"({"data":1234567})", "1234567"},
      {"object data", R"({"data":{"id":"1"}})", ""},
      {"null data", R"({"data":null})", ""},
      {"no data", R"({"id":"1"})", ""},
      {"boolean data", R"({"data":true})", "true"},
      // A list of saved records names no id; its "[map[] map[id:7]]" text is never one.
      {"list data", R"({"data":[{},{"id":7}]})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(highcode::ResponseDataString(jsonx::Parse(c.answer)), c.want);
  }
}

}  // namespace
}  // namespace vellora::test
