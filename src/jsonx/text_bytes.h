// Which bytes of a text the JSON writer copies as they are and which it must write otherwise: one
// table, and the tests of eight bytes at a time (and, with SSE2, sixteen) that the writer's loops
// and the copiers beside it run over long plain runs. The wide tests are checked against the table
// below when this header is compiled (the SSE2 one, which cannot run then, by the plain-text tests).
// Inline, as the writer reads them for nearly every byte it writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vellora::jsonx {

// How the writer writes a byte inside a text: kSafe as it is; kEscape as a backslash escape (the
// quote, the backslash and control characters); kHtml as \u00XX when HTML escaping is on ('<',
// '>', '&'), else as it is; kHigh (outside ASCII) as it is when it belongs to valid UTF-8, which
// the writer must look at. DEL (0x7F) is kSafe.
enum ByteClass : uint8_t { kSafe, kEscape, kHtml, kHigh };

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c == '"' || c == '\\') {
      t[c] = kEscape;
    } else if (c == '<' || c == '>' || c == '&') {
      t[c] = kHtml;
    } else if (c >= 0x80) {
      t[c] = kHigh;
    } else {
      t[c] = kSafe;
    }
  }
  return t;
}
inline constexpr std::array<uint8_t, 256> kByteClass = MakeByteClasses();

// True when the writer copies `c` as it is, with `escape_html` as the writer's option.
constexpr bool IsCopiedByte(unsigned char c, bool escape_html) {
  const uint8_t k = kByteClass[c];
  return k == kSafe || (k == kHtml && !escape_html);
}

namespace detail {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighBits = 0x8080808080808080ULL;

}  // namespace detail

// True when any of the 8 bytes in `x` is one IsCopiedByte refuses; never true otherwise, so a
// caller may skip the 8 bytes whenever it is false. Without branches: a byte outside ASCII sets the
// high bit of its place in `x` itself; an ASCII byte sets it in x - 0x20 only when it is below 0x20,
// and in (x ^ c) - 1 only when it equals c; a borrow across places only comes from a byte below
// 0x20 or equal to c, itself a stop.
constexpr bool NeedsLook(uint64_t x, bool escape_html) {
  using detail::kHighBits;
  using detail::kOnes;
  const auto minus_one_if = [x](uint8_t c) { return (x ^ (kOnes * c)) - kOnes; };
  uint64_t stops = x | (x - kOnes * 0x20) | minus_one_if('"') | minus_one_if('\\');
  if (escape_html) stops |= minus_one_if('<') | minus_one_if('>') | minus_one_if('&');
  return (stops & kHighBits) != 0;
}

#ifdef __SSE2__
// True when none of the 16 bytes in `v` is one IsCopiedByte refuses (a byte below 0x20 or above
// 0x7F is below 0x20 as a signed byte).
inline bool ArePlainBytes(__m128i v, bool escape_html) {
  __m128i bad = _mm_or_si128(
      _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  if (escape_html) {
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('&')))));
  }
  return _mm_movemask_epi8(bad) == 0;
}
#endif

namespace text_bytes_check {

// The eight bytes of `fill` with `c` at byte `at`, in memory order.
constexpr uint64_t WordWith(unsigned char fill, unsigned char c, size_t at) {
  uint64_t x = 0;
  for (size_t k = 0; k < 8; ++k) x |= uint64_t{k == at ? c : fill} << (8 * k);
  return x;
}

// NeedsLook agrees with the table for every byte at every place among copied bytes (the lowest,
// one in the middle and the highest), with HTML escaping on and off; and a word of one copied byte
// repeated needs no look.
constexpr bool WordTestFollowsTheTable() {
  for (const bool html : {true, false}) {
    for (int c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      for (const unsigned char fill : {' ', 'a', '\x7f'}) {
        for (size_t at = 0; at < 8; ++at) {
          if (NeedsLook(WordWith(fill, byte, at), html) == IsCopiedByte(byte, html)) return false;
        }
      }
      if (IsCopiedByte(byte, html) && NeedsLook(WordWith(byte, byte, 0), html)) return false;
    }
  }
  return true;
}
static_assert(WordTestFollowsTheTable());

}  // namespace text_bytes_check

}  // namespace vellora::jsonx
