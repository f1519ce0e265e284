/*
 * Builds classValidationResult records from one table of members, kFields. Both public functions
 * gather their values in a plain JSON object, where key order does not matter, and RecordOf then
 * walks the table to order them, fill gaps with zero values and drop empty optional ones. Evidence
 * text is first parsed and checked against the same table, so RecordOf can convert without
 * checking types again. A member missing from the table never reaches a record.
 */
#include "highcode/classdev/publish_record.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "jsonx/number.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

enum class FieldType { kString, kBool, kInteger, kList, kObject };

struct RecordField {
  std::string_view key;
  FieldType type;
  bool optional;  // left out when empty
};

// The members of a classValidationResult in their order.
constexpr RecordField kFields[] = {
    {"status", FieldType::kString, false},
    {"valid", FieldType::kBool, false},
    {"className", FieldType::kString, false},
    {"sourceFile", FieldType::kString, false},
    {"sourceSha256", FieldType::kString, false},
    {"compilerHome", FieldType::kString, false},
    {"compilerManifestSha256", FieldType::kString, false},
    {"javaVersion", FieldType::kString, false},
    {"templateClass", FieldType::kString, false},
    {"generatedPackage", FieldType::kString, false},
    {"classpathEntries", FieldType::kInteger, false},
    {"diagnostics", FieldType::kList, false},
    {"policyViolations", FieldType::kList, true},
    {"policyWarnings", FieldType::kList, true},
    {"formatValidation", FieldType::kObject, true},
    {"compilationOutput", FieldType::kString, true},
};

constexpr std::string_view TypeName(FieldType type) {
  switch (type) {
    case FieldType::kString:
      return "a string";
    case FieldType::kBool:
      return "a boolean";
    case FieldType::kInteger:
      return "a whole number";
    case FieldType::kList:
      return "a list";
    case FieldType::kObject:
      return "an object";
  }
  return "";
}

bool HasType(const json& value, FieldType type) {
  switch (type) {
    case FieldType::kString:
      return value.is_string();
    case FieldType::kBool:
      return value.is_boolean();
    case FieldType::kInteger:
      // Judged by value and not by JSON type, so 2.0 passes here and RecordOf later writes it as
      // 2.
      return jsonx::WholeNumber(value).kind == jsonx::WholeKind::kWhole;
    case FieldType::kList:
      return value.is_array();
    case FieldType::kObject:
      return value.is_object();
  }
  return false;
}

// The zero value of a member: what a record that never set it holds.
json ZeroValue(FieldType type) {
  switch (type) {
    case FieldType::kString:
      return "";
    case FieldType::kBool:
      return false;
    case FieldType::kInteger:
      return 0;
    case FieldType::kList:
    // Null and not [] or {}: a policy refusal therefore shows diagnostics as null, while
    // ClassValidationResultJSON writes an empty list.
    case FieldType::kObject:
      return nullptr;
  }
  return nullptr;
}

// False and 0 do not count as empty; the optional members are texts, lists and an object, so the
// question never arises for them.
bool IsEmpty(const json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  return value.is_null() || ((value.is_array() || value.is_object()) && value.empty());
}

// `values` (a map of members) in the record's order.
ordered_json RecordOf(const json& values) {
  ordered_json record = ordered_json::object();
  for (const RecordField& field : kFields) {
    auto it = values.find(field.key);
    // An explicit null counts as absent: {"valid": null} gives valid false.
    json value = it == values.end() || it->is_null() ? ZeroValue(field.type) : *it;
    // A count written 2.0 is the count 2, and is written again as such.
    if (field.type == FieldType::kInteger && value.is_number_float()) value = jsonx::WholeNumber(value).value;
    // Tested after the zero value is filled in, so an absent optional member drops out just like
    // one given as "" or [].
    if (field.optional && IsEmpty(value)) continue;
    record[std::string(field.key)] = jsonx::ToOrdered(value);
  }
  return record;
}

}  // namespace

ordered_json ClassPolicyRecord(const std::string& name, const std::string& source_file,
                               const std::string& digest, const std::vector<std::string>& violations,
                               const std::vector<std::string>& warnings) {
  // Each inner pair starts with a string, so the braces build an object and not a list. RecordOf
  // supplies the members not named here.
  return RecordOf(json{{"status", "failed"},
                       {"className", name},
                       {"sourceFile", source_file},
                       {"sourceSha256", digest},
                       {"policyViolations", violations},
                       {"policyWarnings", warnings}});
}

ordered_json DecodeValidationEvidence(const std::string& text) {
  json values;
  try {
    values = jsonx::Parse(text);
  } catch (const std::exception&) {
    RethrowWrapped("invalid validation evidence: ");
  }
  // A bare null is accepted as an object without members and gives status "" and valid false.
  if (values.is_null()) values = json::object();
  if (!values.is_object()) throw Error("invalid validation evidence: " + jsonx::NotAnObjectText(values));
  // Goes in table order, so the first wrong member of the table is reported, wherever it stands in
  // the text: {"valid": "yes", "status": 1} fails with "status must be a string".
  for (const RecordField& field : kFields) {
    auto it = values.find(field.key);
    if (it == values.end() || it->is_null() || HasType(*it, field.type)) continue;
    throw Error(fmt::format("invalid validation evidence: {} must be {}", field.key, TypeName(field.type)));
  }
  return RecordOf(values);
}

}  // namespace vellora::highcode
