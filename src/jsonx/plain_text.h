// The texts jsonx's writer copies as they are, quotes around them and no byte escaped: for writers
// that copy such texts themselves, which are most texts. Inline, as a report may print millions of
// short texts one call each.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "jsonx/text_bytes.h"

namespace vellora::jsonx {
namespace detail {

// Looks at a text's bytes sixteen at a time, a shorter text's as two runs that may overlap, and
// with kCopy copies each run to `out`. True when every byte is plain.
template <bool kCopy>
inline bool ScanPlainText(char* out, std::string_view text, bool escape_html) {
  const char* p = text.data();
  const size_t n = text.size();
#ifdef __SSE2__
  if (n >= 16) {
    auto run = [&](size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      if (!ArePlainBytes(v, escape_html)) return false;
      if (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
      return true;
    };
    for (size_t at = 0; at + 16 <= n; at += 16) {
      if (!run(at)) return false;
    }
    return run(n - 16);
  }
  if (n >= 8) {
    uint64_t first;
    uint64_t last;
    std::memcpy(&first, p, 8);
    std::memcpy(&last, p + n - 8, 8);
    if (!ArePlainBytes(_mm_set_epi64x(static_cast<int64_t>(last), static_cast<int64_t>(first)), escape_html))
      return false;
    if (kCopy) {
      std::memcpy(out, &first, 8);
      std::memcpy(out + n - 8, &last, 8);
    }
    return true;
  }
  if (n >= 4) {
    uint32_t first;
    uint32_t last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    constexpr int kSpaces = 0x20202020;
    if (!ArePlainBytes(_mm_set_epi32(kSpaces, kSpaces, static_cast<int>(last), static_cast<int>(first)),
                       escape_html))
      return false;
    if (kCopy) {
      std::memcpy(out, &first, 4);
      std::memcpy(out + n - 4, &last, 4);
    }
    return true;
  }
#endif
  for (size_t i = 0; i < n; ++i) {
    if (!IsCopiedByte(static_cast<unsigned char>(p[i]), escape_html)) return false;
  }
  if (kCopy && n > 0) std::memcpy(out, p, n);
  return true;
}

}  // namespace detail

// True when `text` holds only bytes that AppendText writes as they are: printable ASCII (and DEL)
// other than '"' and '\\', and with `escape_html` other than '<', '>' and '&'.
inline bool IsPlainText(std::string_view text, bool escape_html = true) {
  return detail::ScanPlainText<false>(nullptr, text, escape_html);
}

// Copies `text` to `out`, which has room for its bytes, when it is plain and returns the end of the
// copy; otherwise returns nullptr, some of those bytes of `out` written.
inline char* CopyPlainText(char* out, std::string_view text, bool escape_html = true) {
  return detail::ScanPlainText<true>(out, text, escape_html) ? out + text.size() : nullptr;
}

}  // namespace vellora::jsonx
