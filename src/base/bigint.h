// Integers beyond 64 bits in the JSON value model. nlohmann's value has no slot for them, so
// jsonx's reader holds such an integer as a binary value of subtype kBigIntegerSubtype whose
// bytes are its text as read ("-" and decimal digits). Nothing else in the system makes binary
// values: the writer prints the digits unchanged, and base::FormatValueV prints them as the
// number they are.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace vellora::base {

// The binary subtype that marks an integer's digits ("I").
inline constexpr std::uint8_t kBigIntegerSubtype = 0x49;

// True when `v` is an integer held by its digits. For either flavour of nlohmann value; the
// caller includes <nlohmann/json.hpp>.
template <class J>
bool IsBigInteger(const J& v) {
  if (!v.is_binary()) return false;
  const auto& b = v.get_binary();
  return b.has_subtype() && b.subtype() == kBigIntegerSubtype;
}

// The digits of a value for which IsBigInteger is true.
template <class J>
std::string_view BigIntegerText(const J& v) {
  const auto& b = v.get_binary();
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The value holding the integer text `digits` ("-" and decimal digits, as read).
template <class J>
J MakeBigInteger(std::string_view digits) {
  return J::binary(typename J::binary_t::container_type(digits.begin(), digits.end()), kBigIntegerSubtype);
}

}  // namespace vellora::base
