// The environment audit: before a live replay capture, one read-only look at whether the project
// is configured, MetadataService answers, it runs on a real metadata database, the mirrored
// capture sources are in place and how far the completion audit has got. It makes one network
// request (the unauthenticated health probe), reads files and environment variables, writes
// nothing and never fails. No secret and no user information of an address ever shows in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/completion/preflight_gate.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/environment/config_facts.h"
#include "livereplay/environment/health_probe.h"
#include "livereplay/evidence/datasource_readiness.h"
#include "livereplay/import/repair_queues.h"
#include "livereplay/planning/capture_source.h"

namespace vellora::livereplay::environment {

// The extract of the completion audit. JSON (ToJSON) in field order; every counter always,
// repairQueues left out when empty.
struct EnvironmentAudit {
  std::string status;
  std::string manifestPath;
  std::string matrixContractStatus;
  int64_t matrixVerifiedDomains = 0;
  int64_t matrixNonVerifiedDomains = 0;
  int64_t evidenceVerifiedOperations = 0;
  int64_t completedOperations = 0;
  int64_t failedEvidenceTotal = 0;
  int64_t repairQueueCount = 0;  // the number of repairQueues
  std::vector<import::EvidenceImportRepairQueue> repairQueues;
};

nlohmann::ordered_json ToJSON(const EnvironmentAudit& audit);

// The extract of the completion audit of `project` with its default manifest.
EnvironmentAudit EnvironmentAuditFor(std::string_view project, const std::string& cwd = "");

// The whole result. JSON (ToJSON), in this order: mode, project, readOnly (true), status, config,
// metadataService, metadataServiceDatasource, captureSources, completionAudit, gates,
// blockingIssues (left out when empty), nextCommands, notes.
struct EnvironmentResult {
  std::string project;  // as received
  // "blocked_missing_project_config", "blocked_metadata_service_unreachable", "passed",
  // "evidence_collection_in_progress", "ready_for_capture_source_workspace" or
  // "ready_for_replay_capture"
  std::string status;
  EnvironmentConfig config;
  EndpointCheck metadataService;
  evidence::DatasourceReadiness metadataServiceDatasource;
  planning::CaptureSourceSummary captureSources;
  EnvironmentAudit completionAudit;
  std::vector<completion::PreflightGate> gates;
  contract::StringList blockingIssues;
  contract::StringList nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const EnvironmentResult& result);

// Given the facts (project, config, metadataService, metadataServiceDatasource, captureSources,
// completionAudit), sets the five gates, blockingIssues, the overall status, nextCommands and
// notes; replaces whatever those held.
void JudgeEnvironment(EnvironmentResult& result);

// The audit of `project` (read against `cwd` when relative) with the client's MetadataService
// address `BaseURL`; `probeLimit` is lowered by tests only.
EnvironmentResult BuildEnvironmentResult(std::string_view project, std::string_view base_url,
                                         const std::string& cwd = "",
                                         std::chrono::milliseconds probe_limit = kHealthProbeLimit);

}  // namespace vellora::livereplay::environment
