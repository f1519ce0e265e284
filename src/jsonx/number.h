// Whole numbers read from decoded JSON.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vellora::jsonx {

// What a JSON number whose value is whole reads as.
enum class WholeKind : std::uint8_t {
  kWhole,       // a whole number within int64: 22, 22.0, 2.2e1, -0.0
  kFractional,  // a number with a fraction (22.5), or not a number at all
  kOutOfRange,  // whole, but beyond int64 (2^63, 1e21, integers beyond 64 bits)
};

struct Whole {
  WholeKind kind = WholeKind::kFractional;
  std::int64_t value = 0;  // meaningful for kWhole only
};

// `value` as a whole number: a JSON integer, or a float whose value has no fraction (the same
// number written "22.0" or "2.2e1"). Never throws.
Whole WholeNumber(const nlohmann::json& value);

}  // namespace vellora::jsonx
