/*
 * Turns loosely typed JSON and command arguments into plain strings, lists, booleans, identifiers
 * and objects. The file readers and the "@path" form of an argument all pass through one decoder,
 * which accepts an object or null and puts the source's name before any error. ReadObjectArg first
 * makes sure that an argument is there, then leaves it to ParseObject, which picks the form by the
 * first character. No state is kept between calls, so they can be made in any order.
 */
#include "metadata/values.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"
#include "metadata/internal.h"

namespace vellora::metadata {
namespace {

// The object in `content`, or null for a text holding null. `what` prefixes a decoding error.
// `parse` reads a file of the project (jsonx::Parse) or of an argument (jsonx::ParseArgument).
nlohmann::json DecodeObjectText(std::string_view content, std::string_view what,
                                nlohmann::json (*parse)(std::string_view) = jsonx::Parse) {
  try {
    nlohmann::json value = parse(content);
    if (value.is_null() || value.is_object()) return value;
    // Thrown inside the try on purpose: the catch below then gives a value of the wrong kind the
    // same prefix as a syntax error.
    throw Error(jsonx::NotAnObjectText(value));
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: JSON file is invalid: ", what));
  }
}

}  // namespace

std::vector<std::string> ToStringList(const nlohmann::json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& element : value) {
    std::string text = jsonx::TextOf(element);
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

std::vector<std::string> NonEmptyStrings(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& text : texts) {
    std::string trimmed = base::TrimSpace(text);
    // Tested after trimming, so " <nil> " is dropped too. Duplicates are kept.
    if (!jsonx::IsEmptyText(trimmed)) out.push_back(std::move(trimmed));
  }
  return out;
}

bool BoolValue(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<int64_t>() != 0;
  if (value.is_number_unsigned()) return value.get<uint64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0;
  if (!value.is_string()) return false;
  // Only these four words count, so " Yes " is true while "on" and "2" are false.
  std::string text = base::ToLower(base::TrimSpace(value.get<std::string>()));
  return text == "1" || text == "y" || text == "yes" || text == "true";
}

// For example "  Foo -- Bar! " is lowered to "foo -- bar!", collected as "foo_bar_" and returned
// as "foo_bar".
std::string StableName(std::string_view text) {
  std::string lowered = base::ToLower(base::TrimSpace(text));
  std::string out;
  for (char c : lowered) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != '_') {
      out.push_back('_');
    }
  }
  size_t first = out.find_first_not_of('_');
  // Reached when the text holds no ASCII letter or digit, as with a blank label.
  if (first == std::string::npos) return "rule";
  size_t last = out.find_last_not_of('_');
  return out.substr(first, last - first + 1);
}

nlohmann::json ReadJSONFile(const std::string& path) { return DecodeObjectText(base::ReadFile(path), path); }

nlohmann::json ReadJSONFile(const base::TypedPath& path) {
  return DecodeObjectText(base::ReadFile(path), path.typed);
}

nlohmann::json DecodeJSONFileText(const std::string& path, std::string_view content) {
  return DecodeObjectText(content, path);
}

// The first character after trimming selects the form. A text beginning with "[" is therefore not
// decoded directly but goes to the percent-encoded reader at the end.
nlohmann::json ParseObject(std::string_view arg, std::string_view label, const std::string& cwd) {
  std::string trimmed = base::TrimSpace(arg);
  if (trimmed.starts_with('@'))
    return DecodeObjectText(base::ReadFile(base::ResolveTyped(trimmed.substr(1), cwd)), label,
                            jsonx::ParseArgument);
  if (trimmed.starts_with('{')) {
    try {
      return jsonx::ParseArgument(trimmed);  // valid JSON beginning with "{" is always an object
    } catch (const Error&) {
      RethrowWrapped(fmt::format("{}: JSON is invalid: ", label));
    }
  }
  return jsonx::ParseEncodedObject(trimmed, label, cwd);
}

nlohmann::json ReadObjectArg(const std::vector<std::string>& args, size_t index, std::string_view usage,
                             const std::string& cwd) {
  // The blank check comes first so that a missing argument shows the bare usage line, not a parse
  // error with the usage as its label.
  if (index >= args.size() || base::TrimSpace(args[index]).empty()) throw Error(std::string(usage));
  return ParseObject(args[index], usage, cwd);
}

std::string FirstShortcutValue(const nlohmann::json& spec, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    std::string text = jsonx::TextOf(spec, key);
    if (!text.empty()) return text;
  }
  return "";
}

// A false value does not end the search: with keys "a" and "b", {"a": false, "b": "yes"} gives
// true.
bool ShortcutBool(const nlohmann::json& spec, const std::vector<std::string>& keys) {
  if (!spec.is_object()) return false;
  for (const std::string& key : keys) {
    auto it = spec.find(key);
    // Unlike BoolValue, a number is no truth value here: the number 1 is false.
    if (it != spec.end() && !it->is_number() && BoolValue(*it)) return true;
  }
  return false;
}

}  // namespace vellora::metadata
