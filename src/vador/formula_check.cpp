#include "vador/formula_check.h"

#include <nlohmann/json.hpp>

namespace vellora::vador {

// The formula compiler bundle is not part of this build yet: there is no result to report, and
// the request goes on to MetadataService, which validates the formulas itself.
std::optional<nlohmann::ordered_json> validateValidationRuleRequest(client&, const nlohmann::json&) {
  return std::nullopt;
}

}  // namespace vellora::vador
