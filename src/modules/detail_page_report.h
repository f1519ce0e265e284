// Detail-page report assignments of a solvane tenant: up to ten report charts placed on the detail
// page of an object's records, optionally filtered to the record shown. The definition is
// checked here and reshaped into the two JSON texts the save request carries.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "cli/invocation.h"

namespace vellora::modules {

// vellora <verb> detailPageReport <projectPath> [assignment-id] [@spec.json]. The configuration is
// loaded first, then the verb's endpoint row, then the arguments. The answer is printed whole as
// compact JSON. Throws "unsupported detailPageReport action: <verb>", the usage texts, the
// definition's failures (nothing is sent), the configuration's or the request's failure.
void HandleDetailPageReport(const cli::Invocation& inv);

// {"data": assignment text, "chartData": chart text} of a definition object.
nlohmann::json DetailPageReportSaveBody(const nlohmann::json& spec);

}  // namespace vellora::modules
