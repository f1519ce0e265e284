#include "jsonx/number.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/bigint.h"

namespace vellora::jsonx {

Whole WholeNumber(const nlohmann::json& value) {
  if (base::IsBigInteger(value)) return {WholeKind::kOutOfRange};
  if (value.is_number_unsigned()) {
    std::uint64_t u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {WholeKind::kOutOfRange};
    return {WholeKind::kWhole, static_cast<std::int64_t>(u)};
  }
  if (value.is_number_integer()) return {WholeKind::kWhole, value.get<std::int64_t>()};
  if (!value.is_number_float()) return {};
  double d = value.get<double>();
  if (!std::isfinite(d) || std::trunc(d) != d) return {};
  // 2^63 is the first double beyond int64; -2^63 itself fits.
  if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return {WholeKind::kOutOfRange};
  return {WholeKind::kWhole, static_cast<std::int64_t>(d)};
}

}  // namespace vellora::jsonx
