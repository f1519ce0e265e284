// Whether MetadataService runs on a real metadata database, judged from the six MDS_ variables
// the operator exports for the MetadataService process. Of MDS_JDBC_URL, MDS_DB_USERNAME,
// MDS_DB_PASSWORD and MDS_DB_DRIVER only presence and source are ever reported (the URL is read
// once more, only to recognise the default in-memory H2 store); the runtime mode and port are
// not secret and are reported with their values. Nothing here fails.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::evidence {

// The record. JSON (ToJSON), in this order: runtimeMode, runtimeModeSource, serverPort,
// serverPortSource, jdbcUrlConfigured, jdbcUrlSource, jdbcUrlLooksDefaultH2, usernameConfigured,
// usernameSource, passwordConfigured, passwordSource, driverConfigured, driverSource,
// readyForRealDatasource, status, missing, warnings, startCommandHint, redaction; the four
// sources, missing and warnings left out when empty.
struct DatasourceReadiness {
  std::string runtimeMode;
  std::string runtimeModeSource;
  std::string serverPort;
  std::string serverPortSource;
  bool jdbcUrlConfigured = false;
  std::string jdbcUrlSource;
  bool jdbcUrlLooksDefaultH2 = true;
  bool usernameConfigured = false;
  std::string usernameSource;
  bool passwordConfigured = false;
  std::string passwordSource;
  bool driverConfigured = false;
  std::string driverSource;
  bool readyForRealDatasource = false;
  std::string status;  // "ready", "missing_real_datasource" or "using_default_or_non_real_datasource"
  contract::StringList missing;
  contract::StringList warnings;
  std::string startCommandHint;
  std::string redaction;
};

nlohmann::ordered_json ToJSON(const DatasourceReadiness& readiness);

// The record for the environment as it is now.
DatasourceReadiness DatasourceReadinessFor();

// The map form stored in capture sources and apply results: all nineteen keys in ascending
// order, the four sources "" and missing and warnings [] when empty.
nlohmann::json DatasourceReadinessMap(const DatasourceReadiness& readiness);

// (trimmed value, "env:" + name) when the variable is set and not blank; else (fallback, "default").
std::pair<std::string, std::string> EnvOrDefault(std::string_view name, std::string_view fallback);

// True when the URL, trimmed and lower-cased, is empty or holds "jdbc:h2:mem:metadata_service"
// or "org.h2".
bool LooksLikeDefaultMetadataServiceH2(std::string_view jdbc_url);

}  // namespace vellora::livereplay::evidence
