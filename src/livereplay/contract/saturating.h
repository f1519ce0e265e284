// Saturating arithmetic for the int64 page and batch sums of the planning stages: a sum or product
// that would overflow gives the nearest int64 limit instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>

namespace vellora::livereplay::contract {

constexpr int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

constexpr int64_t SaturatingMul(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  return (a < 0) == (b < 0) ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace vellora::livereplay::contract
