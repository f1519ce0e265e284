// UTF-8 decoding and Unicode-aware text helpers with the exact results of Go's unicode/utf8,
// unicode and strings packages. Malformed UTF-8 is never an error: each byte that does not
// start a valid encoding decodes as U+FFFD with length 1, as in Go.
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

// The first rune of `s`, as utf8.DecodeRuneInString: surrogates, overlong forms and values
// above U+10FFFF are malformed. Empty input gives {kRuneError, 0}.
DecodedRune DecodeRune(std::string_view s);

// Appends the UTF-8 encoding of `r`; surrogates and values above U+10FFFF append U+FFFD.
void AppendRune(std::string& out, char32_t r);

// Number of runes in `s`, each malformed byte counting as one (utf8.RuneCountInString).
std::size_t RuneCount(std::string_view s);

// True when `s` is entirely valid UTF-8.
bool ValidUTF8(std::string_view s);

// unicode.IsSpace: ASCII \t \n \v \f \r and space, U+0085, U+00A0 and the other White_Space
// runes (U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsSpace(char32_t r);

// unicode.IsPrint: letters, marks, numbers, punctuation, symbols and U+0020 (no other space).
bool IsPrint(char32_t r);

// strings.TrimSpace: `s` without leading and trailing IsSpace runes.
std::string TrimSpace(std::string_view s);
// As TrimSpace, a view into `s`: for comparing without making a copy.
std::string_view TrimSpaceView(std::string_view s);

// strings.Fields: the non-empty runs of `s` between IsSpace runes.
std::vector<std::string> Fields(std::string_view s);

// strings.ToLower / strings.ToUpper: per-rune simple case mapping, independent of any locale.
// Each malformed byte becomes U+FFFD, as in Go.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// strings.EqualFold: equal under Unicode simple case folding ("K" == "k" == U+212A KELVIN SIGN).
bool EqualFold(std::string_view a, std::string_view b);

// A key such that Fold(a) == Fold(b) exactly when EqualFold(a, b): every rune replaced by its
// simple case folding, malformed bytes by U+FFFD. For case-insensitive map look-ups.
std::string Fold(std::string_view s);

}  // namespace vellora::base
