#include "base/fixed_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vellora::base {
namespace {

struct TextRow {
  FixedText<5> word;
  FixedText<1> letter;
};

// A table like the ones the type is for: every length from empty to the field's width, a byte
// that is not ASCII, and text that ends in what looks like a terminator.
constexpr TextRow kRows[] = {{"", "a"}, {"verbs", ""}, {"\xc3\xa4", "z"}, {"a\0b", "\0"}};

TEST(FixedTextTest, HoldsTheLiteralExactly) {
  const std::string_view want[][2] = {{"", "a"}, {"verbs", ""}, {"\xc3\xa4", "z"},
                                      {std::string_view("a\0b", 3), std::string_view("\0", 1)}};
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kRows[i].word.view(), want[i][0]);
    EXPECT_EQ(kRows[i].word.size(), want[i][0].size());
    EXPECT_EQ(kRows[i].word.empty(), want[i][0].empty());
    EXPECT_TRUE(kRows[i].letter == want[i][1]);
    EXPECT_TRUE(want[i][1] == kRows[i].letter);
    EXPECT_FALSE(kRows[i].word == std::string(want[i][0]) + "x");
    std::ostringstream printed;
    printed << kRows[i].word;
    EXPECT_EQ(printed.str(), want[i][0]);
  }
  static_assert(kRows[1].word == "verbs" && std::string_view(kRows[1].letter).empty());
}

}  // namespace
}  // namespace vellora::base
