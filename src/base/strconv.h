// Integer parsing and formatting with the rules and messages of Go's strconv package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vellora::base {

// The failure of ParseInt / ParseUint. Its message is Go's:
// `strconv.ParseInt: parsing "abc": invalid syntax`, `... value out of range`,
// `... invalid base 1`, `... invalid bit size 65`.
class NumError : public Error {
 public:
  enum class Kind { kSyntax, kRange, kBase, kBitSize };
  NumError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// strconv.ParseInt: an optional "+" or "-", then digits of `base` (2 to 36; letters of either
// case for digits above 9). Base 0 takes the base from a prefix ("0x", "0o", "0b", or "0" for
// octal, else decimal) and then allows "_" between digits. The value must fit in a signed
// integer of `bits` bits (0 means 64). No blanks are allowed anywhere. Throws NumError.
std::int64_t ParseInt(std::string_view s, int base = 10, int bits = 64);

// strconv.ParseUint: as ParseInt without a sign (a sign is a syntax error). Throws NumError.
std::uint64_t ParseUint(std::string_view s, int base = 10, int bits = 64);

// strconv.Itoa: the decimal text of `v`.
std::string Itoa(std::int64_t v);

}  // namespace vellora::base
