#include "jsonx/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/error.h"

namespace vellora::jsonx {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct TextCase {
  const char* name;
  std::string in;
  std::string want;
  bool escape_html = true;
};

TEST(WriterTest, Texts) {
  const TextCase cases[] = {
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls lower-case hex", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"DEL and slash kept", "\x7f/", "\"\x7f/\""},
      {"html escaped", "<a>&", R"("\u003ca\u003e\u0026")"},
      {"html kept when off", "<a>&", R"("<a>&")", false},
      {"line and paragraph separators", "\u2028x\u2029", R"("\u2028x\u2029")"},
      {"separators escaped with html off", "\u2028", R"("\u2028")", false},
      {"valid multibyte kept", "é😀中", "\"é😀中\""},
      {"literal replacement char kept", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
      {"lone high byte",
       "a\xff"
       "b",
       R"("a\ufffdb")"},
      {"truncated sequence, one per byte", "\xe2\x82", R"("\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"overlong slash", "\xc0\xaf", R"("\ufffd\ufffd")"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"bad byte before separator", "\x80\u2028", R"("\ufffd\u2028")"},
      {"empty", "", R"("")"},
  };
  for (const auto& c : cases) {
    WriteOptions o;
    o.escape_html = c.escape_html;
    EXPECT_EQ(Marshal(json(c.in), o), c.want) << c.name;
    EXPECT_EQ(Marshal(json{{c.in, 1}}, o), "{" + c.want + ":1}") << c.name << " (as key)";
  }
}

// Long plain runs are checked several bytes at a time: every special byte at every offset.
TEST(WriterTest, SpecialBytesAtEveryOffset) {
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""},      {"\\", "\\\\"},        {"\n", "\\n"},    {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"}, {"<", "\\u003c"},      {">", "\\u003e"}, {"&", "\\u0026"},
      {"\xff", "\\ufffd"}, {"\u2028", "\\u2028"}, {"é", "é"},       {"\x7f", "\x7f"}};
  for (const auto& [raw, escaped] : specials) {
    for (size_t at = 0; at <= 20; ++at) {
      std::string in = std::string(at, 'a') + raw + std::string(20 - at, 'b');
      EXPECT_EQ(Marshal(json(in)), "\"" + std::string(at, 'a') + escaped + std::string(20 - at, 'b') + "\"")
          << "byte " << escaped << " at " << at;
    }
  }
  WriteOptions no_html;
  no_html.escape_html = false;
  EXPECT_EQ(Marshal(json("aaaaaaaaaa<>&bbbbbbbbbb"), no_html), "\"aaaaaaaaaa<>&bbbbbbbbbb\"");
}

TEST(WriterTest, Numbers) {
  struct Case {
    const char* name;
    json in;
    const char* want;
  } cases[] = {
      {"1e21 exponent", 1e21, "1e+21"},
      {"1e-7 exponent unpadded", 1e-7, "1e-7"},
      {"negative small", -1.5e-7, "-1.5e-7"},
      {"1e-10", 1e-10, "1e-10"},
      {"just under 1e-6", 9.99e-7, "9.99e-7"},
      {"1e-6 fixed", 0.000001, "0.000001"},
      {"1e20 fixed", 1e20, "100000000000000000000"},
      {"below 1e21 fixed", 999999999999999900000.0, "999999999999999900000"},
      {"1.2345e21", 1.2345e21, "1.2345e+21"},
      {"max double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {"min subnormal", 5e-324, "5e-324"},
      {"whole double", 5.0, "5"},
      {"negative zero", -0.0, "-0"},
      {"zero", 0.0, "0"},
      {"shortest round trip", 0.1 + 0.2, "0.30000000000000004"},
      {"fraction", 123456789.125, "123456789.125"},
      {"big integer exact", 123456789012345678, "123456789012345678"},
      {"int64 min", std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {"uint64 max", std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
      {"million integer", 1000000, "1000000"},
      {"true", true, "true"},
      {"null", nullptr, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Marshal(c.in), c.want) << c.name;
}

TEST(WriterTest, NonFiniteNumbersFail) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {{std::nan(""), "json: unsupported value: NaN"},
               {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
               {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"}};
  for (const auto& c : cases) {
    try {
      Marshal(json{{"a", json::array({1, c.in})}});
      ADD_FAILURE() << c.want << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.want);
    }
  }
}

TEST(WriterTest, MapsSortByteOrderRecordsKeepFieldOrder) {
  json map = {{"b", 1}, {"a", 2}, {"\xc3\xa9", 3}, {"z", 4}, {"B", 5}, {"a0", 6}};
  EXPECT_EQ(Marshal(map), "{\"B\":5,\"a\":2,\"a0\":6,\"b\":1,\"z\":4,\"\xc3\xa9\":3}");
  ordered_json record;
  record["zeta"] = 1;
  record["alpha"] = json::array({1, 2});
  record["mid"] = ordered_json::object();
  EXPECT_EQ(Marshal(record), R"({"zeta":1,"alpha":[1,2],"mid":{}})");
}

TEST(WriterTest, NullAndEmptyListStayDistinct) {
  json v = {{"absent", nullptr}, {"empty", json::array()}, {"obj", json::object()}};
  EXPECT_EQ(Marshal(v), R"({"absent":null,"empty":[],"obj":{}})");
}

TEST(WriterTest, IndentedForms) {
  json v = json::parse(R"({"d":"x","a":[1,{}],"b":{"c":[]},"e":[[]],"f":{"g":{"h":null}}})");
  EXPECT_EQ(MarshalIndent(v),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {}\n"
            "  ],\n"
            "  \"b\": {\n"
            "    \"c\": []\n"
            "  },\n"
            "  \"d\": \"x\",\n"
            "  \"e\": [\n"
            "    []\n"
            "  ],\n"
            "  \"f\": {\n"
            "    \"g\": {\n"
            "      \"h\": null\n"
            "    }\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(MarshalIndent(json::object()), "{}\n");
  EXPECT_EQ(MarshalIndent(json::array()), "[]\n");
  EXPECT_EQ(MarshalIndent(json("<")), "\"\\u003c\"\n");
  WriteOptions four;
  four.indent = 4;
  EXPECT_EQ(Marshal(json::array({1, 2}), four), "[\n    1,\n    2\n]");
  WriteOptions zero;
  zero.indent = 0;
  EXPECT_EQ(Marshal(json::array({1, 2}), zero), "[\n1,\n2\n]");
  ordered_json record;
  record["b"] = 1;
  record["a"] = 2;
  EXPECT_EQ(MarshalIndent(record), "{\n  \"b\": 1,\n  \"a\": 2\n}\n");
}

TEST(WriterTest, AppendKeepsWhatIsThere) {
  std::string out = "x=";
  AppendJson(out, json{{"a", 1}}, WriteOptions{-1, true, true});
  EXPECT_EQ(out, "x={\"a\":1}\n");
}

TEST(WriterTest, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 50000;
  json v = json::array();
  for (int i = 0; i < kDepth; ++i) {
    json outer = json::array();
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  std::string s = Marshal(v);
  EXPECT_EQ(s.size(), 2u * (kDepth + 1));
  EXPECT_EQ(s.substr(kDepth - 1, 4), "[[]]");
}

}  // namespace
}  // namespace vellora::jsonx
