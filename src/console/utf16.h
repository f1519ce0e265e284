// The text conversions behind the console writer: UTF-8 validity, UTF-16 encoding and the
// chunking that keeps each console call bounded without cutting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::console {

// The most bytes of text that one console call carries.
inline constexpr size_t kMaxChunkBytes = 16384;

// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF.
bool ValidUtf8(std::string_view text);

// The end (exclusive) of the chunk of `text` that starts at `start`: at most kMaxChunkBytes
// further, moved back so that it falls on the first byte of a character. When moving back would
// leave the chunk empty, the chunk runs to the end of `text`.
size_t ChunkEnd(std::string_view text, size_t start);

// The UTF-16 form of valid UTF-8 `text`; code points above U+FFFF become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace vellora::console
