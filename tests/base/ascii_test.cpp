/*
 * Checks that the ASCII case helpers change or fold letters alone and leave other bytes as they
 * are, and that HexValue agrees with a digit table for all 256 byte values.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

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

// Every byte: the digits as written, in either case, give their value; any other byte -1.
TEST(AsciiTest, HexValue) {
  // Two runs of sixteen, so a position modulo 16 is the digit's value: 'B' stands at 27, and 27 %
  // 16 is 11.
  constexpr std::string_view kDigits = "0123456789abcdef0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const size_t at = kDigits.find(c);
    EXPECT_EQ(HexValue(c), at == std::string_view::npos ? -1 : static_cast<int>(at % 16)) << b;
  }
}

}  // namespace
}  // namespace vellora::base
