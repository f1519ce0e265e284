/*
 * Pins down the bytes of the JSON writer on each way out: Marshal to a string, AppendJson onto
 * one, Print to a stream, WriteFile to a path and AppendCompactPlainObject from text to text.
 * Marshal is held against literal strings, and its result then serves as the yardstick for
 * streaming, for large files and for the fast path. BigDocument supplies documents larger than the
 * writer's buffer, and WriteFileTest gives its tests a temporary directory. Values that cannot be
 * written must fail before any output appears.
 */
#include "jsonx/writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/bigint.h"
#include "base/error.h"
#include "base/files.h"
#include "jsonx/jsonx.h"
#include "jsonx/plain_text.h"
#include "support/temp_dir.h"

namespace vellora::jsonx {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// want includes the quotes, because the same string is expected both as a value and as an object
// key.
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
    // Keys take the same path of escapes as values, so want can stand directly before the colon.
    EXPECT_EQ(Marshal(json{{c.in, 1}}, o), "{" + c.want + ":1}") << c.name << " (as key)";
  }
}

// Long plain runs are checked several bytes at a time: every special byte at every offset.
TEST(WriterTest, SpecialBytesAtEveryOffset) {
  // The last pairs map to themselves: é and DEL have to pass through unchanged wherever they
  // stand.
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""},      {"\\", "\\\\"},        {"\n", "\\n"},    {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"}, {"<", "\\u003c"},      {">", "\\u003e"}, {"&", "\\u0026"},
      {"\xff", "\\ufffd"}, {"\u2028", "\\u2028"}, {"é", "é"},       {"\x7f", "\x7f"}};
  for (const auto& [raw, escaped] : specials) {
    // Twenty filler bytes surround the special one, which moves from the very front to the very
    // end and so passes each position within a block of several bytes.
    for (size_t at = 0; at <= 20; ++at) {
      std::string in = std::string(at, 'a') + raw + std::string(20 - at, 'b');
      std::string expected = std::string("\"").append(at, 'a').append(escaped).append(20 - at, 'b') + "\"";
      EXPECT_EQ(Marshal(json(in)), expected) << "byte " << escaped << " at " << at;
    }
  }
  WriteOptions no_html;
  no_html.escape_html = false;
  EXPECT_EQ(Marshal(json("aaaaaaaaaa<>&bbbbbbbbbb"), no_html), "\"aaaaaaaaaa<>&bbbbbbbbbb\"");
}

// Tries each byte value at the start, middle and end of texts of 0 to 40 bytes, and requires
// IsPlainText, CopyPlainText and AppendText to agree on them.
TEST(WriterTest, PlainTextsAreCopiedAsTheyAre) {
  for (const bool html : {true, false}) {
    for (size_t size = 0; size <= 40; ++size) {
      const std::string plain(size, 'a');
      for (int byte = 0; byte < 256; ++byte) {
        // The choice for size 0 keeps size - 1 from wrapping around, as size_t is unsigned.
        for (const size_t at : {size_t{0}, size / 2, size == 0 ? size_t{0} : size - 1}) {
          std::string text = plain;
          if (size > 0) text[at] = static_cast<char>(byte);
          // Plain means 0x20 to 0x7f without the quote and the backslash, and without <, > and &
          // when HTML is escaped. Bytes from 0x80 up are not plain, even though valid multibyte
          // texts are written unchanged, because they first have to be checked.
          const bool want = size == 0 || (byte >= 0x20 && byte <= 0x7f && byte != '"' && byte != '\\' &&
                                          (!html || (byte != '<' && byte != '>' && byte != '&')));
          const std::string name = "byte " + std::to_string(byte) + " at " + std::to_string(at) + " of " +
                                   std::to_string(size) + (html ? "" : ", html off");
          ASSERT_EQ(IsPlainText(text, html), want) << name;
          // The eight spare bytes act as a fence: after a successful copy they must still be '#',
          // so a copy in blocks that runs over the end is noticed.
          std::string out(size + 8, '#');
          // Returns the position after the last byte copied, or null for a text that is not plain.
          // An empty text is plain, so its result is the start of the buffer and not null.
          char* end = CopyPlainText(out.data(), text, html);
          ASSERT_EQ(end != nullptr, want) << name;
          // After a refusal the contents of the buffer are left unchecked.
          if (!want) continue;
          EXPECT_EQ(end, out.data() + size) << name;
          EXPECT_EQ(out, text + "########") << name;
          std::string written;
          // Unlike CopyPlainText, this one adds the quotes itself.
          AppendText(written, text, html);
          EXPECT_EQ(written, "\"" + text + "\"") << name;
        }
      }
    }
  }
}

TEST(WriterTest, Numbers) {
  // The exponent form starts at 1e21 and below 1e-6, with plain digits between: 1e20 is written
  // with all its 21 digits, 0.000001 stays fixed and 9.99e-7 does not. A positive exponent carries
  // a plus sign and a negative one has no padding zero. Whole doubles lose their fraction part, so
  // 5.0 is "5", yet -0.0 keeps its sign.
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
      {"integer beyond 64 bits", base::MakeBigInteger<json>("-123456789012345678901234567890"),
       "-123456789012345678901234567890"},
      {"true", true, "true"},
      {"null", nullptr, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Marshal(c.in), c.want) << c.name;
}

TEST(WriterTest, NonFiniteNumbersFail) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {{std::nan(""), "cannot write NaN as JSON"},
               {std::numeric_limits<double>::infinity(), "cannot write +Inf as JSON"},
               {-std::numeric_limits<double>::infinity(), "cannot write -Inf as JSON"}};
  for (const auto& c : cases) {
    try {
      // The number sits in a list inside an object, and the message still names just the number
      // and not its place.
      Marshal(json{{"a", json::array({1, c.in})}});
      // Records the failure without ending the test, so the remaining rows still run.
      ADD_FAILURE() << c.want << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.want);
    }
  }
}

TEST(WriterTest, OtherBinaryValuesFail) {
  json bytes = json::binary({1, 2});
  EXPECT_THROW(Marshal(json::array({bytes})), Error);
  std::ostringstream out;
  EXPECT_THROW(Print(out, json::array({bytes})), Error);
  // Not even the opening bracket may have reached the stream when the error is thrown.
  EXPECT_EQ(out.str(), "");
}

TEST(WriterTest, MapsSortByteOrderRecordsKeepFieldOrder) {
  // Comparison by bytes puts upper case before lower, "a" before "a0", and the two-byte é after
  // all the ASCII keys.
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
  // The keys arrive out of order and are sorted, while empty lists and objects stay on one line at
  // whatever level they stand.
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
  // Zero is still an indented form: each element gets its own line with no spaces before it. The
  // compact form is asked for with a negative indent.
  zero.indent = 0;
  EXPECT_EQ(Marshal(json::array({1, 2}), zero), "[\n1,\n2\n]");
  ordered_json record;
  record["b"] = 1;
  record["a"] = 2;
  EXPECT_EQ(MarshalIndent(record), "{\n  \"b\": 1,\n  \"a\": 2\n}\n");
}

// A value written at a depth fits where a whole document would have put it.
TEST(WriterTest, DepthIndentsAsInsideTheWholeDocument) {
  const json inner = {{"a", json::array({1, json::object()})}};
  const std::string whole = Marshal(json{{"k", inner}}, kIndented);
  // The last field is the depth. The trailing newline is off, because the value is going to be
  // placed inside another one.
  WriteOptions at_one{2, true, false, 1};
  // Depth shifts the lines after the first. The opening brace follows the key and gets no indent,
  // while the closing brace of inner lands two spaces in, below "k".
  EXPECT_EQ(whole, "{\n  \"k\": " + Marshal(inner, at_one) + "\n}\n");
  at_one.indent = -1;
  EXPECT_EQ(Marshal(inner, at_one), inner.dump()) << "the compact form has no levels";
}

TEST(WriterTest, AppendKeepsWhatIsThere) {
  std::string out = "x=";
  // The text already in the string stays in front, and the newline asked for by the last option
  // ends the result.
  AppendJson(out, json{{"a", 1}}, WriteOptions{-1, true, true});
  EXPECT_EQ(out, "x={\"a\":1}\n");
}

TEST(WriterTest, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 50000;
  json v = json::array();
  for (int i = 0; i < kDepth; ++i) {
    json outer = json::array();
    // Moving keeps each round short. A copy would walk the whole nest built so far every time.
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  std::string s = Marshal(v);
  // The starting list plus one for each round makes 50001 levels, each with two brackets.
  EXPECT_EQ(s.size(), 2u * (kDepth + 1));
  // The opening brackets take positions 0 to 50000, so these four characters are the last two of
  // them and the first two closing ones.
  EXPECT_EQ(s.substr(kDepth - 1, 4), "[[]]");
}

// The fast path for flat records writes exactly what decoding and writing gives, and declines
// everything else without touching the output.
TEST(WriterTest, CompactPlainObjectIsMarshalOfItsValue) {
  // Within the fast path's reach are keys in rising order, integers of up to 18 digits and texts
  // that need no escape. Blanks between tokens are allowed and dropped.
  const char* plain[] = {
      "{}",
      " { } ",
      R"({"id":1,"name":"row-0"})",
      " {\n  \"a\" : -12 ,\t\"b\":\"x y\" , \"c\" : true,\"d\":false,\"e\":null } \r\n",
      "{\"\":0,\"A\":\"\",\"a\":999999999999999999,\"b\":-999999999999999999,\"c\":\"/~\x7f'\"}",
  };
  for (const char* text : plain) {
    std::string out = "x";
    ASSERT_TRUE(AppendCompactPlainObject(out, text)) << text;
    EXPECT_EQ(out, "x" + Marshal(Parse(text))) << text;
  }
  // A refusal does not mean that the text is invalid: "1" and {"b":1,"a":2} are good JSON. It
  // means that copying the tokens as they stand might not give what Marshal writes.
  const char* other[] = {
      "",
      "[]",
      "1",
      R"({"b":1,"a":2})",  // keys out of order: the writer sorts them
      R"({"a":1,"a":2})",  // a repeated key keeps the last value
      R"({"a":1.0})",      // fractions, exponents, -0 and long integers
      R"({"a":1e3})",
      R"({"a":-0})",
      R"({"a":1234567890123456789})",
      R"({"a":01})",
      R"({"a":"<"})",  // texts the writer escapes or checks
      R"({"a":"\u0041"})",
      R"({"a":"\"q"})",
      "{\"a\":\"\xc3\xa9\"}",
      "{\"a\":\"\x01\"}",
      R"({"a&":1})",
      R"({"a":{}})",  // nested values
      R"({"a":[]})",
      R"({"a":1,})",  // not JSON
      R"({"a":1)",
      R"({"a" 1})",
      R"({"a":tru})",
      R"({"a":truex})",
      R"({"a":1}x)",
      R"({"a":-})",
      R"({a:1})",
  };
  for (const char* text : other) {
    std::string out = "kept";
    EXPECT_FALSE(AppendCompactPlainObject(out, text)) << text;
    // The output must be intact after a refusal, even when the fault comes late in the text, as in
    // the row with x after the closing brace.
    EXPECT_EQ(out, "kept") << text;
  }
  // Every record of a generated mix that the fast path takes, it writes as Marshal does.
  const char* values[] = {"1",    "-1",    "0",     "12",    "1.5",
                          "-0",   "2e3",   "\"v\"", "\"<\"", "true",
                          "null", "false", "{}",    "[1]",   "99999999999999999999"};
  // Keys are drawn at random, so repeated keys and keys out of order occur along with rising ones.
  // The one with an escape has to be declined wherever it turns up.
  const char* keys[] = {"\"a\"", "\"b\"", "\"c\"", "\"a\\u0062\"", "\"\""};
  const char* spaces[] = {"", " ", "\n  "};
  size_t taken = 0;
  // A fixed seed makes a failing round fail again on the next run.
  uint32_t seed = 7;
  auto next = [&](size_t n) {
    // The multiplication wraps around by the rules for unsigned numbers. The low bits of such a
    // generator repeat after a short period, so they are shifted out before the remainder is
    // taken.
    seed = seed * 1103515245 + 12345;
    return static_cast<size_t>((seed >> 8) % n);
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text = std::string(spaces[next(3)]) + "{";
    const size_t members = next(4);
    for (size_t m = 0; m < members; ++m) {
      if (m > 0) text += std::string(spaces[next(3)]) + ",";
      // The numbers given to next are the lengths of spaces, keys and values written out by hand.
      // They have to change with the arrays, since a larger number would read past the end.
      text += std::string(spaces[next(3)]) + keys[next(5)] + spaces[next(3)] + ":" + spaces[next(3)] +
              values[next(15)];
    }
    text += std::string(spaces[next(3)]) + "}" + spaces[next(3)];
    std::string out;
    if (!AppendCompactPlainObject(out, text)) {
      EXPECT_EQ(out, "");
      continue;
    }
    ++taken;
    EXPECT_EQ(out, Marshal(Parse(text))) << text;
  }
  // Without this floor a fast path that declined every text would pass the loop above.
  EXPECT_GT(taken, 300u);
}

// A document larger than the writer's buffer, with every kind of value and escapes that straddle
// the buffer's edges.
template <class J>
J BigDocument() {
  // Being a template, it builds the same content for json, which sorts the keys, and for
  // ordered_json, which keeps zeta before alpha.
  J doc = J::array();
  for (int i = 0; i < 3000; ++i) {
    J item = J::object();
    item["zeta"] = "line " + std::to_string(i) + " <b>&\u2028\n\xff";
    // Every seventh item, from the first on, holds null, and the others mix whole doubles with
    // fractions.
    item["alpha"] = i % 7 == 0 ? J(nullptr) : J(i * 1.25);
    item["list"] = J::array({i, -i, true, J::object(), J::array()});
    doc.push_back(std::move(item));
  }
  return doc;
}

// Printing streams the same bytes as Marshal, in every form and for both flavours.
TEST(PrintTest, MatchesMarshalInEveryForm) {
  const WriteOptions forms[] = {
      {-1, true, false}, {-1, false, true}, {2, true, true}, {2, false, false}, {4, true, true},
  };
  json map = BigDocument<json>();
  ordered_json record = BigDocument<ordered_json>();
  for (const WriteOptions& o : forms) {
    std::string name = "indent " + std::to_string(o.indent) + (o.escape_html ? " html" : "") +
                       (o.trailing_newline ? " newline" : "");
    std::ostringstream a;
    // Text already in the stream must stay in front of what Print adds.
    a << "kept:";
    Print(a, map, o);
    EXPECT_EQ(a.str(), "kept:" + Marshal(map, o)) << name;
    std::ostringstream b;
    Print(b, record, o);
    EXPECT_EQ(b.str(), Marshal(record, o)) << name;
  }
  // Keeps the document above 196608 bytes. If it shrank to fit the buffer, the comparisons above
  // would no longer cross the buffer's edges.
  EXPECT_GT(Marshal(map).size(), 3u * 64 * 1024);
  std::ostringstream scalar;
  Print(scalar, json("<"), kIndented);
  EXPECT_EQ(scalar.str(), "\"\\u003c\"\n");
}

// The named forms the printers pick, each in full: the commands' results depend on these bytes.
TEST(PrintTest, NamedForms) {
  // 12345678901234567890 is too large for int64 but fits uint64, so its digits must come back
  // exactly, whereas 1e21 is a double and takes the exponent form.
  const json value = json::parse(R"({"b":"<a & b>","a":[1,2.5,1e21,12345678901234567890,{}],"c":null})");
  const struct {
    const char* name;
    WriteOptions form;
    std::string want;
  } cases[] = {
      {"kLine", kLine,
       R"({"a":[1,2.5,1e+21,12345678901234567890,{}],"b":"\u003ca \u0026 b\u003e","c":null})"
       "\n"},
      {"kLineUnescaped", kLineUnescaped,
       R"({"a":[1,2.5,1e+21,12345678901234567890,{}],"b":"<a & b>","c":null})"
       "\n"},
      {"kIndented", kIndented,
       "{\n  \"a\": [\n    1,\n    2.5,\n    1e+21,\n    12345678901234567890,\n    {}\n  ],\n"
       "  \"b\": \"\\u003ca \\u0026 b\\u003e\",\n  \"c\": null\n}\n"},
      {"kIndentedUnescaped", kIndentedUnescaped,
       "{\n  \"a\": [\n    1,\n    2.5,\n    1e+21,\n    12345678901234567890,\n    {}\n  ],\n"
       "  \"b\": \"<a & b>\",\n  \"c\": null\n}\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    Print(out, value, c.form);
    EXPECT_EQ(out.str(), c.want) << c.name;
  }
}

TEST(PrintTest, UnwritableValuePrintsNothing) {
  json doc = BigDocument<json>();
  // The infinity comes last, behind far more output than one buffer holds, so an empty stream
  // shows that the fault was found before anything was sent.
  doc.push_back(json::array({std::numeric_limits<double>::infinity()}));
  std::ostringstream out;
  EXPECT_THROW(Print(out, doc), Error);
  EXPECT_EQ(out.str(), "");
}

// GoogleTest builds a new fixture for each test, so no test sees the files of another.
class WriteFileTest : public ::testing::Test {
 protected:
  test::TempDir dir_{"jsonx-write-*"};
};

TEST_F(WriteFileTest, ModesAndForms) {
  // An atomic write with kPublic or kOwnerOnly sets the mode whatever the old file had, while a
  // write in place leaves an existing file's mode alone. The two keeping modes take over the old
  // mode and differ for a new file, 0644 against 0600.
  struct Case {
    const char* name;
    mode_t before;  // 0: no file before
    FileOptions options;
    mode_t want;
  } cases[] = {
      {"public, new", 0, {}, 0644},
      {"public replaces owner-only", 0600, {.mode = FileMode::kPublic}, 0644},
      {"owner-only replaces public", 0644, {.mode = FileMode::kOwnerOnly}, 0600},
      {"keep existing", 0640, {.mode = FileMode::kKeepExisting}, 0640},
      {"keep existing, new is public", 0, {.mode = FileMode::kKeepExisting}, 0644},
      {"keep existing owner-only", 0664, {.mode = FileMode::kKeepExistingOwnerOnly}, 0664},
      {"keep existing owner-only, new", 0, {.mode = FileMode::kKeepExistingOwnerOnly}, 0600},
      {"in place keeps the mode", 0640, {.mode = FileMode::kOwnerOnly, .atomic = false}, 0640},
      {"in place, new", 0, {.mode = FileMode::kOwnerOnly, .atomic = false}, 0600},
  };
  ordered_json record;
  record["b"] = "<x>";
  record["a"] = json::array({1, 2.5});
  for (const auto& c : cases) {
    // The row's name becomes the file name, so each row works on a file of its own.
    std::string path = dir_.Path(std::string("sub/") + c.name + ".json");
    if (c.before != 0) dir_.Write(std::string("sub/") + c.name + ".json", "old", c.before);
    WriteFile(path, record, c.options);
    EXPECT_EQ(base::ReadFile(path), "{\n  \"b\": \"\\u003cx\\u003e\",\n  \"a\": [\n    1,\n    2.5\n  ]\n}\n")
        << c.name;
    EXPECT_EQ(dir_.Mode(std::string("sub/") + c.name + ".json"), c.want) << c.name;
  }
  // One file for each row and nothing else: a leftover temporary file would raise the count, and
  // two rows of the same name would lower it.
  EXPECT_EQ(dir_.Names("sub").size(), std::size(cases)) << "no temporary file is left";

  // A form given in the options replaces the default layout, here with a compact one that has
  // neither HTML escapes nor a final newline.
  WriteFile(dir_.Path("compact.json"), json{{"b", "<"}, {"a", 1}}, {.form = {-1, false, false}});
  EXPECT_EQ(dir_.Read("compact.json"), R"({"a":1,"b":"<"})");
}

TEST_F(WriteFileTest, LargeDocumentStreamsWhole) {
  json doc = BigDocument<json>();
  WriteFile(dir_.Path("big.json"), doc);
  EXPECT_EQ(dir_.Read("big.json"), MarshalIndent(doc));
}

// A failure leaves the file as it was, atomic or in place, and no temporary file behind.
TEST_F(WriteFileTest, FailureLeavesTheFileAsItWas) {
  json doc = BigDocument<json>();
  // With the NaN at the very end, a write in place that began before checking the whole document
  // would already have destroyed the old contents.
  doc.push_back(std::nan(""));
  for (bool atomic : {true, false}) {
    // Written anew in each round, so the second one does not depend on what the first left behind.
    dir_.Write("keep.json", "old\n", 0640);
    try {
      WriteFile(dir_.Path("keep.json"), doc, {.mode = FileMode::kKeepExisting, .atomic = atomic});
      ADD_FAILURE() << "atomic " << atomic << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "cannot write NaN as JSON") << "atomic " << atomic;
    }
    EXPECT_EQ(dir_.Read("keep.json"), "old\n") << "atomic " << atomic;
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"keep.json"}) << "atomic " << atomic;
  }
}

}  // namespace
}  // namespace vellora::jsonx
