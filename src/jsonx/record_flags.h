// The flags a record's Visit may pass with a member, read by the record codec
// (jsonx/record_codec.h). A record header includes only this, not the codec.
#pragma once

namespace vellora::jsonx {

// Written only when not empty: a text that is not "", a list that is present and holds an item,
// a true boolean, an integer other than 0. A nested record is always written.
inline constexpr unsigned kOmitEmpty = 1;

// Read from every key that names the list, in document order, each adding its items; null adds
// none. For a check that must count every entry a hand-edited file names, even under two
// spellings of one key.
inline constexpr unsigned kAppend = 2;

}  // namespace vellora::jsonx
