/*
 * Reads the six MDS_ environment variables into one DatasourceReadiness record and renders that
 * record as JSON. A table of member pointers drives both halves: DatasourceReadinessFor writes
 * flags and sources through it, and Fill reads them back through it, so a secret variable needs
 * one row only. For these four, the record holds the variable's name, not its value. ToJSON and
 * DatasourceReadinessMap share Fill and differ in key order and in whether empty members are kept.
 */
#include "livereplay/evidence/datasource_readiness.h"

#include <nlohmann/json.hpp>

#include "base/env.h"
#include "base/unicode.h"

namespace vellora::livereplay::evidence {
namespace {

// The four variables whose values are never shown, in the order "missing" lists them.
struct SecretVariable {
  const char* name;
  const char* configuredKey;
  const char* sourceKey;
  // Pointers to members let one row serve any record: r.*v.configured is written while collecting
  // and read while rendering.
  bool DatasourceReadiness::*configured;
  std::string DatasourceReadiness::*source;
};

// Row order is also the key order of ToJSON, so moving a row changes the printed result.
constexpr SecretVariable kSecretVariables[] = {
    {"MDS_JDBC_URL", "jdbcUrlConfigured", "jdbcUrlSource", &DatasourceReadiness::jdbcUrlConfigured,
     &DatasourceReadiness::jdbcUrlSource},
    {"MDS_DB_USERNAME", "usernameConfigured", "usernameSource", &DatasourceReadiness::usernameConfigured,
     &DatasourceReadiness::usernameSource},
    {"MDS_DB_PASSWORD", "passwordConfigured", "passwordSource", &DatasourceReadiness::passwordConfigured,
     &DatasourceReadiness::passwordSource},
    {"MDS_DB_DRIVER", "driverConfigured", "driverSource", &DatasourceReadiness::driverConfigured,
     &DatasourceReadiness::driverSource},
};

// Also given when MDS_JDBC_URL is not set at all, because a missing URL counts as the default
// store.
constexpr std::string_view kH2Warning =
    "MetadataService appears to be using the default in-memory H2 datasource; live replay needs a real "
    "metadata database datasource.";
constexpr std::string_view kSaasModelWarning =
    "MDS_RUNTIME_MODE is saas-model; this readiness gate checks the self-hosted local spring.datasource "
    "required by the current replay window.";
constexpr std::string_view kStartCommandHint =
    "cd vl-metadata-service && MDS_RUNTIME_MODE=self-hosted MDS_SERVER_PORT=8087 MDS_JDBC_URL=<jdbc-url> "
    "MDS_DB_USERNAME=<username> MDS_DB_PASSWORD=<password> MDS_DB_DRIVER=<driver> ./mvnw spring-boot:run";
constexpr std::string_view kRedaction =
    "MDS_JDBC_URL, MDS_DB_USERNAME, MDS_DB_PASSWORD, and MDS_DB_DRIVER values are never emitted; only "
    "presence and source are reported.";

// A variable holding only white space counts as not configured, the same rule EnvOrDefault
// applies.
bool Configured(const char* name) { return !base::TrimSpace(base::Getenv(name)).empty(); }

// A template because the two JSON types differ: ordered_json keeps the order of these assignments,
// while json sorts its keys whatever the order here.
template <class Object>
void Fill(Object& out, const DatasourceReadiness& r, bool keep_empty) {
  out["runtimeMode"] = r.runtimeMode;
  out["runtimeModeSource"] = r.runtimeModeSource;
  out["serverPort"] = r.serverPort;
  out["serverPortSource"] = r.serverPortSource;
  for (const SecretVariable& v : kSecretVariables) {
    out[v.configuredKey] = r.*v.configured;
    // Without keep_empty an unset MDS_DB_DRIVER gives driverConfigured false and no driverSource;
    // with it, driverSource is "".
    if (keep_empty || !(r.*v.source).empty()) out[v.sourceKey] = r.*v.source;
    // Recognises the URL row by its member pointer, so that the H2 flag is printed directly after
    // jdbcUrlSource.
    if (v.configured == &DatasourceReadiness::jdbcUrlConfigured)
      out["jdbcUrlLooksDefaultH2"] = r.jdbcUrlLooksDefaultH2;
  }
  out["readyForRealDatasource"] = r.readyForRealDatasource;
  out["status"] = r.status;
  if (keep_empty || !r.missing.empty()) out["missing"] = r.missing;
  if (keep_empty || !r.warnings.empty()) out["warnings"] = r.warnings;
  out["startCommandHint"] = r.startCommandHint;
  out["redaction"] = r.redaction;
}

}  // namespace

// With the fallback "8087", " 9090 " gives ("9090", "env:MDS_SERVER_PORT") and a blank value gives
// ("8087", "default"). The value itself is returned, so this suits only variables that may be
// shown.
std::pair<std::string, std::string> EnvOrDefault(std::string_view name, std::string_view fallback) {
  std::string value = base::TrimSpace(base::Getenv(name));
  if (value.empty()) return {std::string(fallback), "default"};
  return {value, "env:" + std::string(name)};
}

bool LooksLikeDefaultMetadataServiceH2(std::string_view jdbc_url) {
  // Both search texts below are lower case, so "JDBC:H2:mem:metadata_service;MODE=MySQL" matches
  // only after this conversion.
  std::string url = base::ToLower(base::TrimSpace(jdbc_url));
  return url.empty() || url.find("jdbc:h2:mem:metadata_service") != std::string::npos ||
         url.find("org.h2") != std::string::npos;
}

DatasourceReadiness DatasourceReadinessFor() {
  DatasourceReadiness r;
  std::tie(r.runtimeMode, r.runtimeModeSource) = EnvOrDefault("MDS_RUNTIME_MODE", "self-hosted");
  std::tie(r.serverPort, r.serverPortSource) = EnvOrDefault("MDS_SERVER_PORT", "8087");
  for (const SecretVariable& v : kSecretVariables) {
    r.*v.configured = Configured(v.name);
    if (r.*v.configured) {
      r.*v.source = std::string("env:") + v.name;
    } else {
      r.missing.emplace_back(v.name);
    }
  }
  // The one place a secret value is read: only to recognise the built-in H2 store.
  r.jdbcUrlLooksDefaultH2 =
      !r.jdbcUrlConfigured || LooksLikeDefaultMetadataServiceH2(base::Getenv("MDS_JDBC_URL"));
  if (r.jdbcUrlLooksDefaultH2) r.warnings.emplace_back(kH2Warning);
  // This warning changes neither status nor readyForRealDatasource.
  if (base::ToLower(base::TrimSpace(r.runtimeMode)) == "saas-model")
    r.warnings.emplace_back(kSaasModelWarning);
  r.readyForRealDatasource = r.missing.empty() && !r.jdbcUrlLooksDefaultH2;
  // Missing variables win over the H2 finding: an unset URL sets both and reports
  // "missing_real_datasource". The last status needs all four variables set and a URL that looks
  // like the default store.
  r.status = r.readyForRealDatasource ? "ready"
             : !r.missing.empty()     ? "missing_real_datasource"
                                      : "using_default_or_non_real_datasource";
  r.startCommandHint = kStartCommandHint;
  r.redaction = kRedaction;
  return r;
}

nlohmann::ordered_json ToJSON(const DatasourceReadiness& readiness) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  Fill(out, readiness, false);
  return out;
}

nlohmann::json DatasourceReadinessMap(const DatasourceReadiness& readiness) {
  nlohmann::json out = nlohmann::json::object();
  Fill(out, readiness, true);
  return out;
}

}  // namespace vellora::livereplay::evidence
