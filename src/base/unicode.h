// UTF-8 decoding and Unicode-aware text helpers: white space, printable runes, simple case
// mapping and folding, from tables generated from the Unicode data files. Malformed UTF-8 is never
// an error: each byte that does not start a valid encoding decodes as U+FFFD with length 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::base {

inline constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;     // kRuneError for a malformed byte (or an encoded U+FFFD)
  std::size_t size;  // bytes consumed: 1 to 4; 0 only for empty input
};

// The first rune of `s`: surrogates, overlong forms and values
// above U+10FFFF are malformed. Empty input gives {kRuneError, 0}.
DecodedRune DecodeRune(std::string_view s);

// Appends the UTF-8 encoding of `r`; surrogates and values above U+10FFFF append U+FFFD.
void AppendRune(std::string& out, char32_t r);

// Number of runes in `s`, each malformed byte counting as one.
std::size_t RuneCount(std::string_view s);

// True when `s` is entirely valid UTF-8.
bool ValidUTF8(std::string_view s);

// White space: ASCII \t \n \v \f \r and space, U+0085, U+00A0 and the other White_Space
// runes (U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsSpace(char32_t r);

// Printable: letters, marks, numbers, punctuation, symbols and U+0020 (no other space).
bool IsPrint(char32_t r);

// A letter of any script, or a mark written on one (categories L and M): what words are made of.
bool IsLetter(char32_t r);

// `s` without leading and trailing IsSpace runes (malformed bytes are not space and stay).
std::string TrimSpace(std::string_view s);
// As TrimSpace, a view into `s`: for comparing without making a copy.
std::string_view TrimSpaceView(std::string_view s);

// The non-empty runs of `s` between IsSpace runes.
std::vector<std::string> Fields(std::string_view s);

// Per-rune simple case mapping, independent of any locale. Each malformed byte becomes U+FFFD.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// Equal under Unicode simple case folding ("K" == "k" == U+212A KELVIN SIGN), rune by rune; a
// malformed byte matches only a malformed byte or an encoded U+FFFD.
bool EqualFold(std::string_view a, std::string_view b);

// A key such that Fold(a) == Fold(b) exactly when EqualFold(a, b): every rune replaced by its
// simple case folding, malformed bytes by U+FFFD. For case-insensitive map look-ups.
std::string Fold(std::string_view s);

}  // namespace vellora::base
