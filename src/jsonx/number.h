// Whole numbers read from decoded JSON: the exact reading (WholeNumber), and the two looser
// readings some answers are read with, each named here so that a caller never keeps a copy.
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

// `value` read leniently, as counts in server answers and token claims are: a JSON integer within
// int64; a float with its fraction dropped, when it lies strictly between -9.2e18 and 9.2e18 (a
// bound short of int64's); or a text that, trimmed of white space, is a decimal integer within
// int64 (an optional sign, then digits). nullopt for anything else: other texts, booleans, null,
// objects, lists, integers beyond int64. Unlike WholeNumber it drops fractions and reads texts.
// Never throws.
std::optional<std::int64_t> LenientWholeNumber(const nlohmann::json& value);

// The text of `value` (TextOf with the default rule: trimmed, integers by their digits, floats in
// base::FormatFloatV's form) when it is a decimal integer within int64: an optional sign, then
// digits only. nullopt otherwise, so a float with a fraction or written with an exponent reads as
// none. Never throws.
std::optional<std::int64_t> WholeNumberOfText(const nlohmann::json& value);

}  // namespace vellora::jsonx
