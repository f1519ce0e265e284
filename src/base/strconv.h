// Integer parsing and formatting, with the exact rules and messages stated at each function.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vellora::base {

// The failure of ParseInt / ParseUint. Its message names the function and the whole text as
// base::Quote writes it: `strconv.ParseInt: parsing "abc": invalid syntax`,
// `... value out of range`, `... invalid base 1`, `... invalid bit size 65`.
class NumError : public Error {
 public:
  enum class Kind { kSyntax, kRange, kBase, kBitSize };
  NumError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// An optional "+" or "-", then digits of `base` (2 to 36; letters of either
// case for digits above 9). Base 0 takes the base from a prefix ("0x", "0o", "0b", or "0" for
// octal, else decimal) and then allows "_" between digits. The value must fit in a signed
// integer of `bits` bits (0 means 64). No blanks are allowed anywhere. Throws NumError.
std::int64_t ParseInt(std::string_view s, int base = 10, int bits = 64);

// As ParseInt without a sign (a sign is a syntax error). Throws NumError.
std::uint64_t ParseUint(std::string_view s, int base = 10, int bits = 64);

// The decimal text of `v`: "-" for a negative value, no "+", no leading zeros.
std::string Itoa(std::int64_t v);

}  // namespace vellora::base
