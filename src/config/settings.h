// Every setting the tool reads from an environment of vellora-cli.config.json (or the legacy
// package.json block, or a resolved and cached environment), each a named field with its JSON key
// and its default in one table (settings.cpp), so a misspelt key cannot read "" in silence.
//
// A text setting keeps what the environment holds, untrimmed; the reader says which meaning it
// wants: `value.empty()` (only an absent, null or "" value is missing: blanks count as given),
// IsSet() (blanks count as missing), or Usable() (a source chosen among others: blanks and the
// text "<nil>" count as missing). "<nil>" is an ordinary text for the first two.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::config {

// One text setting.
struct Text {
  // The member as read, untrimmed: a text as written, integers in their exact digits, booleans
  // "true"/"false", floats in their shortest decimal form; "" when the key is absent or holds
  // null, an object or a list.
  std::string value;
  // What a reader that wants a default uses when the setting is missing ("" = none).
  std::string_view default_text;

  // True when `value` holds more than white space.
  bool IsSet() const;
  // `value` without surrounding white space.
  std::string Trimmed() const;
  // Trimmed(), or "" when that is empty or the text "<nil>".
  std::string Usable() const;
  // `value`, or the default when `value` is empty (a blank value is kept as written).
  std::string OrDefault() const;
  // Trimmed(), or the default when that is empty.
  std::string TrimmedOrDefault() const;
};

// The settings of one environment. Members are named after their JSON keys (see settings.cpp);
// `auth_…`, `endpoints_…` and `metadata_service_…` read the members of the blocks of those names.
struct Settings {
  // Edition and how commands run.
  Text platform_mode;   // "solvane" or "meridane"; blank is solvane
  Text execution_mode;  // the provider a meridane environment selects
  Text version;         // "private" skips the plugin token

  // Solvane addresses.
  Text base_url;           // the developer API; without it, the build's default origin
  Text api_svc;            // completed from baseUrl + apiSvcPrefix, or the org's API domain
  Text api_svc_lowercase;  // the key spelt apisvc, read by the data commands after apiSvc
  Text setup_svc;          // completed from baseUrl + setupSvcPrefix
  Text api_svc_prefix;     // default "/apisvc"
  Text setup_svc_prefix;   // default "/setup"
  Text dev_svc_dispatch;   // default "/devconsole"
  Text class_publish_url;

  // Solvane credentials (secrets: never printed).
  Text access_token;
  Text plugin_token;
  Text secret_key;
  Text open_secret_key;
  Text safety_mark;
  Text client_id;
  Text org_id;
  Text vellora_dev;  // a base64 JSON block of the settings above

  // Meridane main application and login.
  Text main_app_url;
  Text username;
  Text password;
  Text language;  // default "zh"
  Text endpoints_main_app_url;
  Text auth_username;
  Text auth_password;
  Text auth_language;

  // MetadataService.
  Text metadata_service_url;
  Text metadata_service_url_underscored;  // the key spelt metadata_service_url
  Text metadata_service_access_token;
  Text token;
  Text metadata_service_block_url;
  Text metadata_service_block_access_token;
  Text metadata_service_block_token;
  Text metadata_service_url_dotted;  // the key spelt metadataService.url

  // Service versions, as the platform's client printed them: integers in floating-point form
  // ("1e+06"). `…_dotted` keys are spelt with the dot ("setupSvc.version"); `…_block_…` ones
  // are members of the setupSvc or metadataService object.
  Text setup_svc_version;
  Text setup_svc_version_underscored;
  Text setup_svc_version_dotted;
  Text setup_svc_block_version;
  Text metadata_service_version;
  Text metadata_service_version_underscored;
  Text metadata_service_version_dotted;
  Text metadata_service_block_version;

  // Every field read from `env`, an environment object (anything else reads as an empty one).
  // Never throws.
  static Settings From(const nlohmann::json& env);

  // True only when platform_mode names meridane (an unsupported mode is not meridane).
  bool IsMeridane() const;
};

}  // namespace vellora::config
