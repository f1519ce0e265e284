// The chat-module shortcut: reads of its settings and feed tracking, and its three writes filed as
// plans of the domain "vlchat".
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "shortcuts/plan.h"
#include "shortcuts/read.h"
#include "shortcuts/read_support.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

// These two values are both the words accepted as an argument and the results of ResourceOfWord,
// so the handler can compare either source with them.
constexpr std::string_view kSettings = "settings";
constexpr std::string_view kFeedTracking = "feedTracking";

// The resource a word names by itself; "" for vlchat and vlChat, which take it from an argument.
std::string_view ResourceOfWord(std::string_view trimmed_word) {
  if (cli::InList("feedTracking vlchatFeedTracking vlchat-feed-tracking", trimmed_word)) return kFeedTracking;
  if (cli::InList("vlchatSetting vlchat-settings", trimmed_word)) return kSettings;
  return "";
}

void FilePlan(const ShortcutCall& call, const nlohmann::json& spec, const std::string& operation) {
  PlanShortcut(call.out, call.err, call.cwd, call.projectPath, "vlchat", spec, operation);
}

// Exactly one argument, and it is a JSON object argument.
bool OneSpecArg(const std::vector<std::string>& rest) {
  // The count is tested first, which keeps rest[0] from being read on an empty list.
  return rest.size() == 1 && LooksLikeShortcutJSONArg(rest[0]);
}

// Serves a read without arguments and an update with one spec; every other combination of verb and
// arguments falls through to the usage error.
void Settings(const ShortcutCall& call, metadata::Client& c, const std::string& verb,
              const std::vector<std::string>& rest) {
  if (verb == "get" && rest.empty()) return ShortcutGet(call, c, "/metadata/v1/vlchat/settings");
  if (verb == "update" && OneSpecArg(rest)) {
    return FilePlan(call, ReadShortcutSpec(rest[0], "vellora update vlchat settings", call.cwd),
                    "update-settings");
  }
  ShortcutReadUsage(fmt::format("vellora {} vlchat <projectPath> settings{}", verb,
                                verb == "update" ? " <encodedSpecJson|@file>" : ""));
}

// Object names are taken from the trimmed copy, while a spec is taken from the words as typed.
void FeedTracking(const ShortcutCall& call, metadata::Client& c, const std::string& verb,
                  const std::vector<std::string>& rest) {
  ReadArgs args(rest);
  // A blank argument still counts, so getList followed by "" is a usage error.
  if (verb == "getList" && args.empty()) return ShortcutGet(call, c, "/metadata/v1/vlchat/feed-tracking");
  if (verb == "get" && args.One()) {
    return ShortcutGet(call, c, ShortcutObjectQuery("/metadata/v1/vlchat/feed-tracking", args[0]));
  }
  if (verb == "candidates" && args.One()) {
    return ShortcutGet(call, c, ShortcutObjectQuery("/metadata/v1/vlchat/feed-tracking/candidates", args[0]));
  }
  // Clearing sends nothing to the service here: it files a plan whose spec holds only the object,
  // such as {"object": "Account"}.
  if (verb == "clear" && args.One()) return FilePlan(call, {{"object", args[0]}}, "clear-feed-tracking");
  if (verb == "update" && OneSpecArg(rest)) {
    return FilePlan(call, ReadShortcutSpec(rest[0], "vellora update vlchat feedTracking", call.cwd),
                    "update-feed-tracking");
  }
  // The shape stays empty for getList and for verbs not served, so their usage ends after the
  // resource name.
  std::string_view shape;
  if (cli::InList("get candidates clear", verb)) shape = "<object>";
  if (verb == "update") shape = "<encodedSpecJson|@file>";
  ShortcutReadUsage(fmt::format("vellora {} vlchat <projectPath> feedTracking {}", verb, shape));
}

}  // namespace

void HandleVlchatShortcut(const ShortcutCall& call) {
  // A copy, because the resource word may be removed from the front below and the call is const.
  std::vector<std::string> rest = call.rest;
  // An object word that names its resource leaves all arguments to the verb. With plain vlchat,
  // the arguments "feedTracking Account" become the resource feedTracking and the one argument
  // "Account".
  std::string resource(ResourceOfWord(base::TrimSpace(call.objectWord)));
  if (resource.empty()) {
    if (rest.empty()) {
      ShortcutReadUsage(fmt::format(
          "vellora {} vlchat <projectPath> <settings|feedTracking> [object|@spec.json]", call.verb));
    }
    resource = base::TrimSpace(rest.front());
    rest.erase(rest.begin());
  }
  // The resource argument must match exactly after trimming; aliases such as vlchat-settings work
  // only as the object word.
  if (resource != kSettings && resource != kFeedTracking) {
    ShortcutReadUsage("vlchat_resource_invalid: expected settings or feedTracking, got " +
                      base::Quote(resource));
  }
  // The client is made before the verb is checked, and also for verbs that only file a plan, so
  // its errors come before any usage error of the verb.
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  if (resource == kSettings) return Settings(call, c, verb, rest);
  FeedTracking(call, c, verb, rest);
}

}  // namespace vellora::shortcuts
