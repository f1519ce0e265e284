// Shared reading of a JSON-object command argument and reading/writing of JSON-object files.
// All functions throw vellora::Error with the messages the commands print.
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

#include "base/files.h"

namespace vellora::jsonx {

// How deep a value read by Parse may nest. The library's copy, comparison and conversion of
// values recurse once per level, so the bound sits well below the depth at which they exhaust
// an 8 MiB stack in the sanitizer build (about 4000 levels); every consumer can rely on it.
inline constexpr size_t kMaxDepth = 1000;

// Reads `text` as one JSON value. Integers stay exact: 64-bit ones as signed or unsigned
// integers, longer ones by their digits (base/bigint.h); "-0" is the double -0. Texts with
// invalid UTF-8 get U+FFFD for each bad byte, escaped lone surrogates too. Throws
// vellora::Error with the reader's reason ("unexpected end of JSON input", "invalid character
// 'x' looking for beginning of value", "invalid character '[' exceeded max depth" past
// kMaxDepth levels, "number out of range: 1E400" for a number beyond a double's range).
nlohmann::json Parse(std::string_view text);

// Parse, but the members of the top-level object named in `left_out` are not kept: the value
// Parse reads with those members taken away, and the errors Parse throws (they are read all the
// same). For a reader that never looks at them, which then pays nothing to decode them.
nlohmann::json ParseLeavingOut(std::string_view text, std::span<const std::string_view> left_out);

// Parse of a JSON text that a server's answer holds (a member's text, a pulled file map, a page's
// content). What it decodes to is server text again: the server-text door read the answer's own
// escapes only, and a value the inner text spells ("\u003d", "\/", ASCII-only escapes) comes out
// of this decoding in clear. So every text and member name of the result passes the door
// (secrets::ServerText) before anything prints or writes it.
nlohmann::json ParseHeldText(std::string_view text);

// The reason a JSON argument holding bytes that are not valid UTF-8 is refused.
inline constexpr std::string_view kInvalidUtf8Text = "invalid UTF-8 in JSON text";

// Parse for the JSON of a command argument or of the file an "@file" argument names, which
// becomes a request body or a name: text holding bytes that are not valid UTF-8 is refused with
// the reader's reason, or kInvalidUtf8Text when the JSON is well formed, instead of being read with
// U+FFFD. Parse itself refuses so a text that carries a command-line word's bad bytes
// (base/words.h); files and answers keep their repaired reading.
nlohmann::json ParseArgument(std::string_view text);

// Reads `text` as one JSON value whose object members keep document order, for a reader whose
// first error depends on that order. The text is checked as CheckValid (jsonx/scanner.h) checks
// it, with its reasons; integers beyond 64 bits become doubles; a key given twice keeps its first
// place and its last value. Texts with invalid UTF-8 or escaped lone surrogates are repaired as
// Parse repairs them, their members then in ascending key order.
nlohmann::ordered_json ParseInDocumentOrder(std::string_view text);

// The reader's words for a value that is not the JSON object it should be: "expected a JSON
// object, found an array" (a string, a boolean, a number).
std::string NotAnObjectText(const nlohmann::json& value);

// `value` as a record whose members keep the map's ascending key order, every number and
// integer-by-digits included, so it can sit inside a record with a field order of its own.
nlohmann::ordered_json ToOrdered(const nlohmann::json& value);

// `value` as a map, the other way round: members sorted by key, every number of the same kind.
nlohmann::json ToMap(const nlohmann::ordered_json& value);

// Appends the member `key` to `record` (an object, or null, which becomes one) when the caller
// knows the record does not hold it yet: without the search through every member that
// operator[] of an ordered object makes, which would make building a record of n members cost n².
void AppendMember(nlohmann::ordered_json& record, std::string key, nlohmann::ordered_json value);

// A command argument as a JSON object, read by ParseArgument: after trimming white space, "@path"
// reads the file as ReadObjectFile does (a relative path is taken from `cwd`, the process's current directory when
// `cwd` is empty; its errors pass unlabelled and name the path as typed), otherwise the text is
// percent-decoded ("+" stays
// "+") and parsed. `label` names the argument in errors: "<label>: encodedBodyJson is required"
// (empty text), "... is not valid URI-encoded JSON: <reason>", "... is not valid JSON: <reason>"
// (also for JSON that is not an object), "<label>: request body must be a JSON object" (null).
nlohmann::json ParseEncodedObject(std::string_view text, std::string_view label, const std::string& cwd);

// The JSON object in the file at `path`, a file the tool reads by itself and small by nature (read
// as base::ReadFile reads it within base::kSmallFileLimit: a FIFO, a device or a larger file is
// refused); a file holding null gives an empty object. Throws the file's read error, the reader's error for malformed JSON, or "expected a JSON object, found
// an array" (a string, a boolean, a number) for a value that is not an object.
nlohmann::json ReadObjectFile(const std::string& path);

// Writes the object two-space-indented with a trailing newline (0644 for a new file; an existing
// file is rewritten in place and keeps its permissions).
void WriteObjectFile(const std::string& path, const nlohmann::json& object);

// As WriteObjectFile, but through a temporary ".vellora-config-*" file in the same folder that is
// flushed and renamed over `path`: readers see the old or the new content, never a part. Creates
// missing folders (0755). A new file is owner-only (0600); a replaced file keeps its permission
// bits. No temporary file is left behind on failure, and the target is then untouched.
void WriteObjectFileAtomic(const std::string& path, const nlohmann::json& object);

}  // namespace vellora::jsonx
