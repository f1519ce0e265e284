// The local formula check of validation rules that the plan and validate verbs run before a
// request leaves the machine.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "vador/connection.h"

namespace vellora::vador {

// The check's result for the validation rules in `request` (a plan request or a whole request
// object), or nullopt when there is nothing to report. Throws when a formula does not pass, so
// that the plan is neither filed nor validated.
std::optional<nlohmann::ordered_json> validateValidationRuleRequest(client& c, const nlohmann::json& request);

}  // namespace vellora::vador
