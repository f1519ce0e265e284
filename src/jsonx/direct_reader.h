// A one-pass reader for the common case of Parse: a well-formed text of modest depth. It builds
// the value the general path (validity check, UTF-8 repair, library reader, surrogate repair)
// would build, without the three extra passes over the text and the library's per-byte token
// buffer. It declines anything unusual instead of judging it, so every error keeps the general
// path's words.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::jsonx {

// True when `text` was read into `out`; false when it is left to the general path (malformed,
// very deep, or holding a number beyond a double's range), with `out` unspecified.
bool ReadDirect(std::string_view text, nlohmann::json& out);

// What Parse (jsonx/jsonx.h) does with a text ReadDirect declines: the general path alone, which
// reads every text. Wherever ReadDirect reads a text, this must read the same value from it.
nlohmann::json ParseGeneral(std::string_view text);

// Appends `raw` with each byte that starts no valid UTF-8 sequence replaced by U+FFFD, as Go's
// reader does inside texts.
void AppendValidUtf8(std::string& out, std::string_view raw);

// The code unit of the "\uXXXX" escape at s[i], or -1 when there is none.
int EscapedUnit(std::string_view s, size_t i);

}  // namespace vellora::jsonx
