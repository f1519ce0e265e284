/*
 * Checks the text that strings, doubles and whole JSON values are printed as, against the forms
 * Go's strconv and fmt give. Each test walks its own table of input and exact expected text, and a
 * mismatch reports the row's name without stopping the rows after it. The tests share no state,
 * but the JSON test relies on the same number form as the FormatFloatV table.
 */
#include "base/gotext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/bigint.h"

namespace vellora::base {
namespace {

TEST(GoTextTest, QuoteFollowsStrconv) {
  struct Case {
    std::string_view name, input, quoted;
  };
  // The control row passes its length, 3, because a view built from the bare literal would end at
  // the leading zero byte.
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain", "hello world", R"("hello world")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other controls", std::string_view("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"printable unicode kept", "h\u00E9llo \u4E16\u754C \U0001F600",
       "\"h\u00E9llo \u4E16\u754C \U0001F600\""},
      {"no-break space", "\u00A0", R"("\u00a0")"},
      {"next line", "\u0085", R"("\u0085")"},
      {"ideographic space", "\u3000", R"("\u3000")"},
      {"line separator", "\u2028", R"("\u2028")"},
      {"zero width space", "\u200B", R"("\u200b")"},
      {"unassigned", "\u0378", R"("\u0378")"},
      {"astral format character", "\U000E0001", R"("\U000e0001")"},
      {"astral noncharacter", "\U0010FFFF", R"("\U0010ffff")"},
      {"encoded U+FFFD kept", "\uFFFD", "\"\uFFFD\""},
      {"malformed bytes", "a\xFF\xE2\x82z", R"("a\xff\xe2\x82z")"},
      {"surrogate encoding", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.input), c.quoted) << c.name;
}

// The digits are the fewest that read back as the same double. Exponent form starts below 1e-4 and
// from 1e6 up, with at least two exponent digits: 999999 stays plain, 1e6 becomes 1e+06.
TEST(GoTextTest, FormatFloatVFollowsFmt) {
  struct Case {
    std::string_view name;
    double value;
    std::string_view text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"a million", 1e6, "1e+06"},
      {"a hundred thousand", 100000, "100000"},
      {"just below a million", 999999, "999999"},
      {"fraction below a million", 123456.7, "123456.7"},
      {"nine digits", 123456789, "1.23456789e+08"},
      {"fraction above a million", 1234567.8, "1.2345678e+06"},
      {"1e-4", 0.0001, "0.0001"},
      {"1e-5", 0.00001, "1e-05"},
      {"small with digits", 0.000123, "0.000123"},
      {"negative small", -2.5e-5, "-2.5e-05"},
      {"one and a half", 1.5, "1.5"},
      {"whole", 3, "3"},
      {"whole twelve", 12.0, "12"},
      {"zero", 0.0, "0"},
      {"negative zero", -0.0, "-0"},
      {"shortest round trip", 0.1 + 0.2, "0.30000000000000004"},
      {"1e21", 1e21, "1e+21"},
      {"three exponent digits", 1e100, "1e+100"},
      {"smallest denormal", 5e-324, "5e-324"},
      {"largest", 1.7976931348623157e308, "1.7976931348623157e+308"},
      {"NaN", std::nan(""), "NaN"},
      {"+Inf", inf, "+Inf"},
      {"-Inf", -inf, "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloatV(c.value), c.text) << c.name;
}

// Ties go to the even neighbour, so 1.5 and 2.5 both give 2, and the sign survives rounding to
// zero. Adding 0.5 and truncating would fail the 0.49999999999999994 row, since that sum rounds up
// to 1.
TEST(GoTextTest, FormatFloatFixed0RoundsHalfToEven) {
  struct Case {
    std::string_view name;
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {"half", 0.5, "0"},
      {"one and a half", 1.5, "2"},
      {"two and a half", 2.5, "2"},
      {"negative half", -0.5, "-0"},
      {"negative one and a half", -1.5, "-2"},
      {"just below half", 0.49999999999999994, "0"},
      {"2.675", 2.675, "3"},
      {"fraction", 123.456, "123"},
      {"2^70 exactly", 1180591620717411303424.0, "1180591620717411303424"},
      {"NaN", std::nan(""), "NaN"},
      {"+Inf", std::numeric_limits<double>::infinity(), "+Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloatFixed0(c.value), c.text) << c.name;
}

TEST(GoTextTest, FormatValueVPrintsDecodedJSON) {
  using nlohmann::json;
  struct Case {
    std::string_view name, json_text, exact, as_double;
  };
  // In the last column integers pass through a double first: 18446744073709551615 rounds to 2^64
  // and prints as 1.8446744073709552e+19. The text 1e6 parses as a float, so both its columns
  // agree. Map keys sort by byte, which puts B before k.
  const Case cases[] = {
      {"text unquoted", R"("a b")", "a b", "a b"},
      {"integer", "1000000", "1000000", "1e+06"},
      {"negative integer", "-5", "-5", "-5"},
      {"largest unsigned", "18446744073709551615", "18446744073709551615", "1.8446744073709552e+19"},
      {"float", "2.5", "2.5", "2.5"},
      {"float a million", "1e6", "1e+06", "1e+06"},
      {"booleans and null", "[true,false,null]", "[true false <nil>]", "[true false <nil>]"},
      {"empty texts keep separators", R"(["", " a"])", "[  a]", "[  a]"},
      {"empty list and map", "[[],{}]", "[[] map[]]", "[[] map[]]"},
      {"nested, keys sorted", R"({"b":[1,"x",null],"a":{"k":1000000,"B":0.00001}})",
       "map[a:map[B:1e-05 k:1000000] b:[1 x <nil>]]", "map[a:map[B:1e-05 k:1e+06] b:[1 x <nil>]]"},
  };
  for (const auto& c : cases) {
    json value = json::parse(c.json_text);
    EXPECT_EQ(FormatValueV(value), c.exact) << c.name;
    EXPECT_EQ(FormatValueV(value, IntegerForm::kAsDouble), c.as_double) << c.name;
  }
  EXPECT_EQ(FormatValueV(json()), "<nil>");
  // Integers beyond 64 bits, as the JSON reader holds them.
  json big = json::array(
      {MakeBigInteger<json>("-18446744073709551617"), MakeBigInteger<json>("1" + std::string(29, '0'))});
  EXPECT_EQ(FormatValueV(big), "[-18446744073709551617 100000000000000000000000000000]");
  // Converting -(2^64 + 1) to double loses the final 1, leaving the digits of -2^64.
  EXPECT_EQ(FormatValueV(big, IntegerForm::kAsDouble), "[-1.8446744073709552e+19 1e+29]");
}

}  // namespace
}  // namespace vellora::base
