// What the chat module's two resources share: the entry of the module, the business check of
// every chat request and the reading of chat answers.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "cli/invocation.h"
#include "config/config.h"

namespace vellora::modules {

// The chat module: loads the configuration of the project path (the first word after the module
// word, else the working directory) before any other word is examined, then picks the resource
// from the module word or, for "vlchat", the trimmed second word ("settings" or "feedTracking",
// exact). Throws the configuration's failure, the chat usage message, or
// `vlchat_resource_invalid: expected settings or feedTracking, got "<word>"`.
void HandleVlchat(const cli::Invocation& inv);

// Posts `body` to the setup service at `path` (PostClassResponse), then checks the business
// outcome: an empty answer, a boolean `result` (deciding alone) or else a boolean `success`; a
// refusal names the first of returnInfo, message, msg ("request rejected"), secrets masked.
void PostVlchatResponse(const std::string& project, const config::Config& cfg, std::string_view path,
                        const nlohmann::json& body, nlohmann::json& answer);

// The payload object of an answer: `data` when it is an object or JSON text of one (the text
// "null" gives {}); otherwise the answer itself.
nlohmann::json VlchatData(const nlohmann::json& answer);

// True for the boolean true or a text form (trimmed, lower-cased) of "1", "yes" or "true".
bool TruthyAny(const nlohmann::json& value);

// True for any boolean or a text form (trimmed, lower-cased) of 0, 1, no, yes, true, false.
bool VlchatBooleanCompatible(const nlohmann::json& value);

}  // namespace vellora::modules
