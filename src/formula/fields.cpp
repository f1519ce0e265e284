/*
 * Reads object and field metadata through the client and turns it into the alias-keyed maps in
 * which the rewriting passes look names up. Relationship paths are collected from the formula's
 * code and walked segment by segment, each lookup field leading to the field map of the next
 * object. The field at the end of a path joins a copy of the starting map under the whole path, so
 * later passes find a path just as they find a plain field.
 */
#include "formula/fields.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "base/url.h"
#include "jsonx/member.h"
#include "metadata/values.h"

namespace vellora::formula {
namespace {

constexpr std::string_view kRelationship = "__r.";

// One field object of a fields answer; false when it names neither an API nor a scheme name.
bool ReadField(const nlohmann::json& object, ValidationRuleField& field) {
  const std::string api = metadata::FirstShortcutValue(object, {"apiName", "apiname"});
  const std::string scheme = metadata::FirstShortcutValue(object, {"schemefieldName", "schemefield_name"});
  if (api.empty() && scheme.empty()) return false;
  // Each name stands in for the other when one is missing, so both are set: with only "Amount__c"
  // as API name, SchemeName becomes "Amount__c" too.
  field.APIName = api.empty() ? scheme : api;
  field.SchemeName = scheme.empty() ? api : scheme;
  field.Type = metadata::FirstShortcutValue(object, {"schemefieldType", "schemefield_type", "type"});
  field.ID = metadata::FirstShortcutValue(object, {"id", "fieldId", "field_id"});
  field.LookupObject =
      metadata::FirstShortcutValue(object, {"lookupObj", "lookup_obj", "referenceTo", "reference_to"});
  return true;
}

// The segments of a relationship path: "A__r.B__r.C" gives A, B, C.
std::vector<std::string> PathSegments(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  // For "A__r.B" the separator is found at 1, "A" is cut out and `start` moves to 5, which leaves
  // "B". The "__r" is dropped, and segment A still finds a field A__c through its alias without
  // "__c".
  for (size_t at = path.find(kRelationship); at != std::string::npos; at = path.find(kRelationship, start)) {
    out.push_back(path.substr(start, at - start));
    start = at + kRelationship.size();
  }
  out.push_back(path.substr(start));
  return out;
}

}  // namespace

std::string ValidationRuleSelectorOf(const nlohmann::json& object) {
  return metadata::FirstShortcutValue(
      object, {"objectId", "objId", "objid", "objectApiName", "objectPrefix", "prefix"});
}

std::string ValidationRuleObjectSelector(metadata::Client& c, const std::string& rule_id) {
  const nlohmann::json detail =
      c.RequestJSONMap("GET", "/metadata/v1/validation-rules/" + base::PathEscape(rule_id));
  std::string selector = ValidationRuleSelectorOf(jsonx::Member(detail, "validationRule"));
  if (selector.empty())
    throw Error("validation rule " + base::Quote(rule_id) + " detail does not include objectId");
  return selector;
}

ValidationRuleFieldMap ValidationRuleFields(metadata::Client& c, const std::string& selector) {
  const nlohmann::json answer =
      c.RequestJSONMap("GET", "/metadata/v1/fields?object=" + base::QueryEscape(selector));
  const nlohmann::json& found = jsonx::Member(answer, "found");
  // Only an explicit false counts as not found; an answer without "found" goes on and may give an
  // empty map.
  if (found.is_boolean() && !found.get<bool>()) {
    throw Error("object selector " + base::Quote(selector) + " was not found");
  }
  ValidationRuleFieldMap fields;
  for (const char* list : {"standardFields", "customFields"}) {
    const nlohmann::json& items = jsonx::Member(answer, list);
    if (!items.is_array()) continue;
    for (const nlohmann::json& item : items) {
      ValidationRuleField field;
      if (item.is_object() && ReadField(item, field)) AddValidationRuleField(fields, field);
    }
  }
  return fields;
}

ValidationRuleFieldMap ValidationRuleRelationshipFields(metadata::Client& c, const std::string& formula,
                                                        const ValidationRuleFieldMap& fields) {
  // Ascending order, so the first failure reported does not depend on where paths stand.
  std::set<std::string> paths;
  // Serves only to walk the code parts, so a path inside a string literal is not collected; the
  // returned text is dropped.
  RewriteValidationRuleCode(formula, [&](std::string_view code) {
    for (std::string& identifier : ValidationRuleIdentifiers(code)) {
      if (identifier.find(kRelationship) != std::string::npos) paths.insert(std::move(identifier));
    }
    return std::string(code);
  });

  ValidationRuleFieldMap extended = fields;
  std::map<std::string, ValidationRuleFieldMap> lookups;  // read once per lookup object
  for (const std::string& path : paths) {
    const std::vector<std::string> segments = PathSegments(path);
    // Points into `fields` or into `lookups`. A std::map leaves its elements in place on
    // insertion, so the pointer stays valid while further objects are read.
    const ValidationRuleFieldMap* current = &fields;
    for (size_t i = 0; i < segments.size(); ++i) {
      const ValidationRuleField* field = ValidationRuleLookupField(*current, segments[i]);
      if (field == nullptr) throw Error("field path " + path + " cannot resolve segment " + segments[i]);
      if (i + 1 == segments.size()) {
        // The last segment need not be a lookup field. "Owner__r.Name" is entered as
        // "owner__r.name", because ValidationRuleLookupField lower-cases what it is asked for.
        extended[base::ToLower(path)] = *field;
        break;
      }
      const std::string object = base::TrimSpace(field->LookupObject);
      if (object.empty())
        throw Error("field path " + path + " segment " + segments[i] + " is not a lookup field");
      // The starting object is not in `lookups`, so a path that leads back to it reads its fields
      // once more.
      auto it = lookups.find(object);
      if (it == lookups.end()) {
        try {
          it = lookups.emplace(object, ValidationRuleFields(c, object)).first;
        } catch (const Error&) {
          RethrowWrapped("field path " + path + " lookup " + object + ": ");
        }
      }
      current = &it->second;
    }
  }
  return extended;
}

}  // namespace vellora::formula
