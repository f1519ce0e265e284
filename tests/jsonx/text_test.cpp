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

// A value without a usable text gives the empty string, so a row cannot tell an absent text from
// an empty one by its result.
TEST(TextOfTest, RulesOverEveryKindOfValue) {
  const TextRule k_default;
  // The same 1234567 is written digit by digit under the default rule and as 1.234567e+06 under
  // this one.
  const TextRule k_for_people{.integers = base::IntegerForm::kAsDouble};
  // Even with each of these options off, lists, objects and null still have no text.
  const TextRule k_untrimmed{.trim = false, .blankIsEmpty = false, .nilIsEmpty = false};
  const TextRule k_nil_kept{.nilIsEmpty = false};
  const TextRule k_texts_only{.textsOnly = true};
  // Without trimming, the text is held against <nil> as it stands, so blanks around it make it an
  // ordinary text.
  const TextRule k_untrimmed_nil_empty{.trim = false, .blankIsEmpty = false};
  struct Case {
    const char* name;
    json value;
    TextRule rule;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"integer exact", 1234567, k_default, "1234567"},
      {"negative integer exact", -12345678, k_default, "-12345678"},
      {"integer beyond 64 bits exact", Parse("123456789012345678901234567890"), k_default,
       "123456789012345678901234567890"},
      {"integer for people", 1234567, k_for_people, "1.234567e+06"},
      {"float in value form", 1500000.5, k_default, "1.5000005e+06"},
      {"fraction", 2.5, k_default, "2.5"},
      {"boolean false counts", false, k_default, "false"},
      {"text trimmed", " a b ", k_default, "a b"},
      {"text untrimmed", " a b ", k_untrimmed, " a b "},
      {"blank is empty", " \t", k_default, ""},
      {"blank kept untrimmed", " \t", k_untrimmed, " \t"},
      {"nil text is empty", " <nil> ", k_default, ""},
      {"nil text kept", " <nil> ", k_nil_kept, "<nil>"},
      {"null", nullptr, k_nil_kept, ""},
      {"object is absent", json{{"x", 1}}, k_default, ""},
      {"object is absent untrimmed", json{{"x", 1}}, k_untrimmed, ""},
      {"list is absent", json::array({1}), k_nil_kept, ""},
      {"empty object is absent", json::object(), k_for_people, ""},
      {"texts only: a number is absent", 1234567, k_texts_only, ""},
      {"texts only: a boolean is absent", true, k_texts_only, ""},
      {"texts only: a text", " a ", k_texts_only, "a"},
      {"untrimmed: nil is empty", "<nil>", k_untrimmed_nil_empty, ""},
      {"untrimmed: nil among blanks is a text", " <nil> ", k_untrimmed_nil_empty, " <nil> "},
      {"untrimmed: blank kept", " ", k_untrimmed_nil_empty, " "},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.value, c.rule), c.want) << c.name;
}

TEST(TextOfTest, MembersAndFirstUsable) {
  // Under the default rule only "id" has a text here: two members are containers, one is the nil
  // text and one is blank.
  json object = {{"obj", {{"a", 1}}}, {"list", {1}}, {"nil", "<nil>"}, {"blank", " "}, {"id", 1234567}};
  EXPECT_EQ(TextOf(object, "id"), "1234567");
  EXPECT_EQ(TextOf(object, "missing"), "");
  EXPECT_EQ(TextOf(json::array({1}), "id"), "");
  // Names are tried in the order of the call, and "id" stands last so that the result depends on
  // each earlier one being passed over.
  EXPECT_EQ(FirstTextOf(object, {"obj", "list", "nil", "blank", "missing", "id"}), "1234567");
  EXPECT_EQ(FirstTextOf(object, {"nil", "id"}, {.nilIsEmpty = false}), "<nil>");
  EXPECT_EQ(FirstText({" ", "<nil>", "  value  ", "later"}), "value");
  EXPECT_EQ(FirstText({"", "<nil>"}), "");
  // The first text wins with its blanks, since untrimmed it no longer equals <nil>.
  EXPECT_EQ(FirstText({" <nil> ", " x "}, {.trim = false}), " <nil> ");
}

// The value itself, not its text: a number stays a number.
TEST(TextOfTest, FirstValueWithAText) {
  json object = {{"obj", {{"a", 1}}}, {"list", {1}}, {"nil", "<nil>"}, {"blank", " "}, {"id", 1234567}};
  // The result points at a member, or is null when no name yields a text or the value is not an
  // object. The assertion below must therefore come before the dereference.
  const json* found = FirstMemberWithText(object, {"obj", "list", "nil", "missing", "blank", "id"});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, 1234567);
  // The nil text is still skipped here, because nilIsEmpty keeps its default while blanks now
  // count.
  found = FirstMemberWithText(object, {"nil", "blank", "id"}, {.trim = false, .blankIsEmpty = false});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, " ");
  EXPECT_EQ(FirstMemberWithText(object, {"obj", "list", "nil"}), nullptr);
  EXPECT_EQ(FirstMemberWithText(json::array({1}), {"id"}), nullptr);
}

}  // namespace
}  // namespace vellora::jsonx
