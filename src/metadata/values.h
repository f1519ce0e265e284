// Reading untyped JSON values as text, lists and booleans; turning a label into an identifier;
// reading JSON objects from files and command arguments.
// The MetadataService client, the metadata verbs, the scans and the shortcuts all share these, so
// their exact results are part of what the commands print and send.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "jsonx/text.h"

namespace vellora::base {
struct TypedPath;
}  // namespace vellora::base

namespace vellora::metadata {

// The text of a value as the MetadataService client, the verbs, the scans and the replay read it:
// jsonx::TextOf (integers exact, objects and lists "" ), except that a text "<nil>" stays itself.
inline constexpr jsonx::TextRule kValueText{.nilIsEmpty = false};
inline std::string StringValue(const nlohmann::json& value) { return jsonx::TextOf(value, kValueText); }
inline std::string StringValue(const nlohmann::json& object, std::string_view key) {
  return jsonx::TextOf(object, key, kValueText);
}

// The first of `texts` that is neither blank nor "<nil>", trimmed; "" when none.
inline std::string FirstString(const std::vector<std::string>& texts) { return jsonx::FirstText(texts); }

// For an array: the StringValue of each element in order, without "" and "<nil>"; otherwise an
// empty list.
std::vector<std::string> ToStringList(const nlohmann::json& value);

// Each text trimmed, blank ones and "<nil>" dropped, order kept.
std::vector<std::string> NonEmptyStrings(const std::vector<std::string>& texts);

// A boolean as it is; a number when not zero; a text when, trimmed and lower-cased, it is "1",
// "y", "yes" or "true". Anything else is false.
bool BoolValue(const nlohmann::json& value);

// `text` trimmed and lower-cased with every run of characters other than ASCII letters and
// digits turned into one "_", leading and trailing "_" removed; "rule" when nothing is left.
std::string StableName(std::string_view text);

// The JSON object in the file at `path`; a file holding null gives null. Throws the read error
// unchanged, or "<path>: JSON file is invalid: <reason>" (also for a value that is no object).
nlohmann::json ReadJSONFile(const std::string& path);
// As ReadJSONFile, opening `path.open` and naming `path.typed` in both errors.
nlohmann::json ReadJSONFile(const base::TypedPath& path);
// As ReadJSONFile, for the file's `content` already read.
nlohmann::json DecodeJSONFileText(const std::string& path, std::string_view content);

// A command argument as a JSON object. After trimming: "@path" reads the file (a relative path
// from `cwd`, the process's directory when empty; read errors unchanged but for the path as typed, "<label>:
// JSON file is invalid: <reason>" for bad content, null for a file holding null); a text beginning with "{"
// is decoded as it is ("<label>: JSON is invalid: <reason>"); anything else is percent-encoded
// JSON read by jsonx::ParseEncodedObject with its messages under `label`. Each form is read by
// jsonx::ParseArgument: bytes that are not valid UTF-8 are refused, never read as U+FFFD.
nlohmann::json ParseObject(std::string_view arg, std::string_view label, const std::string& cwd = "");

// ParseObject(args[index], usage) when that argument exists and is not blank; otherwise throws
// `usage` itself as the message.
nlohmann::json ReadObjectArg(const std::vector<std::string>& args, size_t index, std::string_view usage,
                             const std::string& cwd = "");

// The first of `keys` whose jsonx::TextOf in `spec` is not empty (so "<nil>" and blanks do not
// count, false does); "" when none.
std::string FirstShortcutValue(const nlohmann::json& spec, const std::vector<std::string>& keys);

// True when any of `keys` holds the boolean true or a text that, trimmed and lower-cased, is "1",
// "y", "yes" or "true". Numbers and everything else count as false.
bool ShortcutBool(const nlohmann::json& spec, const std::vector<std::string>& keys);

}  // namespace vellora::metadata
