// Decoding of small JSON files into records with the rules of a Go-style struct decoder: member
// names matched without regard to letter case, null leaving a field as it is, and the first type
// mismatch reported as "<Struct>.<path>: expected a string, found a number" ("expected a JSON
// object, found an array" at the top). The project files of the governance doctors are read
// this way.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::projectlayout::jsonstruct {

using Value = nlohmann::ordered_json;

// `text` as one JSON value with its members in document order. Throws Error with the reader's
// reason for text that is not one valid JSON value.
Value Parse(std::string_view text);

// Where a value sits, for error texts: the record type holding it ("" at the top) and the
// dotted JSON path of its field.
struct Where {
  std::string_view record;
  std::string field;

  Where Member(std::string_view record_name, std::string_view key) const;
};

// "string", "number", "bool", "array" or "object".
std::string_view Kind(const Value& v);

// Throws the type-mismatch error for `v` at `where`, expected type `type` (Go's name of it:
// "string", "bool", "[]T" for a list, any other name for a record).
[[noreturn]] void Mismatch(const Value& v, const Where& where, std::string_view type);

// Scalars and lists of texts: null leaves `out` unchanged (a null list empties it).
void Decode(const Value& v, const Where& where, std::string& out);
void Decode(const Value& v, const Where& where, bool& out);
void Decode(const Value& v, const Where& where, std::vector<std::string>& out);

// Calls `element(v[i], where)` for each element of a list; null gives no call. Throws the
// mismatch error naming `type` for anything but a list or null.
template <class F>
void DecodeList(const Value& v, const Where& where, std::string_view type, F element) {
  if (v.is_null()) return;
  if (!v.is_array()) Mismatch(v, where, type);
  for (const Value& item : v) element(item, where);
}

// Calls `field(i, value, where)` for each member of an object, in document order, whose key
// equals fields[i] without regard to case. A key that matches no field throws `json: unknown
// field "<key>"` when `strict`, else is skipped. Null gives no call; anything but an object or
// null throws the mismatch error naming `type`.
template <class F>
void DecodeObject(const Value& v, const Where& where, std::string_view record, std::string_view type,
                  std::span<const std::string_view> fields, bool strict, F field);

// The index of the field `key` names (exact match first, then without regard to case), or -1.
int FieldIndex(std::span<const std::string_view> fields, std::string_view key);
[[noreturn]] void UnknownField(std::string_view key);  // "unknown field \"<key>\""

template <class F>
void DecodeObject(const Value& v, const Where& where, std::string_view record, std::string_view type,
                  std::span<const std::string_view> fields, bool strict, F field) {
  if (v.is_null()) return;
  if (!v.is_object()) Mismatch(v, where, type);
  for (auto it = v.begin(); it != v.end(); ++it) {
    int i = FieldIndex(fields, it.key());
    if (i < 0) {
      if (strict) UnknownField(it.key());
      continue;
    }
    field(i, it.value(), where.Member(record, fields[static_cast<size_t>(i)]));
  }
}

}  // namespace vellora::projectlayout::jsonstruct
