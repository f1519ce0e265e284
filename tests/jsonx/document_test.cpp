#include "jsonx/document.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "support/json_shape.h"

namespace vellora::test {
namespace {

using nlohmann::json;
using Value = jsonx::Document::Value;
using Kind = jsonx::Document::Kind;

// The forms a document is printed in: compact with and without HTML escaping, the house's indented
// form, and indented as a part of a larger document.
const jsonx::WriteOptions kDocumentForms[] = {
    {},
    {.escape_html = false},
    jsonx::kIndented,
    {.indent = 3, .escape_html = false, .trailing_newline = false, .depth = 2},
};

// The document of `text` prints, in every form, what the value Parse reads from it prints.
void ExpectPrintsAsParsed(const std::string& text) {
  SCOPED_TRACE(text);
  const json parsed = jsonx::Parse(text);
  const jsonx::Document doc(text);
  for (const jsonx::WriteOptions& form : kDocumentForms) {
    const std::string want = jsonx::Marshal(parsed, form);
    std::string appended = "kept";
    doc.Append(appended, doc.Root(), form);
    EXPECT_EQ(appended, "kept" + want) << "indent " << form.indent;
    std::ostringstream printed;
    doc.Print(printed, doc.Root(), form);
    EXPECT_EQ(printed.str(), want) << "indent " << form.indent;
  }
  EXPECT_EQ(JsonShape(doc.ToJson(doc.Root())), JsonShape(parsed));
}

TEST(DocumentTest, PrintsWhatParseReads) {
  const std::string k_texts[] = {
      // members in ascending byte order at every level, a repeated key's last value in its place
      R"({"b":1,"a":{"d":[3,{"z":0,"y":1}],"c":2},"b":{"x":true},"é":0,"Z":null})",
      R"({"k":1,"a":2,"k":3,"a":{"k":4,"k":5}})",
      // records of a list: the same keys in the same order, then escaped, repeated or fewer
      R"([{"b":1,"a":2},{"b":3,"a":4},{"b":5,"\u0061":6},{"b":7,"a":8},{"b":9,"a":0,"a":1},{"a":2}])",
      // keys as decoded: an escaped key sorts and repeats as its text
      R"({"b":1,"\u0061":2,"a":3,"\u0062":4,"\n":5,"\ud83d\ude00":6,"\ud800":7})",
      "{\"k\xff\":1,\"k\":2,\"k\xef\xbf\xbd\":3}",
      // texts: escapes, characters the writer escapes, invalid UTF-8, lone surrogates
      R"(["\"\\\/\b\f\n\r\t","<a & b>","\u003c\u2028\u2029","\u0000\u001f\u007f","\ud83d\ude00\ud83d","x\udc00y"])",
      "[\"bad \xff byte\",\"cut \xe2\x82 short\",\"caf\xc3\xa9 \xe2\x80\xa8\",\"\xed\xa0\x80\"]",
      // numbers: integers keep their digits, fractions and exponents take the writer's form
      "[0,-0,1,-1,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
      "[0.0,-0.0,1.0,1.50,1e3,1E-7,2.5e+10,1e21,1e-400,123456789012345678901234567890,0.1e1]",
      // fractions written as read, and those at the edges of that
      "[0.25,-30.75,0.1,-0.5,0.000001,0.0000009,-0.0000015,123456789012345.5,12345678901234.5]",
      "[0.30000000000000004,9007199254740993.5,100.5,0.123456789012345,0.1234567890123456,99999999999999.99]",
      // white space anywhere, empty containers, scalars at the top
      " \t\r\n{ \"a\" : [ ] , \"b\" : { } , \"c\" : [ { } , [ [ ] ] ] } \n",
      "[]",
      "{}",
      "\"text\"",
      "true",
      "false",
      "null",
      "-12.5e-3",
  };
  for (const std::string& text : k_texts) ExpectPrintsAsParsed(text);
}

// Texts the one-pass reader leaves to the general path are still printed as Parse reads them.
TEST(DocumentTest, DeepTextsPrintAsTheGeneralPathReadsThem) {
  for (size_t depth : {255u, 256u, 300u, 999u}) {
    ExpectPrintsAsParsed(std::string(depth - 1, '[') + R"({"b":[1.0],"a":"<"})" +
                         std::string(depth - 1, ']'));
  }
}

TEST(DocumentTest, RefusesWhatParseRefusesInItsWords) {
  const std::string k_texts[] = {
      "",        " ",        "{",
      "[1,]",    "{\"a\"1}", "{\"a\":1,}",
      "01",      "1.",       "tru",
      "nul",     "[1 2]",    "\"a\tb\"",
      "\"\\x\"", "1 2",      "[1]]",
      "1e400",   "[-1e400]", "[1e400,}",
      "{'a':1}", "\xff",     std::string(1001, '[') + std::string(1001, ']'),
  };
  for (const std::string& text : k_texts) {
    std::string parse_error;
    try {
      jsonx::Parse(text);
    } catch (const Error& e) {
      parse_error = e.what();
    }
    ASSERT_NE(parse_error, "") << text;
    try {
      jsonx::Document doc(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), parse_error) << text;
    }
  }
}

TEST(DocumentTest, ReadsMembersItemsAndTexts) {
  const jsonx::Document doc(R"( {"list":[1,"two",{"k":"v"},[3],null,false],"obj":{"a":1,"a":2,"\u0062":"b"},)"
                            R"("text":"x\u003cy\ud800","n":-0,"empty":{}} )");
  const Value root = doc.Root();
  EXPECT_EQ(doc.KindOf(root), Kind::kObject);
  ASSERT_TRUE(doc.Find(root, "list"));
  const std::vector<Value> items = doc.Items(*doc.Find(root, "list"));
  const Kind kinds[] = {Kind::kNumber, Kind::kString, Kind::kObject,
                        Kind::kList,   Kind::kNull,   Kind::kBoolean};
  ASSERT_EQ(items.size(), std::size(kinds));
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(doc.KindOf(items[i]), kinds[i]) << i;
  EXPECT_EQ(doc.Text(items[1]), "two");
  EXPECT_EQ(doc.ToJson(*doc.Find(items[2], "k")), "v");
  EXPECT_EQ(doc.ToJson(items[3]), json::array({3}));

  const Value obj = *doc.Find(root, "obj");
  EXPECT_EQ(doc.ToJson(*doc.Find(obj, "a")), 2) << "a repeated key gives its last value";
  EXPECT_EQ(doc.Text(*doc.Find(obj, "b")), "b") << "keys are compared decoded";
  EXPECT_EQ(doc.Text(*doc.Find(root, "text")), "x<y\xef\xbf\xbd");
  EXPECT_EQ(doc.Text(*doc.Find(root, "n")), "") << "a number has no text";
  EXPECT_EQ(JsonShape(doc.ToJson(*doc.Find(root, "n"))), JsonShape(jsonx::Parse("-0")));

  const std::string_view keys[] = {"obj", "missing", "n", "empty"};
  std::optional<Value> found[4];
  doc.FindAll(root, keys, found);
  EXPECT_EQ(doc.KindOf(*found[0]), Kind::kObject);
  EXPECT_FALSE(found[1]);
  EXPECT_EQ(doc.KindOf(*found[2]), Kind::kNumber);
  EXPECT_TRUE(doc.Items(*found[3]).empty()) << "an object has no items";

  EXPECT_FALSE(doc.Find(items[0], "k")) << "a number has no members";
  EXPECT_FALSE(doc.Find(*found[3], "k"));
  EXPECT_TRUE(doc.Items(items[1]).empty());
}

TEST(DocumentTest, DefaultIsNull) {
  const jsonx::Document doc;
  EXPECT_EQ(doc.KindOf(doc.Root()), Kind::kNull);
  std::string out;
  doc.Append(out, doc.Root(), jsonx::kLine);
  EXPECT_EQ(out, "null\n");
}

}  // namespace
}  // namespace vellora::test
