// The request form of records written straight from their text: whatever it writes is what the
// general reader and writer would give, byte for byte; what it cannot vouch for it leaves alone.
#include "data/record_wire.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "jsonx/request.h"

namespace vellora::test {
namespace {

using data::AppendWireValue;
using data::CheckWireValue;

// MarshalRequest(Parse(text)), or "refused: <reason>".
std::string General(std::string_view text) {
  // A refusal comes back as text so that callers can compare it like a result. The two cannot be
  // confused, since no JSON text begins with the letter r.
  try {
    return jsonx::MarshalRequest(jsonx::Parse(text));
  } catch (const Error& e) {
    return std::string("refused: ") + e.what();
  }
}

TEST(DataRecordWireTest, WritesWhatTheGeneralRoadWritesOrLeavesIt) {
  struct Case {
    std::string name, text;
    bool written;  // false: left to the general road
  };
  // Both texts are well formed, so depth alone decides: 128 nested arrays are written and 129 are
  // left to the general road.
  const std::string deep_ok = std::string(128, '[') + std::string(128, ']');
  const std::string too_deep = std::string(129, '[') + std::string(129, ']');
  const std::vector<Case> cases = {
      {"members sorted, white space dropped", " {\"b\" : 1 ,\n\t\"a\":[ true,false , null ],\"ab\":{}}\r\n",
       true},
      {"nested objects sorted too", R"({"z":{"y":1,"x":{"q":2,"p":[{"d":1,"c":2}]}},"a":[]})", true},
      {"sorted by bytes, not letters", R"({"b":1,"B":2,"a":3,"_":4,"aa":5,"a ":6})", true},
      {"texts with quotes and backslashes", R"(["a\"b","c\\d","\\\""])", true},
      {"other escapes are rewritten", R"(["\/","\n\t\b\f\r","\u00e9\u0041","\ud83d\ude00","\u2028"])", true},
      {"html bytes are escaped", R"({"t":"<a & b>"})", true},
      {"text beyond ASCII", "[\"caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80\"]", true},
      {"bad UTF-8 is repaired as read",
       "[\"a\xff"
       "b\xc3\"]",
       true},
      {"a lone surrogate escape", R"(["\ud800x"])", true},
      {"integers as written", "[0,-0,7,-12,123456789012345678,-123456789012345678]", true},
      {"doubles in the writer's form", "[1.50,1e2,-0.0,1E-7,2.5e+21,0.1,123456.789e3]", true},
      {"a scalar alone", " \"x\" ", true},
      {"nested 128 deep", deep_ok, true},
      {"nested deeper", too_deep, false},
      {"a repeated key", R"({"a":1,"b":2,"a":3})", false},
      {"a key with an escape", R"({"a\"":1})", false},
      {"a key beyond ASCII", "{\"\xc3\xa9\":1}", false},
      {"a key with an html byte", R"({"a&b":1})", false},
      {"a long integer", "[1234567890123456789]", false},
      {"a number beyond a double", "[1e400]", false},
      {"a trailing comma", "[1,]", false},
      {"a cut object", R"({"a":1)", false},
      {"a cut text", R"(["abc)", false},
      {"a cut literal", "[tru", false},
      {"a control byte in a text", "[\"a\tb\"]", false},
      {"a bad escape", R"(["\x"])", false},
      {"a leading zero", "[01]", false},
      {"a missing colon", R"({"a" 1})", false},
      {"nothing", "   ", false},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty string shows two things at once: a value is appended after what is
    // there, and a refusal leaves nothing of its own behind.
    std::string out = "prefix";
    const size_t end = AppendWireValue(out, c.text);
    if (!c.written) {
      EXPECT_EQ(end, std::string_view::npos) << c.name;
      EXPECT_EQ(out, "prefix") << c.name << ": a refusal leaves the output as it was";
      continue;
    }
    // Ends the whole test on failure, because npos as a length would make the substr below take
    // the entire text and compare the wrong bytes.
    ASSERT_NE(end, std::string_view::npos) << c.name;
    // The end is an offset into the input, with leading white space counted, so the general road
    // gets the same value without whatever follows it.
    const std::string value(std::string_view(c.text).substr(0, end));
    EXPECT_EQ(out, "prefix" + General(value)) << c.name;
    // Asked only for written cases, since the check may pass a text that the writer leaves: a
    // repeated key is refused above but read by the check in the next test.
    EXPECT_EQ(CheckWireValue(c.text), end) << c.name << ": the check finds the same end";
  }
}

// The check passes nothing the general reader refuses: a record counted before anything is sent
// is one that can be sent.
TEST(DataRecordWireTest, CheckPassesOnlyWhatTheReaderReads) {
  const std::vector<std::string> texts = {
      "[1,]",
      "{\"a\":}",
      "[\"\\x\"]",
      "[01]",
      "[1e400]",
      "[-]",
      "[\"a\x01\"]",
      "[nul]",
      "{1:2}",
      "[1 2]",
      "[1.]",
      "[.5]",
      "{\"a\":1,}",
      "[1e]",
      "\"abc",
      "[",
      "]",
      "{\"a\"}",
      "[-01]",
      "[+1]",
      "[\"\\u12\"]",
      "",
      "[1]]",
      "{\"a\":1}}",
      std::string(1001, '[') + std::string(1001, ']'),
  };
  for (const std::string& text : texts) {
    const size_t end = CheckWireValue(text);
    // A refusal by the check is accepted for any text here, so the loop cannot tell whether the
    // check passes enough; the exact ends expected after it do that.
    if (end == std::string_view::npos) continue;
    // With position 0, rfind matches only at the very start, so npos means that the general reader
    // took the value.
    EXPECT_EQ(General(text.substr(0, end)).rfind("refused", 0), std::string::npos) << text;
  }
  // What the check passes ends where the value ends: "[1]]" and "{\"a\":1}}" end before the extra byte.
  EXPECT_EQ(CheckWireValue("[1]]"), 3u);
  // The object fills bytes 0 to 8, so the end is 9, and the space and comma lie outside the value.
  EXPECT_EQ(CheckWireValue(R"({"a":"x"} ,)"), 9u);
  EXPECT_EQ(CheckWireValue(R"({"a":1,"a":2})"), 13u) << "a repeated key is read (the last wins)";
  // In a raw string the escape stays six characters: brace 1, quoted key 8, colon 1, digit 1 and
  // brace 1 make 12.
  EXPECT_EQ(CheckWireValue(R"({"\u00e9":1})"), 12u) << "an escaped key is read";
}

}  // namespace
}  // namespace vellora::test
