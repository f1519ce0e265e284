/*
 * Decides whether the JSON body of a destructive request names the record it acts on, and finds
 * the blank member or malformed text to report. ObjectNamesRecord and NamesRecordAt call each
 * other down the body: the first judges an object's id members, the second carries the depth
 * through nested objects, lists and JSON texts. Within an object, a blank id outweighs good ones.
 */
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
  // One blank id is enough to refuse: the service may read the whole request by it.
  bool named = false;
  // No return on the first good id, because a blank one may follow: {"a_id": 5, "b_id": ""} is
  // refused.
  for (const auto& [key, value] : body.items()) {
    if (!IsIdName(key)) continue;
    if (IsBlankIdValue(value)) return false;
    named = named || IsIdValue(value);
  }
  if (named) return true;
  // Reached also when an id member holds null, an object or a boolean, which settles nothing by
  // itself.
  for (const auto& [key, value] : body.items()) {
    if (NamesRecordAt(value, depth + 1, key == "data" || key == "dataJson")) return true;
  }
  return false;
}

bool IsBlankText(const json& value) {
  return value.is_string() && base::TrimSpace(value.get_ref<const std::string&>()).empty();
}

bool HasIdMember(const json& body) {
  for (const auto& [key, value] : body.items()) {
    if (IsIdName(key)) return true;
  }
  return false;
}

bool NamesRecordAt(const json& value, int depth, bool text_allowed) {
  // A list costs two levels: body 0, list 1, its records 2, a list in them 3, those records 4. The
  // ids of records at 4 are still read, but their members, at 5, are not searched.
  if (depth > kMaxDepth) return false;
  if (value.is_object()) return ObjectNamesRecord(value, depth);
  if (value.is_string() && text_allowed) {
    try {
      // Passing false keeps a text that decodes to another text from being decoded again.
      return NamesRecordAt(Parse(value.get_ref<const std::string&>()), depth + 1, false);
    } catch (const Error&) {
      return false;
    }
  }
  if (!value.is_array() || value.empty()) return false;
  for (const json& element : value) {
    // One record without an id fails the whole list, as in [{"id": 1}, {}].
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
    // Lists inside the list are passed over: [[5]] is no id, while [null, 5] is.
    if (!element.is_array() && IsIdValue(element)) return true;
  }
  return false;
}

bool IsIdName(std::string_view name) {
  const std::string lower = base::ToLower(name);
  return lower.ends_with("id") || lower.ends_with("ids");
}

bool IsBlankIdValue(const json& value) {
  if (value.is_string()) return IsBlankText(value);
  if (!value.is_array()) return false;
  for (const json& element : value) {
    // [] and [null, " "] are blank; [" ", 5] is not.
    if (!element.is_null() && !IsBlankText(element)) return false;
  }
  return true;
}

bool NamesRecord(const json& body) { return body.is_object() && ObjectNamesRecord(body, 0); }

bool SelectsRecord(const json& spec) {
  if (!spec.is_object()) return false;
  // Once an id member exists, other texts cannot select: {"id": null, "name": "x"} is refused.
  if (HasIdMember(spec)) return NamesRecord(spec);
  bool selected = false;
  for (const auto& [key, value] : spec.items()) {
    if (IsBlankText(value)) return false;
    selected = selected || value.is_string() || value.is_number() || base::IsBigInteger(value);
  }
  return selected || NamesRecord(spec);
}

std::string BlankRecordMember(const json& body) {
  if (!body.is_object()) return "";
  const bool ids = HasIdMember(body);
  for (const auto& [key, value] : body.items()) {
    // Looks at the body's own members only, in key order, since nlohmann::json sorts them.
    if (ids ? IsIdName(key) && IsBlankIdValue(value) : IsBlankText(value)) return key;
  }
  return "";
}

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
