// Field dependencies of a solvane tenant: for each value of a controlling pick-list field, the
// values a dependent field may take, or the tenant's global dependency. Every request goes to the
// setup service through a fieldDependency row of the endpoint table.
#pragma once

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/invocation.h"

namespace vellora::modules {

// vellora <verb> fieldDependency <projectPath> ...: loads the configuration first, then builds the
// request with FieldDependencyRequest and prints the answer with PostClass.
void HandleFieldDependency(const cli::Invocation& inv);

// (endpoint verb, body) of the trimmed `verb` from the words after the project path (`cwd`
// resolves "@file"). Throws the usage texts, the validation messages, a reading failure of a word
// beginning "@", or "unsupported fieldDependency action: <verb>".
std::pair<std::string, nlohmann::json> FieldDependencyRequest(const std::string& verb,
                                                              const std::vector<std::string>& args,
                                                              const std::string& cwd);

// The pair body of one spec object or three words (object, control field, dependent field).
nlohmann::json FieldDependencyPairBody(const std::string& verb, const std::vector<std::string>& args,
                                       const std::string& cwd);

// {"controlFieldId", "depFieldId"} plus "objid" and "configId" when given.
nlohmann::json NormalizeFieldDependencyPair(const nlohmann::json& spec);

// (endpoint verb, body) of a write spec: applyGlobalDependency with the pair body in global mode;
// the write verb with saveContent (given, or built from checked mappings) in custom mode.
std::pair<std::string, nlohmann::json> NormalizeFieldDependencyWrite(const std::string& verb,
                                                                     const nlohmann::json& spec);

// jsonx::FirstTextOf: the first non-empty trimmed text of the keys' values ("<nil>", objects and
// lists passed over), or "".
std::string FieldDependencyString(const nlohmann::json& object, std::initializer_list<std::string_view> keys);

}  // namespace vellora::modules
