// Reading the main application's server-rendered pages: character references, tag attributes
// and the visible text. Pages are taken as bytes; nothing here fails on malformed HTML or UTF-8.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vellora::meridaneaction {

// `text` with its character references replaced: every HTML5 named reference ("&amp;",
// "&NotEqualTilde;"), the legacy names that may stand without ";" ("&copy2024" gives "©2024",
// the longest such name winning), and numeric ones ("&#39;", "&#x2F;", the ";" optional). A numeric
// reference to 0x80-0x9F reads as windows-1252; 0, a surrogate or a value beyond U+10FFFF gives
// U+FFFD. Anything that is not a reference ("&", "&#;", "&unknown;") stays as it is. The text is
// a page's, and what it decodes to passes the server-text door (secrets::ServerText): a value the
// page spelled as references is in clear after decoding.
std::string DecodeEntities(std::string_view text);

// The attributes of a tag's attribute text: name="value" or name='value' pairs, names lower-cased,
// values entity-decoded; a later attribute of a name replaces an earlier one; unquoted values are
// not seen.
std::map<std::string, std::string> ParseAttributes(std::string_view attribute_text);

// The page's text: every tag replaced by a space, references decoded, white space runs joined to
// single spaces, trimmed.
std::string NormalizedText(std::string_view html);

}  // namespace vellora::meridaneaction
