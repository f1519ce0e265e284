#include "base/strconv.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellora::base {
namespace {

TEST(StrconvTest, ParseIntAcceptsGoSyntax) {
  struct Case {
    std::string_view input;
    int base, bits;
    std::int64_t want;
  };
  const Case cases[] = {
      {"0", 10, 64, 0},
      {"-0", 10, 64, 0},
      {"+5", 10, 64, 5},
      {"-5", 10, 64, -5},
      {"012", 10, 64, 12},
      {"9223372036854775807", 10, 64, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", 10, 64, std::numeric_limits<std::int64_t>::min()},
      {"ff", 16, 64, 255},
      {"-FF", 16, 64, -255},
      {"zz", 36, 64, 36 * 36 - 1},
      {"-101", 2, 64, -5},
      {"0x1F", 0, 64, 31},
      {"0o17", 0, 64, 15},
      {"0B101", 0, 64, 5},
      {"017", 0, 64, 15},
      {"0", 0, 64, 0},
      {"1_000", 0, 64, 1000},
      {"-0x_1f", 0, 64, -31},
      {"0_7", 0, 64, 7},
      {"127", 10, 8, 127},
      {"-128", 10, 8, -128},
      {"42", 10, 0, 42},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseInt(c.input, c.base, c.bits), c.want)
        << c.input << " base " << c.base << " bits " << c.bits;
  }
}

TEST(StrconvTest, ParseIntErrorsCarryGoMessages) {
  using Kind = NumError::Kind;
  struct Case {
    std::string_view input;
    int base, bits;
    Kind kind;
    std::string_view message;
  };
  const Case cases[] = {
      {"", 10, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {" 5", 10, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing " 5": invalid syntax)"},
      {"5 ", 10, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "5 ": invalid syntax)"},
      {"abc", 10, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "abc": invalid syntax)"},
      {"-", 10, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "-": invalid syntax)"},
      {"+-5", 10, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "+-5": invalid syntax)"},
      {"1.5", 10, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "1.5": invalid syntax)"},
      {"1_000", 10, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "1_000": invalid syntax)"},
      {"0x", 0, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "0x": invalid syntax)"},
      {"_1", 0, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "_1": invalid syntax)"},
      {"1__0", 0, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "1__0": invalid syntax)"},
      {"1_", 0, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "1_": invalid syntax)"},
      {"08", 0, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "08": invalid syntax)"},
      {"\uFF11", 10, 64, Kind::kSyntax, "strconv.ParseInt: parsing \"\uFF11\": invalid syntax"},
      {"\t7", 10, 64, Kind::kSyntax, R"(strconv.ParseInt: parsing "\t7": invalid syntax)"},
      {"9223372036854775808", 10, 64, Kind::kRange,
       R"(strconv.ParseInt: parsing "9223372036854775808": value out of range)"},
      {"-9223372036854775809", 10, 64, Kind::kRange,
       R"(strconv.ParseInt: parsing "-9223372036854775809": value out of range)"},
      {"99999999999999999999x", 10, 64, Kind::kRange,
       R"(strconv.ParseInt: parsing "99999999999999999999x": value out of range)"},
      {"128", 10, 8, Kind::kRange, R"(strconv.ParseInt: parsing "128": value out of range)"},
      {"-129", 10, 8, Kind::kRange, R"(strconv.ParseInt: parsing "-129": value out of range)"},
      {"-5", 1, 64, Kind::kBase, R"(strconv.ParseInt: parsing "-5": invalid base 1)"},
      {"5", 37, 64, Kind::kBase, R"(strconv.ParseInt: parsing "5": invalid base 37)"},
      {"5", 10, 65, Kind::kBitSize, R"(strconv.ParseInt: parsing "5": invalid bit size 65)"},
  };
  for (const auto& c : cases) {
    try {
      ParseInt(c.input, c.base, c.bits);
      ADD_FAILURE() << "ParseInt(" << c.input << ") did not fail";
    } catch (const NumError& e) {
      EXPECT_EQ(e.what(), c.message) << c.input;
      EXPECT_EQ(e.kind(), c.kind) << c.input;
    }
  }
}

TEST(StrconvTest, ParseUintRejectsSignsAndOverflow) {
  EXPECT_EQ(ParseUint("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(ParseUint("0xFF", 0, 8), 255u);
  const std::pair<std::string_view, std::string_view> failures[] = {
      {"+5", R"(strconv.ParseUint: parsing "+5": invalid syntax)"},
      {"-1", R"(strconv.ParseUint: parsing "-1": invalid syntax)"},
      {"18446744073709551616", R"(strconv.ParseUint: parsing "18446744073709551616": value out of range)"},
  };
  for (const auto& [input, message] : failures) {
    try {
      ParseUint(input);
      ADD_FAILURE() << "ParseUint(" << input << ") did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), message) << input;
    }
  }
  EXPECT_EQ(Itoa(-42), "-42");
  EXPECT_EQ(Itoa(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

}  // namespace
}  // namespace vellora::base
