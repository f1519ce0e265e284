// The readiness audit: is the project configured for a live replay window (setup-service
// address, access token, MetadataService address) and does the parity matrix pass; with the
// next commands, the stop conditions of a replay window and the whole catalog. Read-only, except
// that loading the configuration may resolve credentials and rewrite the credential cache, as
// every configuration load does. Never fails.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/parity_matrix.h"

namespace vellora::livereplay::evidence {

// The configuration probe. JSON, in this order: hasSetupSvc, hasApiSvc, hasAccessToken,
// hasMetadataService, setupSvcHost and metadataServiceUrl (both left out when empty),
// setupSvcHostRedacted (always true).
struct Config {
  bool hasSetupSvc = false;
  bool hasApiSvc = false;
  bool hasAccessToken = false;
  bool hasMetadataService = false;
  std::string setupSvcHost;        // host[:port] of an address with scheme and host, nothing else of it
  std::string metadataServiceUrl;  // without trailing "/", user information, query and fragment
  bool setupSvcHostRedacted = true;
};

nlohmann::ordered_json ToJSON(const Config& config);

// The probe of the project's resolved active environment (a failed load reads as nothing
// configured) and of the MetadataService address `BaseURL` (the connection's). A relative
// `project` is read against `cwd` (the process's folder when empty), as the other readers of the
// project read it.
Config ProjectConfig(std::string_view project, std::string_view base_url, const std::string& cwd = "");

struct Totals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t coveredPendingLiveReplay = 0;
  int64_t verified = 0;
};

struct Readiness {
  std::string project;
  std::string
      status;  // "ready_for_approved_live_replay", "blocked_missing_config", "blocked_parity_matrix_contract"
  Config config;
  Totals totals;
  contract::MatrixContract matrixContract;
  contract::StringList blockingIssues;  // "parityMatrix: " + each matrix issue
};

// The whole result as printed: mode, project, readOnly, execute, approvalRequired,
// approvalPhrase, status, config, totals, commands, matrixContract, domains (the catalog),
// blockingIssues (left out when empty), stopConditions, notes.
nlohmann::ordered_json ToJSON(const Readiness& readiness);

// The audit of `project` with the MetadataService address `BaseURL`; `cwd` is the command's
// working folder (for the matrix search).
Readiness ReadinessResult(std::string_view project, std::string_view base_url, const std::string& cwd = "");

}  // namespace vellora::livereplay::evidence
