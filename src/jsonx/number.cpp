/*
 * Three readings of a decoded JSON number into int64, from exact to loose. WholeNumber says why a
 * value fails, while the other two give only nullopt. The text-based readings share
 * DecimalInteger, which turns the parser's exception into nullopt. Every conversion from unsigned
 * or double is range-checked before its cast.
 */
#include "jsonx/number.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/bigint.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "jsonx/text.h"

namespace vellora::jsonx {

Whole WholeNumber(const nlohmann::json& value) {
  // An integer held by its digits is no JSON number to the library, so without this test it would
  // end as kFractional below.
  if (base::IsBigInteger(value)) return {WholeKind::kOutOfRange};
  // Tested before is_number_integer, which is also true for unsigned values: 2^63 would otherwise
  // be converted to int64 without a range check.
  if (value.is_number_unsigned()) {
    std::uint64_t u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {WholeKind::kOutOfRange};
    return {WholeKind::kWhole, static_cast<std::int64_t>(u)};
  }
  if (value.is_number_integer()) return {WholeKind::kWhole, value.get<std::int64_t>()};
  if (!value.is_number_float()) return {};
  double d = value.get<double>();
  // trunc leaves infinity unchanged, so isfinite is what makes it kFractional and not kOutOfRange.
  if (!std::isfinite(d) || std::trunc(d) != d) return {};
  // 2^63 is the first double beyond int64; -2^63 itself fits.
  if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return {WholeKind::kOutOfRange};
  return {WholeKind::kWhole, static_cast<std::int64_t>(d)};
}

namespace {

// A decimal integer within int64, as base::ParseInt reads one; nullopt for any other text.
std::optional<std::int64_t> DecimalInteger(std::string_view text) {
  try {
    return base::ParseInt(text);
  } catch (const base::NumError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::int64_t> LenientWholeNumber(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    std::uint64_t u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // Truncation goes toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and infinity survive it
    // and are refused next, before the cast.
    double d = std::trunc(value.get<double>());
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (value.is_string()) return DecimalInteger(base::TrimSpace(value.get_ref<const std::string&>()));
  return std::nullopt;
}

std::optional<std::int64_t> WholeNumberOfText(const nlohmann::json& value) {
  return DecimalInteger(TextOf(value));
}

}  // namespace vellora::jsonx
