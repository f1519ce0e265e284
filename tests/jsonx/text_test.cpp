// The one reading of a value whose text is wanted, under each of its options.
#include "jsonx/text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "jsonx/jsonx.h"

namespace vellora::jsonx {
namespace {

using nlohmann::json;

TEST(TextOfTest, RulesOverEveryKindOfValue) {
  const TextRule kDefault;
  const TextRule kForPeople{.integers = base::IntegerForm::kAsDouble};
  const TextRule kUntrimmed{.trim = false, .blankIsEmpty = false, .nilIsEmpty = false};
  const TextRule kNilKept{.nilIsEmpty = false};
  const TextRule kTextsOnly{.textsOnly = true};
  const TextRule kUntrimmedNilEmpty{.trim = false, .blankIsEmpty = false};
  struct Case {
    const char* name;
    json value;
    TextRule rule;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"integer exact", 1234567, kDefault, "1234567"},
      {"negative integer exact", -12345678, kDefault, "-12345678"},
      {"integer beyond 64 bits exact", Parse("123456789012345678901234567890"), kDefault,
       "123456789012345678901234567890"},
      {"integer for people", 1234567, kForPeople, "1.234567e+06"},
      {"float in %v form", 1500000.5, kDefault, "1.5000005e+06"},
      {"fraction", 2.5, kDefault, "2.5"},
      {"boolean false counts", false, kDefault, "false"},
      {"text trimmed", " a b ", kDefault, "a b"},
      {"text untrimmed", " a b ", kUntrimmed, " a b "},
      {"blank is empty", " \t", kDefault, ""},
      {"blank kept untrimmed", " \t", kUntrimmed, " \t"},
      {"nil text is empty", " <nil> ", kDefault, ""},
      {"nil text kept", " <nil> ", kNilKept, "<nil>"},
      {"null", nullptr, kNilKept, ""},
      {"object is absent", json{{"x", 1}}, kDefault, ""},
      {"object is absent untrimmed", json{{"x", 1}}, kUntrimmed, ""},
      {"list is absent", json::array({1}), kNilKept, ""},
      {"empty object is absent", json::object(), kForPeople, ""},
      {"texts only: a number is absent", 1234567, kTextsOnly, ""},
      {"texts only: a boolean is absent", true, kTextsOnly, ""},
      {"texts only: a text", " a ", kTextsOnly, "a"},
      {"untrimmed: nil is empty", "<nil>", kUntrimmedNilEmpty, ""},
      {"untrimmed: nil among blanks is a text", " <nil> ", kUntrimmedNilEmpty, " <nil> "},
      {"untrimmed: blank kept", " ", kUntrimmedNilEmpty, " "},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.value, c.rule), c.want) << c.name;
}

TEST(TextOfTest, MembersAndFirstUsable) {
  json object = {{"obj", {{"a", 1}}}, {"list", {1}}, {"nil", "<nil>"}, {"blank", " "}, {"id", 1234567}};
  EXPECT_EQ(TextOf(object, "id"), "1234567");
  EXPECT_EQ(TextOf(object, "missing"), "");
  EXPECT_EQ(TextOf(json::array({1}), "id"), "");
  EXPECT_EQ(FirstTextOf(object, {"obj", "list", "nil", "blank", "missing", "id"}), "1234567");
  EXPECT_EQ(FirstTextOf(object, {"nil", "id"}, {.nilIsEmpty = false}), "<nil>");
  EXPECT_EQ(FirstText({" ", "<nil>", "  value  ", "later"}), "value");
  EXPECT_EQ(FirstText({"", "<nil>"}), "");
  EXPECT_EQ(FirstText({" <nil> ", " x "}, {.trim = false}), " <nil> ");
}

// The value itself, not its text: a number stays a number.
TEST(TextOfTest, FirstValueWithAText) {
  json object = {{"obj", {{"a", 1}}}, {"list", {1}}, {"nil", "<nil>"}, {"blank", " "}, {"id", 1234567}};
  const json* found = FirstMemberWithText(object, {"obj", "list", "nil", "missing", "blank", "id"});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, 1234567);
  found = FirstMemberWithText(object, {"nil", "blank", "id"}, {.trim = false, .blankIsEmpty = false});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, " ");
  EXPECT_EQ(FirstMemberWithText(object, {"obj", "list", "nil"}), nullptr);
  EXPECT_EQ(FirstMemberWithText(json::array({1}), {"id"}), nullptr);

  const json a = json::array({1}), b = 2.5;
  EXPECT_EQ(FirstWithText({&a, &b}), &b);
  EXPECT_EQ(FirstWithText({&a}), nullptr);
}

}  // namespace
}  // namespace vellora::jsonx
