/*
 * Turns JSON text into values, copies them into strings, flags and lists, and words the errors
 * when a type or key does not fit. A Where travels with each value so that Mismatch can name its
 * place. Null is dealt with before any type check.
 */
#include "projectlayout/jsonstruct.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/scanner.h"
#include "jsonx/writer.h"

namespace vellora::projectlayout::jsonstruct {

Value Parse(std::string_view text) {
  std::string reason = jsonx::CheckValid(text);
  if (!reason.empty()) throw Error(reason);
  try {
    return Value::parse(text);
  } catch (const nlohmann::json::exception&) {
    // Invalid UTF-8 or lone surrogates inside texts: the shared reader repairs them as Go does,
    // at the price of the member order, which only the order of errors depends on.
    return Value::parse(jsonx::Marshal(jsonx::Parse(text)));
  }
}

// The path grows while the record name is replaced: field "a" and key "b" give "a.b", and at the
// top just "b".
Where Where::Member(std::string_view record_name, std::string_view key) const {
  return {record_name, field.empty() ? std::string(key) : fmt::format("{}.{}", field, key)};
}

// Null would come out as "object", but the decoders here return on null before they reach
// Mismatch.
std::string_view Kind(const Value& v) {
  if (v.is_string()) return "string";
  if (v.is_number()) return "number";
  if (v.is_boolean()) return "bool";
  if (v.is_array()) return "array";
  return "object";
}

namespace {

// The kind of a JSON value, or of the value a decoded type takes, with its article.
std::string_view KindWithArticle(std::string_view kind) {
  if (kind == "string") return "a string";
  if (kind == "number") return "a number";
  if (kind == "bool") return "a boolean";
  if (kind == "array") return "an array";
  return "a JSON object";
}

// For example "[]string" gives "array", and any record name gives "object".
std::string_view ExpectedKind(std::string_view type) {
  if (type.starts_with("[]")) return "array";
  if (type == "string" || type == "bool") return type;
  return "object";  // a record
}

}  // namespace

// A number for a string at record "Entry", field "kind" reads "Entry.kind: expected a string,
// found a number"; an empty record drops the prefix.
void Mismatch(const Value& v, const Where& where, std::string_view type) {
  std::string what =
      fmt::format("expected {}, found {}", KindWithArticle(ExpectedKind(type)), KindWithArticle(Kind(v)));
  if (where.record.empty()) throw Error(what);
  throw Error(fmt::format("{}.{}: {}", where.record, where.field, what));
}

void Decode(const Value& v, const Where& where, std::string& out) {
  if (v.is_null()) return;
  if (!v.is_string()) Mismatch(v, where, "string");
  out = v.get<std::string>();
}

void Decode(const Value& v, const Where& where, bool& out) {
  if (v.is_null()) return;
  if (!v.is_boolean()) Mismatch(v, where, "bool");
  out = v.get<bool>();
}

void Decode(const Value& v, const Where& where, std::vector<std::string>& out) {
  if (v.is_null()) {
    out.clear();
    return;
  }
  if (!v.is_array()) Mismatch(v, where, "[]string");
  // Cleared only after the type check, so a value that is no list leaves the old contents.
  out.clear();
  for (const Value& item : v) {
    // A fresh string per item makes a null item an empty text: ["a", null] gives "a" and "".
    std::string s;
    Decode(item, where, s);
    out.push_back(std::move(s));
  }
}

int FieldIndex(std::span<const std::string_view> fields, std::string_view key) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == key) return static_cast<int>(i);
  }
  // A second pass, so that an exact match later in the list wins over an earlier one differing in
  // case.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (base::EqualFold(fields[i], key)) return static_cast<int>(i);
  }
  return -1;
}

void UnknownField(std::string_view key) { throw Error("unknown field " + base::Quote(key)); }

}  // namespace vellora::projectlayout::jsonstruct
