// A single-pass JSON scanner: checks that a text is one JSON value by the JSON grammar (error
// texts as CheckValid shows) and can copy its tokens, unchanged, into a new layout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::jsonx {

// How deep a text may nest for the scanner: re-laying out a text token by token keeps no tree,
// so this bound guards nothing but the scanner's own small stack.
inline constexpr size_t kMaxScanDepth = 10000;

// "" when `text` is one valid JSON value with only white space around it; otherwise the reason,
// e.g. "invalid character 'x' looking for beginning of value" or "unexpected end of JSON input".
// Nesting deeper than `max_depth` levels is refused ("invalid character '[' exceeded max depth").
std::string CheckValid(std::string_view text, size_t max_depth = kMaxScanDepth);

// The offset just past the first JSON value of `text` (white space before it skipped), as a
// stream decoder reads one value and leaves the rest; npos, with `*error` (when given) set as
// CheckValid does, when no whole value starts the text.
size_t FirstValueEnd(std::string_view text, std::string* error = nullptr);

// Appends `text` to `out` re-laid token by token: `indent` > 0 puts every member and element on
// its own line indented by that many spaces per level, a space after each colon, empty objects and
// lists kept as "{}" and "[]", and keeps the white space after the value; `indent` <= 0 drops all
// white space outside texts. Returns false, with `out` unspecified past its old size and `*error`
// (when given) set as CheckValid does, when `text` is not valid JSON.
bool Relayout(std::string_view text, int indent, std::string& out, std::string* error = nullptr);

}  // namespace vellora::jsonx
