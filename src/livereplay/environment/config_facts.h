// The project configuration facts of the environment audit: whether vellora-cli.config.json
// exists, which environment it selects, which service addresses it names (shown redacted) and
// whether a MetadataService token is configured (never the token). Reads the configuration file
// as it stands (no environment resolution, no credential lookup) and, for an empty environment,
// the legacy package.json block. Never fails.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::livereplay::environment {

// JSON (ToJSON), in this order: configFileExists, configProfile (left out when empty),
// setupSvcConfigured, setupSvcEndpoint (left out when empty), apiSvcConfigured, apiSvcEndpoint
// (left out when empty), accessTokenConfigured, metadataServiceConfigured,
// metadataServiceEndpoint (always), metadataServiceTokenSource (left out when empty).
struct EnvironmentConfig {
  bool configFileExists = false;
  std::string configProfile;  // the "use" value when it is a non-empty JSON string
  bool setupSvcConfigured = false;
  std::string setupSvcEndpoint;  // redacted
  bool apiSvcConfigured = false;
  std::string apiSvcEndpoint;  // redacted
  bool accessTokenConfigured = false;
  bool metadataServiceConfigured = false;
  std::string metadataServiceEndpoint;     // the client's base address, redacted
  std::string metadataServiceTokenSource;  // "metadataService", "metadataServiceAccessToken" or "accessToken"
};

nlohmann::ordered_json ToJSON(const EnvironmentConfig& config);

// The facts of the project in `project` (relative to `cwd`, the process's folder when empty)
// with the MetadataService address `BaseURL`.
EnvironmentConfig EnvironmentConfigFor(std::string_view project, std::string_view base_url,
                                       const std::string& cwd = "");

// `base` trimmed without trailing "/", then "/" and `prefix` (trimmed; `defaultPrefix` when
// blank) without leading "/"; "" when the base is blank. ("https://h/", "/setup") gives
// "https://h/setup".
std::string DerivedEndpoint(std::string_view base, std::string_view prefix, std::string_view default_prefix);

}  // namespace vellora::livereplay::environment
