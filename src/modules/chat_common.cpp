/*
 * Routes a chat command to one of two resource handlers and gives both the same way to post a
 * request and read its answer. The entry works out the project, its configuration and the
 * resource, then passes on only the words left after them. Handlers post through
 * PostVlchatResponse, which returns only when the answer reports success, and then unwrap the
 * payload with VlchatData. The two boolean readers interpret flags that may come as booleans or as
 * text.
 */
#include "modules/chat_common.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "jsonx/jsonx.h"
#include "modules/chat_feed_tracking.h"
#include "modules/chat_settings.h"
#include "modules/generic.h"
#include "modules/log_redaction.h"
#include "modules/request.h"
#include "secrets/secrets.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kSettingsWords = "vlchatSetting vlchat-settings";
constexpr std::string_view kFeedWords = "feedTracking vlchatFeedTracking vlchat-feed-tracking";
constexpr std::string_view kFailed = "VLChat setup-service request failed: ";

using ResourceHandler = void (*)(const std::string& verb, const std::string& project,
                                 const config::Config& cfg, const std::vector<std::string>& args,
                                 std::ostream& out, const std::string& cwd);

// The resource words, compared as typed, and their handlers.
constexpr cli::BasicRow<ResourceHandler> kResources[] = {
    {"settings", "", HandleVlchatSettings},
    {"feedTracking", "", HandleVlchatFeedTracking},
};

std::string LowerText(const json& value) { return base::AsciiToLower(AnyString(value)); }

}  // namespace

void HandleVlchat(const cli::Invocation& inv) {
  const std::string project = ProjectPath(inv.rest, inv.cwd);
  const config::Config cfg = config::Load(TypedProjectPath(inv.rest, inv.cwd));
  std::string resource;
  // Counts the words used up before the handler's own arguments: the project path, plus the
  // resource word when the module word is vlchat. Both "vlchat ./p feedTracking X" and
  // "feedTracking ./p X" therefore leave just X.
  size_t skip = 1;
  if (cli::InList(kSettingsWords, inv.target)) {
    resource = "settings";
  } else if (cli::InList(kFeedWords, inv.target)) {
    resource = "feedTracking";
  } else {
    if (inv.rest.size() < 2) {
      throw Error(fmt::format("vellora {} vlchat <projectPath> <settings|feedTracking> [object|@spec.json]",
                              inv.verb));
    }
    resource = base::TrimSpace(inv.rest[1]);
    skip = 2;
  }
  // With no words at all, skip is 1 but the list is empty; the clamp keeps the start iterator from
  // passing the end.
  const std::vector<std::string> args(inv.rest.begin() + static_cast<long>(std::min(skip, inv.rest.size())),
                                      inv.rest.end());
  if (const auto* row = cli::Find(kResources, resource, "")) {
    return row->handler(inv.verb, project, cfg, args, inv.out, inv.cwd);
  }
  throw Error(fmt::format("vlchat_resource_invalid: expected settings or feedTracking, got {}",
                          base::Quote(resource)));
}

void PostVlchatResponse(const std::string& project, const config::Config& cfg, std::string_view path,
                        const json& body, json& answer) {
  PostClassResponse(project, cfg, "setup", path, body, answer);
  if (!answer.is_object() || answer.empty()) throw Error(std::string(kFailed) + "empty response");
  const json* decider = nullptr;
  // A member that is not boolean is passed over: {"result":"ok","success":false} is decided by
  // success and refused, while {"result":true,"success":false} is accepted.
  for (const char* key : {"result", "success"}) {
    auto it = answer.find(key);
    if (it != answer.end() && it->is_boolean()) {
      decider = &*it;
      break;
    }
  }
  if (decider == nullptr) throw Error(std::string(kFailed) + "response has no boolean result/success field");
  if (decider->get<bool>()) return;
  // The contains test matters because operator[] on this non-const answer would insert a missing
  // key.
  const auto member = [&](const char* key) { return answer.contains(key) ? answer[key] : json(); };
  json message = FirstAny({member("returnInfo"), member("message"), member("msg")});
  std::string text = message.is_null() ? "request rejected" : config::StringValue(message);
  throw Error(std::string(kFailed) + secrets::Message(RedactApiRegistrarLogString(text)));
}

// An array, text of an array or unreadable text under data gives back the whole answer, so callers
// must still check for the fields they need.
json VlchatData(const json& answer) {
  auto it = answer.is_object() ? answer.find("data") : answer.end();
  if (it == answer.end()) return answer;
  if (it->is_object()) return *it;
  if (it->is_string()) {
    try {
      json parsed = jsonx::ParseHeldText(it->get_ref<const std::string&>());
      if (parsed.is_null()) return json::object();
      if (parsed.is_object()) return parsed;
    } catch (const Error&) {
      // Text that is no JSON object: the answer itself carries the fields.
    }
  }
  return answer;
}

// Any other text counts as false, so "2" and "no" give the same result; VlchatBooleanCompatible
// tells them apart, accepting "no" and refusing "2".
bool TruthyAny(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  const std::string word = LowerText(value);
  return word == "1" || word == "yes" || word == "true";
}

bool VlchatBooleanCompatible(const json& value) {
  if (value.is_boolean()) return true;
  const std::string word = LowerText(value);
  for (std::string_view accepted : {"0", "1", "no", "yes", "true", "false"}) {
    if (word == accepted) return true;
  }
  return false;
}

}  // namespace vellora::modules
