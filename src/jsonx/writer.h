// The one output path for JSON: every JSON text the system prints or writes to a file comes
// from here. Maps (nlohmann::json) are written with keys in ascending byte order, records
// (nlohmann::ordered_json) in their field order.
//
// Texts: "<", ">", "&" become \u003c \u003e \u0026 unless escape_html is false; U+2028 and
// U+2029 are always escaped; invalid UTF-8 becomes \ufffd, one per bad byte; \b \f \n \r \t are
// the short escapes, other control characters \u00XX in lower-case hex.
// Numbers: integers exactly as held, those beyond 64 bits (base/bigint.h) by their digits;
// doubles in the shortest form that reads back as the same double, in exponent form only below
// 1e-6 or from 1e21 in magnitude ("1e-7", "1e+21"), -0 as "-0".
// The indented form puts empty objects and lists on one line ("{}", "[]").
// No depth of nesting exhausts the call stack: values are walked with an explicit stack.
//
// Errors: vellora::Error("cannot write NaN as JSON") (or +Inf, -Inf) for a number that JSON
// cannot hold, "cannot write binary data as JSON" for other binary values. Print and
// WriteFile check the whole value before the first byte goes out, so a failure writes nothing.
#pragma once

#include <sys/types.h>

#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/files.h"

namespace vellora::jsonx {

struct WriteOptions {
  int indent = -1;                // -1: compact; otherwise spaces per level (2 for the house form)
  bool escape_html = true;        // write < > & as \u003c \u003e \u0026
  bool trailing_newline = false;  // append "\n" (files and printed reports)
  int depth = 0;                  // the level the value sits at, for a document written in parts
};

// The output forms; a printer picks one of these rather than spelling its own.
// The house form of files and printed reports: two-space indentation, HTML escaping, a newline.
inline constexpr WriteOptions kIndented{2, true, true};
// kIndented with "<", ">" and "&" as they are (the high-code results, the domain catalog).
inline constexpr WriteOptions kIndentedUnescaped{2, false, true};
// One line and a newline: the doctors' reports, the module commands' answers.
inline constexpr WriteOptions kLine{-1, true, true};
// kLine with "<", ">" and "&" as they are.
inline constexpr WriteOptions kLineUnescaped{-1, false, true};
// kIndented without the newline, for a value written `depth` levels into a document written in parts.
constexpr WriteOptions IndentedAt(int depth) { return {2, true, false, depth}; }

// Writes the text of `value` into `out` through a fixed buffer, never holding the whole text.
// Write failures of the stream are left in its state, as for any other output.
void Print(std::ostream& out, const nlohmann::json& value, const WriteOptions& options = {});
void Print(std::ostream& out, const nlohmann::ordered_json& value, const WriteOptions& options = {});

// The permission bits a written file gets.
enum class FileMode {
  kPublic,                 // 0644 (a file written in place: subject to the umask)
  kOwnerOnly,              // 0600, whatever the replaced file had
  kKeepExisting,           // the replaced file's bits; 0644 for a new file
  kKeepExistingOwnerOnly,  // the replaced file's bits; 0600 for a new file
};

struct FileOptions {
  FileMode mode = FileMode::kPublic;
  // true: through a temporary file in the same folder, flushed to disk and renamed over the path
  // (missing folders are created, 0755), so readers see the old or the new content, never a
  // part, and a failure leaves the path untouched. false: the file is truncated and rewritten in
  // place; an existing file then keeps its permission bits whatever `mode` says.
  bool atomic = true;
  WriteOptions form = kIndented;
  std::string_view temp_pattern = ".vellora-tmp-*";  // the temporary name; "*" becomes random text
  // With `atomic`: what a symbolic link at the path gets (base::AtLink).
  base::AtLink at_link = base::AtLink::kFollow;
};

// Writes the text of `value` to the file at `path`, streamed through a fixed buffer. Throws the
// serialisation error (before anything is written) or the system's error as base's file writers
// word it.
void WriteFile(const std::string& path, const nlohmann::json& value, const FileOptions& options = {});
void WriteFile(const std::string& path, const nlohmann::ordered_json& value, const FileOptions& options = {});

// The text of `value`, for callers that need it as one string (request bodies, tests). Output
// goes through Print or WriteFile instead.
std::string Marshal(const nlohmann::json& value, const WriteOptions& options = {});
std::string Marshal(const nlohmann::ordered_json& value, const WriteOptions& options = {});

// Appends the text of `value` to `out`.
void AppendJson(std::string& out, const nlohmann::json& value, const WriteOptions& options = {});
void AppendJson(std::string& out, const nlohmann::ordered_json& value, const WriteOptions& options = {});

// Appends `text` as a JSON text value (quoted and escaped), as AppendJson of that text would.
void AppendText(std::string& out, std::string_view text, bool escape_html = true);

// A fast path for callers that would decode many small records only to write them again. When
// `text` is a JSON object (white space allowed around and between its tokens) whose keys come in
// strictly ascending byte order and whose values are all texts, integers of at most 18 digits
// (not "-0"), true, false or null, with every key and text made of printable ASCII bytes the
// writer copies as they are (no '"', '\\', '<', '>', '&'): appends to `out` what Marshal(Parse(text))
// gives, `text` without its white space, and returns true. Otherwise returns false, `out` as it
// was. A text it accepts is well-formed JSON.
bool AppendCompactPlainObject(std::string& out, std::string_view text);

// Marshal in the kIndented form.
std::string MarshalIndent(const nlohmann::json& value);
std::string MarshalIndent(const nlohmann::ordered_json& value);

// Re-indents a server answer token by token, keeping every token's text as received (numbers,
// escapes, key order, repeated keys). Leading white space is dropped and trailing kept; text that
// is not valid JSON (empty text included) is returned unchanged. `indent` spaces per level; 0 gives
// the compact form, which drops all white space outside texts, trailing included.
std::string Reindent(std::string_view raw, int indent = 2);

}  // namespace vellora::jsonx
