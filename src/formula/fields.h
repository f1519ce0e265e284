// What the validation-rule formula check reads from MetadataService: a rule's target object,
// an object's fields, and the fields at the end of the formula's relationship paths.
#pragma once

#include <string>

#include "formula/rewrite.h"
#include "metadata/connection.h"

namespace vellora::formula {

// The first non-blank of "objectId", "objId", "objid", "objectApiName", "objectPrefix", "prefix"
// of `object` (through StringValue), trimmed; "" when none.
std::string ValidationRuleSelectorOf(const nlohmann::json& object);

// The object selector in the detail of rule `rule_id` (GET /metadata/v1/validation-rules/<id>,
// the id path-escaped). Throws the request's error unchanged, or "validation rule <id quoted>
// detail does not include objectId".
std::string ValidationRuleObjectSelector(metadata::Client& c, const std::string& rule_id);

// The fields of the object `selector` (GET /metadata/v1/fields?object=<selector query-escaped>):
// standard fields, then custom fields, which replace standard ones under the same alias. Throws
// the request's error unchanged, or "object selector <quoted> was not found" for an answer whose
// "found" is false.
ValidationRuleFieldMap ValidationRuleFields(metadata::Client& c, const std::string& selector);

// `fields` extended with every relationship path of `formula`'s code parts, each under the whole
// path lower-cased with the field at its end; the lookup objects along the way are read once
// each. Paths are resolved in ascending order. Throws "field path <p> cannot resolve segment
// <s>", "field path <p> segment <s> is not a lookup field" or "field path <p> lookup <object>:
// <cause>".
ValidationRuleFieldMap ValidationRuleRelationshipFields(metadata::Client& c, const std::string& formula,
                                                        const ValidationRuleFieldMap& fields);

}  // namespace vellora::formula
