// The chat feed-tracking resource: which objects the chat feed tracks and which of their fields
// (at most 20). Names given by the user resolve against the object's eligible fields before
// anything is saved, and every save is read back and compared.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "config/config.h"

namespace vellora::modules {

// getList (no argument), get and candidates (one non-blank object), clear (one object), update
// (one spec: JSON, percent-encoded JSON or "@file", a relative file taken from `cwd`). Throws the
// usage message, spec and resolution errors before any save, request failures, or
// "vlchat_readback_mismatch: ..." after a save whose readback differs.
void HandleVlchatFeedTracking(const std::string& verb, const std::string& project, const config::Config& cfg,
                              const std::vector<std::string>& args, std::ostream& out,
                              const std::string& cwd);

// The object rows of a list answer: from the payload's objList, objects, list or rows (the first
// that yields objects), else from a `data` that is an array or JSON text of one.
nlohmann::json VlchatRows(const nlohmann::json& answer);

}  // namespace vellora::modules
