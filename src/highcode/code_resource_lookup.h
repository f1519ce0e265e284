// The platform records the Java publish paths read before they save: a setup-service detail, a
// class detail on the class gateway, and the id of a class found by its name. Each posts through
// the shared request layer (request.h) and throws its failures as vellora::Error.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "config/config.h"

namespace vellora::highcode {

// Posts {"id": id} to the setup service at `path` and returns the answer. Throws the request's
// failure unchanged, or "<label> failed: <failure text>" when VelloraResponseFailure finds one.
nlohmann::json SetupSvcDetail(const std::string& project, const config::Config& cfg, std::string_view path,
                              const nlohmann::json& id, std::string_view label);

// Posts {"id": id} to `gateway` + "/api/vlfag/detail" and returns the answer. Throws the
// request's failure unchanged, or "class detail failed: <failure text>".
nlohmann::json ClassDetail(const std::string& project, const config::Config& cfg, const std::string& gateway,
                           const nlohmann::json& id);

// The id of the class called `name` (compared trimmed, under Unicode simple case folding, with
// the first non-empty of an item's name, apiname and apiName) among the items of data.list of
// the first list page `gateway` + "/api/vlfag/list" returns (at most 100, newest change first);
// "" when none matches. Matching items without an id are passed over. Throws the request's
// failure unchanged, "class list failed: <failure text>", or "multiple existing classes named
// <name> were returned; refusing to choose one" for two or more matches with an id.
std::string LookupClassID(const std::string& project, const config::Config& cfg, const std::string& gateway,
                          const std::string& name);

}  // namespace vellora::highcode
