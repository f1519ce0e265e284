// A one-pass reader for the common case of Parse: a well-formed text of modest depth. It builds
// the value the general path (validity check, UTF-8 repair, library reader, surrogate repair)
// would build, without the three extra passes over the text and the library's per-byte token
// buffer. It declines anything unusual instead of judging it, so every error keeps the general
// path's words.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

namespace vellora::jsonx {

// Nesting beyond this is left to the general path, which bounds it with its own error; the
// bound keeps the one-pass reader's recursion shallow.
inline constexpr size_t kDirectMaxDepth = 256;

// True when `text` was read into `out`; false when it is left to the general path (malformed,
// very deep, or holding a number beyond a double's range), with `out` unspecified. The members
// of the top-level object named in `left_out` are read, and declined as their values would be,
// but not kept.
bool ReadDirect(std::string_view text, nlohmann::json& out, std::span<const std::string_view> left_out = {});

// What Parse (jsonx/jsonx.h) does with a text ReadDirect declines: the general path alone, which
// reads every text. Wherever ReadDirect reads a text, this must read the same value from it.
nlohmann::json ParseGeneral(std::string_view text);

// The text whose opening quote is at s[i], read as ReadDirect reads it: returns the offset just
// past its closing quote and, when `out` is not null, appends the text's bytes to it (escapes
// decoded, each byte that starts no valid UTF-8 sequence and each escaped surrogate outside a
// pair as U+FFFD). npos when ReadDirect would decline it: no closing quote, a control character,
// an unknown escape.
size_t ReadDirectText(std::string_view s, size_t i, std::string* out);

// The first byte at or after `j` that ends a plain run of a text: a quote, a backslash, a
// control character or a byte outside ASCII.
size_t PlainRunEnd(std::string_view s, size_t j);

// The offset just past the number whose first byte is at s[i], by JSON's grammar; npos when no
// number starts there. `*integer`: written without fraction and exponent. Says nothing of range.
size_t NumberTokenEnd(std::string_view s, size_t i, bool* integer);

// Appends `raw` with each byte that starts no valid UTF-8 sequence replaced by U+FFFD, as the
// readers treat such bytes inside texts.
void AppendValidUtf8(std::string& out, std::string_view raw);

// The code unit of the "\uXXXX" escape at s[i], or -1 when there is none.
int EscapedUnit(std::string_view s, size_t i);

}  // namespace vellora::jsonx
