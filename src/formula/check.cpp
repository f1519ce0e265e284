/*
 * Turns a validation-rule request into a list of formulas and takes each through one chain: find
 * the target object, read its fields, add the relationship paths, substitute sample values,
 * compile. The compiler bundle and the user object's fields are shared by the rules of a request,
 * while object fields are read afresh for each rule. A step uses the results of those before it,
 * so the order is fixed, and the first exception ends the check without a partial result.
 */
#include "formula/check.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/error.h"
#include "base/unicode.h"
#include "formula/bundle.h"
#include "formula/fields.h"
#include "formula/rewrite.h"
#include "formula/runner.h"
#include "jsonx/member.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::formula {
namespace {

// Runs `step` and wraps its failure as "validation rule <index> <what>: <cause>".
template <class Step>
auto RuleStep(int index, std::string_view what, Step step) {
  try {
    return step();
  } catch (const Error&) {
    // Only Error gets the prefix; an exception of another type passes through as thrown.
    // RethrowWrapped has to throw, because a step with a result leaves nothing to return here.
    RethrowWrapped(fmt::format("validation rule {} {}: ", index, what));
  }
}

}  // namespace

std::vector<ValidationRuleFormulaTarget> ValidationRuleFormulaTargets(const nlohmann::json& spec,
                                                                      const std::string& operation) {
  // Holds pointers into `spec`, not copies, so `spec` must stay alive and unchanged until the
  // targets are built.
  std::vector<const nlohmann::json*> rules;
  if (const nlohmann::json& list = jsonx::Member(spec, "validationRules"); list.is_array()) {
    for (const nlohmann::json& rule : list) {
      // Entries that are no objects drop out before numbering: in [null, {...}] the object becomes
      // rule 0.
      if (rule.is_object()) rules.push_back(&rule);
    }
  }
  // Also taken when the list is present but empty or holds no objects.
  if (rules.empty()) {
    const nlohmann::json& validate = jsonx::Member(spec, "validate");
    rules.push_back(validate.is_object() ? &validate : &spec);
  }
  const std::string spec_selector = ValidationRuleSelectorOf(spec);
  const bool create = operation == "create";

  std::vector<ValidationRuleFormulaTarget> targets;
  for (size_t i = 0; i < rules.size(); ++i) {
    const nlohmann::json& rule = *rules[i];
    ValidationRuleFormulaTarget target;
    // Passed-over rules still count: if rule 0 of an update has no formula, the target made from
    // the next rule keeps Index 1.
    target.Index = static_cast<int>(i);
    target.RuleID = metadata::FirstShortcutValue(rule, {"id", "ruleId", "validationRuleId"});
    target.Formula = metadata::FirstShortcutValue(
        rule, {"formula", "functionCode", "expression", "ruleContent", "formulaText"});
    if (target.Formula.empty()) {
      if (create) throw Error(fmt::format("validation rule {} requires formula/functionCode/expression", i));
      // A change that leaves the formula alone has nothing to compile.
      continue;
    }
    target.ObjectSelector = ValidationRuleSelectorOf(rule);
    if (target.ObjectSelector.empty()) target.ObjectSelector = spec_selector;
    // Outside create a rule id is enough: the selector stays empty here and
    // ValidateValidationRuleRequest reads it from the rule's detail.
    if (target.ObjectSelector.empty()) {
      if (create)
        throw Error(fmt::format("validation rule {} requires objectId, objectApiName, or objectPrefix", i));
      if (target.RuleID.empty()) {
        throw Error(fmt::format(
            "validation rule {} requires an object selector or rule id for formula validation", i));
      }
    }
    targets.push_back(std::move(target));
  }
  return targets;
}

std::optional<nlohmann::ordered_json> ValidateValidationRuleRequest(metadata::Client& c,
                                                                    const nlohmann::json& request) {
  if (metadata::NormalizeDomain(metadata::StringValue(request, "domain")) != "validation-rules")
    return std::nullopt;
  // Lower-cased because ValidationRuleFormulaTargets compares with "create" exactly; an absent
  // operation falls under the looser rules of a change.
  const std::string operation = base::ToLower(metadata::FirstShortcutValue(request, {"operation", "mode"}));
  if (operation == "delete" || operation == "remove") return std::nullopt;
  const nlohmann::json& spec_member = jsonx::Member(request, "spec");
  const nlohmann::json& spec = spec_member.is_object() ? spec_member : request;

  const std::vector<ValidationRuleFormulaTarget> targets = ValidationRuleFormulaTargets(spec, operation);
  if (targets.empty()) return std::nullopt;
  // Comes before the loop, so a bundle or JDK error is raised before the metadata of the first
  // rule is requested.
  const ValidationCompilerBundle bundle = DiscoverValidationCompilerBundle(c.projectPath, c.cwd);

  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  result["valid"] = true;
  result["compiler"] = "packaged-vleg";
  result["compilerManifest"] = bundle.manifestSha256;
  nlohmann::ordered_json rules = nlohmann::ordered_json::array();
  // Read at most once per check, by the first rule that names a user field outside the fixed set.
  std::optional<ValidationRuleFieldMap> user_fields;
  for (const ValidationRuleFormulaTarget& target : targets) {
    const int n = target.Index;
    std::string selector = target.ObjectSelector;
    if (selector.empty()) {
      selector = RuleStep(n, "target object", [&] { return ValidationRuleObjectSelector(c, target.RuleID); });
    }
    const ValidationRuleFieldMap fields =
        RuleStep(n, "field metadata", [&] { return ValidationRuleFields(c, selector); });
    const ValidationRuleFieldMap extended = RuleStep(n, "relationship metadata", [&] {
      return ValidationRuleRelationshipFields(c, target.Formula, fields);
    });
    if (!user_fields && ValidationRuleUsesDynamicUserVariable(target.Formula)) {
      try {
        user_fields = ValidationRuleFields(c, "user");
      } catch (const Error&) {
        RethrowWrapped("validation rule user field metadata: ");
      }
    }
    // `user_fields` is empty only if no rule so far named a user field outside the fixed set, so
    // this formula can do without it.
    const std::string expression = RuleStep(n, "formula is invalid", [&] {
      return NormalizeValidationRuleFormula(target.Formula, extended, user_fields ? &*user_fields : nullptr);
    });
    RuleStep(n, "formula compilation failed", [&] { CompileValidationRuleFormula(expression, bundle); });

    nlohmann::ordered_json rule = nlohmann::ordered_json::object();
    rule["index"] = n;
    rule["objectSelector"] = selector;
    // Hashes the formula before substitution, so the value does not change with the fields'
    // metadata.
    rule["formulaSha256"] = base::Sha256Hex(target.Formula);
    rule["status"] = "passed";
    rules.push_back(std::move(rule));
  }
  result["rules"] = std::move(rules);
  return result;
}

}  // namespace vellora::formula
