// Validation-rule plan specs: a rule created from four positional values, deleted by id.
#include <fmt/format.h>

#include "base/error.h"
#include "base/unicode.h"
#include "shortcuts/spec.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {

// A document as first argument is accepted for every verb and becomes the spec as it stands.
// Otherwise create and delete build theirs here, and the remaining verbs go to ShortcutBodySpec.
Plan ValidationRuleShortcutSpec(const SpecInput& input) {
  constexpr std::string_view kWord = "validationRule";
  const std::vector<std::string>& args = input.args;
  std::string operation = ShortcutOperation(input.verb, kWord);
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    return {ReadShortcutSpec(args[0], fmt::format("vellora {} {}", input.verb, kWord), input.cwd),
            std::move(operation)};
  }
  std::string verb = base::TrimSpace(input.verb);
  if (verb == "create") {
    if (args.size() < 4) {
      throw Error(
          "vellora create validationRule <projectPath> <objectPrefix> <ruleName> <ruleContent> "
          "<errorMessage> "
          "now creates a MetadataService plan");
    }
    // Values as typed: a formula's or message's own spacing is part of it.
    nlohmann::json rule = {{"objectId", args[0]}, {"objectPrefix", args[0]}, {"name", args[1]},
                           {"apiName", args[1]},  {"formula", args[2]},      {"errorMessage", args[3]},
                           {"active", false}};
    // The service gets a list even for a single rule. The rule starts inactive, and the object and
    // name values each fill two keys.
    return {{{"validationRules", nlohmann::json::array({std::move(rule)})}}, "create"};
  }
  if (verb == "delete") {
    if (args.empty() || IsBlankShortcutArg(args[0])) {
      throw Error(
          "vellora delete validationRule <projectPath> <ruleId> now creates a MetadataService delete plan");
    }
    // The brace depth matters: this gives [{"id": "abc"}], while one pair fewer would make
    // nlohmann::json build [["id", "abc"]], an array of strings instead of an object.
    return {{{"validationRules", nlohmann::json::array({{{"id", args[0]}}})}}, "delete"};
  }
  return ShortcutBodySpec({input.verb, kWord, args, input.cwd});
}

}  // namespace vellora::shortcuts
