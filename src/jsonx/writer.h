// The JSON writer every output of the system uses. Maps (nlohmann::json) are written with keys
// in ascending byte order, records (nlohmann::ordered_json) in their field order.
//
// Texts: "<", ">", "&" become \u003c \u003e \u0026 unless escape_html is false; U+2028 and
// U+2029 are always escaped; invalid UTF-8 becomes \ufffd, one per bad byte; \b \f \n \r \t are
// the short escapes, other control characters \u00XX in lower-case hex.
// Numbers: integers exactly as held; doubles in the shortest form that reads back as the same
// double, in exponent form only below 1e-6 or from 1e21 in magnitude ("1e-7", "1e+21").
// The indented form puts empty objects and lists on one line ("{}", "[]").
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::jsonx {

struct WriteOptions {
  int indent = -1;                // -1: compact; otherwise spaces per level (2 for the house form)
  bool escape_html = true;        // write < > & as \u003c \u003e \u0026
  bool trailing_newline = false;  // append "\n" (files and printed reports)
};

// The text of `value`. Throws vellora::Error("json: unsupported value: NaN") (or "+Inf", "-Inf")
// for a number that JSON cannot hold, and "json: unsupported type: ..." for binary values.
std::string Marshal(const nlohmann::json& value, const WriteOptions& options = {});
std::string Marshal(const nlohmann::ordered_json& value, const WriteOptions& options = {});

// Appends the text of `value` to `out`; throws as Marshal.
void AppendJson(std::string& out, const nlohmann::json& value, const WriteOptions& options = {});
void AppendJson(std::string& out, const nlohmann::ordered_json& value, const WriteOptions& options = {});

// Two-space-indented form followed by a newline: the form reports print and files hold.
std::string MarshalIndent(const nlohmann::json& value);
std::string MarshalIndent(const nlohmann::ordered_json& value);

// Re-indents a server answer token by token, keeping every token's text as received (numbers,
// escapes, key order, repeated keys). Leading white space is dropped and trailing kept; text that
// is not valid JSON (empty text included) is returned unchanged. `indent` spaces per level; 0 gives
// the compact form, which drops all white space outside texts, trailing included.
std::string Reindent(std::string_view raw, int indent = 2);

}  // namespace vellora::jsonx
