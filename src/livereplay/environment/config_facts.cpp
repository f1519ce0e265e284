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
  const json* use = root.is_object() && root.contains("use") ? &root["use"] : nullptr;
  if (use == nullptr || !use->is_string() || use->get_ref<const std::string&>().empty())
    return json::object();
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

// The first non-blank of the service's own key and the address derived from "baseUrl".
std::string ServiceAddress(const json& env, std::string_view key, std::string_view prefix_key,
                           std::string_view default_prefix) {
  return metadata::FirstString({metadata::StringValue(env, key),
                                DerivedEndpoint(metadata::StringValue(env, "baseUrl"),
                                                metadata::StringValue(env, prefix_key), default_prefix)});
}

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
  out["metadataServiceEndpoint"] = config.metadataServiceEndpoint;
  if (!config.metadataServiceTokenSource.empty())
    out["metadataServiceTokenSource"] = config.metadataServiceTokenSource;
  return out;
}

EnvironmentConfig EnvironmentConfigFor(std::string_view project, std::string_view base_url,
                                       const std::string& cwd) {
  EnvironmentConfig out;
  out.metadataServiceEndpoint = base::RedactEndpoint(base_url);
  out.metadataServiceConfigured = !base::TrimSpace(base_url).empty();
  std::string dir = base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd);
  out.configFileExists = EntryExists(base::JoinPaths(dir, config::kConfigFile));

  json env = SelectedEnvironment(dir, out);
  if (env.empty()) env = LegacyEnvironment(dir);

  std::string setup_svc = ServiceAddress(env, "setupSvc", "setupSvcPrefix", "/setup");
  out.setupSvcConfigured = !setup_svc.empty();
  out.setupSvcEndpoint = base::RedactEndpoint(setup_svc);
  std::string api_svc = ServiceAddress(env, "apiSvc", "apiSvcPrefix", "/apisvc");
  out.apiSvcConfigured = !api_svc.empty();
  out.apiSvcEndpoint = base::RedactEndpoint(api_svc);
  out.accessTokenConfigured = !metadata::TokenFromMap(env).empty();

  if (auto service = env.find("metadataService"); service != env.end() && service->is_object()) {
    if (!metadata::StringValue(*service, "url").empty()) out.metadataServiceConfigured = true;
    if (!metadata::StringValue(*service, "accessToken").empty() ||
        !metadata::StringValue(*service, "token").empty())
      out.metadataServiceTokenSource = "metadataService";
  }
  if (!metadata::StringValue(env, "metadataServiceUrl").empty() ||
      !metadata::StringValue(env, "metadata_service_url").empty())
    out.metadataServiceConfigured = true;
  if (!metadata::StringValue(env, "metadataServiceAccessToken").empty())
    out.metadataServiceTokenSource = "metadataServiceAccessToken";
  if (out.metadataServiceTokenSource.empty() && out.accessTokenConfigured)
    out.metadataServiceTokenSource = "accessToken";
  return out;
}

std::string DerivedEndpoint(std::string_view base, std::string_view prefix, std::string_view default_prefix) {
  std::string root = base::TrimTrailingSlashes(base::TrimSpace(base));
  if (root.empty()) return "";
  std::string path = base::TrimSpace(prefix);
  if (path.empty()) path = default_prefix;
  size_t first = path.find_first_not_of('/');
  return root + "/" + (first == std::string::npos ? "" : path.substr(first));
}

}  // namespace vellora::livereplay::environment
