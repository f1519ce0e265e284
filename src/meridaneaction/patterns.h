// The regular expressions that read the main application's pages and redact its answers. All
// work on bytes (Latin-1 mode), so pages in any encoding, or with broken UTF-8, match as the
// ASCII patterns say; `.` also matches line ends where a pattern says (?s).
#pragma once

#include <re2/re2.h>

namespace vellora::meridaneaction::patterns {

const RE2& ListRow();            // a tr whose class holds the word dataRow; group 1: its inner HTML
const RE2& Cell();               // a td; group 1: its inner HTML
const RE2& Link();               // an a; group 1: its attribute text, group 2: its inner HTML
const RE2& Attribute();          // name="value"; groups 1 and 2
const RE2& Tag();                // any tag
const RE2& CustomComponentId();  // submitLink('<id>', 'queryById'; group 1: the id
const RE2& StaticResourceId();   // ?resourceId=<id> or &resourceId=<id>; group 1: the id
const RE2& FormField();          // an input or textarea tag; group 1: its attribute text

// The options of the byte mode above.
RE2::Options ByteOptions();

// `re` itself; throws vellora::Error when it did not compile.
const RE2& Checked(const RE2& re);

}  // namespace vellora::meridaneaction::patterns
