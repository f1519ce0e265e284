#include "jsonx/record_id.h"

#include <nlohmann/json.hpp>
#include <string>

#include "base/bigint.h"
#include "base/error.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"

namespace vellora::jsonx {
namespace {

using nlohmann::json;

// Records nest at most this deep (a list of records in a member, or a text holding one), so a
// deeply nested body cannot make the check recurse without bound.
constexpr int kMaxDepth = 4;

bool NamesRecordAt(const json& value, int depth, bool text_allowed);

bool ObjectNamesRecord(const json& body, int depth) {
  for (const auto& [key, value] : body.items()) {
    const std::string lower = base::ToLower(key);
    if ((lower.ends_with("id") || lower.ends_with("ids")) && IsIdValue(value)) return true;
  }
  for (const auto& [key, value] : body.items()) {
    if (NamesRecordAt(value, depth + 1, key == "data" || key == "dataJson")) return true;
  }
  return false;
}

bool NamesRecordAt(const json& value, int depth, bool text_allowed) {
  if (depth > kMaxDepth) return false;
  if (value.is_object()) return ObjectNamesRecord(value, depth);
  if (value.is_string() && text_allowed) {
    try {
      return NamesRecordAt(Parse(value.get_ref<const std::string&>()), depth + 1, false);
    } catch (const Error&) {
      return false;
    }
  }
  if (!value.is_array() || value.empty()) return false;
  for (const json& element : value) {
    if (!element.is_object() || !ObjectNamesRecord(element, depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool IsIdValue(const json& value) {
  if (value.is_string()) return !base::TrimSpace(value.get_ref<const std::string&>()).empty();
  if (value.is_number() || base::IsBigInteger(value)) return true;
  if (!value.is_array()) return false;
  for (const json& element : value) {
    if (!element.is_array() && IsIdValue(element)) return true;
  }
  return false;
}

bool NamesRecord(const json& body) { return body.is_object() && ObjectNamesRecord(body, 0); }

std::optional<std::string> FirstInvalidUTF8(const json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (!base::ValidUTF8(text)) return text;
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (!base::ValidUTF8(key)) return key;
      if (auto found = FirstInvalidUTF8(member)) return found;
    }
  } else if (value.is_array()) {
    for (const json& element : value) {
      if (auto found = FirstInvalidUTF8(element)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace vellora::jsonx
