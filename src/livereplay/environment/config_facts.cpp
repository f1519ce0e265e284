/*
 * Gathers what a project's configuration says about its service endpoints and tokens, and writes
 * those facts as ordered JSON. EnvironmentConfigFor takes the environment selected with "use",
 * falls back to the legacy package.json object when that is empty, and derives the settings from
 * whichever it got. Endpoints are redacted before they are stored, and tokens leave only a flag or
 * the name of their source. Configuration that cannot be read counts as absent and reports no
 * error.
 */
#include "livereplay/environment/config_facts.h"

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/paths.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/config.h"
#include "metadata/connection.h"
#include "metadata/values.h"

namespace vellora::livereplay::environment {
namespace {

using nlohmann::json;

// The environment object the configuration selects with "use"; {} in every other case.
json SelectedEnvironment(const std::string& dir, EnvironmentConfig& out) {
  json root;
  try {
    root = config::Root(dir);
  } catch (const Error&) {
    return json::object();  // Deliberately ignored: an unreadable configuration names nothing.
  }
  // The contains test comes first because operator[] on a non-const object would insert a missing
  // key.
  const json* use = root.is_object() && root.contains("use") ? &root["use"] : nullptr;
  if (use == nullptr || !use->is_string() || use->get_ref<const std::string&>().empty())
    return json::object();
  // Stored before the lookup, so a profile name without a matching object is still reported,
  // although the caller then falls back to the legacy object.
  out.configProfile = use->get<std::string>();
  auto env = root.find(out.configProfile);
  return env != root.end() && env->is_object() ? *env : json::object();
}

// The legacy package.json "devConsoleConfig" object; {} when there is none.
json LegacyEnvironment(const std::string& dir) {
  try {
    json package = metadata::ReadJSONFile(base::JoinPaths(dir, config::kLegacyPackageFile));
    if (package.is_object() && package.contains("devConsoleConfig") &&
        package["devConsoleConfig"].is_object())
      return package["devConsoleConfig"];
  } catch (const Error&) {
    // Deliberately ignored: an unreadable package.json holds no configuration.
  }
  return json::object();
}

// The first usable of the service's own address and the one derived from baseUrl and its prefix.
std::string ServiceAddress(const config::Settings& env, const config::Text& address,
                           const config::Text& prefix) {
  // The service's own address comes first and so wins over the derived one, which is empty when
  // baseUrl is blank.
  return metadata::FirstString(
      {address.Trimmed(), DerivedEndpoint(env.base_url.Trimmed(), prefix.Trimmed(), prefix.default_text)});
}

// Looks at the entry itself, so a symbolic link whose target is gone still counts as existing; a
// failed lookup counts as not existing.
bool EntryExists(const std::string& path) {
  try {
    return base::LstatIfExists(path).has_value();
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

nlohmann::ordered_json ToJSON(const EnvironmentConfig& config) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["configFileExists"] = config.configFileExists;
  if (!config.configProfile.empty()) out["configProfile"] = config.configProfile;
  out["setupSvcConfigured"] = config.setupSvcConfigured;
  if (!config.setupSvcEndpoint.empty()) out["setupSvcEndpoint"] = config.setupSvcEndpoint;
  out["apiSvcConfigured"] = config.apiSvcConfigured;
  if (!config.apiSvcEndpoint.empty()) out["apiSvcEndpoint"] = config.apiSvcEndpoint;
  out["accessTokenConfigured"] = config.accessTokenConfigured;
  out["metadataServiceConfigured"] = config.metadataServiceConfigured;
  // Written even when empty, unlike the other two endpoints, whose keys are left out.
  out["metadataServiceEndpoint"] = config.metadataServiceEndpoint;
  if (!config.metadataServiceTokenSource.empty())
    out["metadataServiceTokenSource"] = config.metadataServiceTokenSource;
  return out;
}

EnvironmentConfig EnvironmentConfigFor(std::string_view project, std::string_view base_url,
                                       const std::string& cwd) {
  EnvironmentConfig out;
  // The endpoint comes from the argument alone. Settings read further down can still turn
  // metadataServiceConfigured on without changing it, so the flag does not imply an endpoint.
  out.metadataServiceEndpoint = base::RedactEndpoint(base_url);
  out.metadataServiceConfigured = !base::TrimSpace(base_url).empty();
  std::string dir = base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd);
  out.configFileExists = EntryExists(base::JoinPaths(dir, config::kConfigFile));

  json env = SelectedEnvironment(dir, out);
  // Also reached when the selected environment exists but has no keys. The two objects are not
  // merged: one key in the selected environment is enough to ignore the legacy object.
  if (env.empty()) env = LegacyEnvironment(dir);
  // The file as written: no credential is resolved, so the facts never reach the network.
  const config::Settings settings = config::Settings::From(env);

  std::string setup_svc = ServiceAddress(settings, settings.setup_svc, settings.setup_svc_prefix);
  // Judged on the address before redaction, so the flag does not depend on what redaction leaves.
  out.setupSvcConfigured = !setup_svc.empty();
  out.setupSvcEndpoint = base::RedactEndpoint(setup_svc);
  std::string api_svc = ServiceAddress(settings, settings.api_svc, settings.api_svc_prefix);
  out.apiSvcConfigured = !api_svc.empty();
  out.apiSvcEndpoint = base::RedactEndpoint(api_svc);
  // Only whether a token was found is kept, not its text.
  out.accessTokenConfigured = !metadata::TokenFromMap(env).empty();

  if (settings.metadata_service_block_url.IsSet()) out.metadataServiceConfigured = true;
  if (settings.metadata_service_block_access_token.IsSet() || settings.metadata_service_block_token.IsSet())
    out.metadataServiceTokenSource = "metadataService";
  if (settings.metadata_service_url.IsSet() || settings.metadata_service_url_underscored.IsSet())
    out.metadataServiceConfigured = true;
  // Later assignments win: with tokens set both in the metadataService block and here, the source
  // reads "metadataServiceAccessToken". The general access token is named only when neither is
  // set.
  if (settings.metadata_service_access_token.IsSet())
    out.metadataServiceTokenSource = "metadataServiceAccessToken";
  if (out.metadataServiceTokenSource.empty() && out.accessTokenConfigured)
    out.metadataServiceTokenSource = "accessToken";
  return out;
}

std::string DerivedEndpoint(std::string_view base, std::string_view prefix, std::string_view default_prefix) {
  // With base "host/" and prefix "/svc", the slashes at the joint are dropped and one is put back,
  // giving "host/svc". A blank base gives an empty result, which callers take as not configured.
  std::string root = base::TrimTrailingSlashes(base::TrimSpace(base));
  if (root.empty()) return "";
  std::string path = base::TrimSpace(prefix);
  // Only a blank prefix takes the default. A prefix of "/" is not blank: it has no character other
  // than slashes, so the result is the base with a single slash after it.
  if (path.empty()) path = default_prefix;
  size_t first = path.find_first_not_of('/');
  return root + "/" + (first == std::string::npos ? "" : path.substr(first));
}

}  // namespace vellora::livereplay::environment
