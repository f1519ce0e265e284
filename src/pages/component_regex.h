// The regular expressions of the page component files work on bytes (Latin-1 mode): every
// pattern is ASCII, so a source in any encoding, broken UTF-8 included, matches as the pattern
// says, and matching stays linear in the text.
#pragma once

#include <re2/re2.h>

#include <string>
#include <string_view>

namespace vellora::pages {

// The byte-mode options every page component pattern compiles with.
RE2::Options PageComponentRegexOptions();

// A new pattern compiled with those options, kept for the life of the process (callers hold it in
// a function-local static). Throws vellora::Error for a pattern that does not compile.
const RE2& CompilePageComponentPattern(const char* pattern);

// `text` with every non-overlapping match of `re` replaced by `rewrite` (\1 to \9 name groups).
std::string PageComponentReplaceAll(std::string text, const RE2& re, std::string_view rewrite);

}  // namespace vellora::pages
