/*
 * Reads an environment object into Settings through one table, kFields, whose rows pair a place in
 * the JSON with the member that receives it. Settings::From walks the table once and stores each
 * value untrimmed with its default beside it. The Text methods trim or apply the default only when
 * asked, so one stored value can serve readers with different ideas of "missing". A new setting
 * needs both a member in Settings and a row here: without the row it stays empty and has no
 * default.
 */
#include "config/settings.h"

#include <array>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "config/config.h"
#include "jsonx/text.h"

namespace vellora::config {
namespace {

// One row per setting: where it lives, and what a missing value stands for.
struct Field {
  std::string_view block;  // "" = the environment object itself
  std::string_view key;
  // A pointer to member lets the loop in From fill any setting without naming it.
  Text Settings::*member;
  std::string_view default_text = "";
  base::IntegerForm integers = base::IntegerForm::kExact;
};

// Chosen by the setup and metadata service version rows, where 1000000 reads as "1e+06". The plain
// "version" row keeps the exact form.
constexpr base::IntegerForm kAsDouble = base::IntegerForm::kAsDouble;

// A dot inside a key is part of the key, not a path: "metadataService.version" with no block looks
// up a member of that literal name, while block "metadataService" with key "version" looks inside
// the nested object. Each spelling fills its own member, so no row overrides another and the
// reader decides which one wins.
constexpr std::array kFields = {
    Field{"", "platformMode", &Settings::platform_mode, "solvane"},
    Field{"", "executionMode", &Settings::execution_mode},
    Field{"", "version", &Settings::version},
    Field{"", "baseUrl", &Settings::base_url},
    Field{"", "apiSvc", &Settings::api_svc},
    Field{"", "apisvc", &Settings::api_svc_lowercase},
    Field{"", "setupSvc", &Settings::setup_svc},
    Field{"", "apiSvcPrefix", &Settings::api_svc_prefix, "/apisvc"},
    Field{"", "setupSvcPrefix", &Settings::setup_svc_prefix, "/setup"},
    Field{"", "devSvcDispatch", &Settings::dev_svc_dispatch, "/devconsole"},
    Field{"", "classPublishUrl", &Settings::class_publish_url},
    Field{"", "accessToken", &Settings::access_token},
    Field{"", "pluginToken", &Settings::plugin_token},
    Field{"", "secretKey", &Settings::secret_key},
    Field{"", "openSecretKey", &Settings::open_secret_key},
    Field{"", "safetyMark", &Settings::safety_mark},
    Field{"", "clientId", &Settings::client_id},
    Field{"", "orgId", &Settings::org_id},
    Field{"", "VelloraDev", &Settings::vellora_dev},
    Field{"", "mainAppUrl", &Settings::main_app_url},
    Field{"", "username", &Settings::username},
    Field{"", "password", &Settings::password},
    Field{"", "language", &Settings::language, "zh"},
    Field{"endpoints", "mainAppUrl", &Settings::endpoints_main_app_url},
    Field{"auth", "username", &Settings::auth_username},
    Field{"auth", "password", &Settings::auth_password},
    Field{"auth", "language", &Settings::auth_language},
    Field{"", "metadataServiceUrl", &Settings::metadata_service_url},
    Field{"", "metadata_service_url", &Settings::metadata_service_url_underscored},
    Field{"", "metadataServiceAccessToken", &Settings::metadata_service_access_token},
    Field{"", "token", &Settings::token},
    Field{"metadataService", "url", &Settings::metadata_service_block_url},
    Field{"metadataService", "accessToken", &Settings::metadata_service_block_access_token},
    Field{"metadataService", "token", &Settings::metadata_service_block_token},
    Field{"", "metadataService.url", &Settings::metadata_service_url_dotted},
    Field{"", "setupSvcVersion", &Settings::setup_svc_version, "", kAsDouble},
    Field{"", "setup_svc_version", &Settings::setup_svc_version_underscored, "", kAsDouble},
    Field{"", "setupSvc.version", &Settings::setup_svc_version_dotted, "", kAsDouble},
    Field{"setupSvc", "version", &Settings::setup_svc_block_version, "", kAsDouble},
    Field{"", "metadataServiceVersion", &Settings::metadata_service_version, "", kAsDouble},
    Field{"", "metadata_service_version", &Settings::metadata_service_version_underscored, "", kAsDouble},
    Field{"", "metadataService.version", &Settings::metadata_service_version_dotted, "", kAsDouble},
    Field{"metadataService", "version", &Settings::metadata_service_block_version, "", kAsDouble},
};

// The object a field's block names, or null when `env` has no such object.
const nlohmann::json& BlockOf(const nlohmann::json& env, std::string_view block) {
  // Static because a reference to it is returned and must outlive the call.
  static const nlohmann::json kNull;
  if (block.empty()) return env;
  if (!env.is_object()) return kNull;
  auto it = env.find(block);
  // A block of another type counts as absent. With {"setupSvc": "abc"} the setupSvc row reads
  // "abc", while the row for version inside the setupSvc block gets null and reads as "".
  return it != env.end() && it->is_object() ? *it : kNull;
}

}  // namespace

bool Text::IsSet() const { return !base::TrimSpaceView(value).empty(); }

std::string Text::Trimmed() const { return base::TrimSpace(value); }

std::string Text::Usable() const { return jsonx::FirstText({value}); }

// A language of two blanks comes back from here as two blanks, but as "zh" from TrimmedOrDefault.
std::string Text::OrDefault() const { return value.empty() ? std::string(default_text) : value; }

std::string Text::TrimmedOrDefault() const {
  std::string trimmed = Trimmed();
  return trimmed.empty() ? std::string(default_text) : trimmed;
}

Settings Settings::From(const nlohmann::json& env) {
  Settings settings;
  for (const Field& field : kFields) {
    Text& text = settings.*field.member;
    // A fresh copy for each row, so that one row's integer form does not carry over to the next.
    jsonx::TextRule rule = kValueText;
    rule.integers = field.integers;
    text.value = jsonx::TextOf(BlockOf(env, field.block), field.key, rule);
    // The view points at a string literal in kFields, so it stays valid for as long as any
    // Settings lives.
    text.default_text = field.default_text;
  }
  return settings;
}

bool Settings::IsMeridane() const {
  try {
    // PlatformModeOf trims and lower-cases, so " Meridane " counts; a blank mode becomes solvane
    // and gives false.
    return PlatformModeOf(platform_mode.value) == "meridane";
  } catch (const Error&) {
    return false;  // an unsupported mode is simply not meridane
  }
}

}  // namespace vellora::config
