// The value and argument helpers, and the high-code words that are no MetadataService domains.
#include "metadata/values.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "jsonx/writer.h"
#include "metadata/domain_vocabulary.h"
#include "support/temp_dir.h"

namespace vellora::metadata {
namespace {

using nlohmann::json;

// Checks the helpers that turn loosely typed JSON and command words into text, lists, flags, names
// and objects, and the refusal of high-code words. The text, list and flag helpers answer an
// unsuitable shape with an empty value or false. The object readers throw an Error instead, and
// its message starts with the caller's label, the usage text or the file.
TEST(Values, TextForms) {
  const std::vector<std::pair<json, std::string>> cases = {
      {nullptr, ""},
      {json(), ""},
      {"  padded \t", "padded"},
      {1000000, "1000000"},  // integers keep their digits: they end up in requests and files
      {100000, "100000"},
      {1234567, "1234567"},
      {1e6, "1e+06"},
      {0.00001, "1e-05"},
      {2.5, "2.5"},
      {true, "true"},
      {json::array({1, "a", nullptr}), ""},  // lists and objects are absent where text is wanted
      {{{"b", 1}, {"a", "x"}}, ""},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(StringValue(value), want) << value.dump();
  // With a key, the member is looked up and trimmed; a value that is not an object has no members
  // and gives "".
  EXPECT_EQ(StringValue(json{{"k", " v "}}, "k"), "v");
  EXPECT_EQ(StringValue(json::array(), "k"), "");
}

// The text "<nil>" counts as absent, just like blank text. List elements go through the text form,
// so the number 3 becomes "3" while null and " " are dropped; an object is not taken for a list
// and gives an empty one.
TEST(Values, Lists) {
  EXPECT_EQ(FirstString({" ", "<nil>", "  value  ", "later"}), "value");
  EXPECT_EQ(FirstString({"", "<nil>"}), "");
  EXPECT_EQ(ToStringList(json::array({nullptr, " ", 3, " text "})), (std::vector<std::string>{"3", "text"}));
  EXPECT_EQ(ToStringList(json{{"a", 1}}), std::vector<std::string>{});
  EXPECT_EQ(NonEmptyStrings({" a ", "", "<nil>", " \t", "b"}), (std::vector<std::string>{"a", "b"}));
}

// Words are trimmed and compared without regard to letter case, but "on" and "t" are not among the
// accepted ones. A number is true when it is not zero, so -1 is true.
TEST(Values, Booleans) {
  const std::vector<std::pair<json, bool>> cases = {
      {" Yes ", true}, {"1", true},    {"y", true},      {"TRUE", true},
      {"on", false},   {"t", false},   {"no", false},    {0.0, false},
      {2, true},       {-1, true},     {nullptr, false}, {json::array({true}), false},
      {true, true},    {false, false},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(BoolValue(value), want) << value.dump();
}

// A run of other characters becomes one underscore and none stays at either end. Letters outside
// ASCII count as separators too, so "Über Regel" loses its first letter, and a name with nothing
// left falls back to "rule".
TEST(Values, StableNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Account Rule #1", "account_rule_1"},
      {"--Order--Check--", "order_check"},
      {"!!!", "rule"},
      {"客户规则", "rule"},
      {"Über Regel", "ber_regel"},
      {"", "rule"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(StableName(in), want) << in;
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(Values, ParseObjectForms) {
  test::TempDir dir;
  dir.Write("obj.json", R"({"a":1})");
  dir.Write("null.json", "null");
  dir.Write("list.json", "[1]");
  dir.Write("bad.json", "{");
  EXPECT_EQ(ParseObject(R"( {"a":"%7B"} )", "L"), json({{"a", "%7B"}})) << "no percent-decoding of JSON text";
  // Text that starts with neither "{" nor "@" is percent-decoded first. The plus sign stays a plus
  // and does not become a blank, as it would in form encoding.
  EXPECT_EQ(ParseObject("%7B%22a%22%3A%22x+y%22%7D", "L"), json({{"a", "x+y"}}));
  // A relative name after "@" is resolved against the third argument; the next line shows that an
  // absolute one needs no such base.
  EXPECT_EQ(ParseObject(" @obj.json", "L", dir.path()), json({{"a", 1}}));
  EXPECT_EQ(ParseObject("@" + dir.Path("obj.json"), "L"), json({{"a", 1}}));
  // A file holding null passes as a null value, so callers have to cope with a result that is no
  // object.
  EXPECT_TRUE(ParseObject("@null.json", "L", dir.path()).is_null());
  EXPECT_EQ(ErrorOf([&] { ParseObject("@missing.json", "L", dir.path()); }),
            "open missing.json: no such file or directory");
  EXPECT_EQ(ErrorOf([&] { ParseObject("@list.json", "L", dir.path()); }),
            "L: JSON file is invalid: expected a JSON object, found an array");
  EXPECT_EQ(ErrorOf([&] { ParseObject("@bad.json", "L", dir.path()); }),
            "L: JSON file is invalid: unexpected end of JSON input");
  EXPECT_EQ(ErrorOf([&] { ParseObject("{", "L"); }), "L: JSON is invalid: unexpected end of JSON input");
  EXPECT_EQ(ErrorOf([&] { ParseObject("  ", "L"); }), "L: encodedBodyJson is required");
  // ReadJSONFile has no label and puts the path in its place.
  EXPECT_EQ(ErrorOf([&] { ReadJSONFile(dir.Path("list.json")); }),
            dir.Path("list.json") + ": JSON file is invalid: expected a JSON object, found an array");
  EXPECT_EQ(ReadJSONFile(dir.Path("obj.json")), json({{"a", 1}}));
  // Index 1 lies past the single argument. A missing or blank argument gives the bare usage text,
  // while a malformed one uses that text as the label before the reason.
  EXPECT_EQ(ErrorOf([] { ReadObjectArg({"x"}, 1, "usage text"); }), "usage text");
  EXPECT_EQ(ErrorOf([] { ReadObjectArg({" "}, 0, "usage text"); }), "usage text");
  EXPECT_EQ(ErrorOf([] { ReadObjectArg({"{x"}, 0, "usage text"); }),
            "usage text: JSON is invalid: invalid character 'x' looking for beginning of object key string");
}

// Letter case, blanks, underscores and hyphens make no difference to the match, so even
// "class-es-" is caught as "classes".
TEST(DomainVocabulary, HighCodeWordsAreRefused) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Static_Resource", true}, {"static resources", true},
      {"PAGE-COMPONENT", true},  {" classes ", true},
      {"schedule_jobs", true},   {"html", true},
      {"workflows", false},      {"fields", false},
      {"class-es-", true},       {"", false},
  };
  for (const auto& [word, high_code] : cases) {
    EXPECT_EQ(IsHighCodeResourceDomain(word), high_code) << word;
    // The refusal must throw for exactly the words that the predicate accepts. The init-capture
    // gives the lambda an ordinary reference, since some compilers do not capture a structured
    // binding directly.
    std::string err = ErrorOf([&word = word] { RejectHighCodeMetadataDomain(word, "plan"); });
    EXPECT_EQ(!err.empty(), high_code) << word;
  }
  EXPECT_EQ(
      ErrorOf([] { RejectHighCodeMetadataDomain(" Trigger\t", "mutate"); }),
      "high-code writes stay on existing Vellora resource/API paths; \"Trigger\" is not a MetadataService "
      "domain for vellora mutate vador");
  // A domain that is not text, or a body that is null, passes this check; a text domain is trimmed
  // before it is judged.
  EXPECT_EQ(ErrorOf([] { RejectHighCodeMetadataBody(json{{"domain", 5}}, "plan"); }), "");
  EXPECT_EQ(ErrorOf([] { RejectHighCodeMetadataBody(json(), "plan"); }), "");
  EXPECT_NE(ErrorOf([] { RejectHighCodeMetadataBody(json{{"domain", " timer "}}, "plan"); }), "");
}

}  // namespace
}  // namespace vellora::metadata
