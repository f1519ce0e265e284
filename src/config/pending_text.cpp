/*
 * Escapes text for a URL query byte by byte, so a multi-byte UTF-8 character becomes several
 * groups: the bytes C3 A9 give "%C3%A9".
 */
#include "config/pending_text.h"

#include <cctype>

namespace vellora::config::pending {

std::string QueryEscape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string o;
  // Unsigned, because std::isalnum is undefined for negative values and kHex needs indexes from 0
  // to 15.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      o += static_cast<char>(c);
    } else if (c == ' ') {
      o += '+';
    } else {
      o += '%';
      o += kHex[c >> 4];
      o += kHex[c & 15];
    }
  }
  return o;
}

}  // namespace vellora::config::pending
