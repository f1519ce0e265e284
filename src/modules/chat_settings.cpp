/*
 * Reads and saves the chat settings of a project and turns them into one fixed printed form. An
 * update runs from the spec through VlchatSettingsPayload, which rejects bad input before a
 * request goes out, then the save, then a second read through ReadSettings. The payload sent and
 * the answer read back both pass through NormalizeVlchatSettings, so they are compared in the same
 * shape whatever spelling, key name or domain order either side used. No state is kept between
 * calls except the compiled domain pattern.
 */
#include "modules/chat_settings.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>

#include "base/ascii.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/chat_common.h"
#include "modules/request.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kChatReadPath = "/api/chatterGroup/queryChatterSetup";
constexpr std::string_view kChatSavePath = "/api/chatterGroup/saveSetup";
constexpr const char* kBooleanKeys[] = {"enabled", "allowFeedEdit", "allowGroupArchived", "allowInvite"};
constexpr std::string_view kSpecKeys = "enabled allowFeedEdit allowGroupArchived allowInvite emailDomains";

// Alternative spellings of one setting: `keys` is tried in order, and `name` is what the error
// message shows for the whole group.
struct ReadGroup {
  std::initializer_list<const char*> keys;
  const char* name;
};

constexpr ReadGroup kReadGroups[] = {
    {{"isEnable", "enabled"}, "isEnable/enabled"},
    {{"allowFeedEdit"}, "allowFeedEdit"},
    {{"allowGroupArchived"}, "allowGroupArchived"},
    {{"allowInvite"}, "allowInvite"},
};

[[noreturn]] void Invalid(const std::string& what) { throw Error("vlchat_settings_invalid: " + what); }

// Needs at least one dot; labels run to 63 characters without a hyphen at either end, and the last
// is 2 to 63 letters. So "mail.example.com" passes, while "localhost" and "-a.com" fail.
const RE2& DomainPattern() {
  static const RE2 kPattern(R"((?i)^(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$)");
  return kPattern;
}

json Member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? json() : *it;
}

// Splits on ';' and sorts through the set: "b.com; A.com;;" gives ["a.com","b.com"].
json NormalizedDomains(const json& value) {
  std::set<std::string> kept;
  const std::string text = base::TrimSpace(config::StringValue(value));
  size_t start = 0;
  // The bound includes text.size() so that the last piece is handled when no ';' follows it;
  // substr at exactly that position is valid and yields an empty piece, which is dropped below.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string piece =
        base::AsciiToLower(base::TrimSpace(std::string_view(text).substr(start, end - start)));
    if (!piece.empty()) kept.insert(std::move(piece));
    start = end + 1;
  }
  json out = json::array();
  for (const std::string& d : kept) out.push_back(d);
  return out;
}

std::string JoinedDomains(const json& domains) {
  std::string out;
  for (const json& d : domains) {
    if (!out.empty()) out += ';';
    out += d.get<std::string>();
  }
  return out;
}

// Reads and normalises the settings; a request failure (not a validation failure) is wrapped in
// `prefix` when one is given.
json ReadSettings(const std::string& project, const config::Config& cfg, const std::string& prefix = "") {
  json answer;
  try {
    // The settings kept before a save and its read-back only read.
    const httpclient::ScopedReads reads;
    PostVlchatResponse(project, cfg, kChatReadPath, json::object(), answer);
  } catch (const std::exception&) {
    // A plain get passes the original exception on unchanged; an update gives a prefix that tells
    // a failure before the save from one after it.
    if (prefix.empty()) throw;
    RethrowWrapped(prefix);
  }
  const json data = VlchatData(answer);
  ValidateVlchatSettingsResponse(data);
  return NormalizeVlchatSettings(data);
}

void UpdateChatSettings(const std::string& project, const config::Config& cfg, const std::string& arg,
                        std::ostream& out, const std::string& cwd) {
  const json spec = jsonx::ParseEncodedObject(arg, "update vlchat settings", cwd);
  json payload = VlchatSettingsPayload(spec);
  // The payload lacks the domains exactly when allowInvite is false. The stored ones are then read
  // and sent back with the save, and if that read fails nothing is saved.
  if (!payload.contains("emailDomains")) {
    const json stored =
        ReadSettings(project, cfg, "VLChat settings could not preserve existing email domains: ");
    payload["emailDomains"] = JoinedDomains(stored["emailDomains"]);
  }
  // Taken from the payload after the domains are filled in, so that preserved domains are part of
  // the comparison too.
  const json expected = NormalizeVlchatSettings(payload);
  json saved;
  PostVlchatResponse(project, cfg, kChatSavePath, payload, saved);
  const json readback = ReadSettings(project, cfg, "VLChat settings were submitted but readback failed: ");
  // The save has already been accepted here: the error reports a difference and undoes nothing,
  // and the settings are not printed.
  if (readback != expected)
    throw Error("vlchat_readback_mismatch: saved settings do not match setup-service readback");
  jsonx::Print(out, readback, jsonx::kLine);
  console::CheckWritten(out);
}

}  // namespace

void HandleVlchatSettings(const std::string& verb, const std::string& project, const config::Config& cfg,
                          const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  if (verb == "get" && args.empty()) {
    jsonx::Print(out, ReadSettings(project, cfg), jsonx::kLine);
    return console::CheckWritten(out);
  }
  if (verb == "update" && args.size() == 1) return UpdateChatSettings(project, cfg, args[0], out, cwd);
  throw Error(fmt::format("vellora {} vlchat <projectPath> settings{}", verb,
                          verb == "update" ? " <encodedSpecJson|@file>" : ""));
}

void ValidateVlchatSettingsResponse(const json& answer) {
  for (const ReadGroup& group : kReadGroups) {
    const json* deciding = nullptr;
    for (const char* key : group.keys) {
      auto it = answer.find(key);
      // A null counts as absent, so {"isEnable": null, "enabled": true} is decided by enabled. A
      // non-null isEnable decides even when it is unusable, and a good enabled beside it does not
      // rescue the answer.
      if (it != answer.end() && !it->is_null()) {
        deciding = &*it;
        break;
      }
    }
    if (deciding == nullptr || !VlchatBooleanCompatible(*deciding)) {
      throw Error(fmt::format("vlchat_setup_response_invalid: settings.read field {} is missing or invalid",
                              group.name));
    }
  }
}

json NormalizeVlchatSettings(const json& answer) {
  // Keeps the key order of kReadGroups, so the value that was validated is the one shown.
  const json enabled = FirstAny({Member(answer, "isEnable"), Member(answer, "enabled")});
  return json{{"domain", "vlchat"},
              {"resource", "settings"},
              {"enabled", TruthyAny(enabled)},
              {"allowFeedEdit", TruthyAny(Member(answer, "allowFeedEdit"))},
              {"allowGroupArchived", TruthyAny(Member(answer, "allowGroupArchived"))},
              {"allowInvite", TruthyAny(Member(answer, "allowInvite"))},
              {"emailDomains", NormalizedDomains(Member(answer, "emailDomains"))}};
}

json VlchatSettingsPayload(const json& spec) {
  // The first unknown key in ascending order, so the message does not depend on the input's order.
  for (auto it = spec.begin(); it != spec.end(); ++it) {
    if (!cli::InList(kSpecKeys, it.key())) Invalid("unknown field " + it.key());
  }
  // All four must be present as real booleans: there are no defaults, and the text "true" is
  // refused.
  for (const char* key : kBooleanKeys) {
    auto it = spec.find(key);
    if (it == spec.end() || !it->is_boolean()) Invalid(fmt::format("{} must be a boolean", key));
  }
  // This flag is sent under another key and as text, while the other three stay JSON booleans.
  json payload = {{"isEnable", spec["enabled"].get<bool>() ? "true" : "false"},
                  {"allowFeedEdit", spec["allowFeedEdit"]},
                  {"allowGroupArchived", spec["allowGroupArchived"]},
                  {"allowInvite", spec["allowInvite"]}};
  auto domains = spec.find("emailDomains");
  if (!spec["allowInvite"].get<bool>()) {
    // Presence alone is refused, even a null or an empty list.
    if (domains != spec.end()) Invalid("emailDomains must be omitted when allowInvite=false");
    return payload;
  }
  if (domains == spec.end() || !domains->is_array() || domains->empty()) {
    Invalid("emailDomains is required when allowInvite=true");
  }
  std::vector<std::string> kept;
  for (const json& item : *domains) {
    if (!item.is_string()) Invalid("every emailDomains item must be a string");
    std::string domain = base::AsciiToLower(base::TrimSpace(item.get_ref<const std::string&>()));
    if (!RE2::FullMatch(domain, DomainPattern())) Invalid("invalid email domain " + base::Quote(domain));
    // Compared after trimming and lower-casing, so "A.com" and " a.com" are sent once, at the
    // place of the first.
    if (std::find(kept.begin(), kept.end(), domain) == kept.end()) kept.push_back(std::move(domain));
  }
  std::string joined;
  for (const std::string& d : kept) joined += (joined.empty() ? "" : ";") + d;
  payload["emailDomains"] = joined;
  return payload;
}

}  // namespace vellora::modules
