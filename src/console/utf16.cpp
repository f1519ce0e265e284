/*
 * Checks UTF-8 and turns it into UTF-16 for the console writer, which validates the whole text
 * once, then finds each chunk's end and converts that chunk. The converter looks only at lead
 * bytes and lengths, so the validity check has to come first.
 */
#include "console/utf16.h"

#include <cstdint>

namespace vellora::console {
namespace {

// Length of the sequence introduced by `lead`, 0 for a byte that cannot start one.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  // 0x80..0xc1 fall through to 0: continuation bytes, and the leads 0xc0 and 0xc1, which could
  // only spell ASCII in two bytes.
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

bool IsContinuation(uint8_t b) { return (b & 0xc0) == 0x80; }

}  // namespace

bool ValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    uint8_t lead = p[i];
    size_t len = SequenceLength(lead);
    // Tested before the loop below, so a sequence cut off by the end of the text is not read past
    // it.
    if (len == 0 || i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if (!IsContinuation(p[i + k])) return false;
    }
    if (len >= 3) {
      uint8_t second = p[i + 1];
      if (lead == 0xe0 && second < 0xa0) return false;  // overlong
      if (lead == 0xed && second > 0x9f) return false;  // surrogate
      if (lead == 0xf0 && second < 0x90) return false;  // overlong
      if (lead == 0xf4 && second > 0x8f) return false;  // above U+10FFFF
    }
    i += len;
  }
  return true;
}

size_t ChunkEnd(std::string_view text, size_t start) {
  // From start 0 with a three-byte character at 16383, end begins at 16384, inside it, and steps
  // back to 16383.
  size_t end = start + kMaxChunkBytes < text.size() ? start + kMaxChunkBytes : text.size();
  while (end < text.size() && IsContinuation(static_cast<uint8_t>(text[end]))) --end;
  return end == start ? text.size() : end;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = p[i];
    size_t len = SequenceLength(p[i]);
    if (len == 2) cp &= 0x1f;
    if (len == 3) cp &= 0x0f;
    if (len == 4) cp &= 0x07;
    if (len == 0 || i + len > text.size()) {
      // Not reachable for valid input; keep the output well-formed regardless.
      out += u'\ufffd';
      ++i;
      continue;
    }
    for (size_t k = 1; k < len; ++k) cp = cp << 6 | (p[i + k] & 0x3f);
    i += len;
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // U+1F600 leaves 0xf600: its high bits 0x3d give 0xd83d, its low ten 0x200 give 0xde00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xd800 + (cp >> 10));
      out += static_cast<char16_t>(0xdc00 + (cp & 0x3ff));
    }
  }
  return out;
}

}  // namespace vellora::console
