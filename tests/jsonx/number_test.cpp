/*
 * Runs one table of JSON values through WholeNumber, LenientWholeNumber and WholeNumberOfText and
 * compares the three answers row by row. WholeNumber reports a kind beside its value, while the
 * other two return an optional that is empty when they read no integer. The rows cover the places
 * where the three part: fractions, texts, and magnitudes near the ends of int64.
 */
#include "jsonx/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/bigint.h"

namespace vellora::jsonx {
namespace {

using nlohmann::json;

constexpr std::nullopt_t kNone = std::nullopt;

// The three readings of one value side by side: the exact one, the lenient one (fractions
// dropped, texts read) and the one of the value's text.
TEST(JsonWholeNumber, ThreeReadingsOfOneValue) {
  struct Case {
    json value;
    WholeKind kind;
    int64_t whole;  // when kind is kWhole
    std::optional<int64_t> lenient;
    std::optional<int64_t> of_text;
  };
  // A double without a fraction is whole, so 2.2e1 reads as 22, and the lenient reading cuts
  // toward zero, so -3.5 gives -3. A text is kFractional to the exact reading even when it holds
  // digits.
  const Case cases[] = {
      {12, WholeKind::kWhole, 12, 12, 12},
      {-5, WholeKind::kWhole, -5, -5, -5},
      {12.0, WholeKind::kWhole, 12, 12, 12},
      {12.9, WholeKind::kFractional, 0, 12, kNone},
      {-3.5, WholeKind::kFractional, 0, -3, kNone},
      {2.2e1, WholeKind::kWhole, 22, 22, 22},
      {" +42 ", WholeKind::kFractional, 0, 42, 42},
      {"-7", WholeKind::kFractional, 0, -7, -7},
      {"007", WholeKind::kFractional, 0, 7, 7},
      {"1e3", WholeKind::kFractional, 0, kNone, kNone},
      {"1_000", WholeKind::kFractional, 0, kNone, kNone},
      {"0x1F", WholeKind::kFractional, 0, kNone, kNone},
      {"+", WholeKind::kFractional, 0, kNone, kNone},
      {"", WholeKind::kFractional, 0, kNone, kNone},
      {true, WholeKind::kFractional, 0, kNone, kNone},
      {nullptr, WholeKind::kFractional, 0, kNone, kNone},
      {json::array({1}), WholeKind::kFractional, 0, kNone, kNone},
      {"99999999999999999999", WholeKind::kFractional, 0, kNone, kNone},
      {INT64_MAX, WholeKind::kWhole, INT64_MAX, INT64_MAX, INT64_MAX},
      {INT64_MIN, WholeKind::kWhole, INT64_MIN, INT64_MIN, INT64_MIN},
      {"-9223372036854775808", WholeKind::kFractional, 0, INT64_MIN, INT64_MIN},
      {uint64_t{9223372036854775808ULL}, WholeKind::kOutOfRange, 0, kNone, kNone},
      // The lenient bound stops short of int64's, at 9.2e18 itself.
      {9.1e18, WholeKind::kWhole, 9100000000000000000, 9100000000000000000, kNone},
      {9.2e18, WholeKind::kWhole, 9200000000000000000, kNone, kNone},
      {-9.2e18, WholeKind::kWhole, -9200000000000000000, kNone, kNone},
      {1e21, WholeKind::kOutOfRange, 0, kNone, kNone},
      {base::MakeBigInteger<json>("123456789012345678901234"), WholeKind::kOutOfRange, 0, kNone, kNone},
  };
  for (const Case& c : cases) {
    // Adds the value to the message of a failure in this round, since the checks below do not name
    // their row.
    SCOPED_TRACE(c.value.dump());
    const Whole w = WholeNumber(c.value);
    EXPECT_EQ(w.kind, c.kind);
    // For the other kinds the table's 0 is a filler, and what WholeNumber leaves in value is not
    // checked.
    if (c.kind == WholeKind::kWhole) {
      EXPECT_EQ(w.value, c.whole);
    }
    EXPECT_EQ(LenientWholeNumber(c.value), c.lenient);
    EXPECT_EQ(WholeNumberOfText(c.value), c.of_text);
  }
}

}  // namespace
}  // namespace vellora::jsonx
