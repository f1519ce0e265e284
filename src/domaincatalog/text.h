// Go-compatible text helpers for the catalog, private to this package until the shared ones in
// base/ are available to it.
#pragma once

#include <string>
#include <string_view>

namespace vellora::domaincatalog::text {

// `s` without leading and trailing Unicode white space.
std::string TrimSpace(std::string_view s);

// Per-rune simple lower-case mapping; malformed bytes become U+FFFD.
std::string ToLower(std::string_view s);

// Equal under Unicode simple case folding.
bool EqualFold(std::string_view a, std::string_view b);

// `s` in double quotes with Go's escapes (%q).
std::string Quote(std::string_view s);

}  // namespace vellora::domaincatalog::text
