/*
 * Converts text to 64-bit integers of a chosen base and width, and integers to decimal text,
 * throwing NumError on bad input. Both parsers end in ParseUnsigned, which settles base and width,
 * then accumulates digits with overflow checks. ParseInt takes off the sign first and applies the
 * signed limits to the magnitude it gets back, passing the full text along for the messages.
 */
#include "base/strconv.h"

#include "base/ascii.h"
#include "base/gotext.h"

namespace vellora::base {
namespace {

constexpr std::uint64_t kMaxUint64 = ~std::uint64_t{0};

// Sets the bit that tells lower from upper case. Other characters change too ('[' becomes '{'),
// but only letters land in 'a' to 'z', so range tests on the result hold.
char Lower(char c) { return static_cast<char>(c | ('x' - 'X')); }

NumError Fail(std::string_view func, std::string_view num, NumError::Kind kind, std::string_view reason) {
  return NumError(kind,
                  "strconv." + std::string(func) + ": parsing " + Quote(num) + ": " + std::string(reason));
}

NumError SyntaxError(std::string_view func, std::string_view num) {
  return Fail(func, num, NumError::Kind::kSyntax, "invalid syntax");
}

NumError RangeError(std::string_view func, std::string_view num) {
  return Fail(func, num, NumError::Kind::kRange, "value out of range");
}

// Underscores may only stand between digits, or between a base prefix and a digit.
bool UnderscoreOK(std::string_view s) {
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' anything else
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if (hex ? HexValue(s[i]) >= 0 : s[i] >= '0' && s[i] <= '9') {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// ParseUint's work; messages name the function `func` and the text `num`.
std::uint64_t ParseUnsigned(std::string_view func, std::string_view num, std::string_view s, int base,
                            int bits) {
  if (s.empty()) throw SyntaxError(func, num);
  const bool base0 = base == 0;
  const std::string_view s0 = s;
  if (base == 0) {
    base = 10;
    if (s[0] == '0') {
      if (s.size() >= 3 && Lower(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && Lower(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        // With the leading 0 dropped, "0" leaves no digits and yields 0, while "0x" fails because
        // 'x' counts as 33 in base 8.
        base = 8;
        s.remove_prefix(1);
      }
    }
  } else if (base < 2 || base > 36) {
    throw Fail(func, num, NumError::Kind::kBase, "invalid base " + std::to_string(base));
  }
  if (bits == 0) bits = 64;
  if (bits < 0 || bits > 64) {
    throw Fail(func, num, NumError::Kind::kBitSize, "invalid bit size " + std::to_string(bits));
  }
  const std::uint64_t cutoff =
      kMaxUint64 / static_cast<std::uint64_t>(base) + 1;  // n*base overflows from here
  const std::uint64_t max = bits == 64 ? kMaxUint64 : (std::uint64_t{1} << bits) - 1;
  bool underscores = false;
  std::uint64_t n = 0;
  for (char c : s) {
    int d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      d = Lower(c) - 'a' + 10;
    } else {
      throw SyntaxError(func, num);
    }
    if (d >= base) throw SyntaxError(func, num);
    if (n >= cutoff) throw RangeError(func, num);
    n *= static_cast<std::uint64_t>(base);
    const std::uint64_t n1 = n + static_cast<std::uint64_t>(d);
    // In base 10 with 64 bits, 1844674407370955161 is below the cutoff and becomes
    // 18446744073709551610; adding 6 wraps to 0, which n1 < n catches. Narrower widths fail on
    // max, such as 256 for 8 bits.
    if (n1 < n || n1 > max) throw RangeError(func, num);
    n = n1;
  }
  // Placement is judged with the prefix included, so "0x_1F" passes and "1__2" fails. A value out
  // of range has already thrown by now.
  if (underscores && !UnderscoreOK(s0)) throw SyntaxError(func, num);
  return n;
}

}  // namespace

std::uint64_t ParseUint(std::string_view s, int base, int bits) {
  return ParseUnsigned("ParseUint", s, s, base, bits);
}

std::int64_t ParseInt(std::string_view s, int base, int bits) {
  constexpr std::string_view kFunc = "ParseInt";
  if (s.empty()) throw SyntaxError(kFunc, s);
  const std::string_view s0 = s;
  const bool neg = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
  // Every message names the whole text, sign included.
  const std::uint64_t un = ParseUnsigned(kFunc, s0, s, base, bits);
  if (bits == 0) bits = 64;
  // ParseUnsigned has rejected widths outside 0 to 64, so the shift is 0 to 63. With 8 bits the
  // cutoff is 128: "128" fails, "-128" passes.
  const std::uint64_t cutoff = std::uint64_t{1} << (bits - 1);
  if (!neg && un >= cutoff) throw RangeError(kFunc, s0);
  if (neg && un > cutoff) throw RangeError(kFunc, s0);
  // Negating in unsigned arithmetic lets the most negative value through without signed overflow.
  return neg ? static_cast<std::int64_t>(0 - un) : static_cast<std::int64_t>(un);
}

std::string Itoa(std::int64_t v) { return std::to_string(v); }

}  // namespace vellora::base
