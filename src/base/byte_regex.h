// Regular expressions over bytes. Sources and pages may hold text that is not UTF-8 (a GBK
// comment in a Java file); in RE2's UTF-8 mode "." matches no such byte and a match silently
// fails. Under these options every byte is one character, so an ASCII pattern matches the same
// places whatever the encoding of the text around them.
#pragma once

#include <re2/re2.h>

namespace vellora::base {

// Latin-1 encoding (one byte, one character) and no logging of a bad pattern.
inline RE2::Options ByteRegexOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return options;
}

}  // namespace vellora::base
