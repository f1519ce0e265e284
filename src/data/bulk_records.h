// Reading the records of a dataBulk submission: one JSON value, NDJSON (one object per line) or
// CSV with a header line.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::data {

// The longest NDJSON line, its line end included.
inline constexpr size_t kMaxNDJSONLine = 65536;

// The records argument read in `format`: after trimming, "@path" reads the whole file (relative
// to `cwd`; read errors unchanged), anything else is the content itself. json gives whatever
// value the content holds; ndjson and csv give a list of objects. Every message but the file's
// read error and the too-long NDJSON line begins with `usage`.
nlohmann::json readBulkValue(std::string_view arg, std::string_view format, std::string_view usage,
                             const std::string& cwd);

// The list of objects of NDJSON `content`: blank lines are skipped (but counted), a CR before the
// LF is dropped. Throws "<usage>: invalid NDJSON object at line N: <reason>", or "NDJSON line N is
// longer than 65536 bytes" for a line that with its line end passes kMaxNDJSONLine.
nlohmann::json ReadNDJSON(std::string_view content, std::string_view usage);

// The CSV `content` as a list of objects, one per record after the header, mapping each trimmed
// header name to the field's untrimmed text. Quoting as RFC 4180 (quoted fields may span lines,
// "" inside quotes is one "), empty lines skipped, CRLF read as LF, every record as many fields
// as the first. Throws "<usage>: CSV is invalid: <reason>", "<usage>: CSV must contain a header
// and at least one record", "<usage>: CSV header contains a blank field name" or "<usage>: CSV
// header contains duplicate field <name>".
nlohmann::json ReadCSV(std::string_view content, std::string_view usage);

}  // namespace vellora::data
