// The request form of one record, written straight from its text. A bulk load of a million
// records would otherwise build a value per record only to write it out again; this reads each
// token once and writes what that value's compact request form would be, byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::data {

// Appends to `out` the compact request form of the JSON value that `text` begins with: what
// jsonx::MarshalRequest(jsonx::Parse(value)) gives (members in ascending key order, white space
// dropped, texts and doubles written as the writer writes them). Returns the offset just past the
// value. Returns npos, with `out` as it was, for a value it cannot vouch for: malformed or cut
// short, nested deeper than kWireMaxDepth, a key that is repeated or not plain printable ASCII,
// an integer of more than 18 digits, a number beyond a double's range. The caller reads such a
// value the general way. Bytes that are not UTF-8 are read as U+FFFD, as the reader reads them,
// so no text written here carries a command-line word's bad bytes (jsonx/request.h).
size_t AppendWireValue(std::string& out, std::string_view text);

// The offset just past the JSON value that `text` begins with when jsonx::Parse reads it without
// complaint; npos when this check cannot tell (the value's general reading then decides).
size_t CheckWireValue(std::string_view text);

// How deep a value may nest for the two above.
inline constexpr size_t kWireMaxDepth = 128;

}  // namespace vellora::data
