// Helpers shared by the files of the vador package only.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>

#include "config/config.h"

namespace vellora::metadata::internal {

// The name held by the top-level text "use" of a configuration root and the object it names;
// ("", null) when "use" is no text, and (name, null) when the name holds no object.
std::pair<std::string, const nlohmann::json*> ActiveEnv(const nlohmann::json& root);

// The first usable of the MetadataService token keys of resolved settings, through TrimBearer.
std::string SettingsToken(const config::Config& settings);

}  // namespace vellora::metadata::internal
