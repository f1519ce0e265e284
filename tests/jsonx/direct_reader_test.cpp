#include "jsonx/direct_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "support/json_shape.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr size_t kDirectReaderWrapDepth = 300;  // deeper than the one-pass reader goes

// `text` read by Parse as given and wrapped in lists deep enough that only the general path
// reads it: both must give the same value.
void ExpectDirectReadLikeGeneral(const std::string& text) {
  SCOPED_TRACE(text);
  json direct;
  ASSERT_TRUE(jsonx::ReadDirect(text, direct));
  std::string wrapped =
      std::string(kDirectReaderWrapDepth, '[') + text + std::string(kDirectReaderWrapDepth, ']');
  json deep;
  ASSERT_FALSE(jsonx::ReadDirect(wrapped, deep));
  json general = jsonx::Parse(wrapped);
  for (size_t i = 0; i < kDirectReaderWrapDepth; ++i) general = json(general.at(0));
  EXPECT_EQ(JsonShape(direct), JsonShape(general));
  EXPECT_EQ(JsonShape(jsonx::Parse(text)), JsonShape(general));
}

// Values the one-pass reader reads.
const std::string kReadTexts[] = {
    R"({"b":1,"a":[true,false,null],"c":{"d":"e"},"a":2})",
    " \t\r\n[ 1 , -1 , 0 , -0 , 0.0 , -0.0 , 1e3 , 1E-3 , 2.5e+10 , 1e-400 ] \n",
    "[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
    "[123456789012345678901234567890,-123456789012345678901234567890]",
    R"(["\"\\\/\b\f\n\r\t","\u0000\u00e9\u20AC","\ud83d\ude00","\ud83d","x\udc00y","\ud83d\u0041","\ud83d\ud83d\ude00"])",
    "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
    "[\"bad \xff byte\",\"cut \xe2\x82 short\",\"\xed\xa0\x80 surrogate\",\"\xc0\xaf overlong\\n\xe2\"]",
    R"({"":"","k\u0041":{"":[]},"empty":{},"list":[[],[{}]]})",
    "\"\x7f\"",
};

// Texts the one-pass reader leaves to the general path.
const std::string kDeclinedTexts[] = {
    "",     " ",       "{",        "[1,]",    "{\"a\"1}",  "{\"a\":1,}", "01",
    "1.",   "-",       ".5",       "1e",      "+1",        "tru",        "truex",
    "nul",  "[1 2]",   "\"a\tb\"", "\"\\x\"", "\"\\u12\"", "1 2",        "\"abc",
    "[1]]", "{'a':1}", "\xff",     "1e400",   "[-1e400]",  "NaN",        "[1]x",
};

TEST(DirectReaderTest, ReadsAsTheGeneralPathDoes) {
  for (const std::string& text : kReadTexts) ExpectDirectReadLikeGeneral(text);
}

// Long plain runs are judged several bytes at a time: a byte that ends the run is found
// wherever it falls, before, inside or after a word, and at the text's end.
TEST(DirectReaderTest, FindsWhatEndsAPlainRunAtEveryPlace) {
  const std::string k_stops[] = {"\\n", "\\\"", "\xc3\xa9", "\xff", "\x7f", "!", "~", "\x1f"};
  for (const std::string& stop : k_stops) {
    // One list of the texts with `stop` at every place: the general path then reads them at once.
    std::string list = "[";
    for (size_t at = 0; at <= 19; ++at) {
      std::string text = "\"aaaaaaaaaaaaaaaaaaa\"";
      text.insert(1 + at, stop);
      if (stop == "\x1f") {
        json out;
        EXPECT_FALSE(jsonx::ReadDirect(text, out)) << at;
      }
      list += (at == 0 ? "" : ",") + text;
    }
    if (stop != "\x1f") ExpectDirectReadLikeGeneral(list + "]");
  }
  // Runs that end with the text, cut short of their closing quote.
  for (size_t length = 0; length <= 17; ++length) {
    json out;
    EXPECT_FALSE(jsonx::ReadDirect(std::string("\"").append(length, 'a'), out)) << length;
  }
}

// What the one-pass reader leaves to the general path, so that its errors are worded there.
TEST(DirectReaderTest, DeclinesWhatItDoesNotRead) {
  for (const std::string& text : kDeclinedTexts) {
    json out;
    EXPECT_FALSE(jsonx::ReadDirect(text, out)) << text;
  }
  EXPECT_THROW(jsonx::Parse("1e400"), Error);
  try {
    jsonx::Parse("[1e400,}");
    FAIL() << "no error";
  } catch (const Error& e) {
    // The syntax error after the number wins, as the general path checks the whole text first.
    EXPECT_EQ(std::string(e.what()), "invalid character '}' looking for beginning of value");
  }
}

// A member left out is read all the same: each value, read and declined, as the member "drop" of
// a top-level object beside a kept copy, given twice, and nested where it is kept. The one-pass
// reader declines exactly what it declines when it keeps the member, and Parse then gives the value
// it gives when nothing is left out, with "drop" taken away, or its error.
TEST(DirectReaderTest, LeavesOutTopLevelMembersAsIfTakenAway) {
  const std::string deep =
      std::string(kDirectReaderWrapDepth, '[') + std::string(kDirectReaderWrapDepth, ']');
  std::vector<std::string> values(std::begin(kReadTexts), std::end(kReadTexts));
  values.insert(values.end(), std::begin(kDeclinedTexts), std::end(kDeclinedTexts));
  values.push_back(deep);
  const std::string_view left_out[] = {"drop", "absent"};
  for (const std::string& value : values) {
    const std::string docs[] = {
        "{\"drop\":" + value + "}",
        "{\"keep\":" + value + ",\"drop\":" + value + ",\"inner\":{\"drop\":" + value + "}}",
        "{\"drop\":1,\"drop\":" + value + ",\"z\":[{\"drop\":2}]}",
        "[{\"drop\":" + value + "}]",
    };
    for (const std::string& doc : docs) {
      SCOPED_TRACE(doc);
      json kept, left;
      EXPECT_EQ(jsonx::ReadDirect(doc, left, left_out), jsonx::ReadDirect(doc, kept));
      json whole;
      try {
        whole = jsonx::Parse(doc);
      } catch (const Error& e) {
        try {
          jsonx::ParseLeavingOut(doc, left_out);
          ADD_FAILURE() << "no error";
        } catch (const Error& left_error) {
          EXPECT_EQ(std::string(left_error.what()), e.what());
        }
        continue;
      }
      if (whole.is_object()) whole.erase("drop");
      EXPECT_EQ(JsonShape(jsonx::ParseLeavingOut(doc, left_out)), JsonShape(whole));
    }
  }
}

}  // namespace
}  // namespace vellora::test
