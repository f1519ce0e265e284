/*
 * Trims, lower-cases, compares and quotes UTF-8 text one code point at a time, using ICU for the
 * character data. The four public functions share one decoder, which steps over a malformed byte
 * singly and flags it, so bad input never stops a loop or raises an error. What becomes of such a
 * byte differs: trimming keeps it, lower-casing replaces it and quoting escapes it. No state is
 * kept between calls.
 */
#include "domaincatalog/text.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vellora::domaincatalog::text {
namespace {

constexpr char32_t kRuneError = 0xFFFD;

// `size` is the number of bytes to step over and is at least 1, so the loops below always advance.
// `malformed` tells a bad byte from a real U+FFFD in the text, which has the same value but a size
// of 3.
struct Rune {
  char32_t value;  // kRuneError for a malformed byte
  int size;
  bool malformed;
};

Rune DecodeAt(std::string_view s, size_t i) {
  int32_t at = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), at, static_cast<int32_t>(s.size()), c);
  // U8_NEXT may have moved past several bytes of a broken sequence; the fixed size of 1 makes the
  // caller look at each of them in turn.
  if (c < 0) return {kRuneError, 1, true};
  return {static_cast<char32_t>(c), at - static_cast<int32_t>(i), false};
}

void Append(std::string& out, char32_t r) {
  char buf[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, U8_MAX_LENGTH, static_cast<UChar32>(r), error);
  // A value that UTF-8 cannot hold, such as a surrogate, is written as U+FFFD. That one always
  // encodes, so the recursion ends after one step.
  if (error) return Append(out, kRuneError);
  out.append(buf, static_cast<size_t>(n));
}

// Go's unicode.IsPrint: letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t r) {
  if (r == ' ') return true;
  constexpr uint32_t kPrintable = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  return (U_GET_GC_MASK(static_cast<UChar32>(r)) & kPrintable) != 0;
}

}  // namespace

std::string TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    Rune r = DecodeAt(s, begin);
    if (r.malformed || !u_isUWhiteSpace(static_cast<UChar32>(r.value))) break;
    begin += static_cast<size_t>(r.size);
  }
  // Scans forwards and remembers the end of the last rune that isn't white space, which avoids
  // decoding UTF-8 backwards. For "  ab c " begin is 2 and end is 6, giving "ab c"; for blank text
  // end stays at begin and the result is empty.
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    Rune r = DecodeAt(s, i);
    i += static_cast<size_t>(r.size);
    if (r.malformed || !u_isUWhiteSpace(static_cast<UChar32>(r.value))) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string ToLower(std::string_view s) {
  std::string out;
  // Only an estimate: a malformed byte grows to the three bytes of U+FFFD.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeAt(s, i);
    i += static_cast<size_t>(r.size);
    if (r.value < 0x80) {
      out += static_cast<char>(r.value >= 'A' && r.value <= 'Z' ? r.value + ('a' - 'A') : r.value);
    } else {
      Append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(r.value))));
    }
  }
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Two positions are needed because equal runes can differ in length: "k" takes one byte and the
  // Kelvin sign U+212A three, yet both fold to "k".
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    Rune x = DecodeAt(a, i), y = DecodeAt(b, j);
    i += static_cast<size_t>(x.size);
    j += static_cast<size_t>(y.size);
    if (x.value == y.value) continue;
    if (u_foldCase(static_cast<UChar32>(x.value), U_FOLD_CASE_DEFAULT) !=
        u_foldCase(static_cast<UChar32>(y.value), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
  }
  // If one text ends first, it is merely a prefix of the other and the two are not equal.
  return i == a.size() && j == b.size();
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeAt(s, i);
    if (r.malformed) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    i += static_cast<size_t>(r.size);
    char32_t c = r.value;
    // Handled before IsPrint, which would let the quote and the backslash through bare. Each
    // `continue` goes on with the for loop, not the switch.
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (IsPrint(c)) {
      Append(out, c);
    } else if (c < 0x80) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
    } else if (c < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out += fmt::format("\\U{:08x}", static_cast<unsigned>(c));
    }
  }
  out += '"';
  return out;
}

}  // namespace vellora::domaincatalog::text
