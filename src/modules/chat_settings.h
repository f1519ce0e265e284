// The chat settings resource: get prints the normalised settings; update saves a strict spec,
// reads the settings back and succeeds only when the readback equals what was sent.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "config/config.h"

namespace vellora::modules {

// `get` with no argument, `update` with exactly one (the document: JSON, percent-encoded JSON or
// "@file", a relative file taken from `cwd`). Throws the usage message, the document's errors before any
// request, the request failures, or "vlchat_readback_mismatch: ..." after a save whose readback differs.
void HandleVlchatSettings(const std::string& verb, const std::string& project, const config::Config& cfg,
                          const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// Throws "vlchat_setup_response_invalid: settings.read field <keys> is missing or invalid" when
// a settings group has no boolean-compatible deciding value.
void ValidateVlchatSettingsResponse(const nlohmann::json& answer);

// The printed form of settings read from an answer's payload (or from a settings payload):
// domain, resource, four booleans and the sorted, lower-cased, deduplicated emailDomains.
nlohmann::json NormalizeVlchatSettings(const nlohmann::json& answer);

// The save payload of a settings spec; throws "vlchat_settings_invalid: ..." for a bad spec.
nlohmann::json VlchatSettingsPayload(const nlohmann::json& spec);

}  // namespace vellora::modules
