// The local formula check of validation rules that the plan and validate verbs run before a
// request leaves the machine: each rule's fields are read from MetadataService, the formula is
// rewritten with sample values and compiled with the packaged expression compiler.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "metadata/connection.h"

namespace vellora::formula {

// One formula to check.
struct ValidationRuleFormulaTarget {
  int Index = 0;               // the rule's position among the rule objects, from 0
  std::string RuleID;          // may be empty
  std::string ObjectSelector;  // empty when it is to be read from the rule's detail
  std::string Formula;         // trimmed, as written
};

// The formulas of `spec` for the lower-cased `operation`: the objects of "validationRules", else
// the "validate" object as rule 0, else the spec itself. A rule without formula is passed over,
// except for "create". A rule's own selector wins over the spec's. Throws vellora::Error:
//   "validation rule <n> requires formula/functionCode/expression" (create),
//   "validation rule <n> requires objectId, objectApiName, or objectPrefix" (create),
//   "validation rule <n> requires an object selector or rule id for formula validation".
std::vector<ValidationRuleFormulaTarget> ValidationRuleFormulaTargets(const nlohmann::json& spec,
                                                                      const std::string& operation);

// The check's result for a request of the domain "validation-rules" (any alias) that is no
// delete: {"valid": true, "compiler": "packaged-vleg", "compilerManifest", "rules": [{"index",
// "objectSelector", "formulaSha256", "status": "passed"}]}. nullopt when the check does not apply
// (another domain, a delete, no formula to check); the bundle is looked for only when there is
// one. Throws on the first rule that fails, so that the plan is neither filed nor validated:
// the bundle and JDK errors unchanged, "validation rule user field metadata: <cause>", or
// "validation rule <n> target object|field metadata|relationship metadata|formula is
// invalid|formula compilation failed: <cause>".
std::optional<nlohmann::ordered_json> ValidateValidationRuleRequest(metadata::Client& c,
                                                                    const nlohmann::json& request);

}  // namespace vellora::formula
