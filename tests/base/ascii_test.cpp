#include "base/ascii.h"

#include <gtest/gtest.h>

namespace vellora::base {
namespace {

TEST(AsciiTest, OnlyLettersOfAsciiHaveACase) {
  EXPECT_EQ(AsciiToLower("Content-Type: ÄB\xff"), "content-type: Äb\xff");
  EXPECT_TRUE(AsciiEqualFold("X-Vellora-User-AccessToken", "x-vellora-user-accesstoken"));
  EXPECT_FALSE(AsciiEqualFold("k", "\u212a")) << "the Kelvin sign is not ASCII";
  EXPECT_FALSE(AsciiEqualFold("[", "{")) << "only letters differ by 0x20 in case";
  EXPECT_FALSE(AsciiEqualFold("ab", "a"));
  EXPECT_EQ(AsciiUpper('q'), 'Q');
  EXPECT_EQ(AsciiUpper('@'), '@');
}

TEST(AsciiTest, HexValue) {
  const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15},   {'g', -1},
                                        {'G', -1}, {'/', -1}, {':', -1}, {'\xc3', -1}};
  for (auto [c, want] : cases) EXPECT_EQ(HexValue(c), want) << c;
}

}  // namespace
}  // namespace vellora::base
