/*
 * Feeds raw JSON texts to Reindent and CheckValid and compares the strings that come back.
 * Reindent changes the blanks between tokens and returns a text that is not valid JSON as it came.
 * CheckValid returns an empty string for valid JSON and otherwise a message about the first fault.
 * Both accept lists nested 10000 deep and refuse one level more.
 */
#include <gtest/gtest.h>

#include "jsonx/scanner.h"
#include "jsonx/writer.h"

namespace vellora::jsonx {
namespace {

// Shared by two tests: want is the new layout in one and the message of CheckValid in the other.
struct Case {
  const char* name;
  std::string in;
  std::string want;
};

TEST(ReindentTest, KeepsTokensAsReceived) {
  const Case cases[] = {
      {"layout, leading blanks dropped, trailing kept", " \n {\"b\":1,\"a\":[1,2.50,{}],\"c\":{ }} \n",
       "{\n  \"b\": 1,\n  \"a\": [\n    1,\n    2.50,\n    {}\n  ],\n  \"c\": {}\n} \n"},
      {"escapes, number forms and repeated keys kept",
       R"({"x":"\u003c\/\"","n":1E+2,"m":-0.0e-0,"d":1,"d":2})",
       "{\n  \"x\": \"\\u003c\\/\\\"\",\n  \"n\": 1E+2,\n  \"m\": -0.0e-0,\n  \"d\": 1,\n  \"d\": 2\n}"},
      {"blanks inside texts kept", "{ \"a b\" : \" x , y \" }", "{\n  \"a b\": \" x , y \"\n}"},
      {"raw bytes inside texts kept", "[\"\xff\xe2\x80\xa8<\"]", "[\n  \"\xff\xe2\x80\xa8<\"\n]"},
      {"empty containers compact", "[ [ ] , { } ]", "[\n  [],\n  {}\n]"},
      {"scalar", "\t12 \r\n", "12 \r\n"},
      {"literal", "null", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Reindent(c.in), c.want) << c.name;
}

TEST(ReindentTest, CompactAndOtherWidths) {
  // Width 0 puts everything on one line and also drops the blanks after the value, which the
  // indented form keeps.
  EXPECT_EQ(Reindent(" { \"a\" : [ 1 , \"x y\" ] , \"b\" : { } } \n", 0), R"({"a":[1,"x y"],"b":{}})");
  EXPECT_EQ(Reindent("{\"a\":[1]}", 4), "{\n    \"a\": [\n        1\n    ]\n}");
}

TEST(ReindentTest, InvalidTextReturnedUnchanged) {
  // The text of three spaces comes back with its spaces, although leading blanks are dropped in
  // front of a valid value.
  const char* cases[] = {
      "",      "   ",      "{",  "[1,]",    "{\"a\":1}x", "01",      "nul", "{'a':1}",
      "[1 2]", "\"a\nb\"", "1.", "{\"a\"}", "[1] [2]",    "\"\\x\"", "-",   "<html>oops</html>"};
  for (const char* in : cases) EXPECT_EQ(Reindent(in), in) << "input: " << in;
}

TEST(ReindentTest, DepthIsBounded) {
  // Spaces make the compact form differ from the input exactly when the text is accepted.
  auto nested = [](int depth) {
    // nested(2) gives "[ [ ]]", whose compact form is "[[]]".
    std::string s;
    for (int i = 0; i < depth; ++i) s += "[ ";
    return s + std::string(static_cast<size_t>(depth), ']');
  };
  std::string ok = nested(10000);
  EXPECT_EQ(Reindent(ok, 0), std::string(10000, '[') + std::string(10000, ']'));
  // Here the spaces survive, which shows that Reindent gave the text back untouched.
  std::string deep = nested(10001);
  EXPECT_EQ(Reindent(deep, 0), deep);
  EXPECT_EQ(CheckValid(deep), "invalid character '[' exceeded max depth");
}

TEST(ScannerTest, ReasonsReadAsGoReportsThem) {
  // A byte outside ASCII is shown as the code point of the same number, so the start byte C3
  // appears as U+00C3, itself two bytes in UTF-8. Input that stops inside a literal, a number or
  // an escape is reported as if a space followed, while an open text, list or object gives
  // "unexpected end of JSON input". In "01" the zero is already a complete value, so the 1 is
  // faulted as coming after it.
  const Case cases[] = {
      {"empty", "", "unexpected end of JSON input"},
      {"blank", " \n", "unexpected end of JSON input"},
      {"open object", "{\"a\":", "unexpected end of JSON input"},
      {"open text", "\"abc", "unexpected end of JSON input"},
      {"bad start", "x", "invalid character 'x' looking for beginning of value"},
      {"single quote", "'a'", "invalid character '\\'' looking for beginning of value"},
      {"non-ASCII start", "\xc3\xa9", "invalid character '\xc3\x83' looking for beginning of value"},
      {"control start", "\x01", "invalid character '\\x01' looking for beginning of value"},
      {"C1 control start", "\x85", "invalid character '\\u0085' looking for beginning of value"},
      {"key expected", "{x", "invalid character 'x' looking for beginning of object key string"},
      {"key after comma", "{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"colon expected", "{\"a\" 1}", "invalid character '1' after object key"},
      {"pair end expected", "{\"a\":1 \"b\"}", "invalid character '\"' after object key:value pair"},
      {"element end expected", "[1 2]", "invalid character '2' after array element"},
      {"trailing comma in list", "[1,]", "invalid character ']' looking for beginning of value"},
      {"after top level", "1 2", "invalid character '2' after top-level value"},
      {"leading zero", "01", "invalid character '1' after top-level value"},
      {"newline in text", "\"a\nb\"", "invalid character '\\n' in string literal"},
      {"bad escape", "\"\\x\"", "invalid character 'x' in string escape code"},
      {"bad unicode escape", "\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"minus alone", "-a", "invalid character 'a' in numeric literal"},
      {"decimal point", "1.a", "invalid character 'a' after decimal point in numeric literal"},
      {"exponent", "1e+a", "invalid character 'a' in exponent of numeric literal"},
      {"literal true", "trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"literal cut short", "fals", "invalid character ' ' in literal false (expecting 'e')"},
      {"minus at end", "-", "invalid character ' ' in numeric literal"},
      {"point at end", "[1.", "invalid character ' ' after decimal point in numeric literal"},
      {"exponent sign at end", "1e+", "invalid character ' ' in exponent of numeric literal"},
      {"escape at end", "\"\\", "invalid character ' ' in string escape code"},
      {"unicode escape at end", "\"\\u12", "invalid character ' ' in \\u hexadecimal character escape"},
      {"open list", "[1", "unexpected end of JSON input"},
      {"literal null", "nUll", "invalid character 'U' in literal null (expecting 'u')"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckValid(c.in), c.want) << c.name;
  // An empty message means the text was accepted, blanks around the value included.
  EXPECT_EQ(CheckValid(" {\"a\":[1,-2.5e+3,true,false,null,\"\\u00e9\\n\"]} \n"), "");
}

}  // namespace
}  // namespace vellora::jsonx
