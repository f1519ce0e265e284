// Validation rules: formulas the platform evaluates before a record of an object is saved. Listed,
// created, updated and deleted through the setup service of a solvane project; every answer is
// printed as compact JSON whatever its business result. No formula is checked locally here.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "cli/invocation.h"

namespace vellora::highcode {

// vellora <verb> validationRule <projectPath> ...: get, create and delete below; any other verb
// through its row of the endpoint table (only update has one left: the generic body, {} without
// one); "unsupported validationRule action: <verb>" otherwise.
void HandleValidationRule(const cli::Invocation& inv);

// In the three commands the project is the first argument (empty: `cwd`); the words after it are
// trimmed before use.

// get <objectPrefix>: posts {"prefix", "objectPrefix"} to /api/validateRule/queryByPrefix.
// Throws "vellora get validationRule <projectPath> <objectPrefix>", "objectPrefix is required".
void ValidationRuleGet(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// create <objectPrefix> <ruleName> <ruleContent> <errorMessage>: posts the new (inactive) rule
// to /api/validateRule/save; create <body> (exactly one word after the project, or a first word
// beginning "@" or "{") posts the JSON object as it is. Throws the usage texts, "interactive
// validationRule creation is not implemented ..." when the only word is no JSON object,
// "objectPrefix, ruleName, ruleContent, and errorMessage are required", or the body's reading
// failure.
void ValidationRuleCreate(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// delete <ruleId>: posts {"id", "validationRuleId"} to /api/validateRule/delete. Throws "vellora
// delete validationRule <projectPath> <ruleId>", "ruleId is required".
void ValidationRuleDelete(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// Loads the project's configuration and posts `body` to the setup service at `path`, printing
// the answer. Throws the configuration's or the request's failure.
void PostValidationRule(const base::TypedPath& project, std::string_view path, const nlohmann::json& body,
                        std::ostream& out);

}  // namespace vellora::highcode
