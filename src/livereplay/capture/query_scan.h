// The MetadataService query-scan capture: for every metadata-service capture record of a query
// operation it builds a capture source proving that MetadataService's standard-catalog and
// field-map scans answer for each table the query touches (no table data), judges it with the
// strict evidence verifier and, with --execute and the exact phrase on a real datasource, writes
// it to the record's source path under captures/. Both scans are sent once per run, dry runs
// included; nothing is ever written to MetadataService.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/capture/service.h"
#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/evidence/datasource_readiness.h"
#include "metadata/connection.h"

namespace vellora::livereplay::capture {

inline constexpr std::string_view kQueryScanCaptureMode =
    contract::ApplyWord(contract::Stage::kQueryScanCapture);

// JSON in field order; sourcePath, targetPath and issues left out when empty.
struct MetadataServiceQueryScanCaptureItem {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string sourcePath;
  std::string targetPath;
  std::string status;  // "ready" or "failed"
  contract::StringList issues;
  int64_t tableSnapshots = 0;
  int64_t runtimeEffects = 0;
  int64_t requiredTables = 0;
  int64_t requiredEffects = 0;
};

// JSON: the head without manifestPath, metadataServiceDatasource, totalRecords,
// totalCaptureRequests, then the capture tail with the artifacts.
// status: dry_run_ready, blocked_metadata_service_datasource, blocked, blocked_artifact_write,
// applied; no manifestPath.
struct MetadataServiceQueryScanCaptureResult : contract::ApplyHead, CaptureStageTail {
  evidence::DatasourceReadiness metadataServiceDatasource;
  int64_t totalRecords = 0;
  int64_t totalCaptureRequests = 0;
  std::vector<MetadataServiceQueryScanCaptureItem> artifacts;
};

nlohmann::ordered_json ToJSON(const MetadataServiceQueryScanCaptureItem& item);
nlohmann::ordered_json ToJSON(const MetadataServiceQueryScanCaptureResult& result);

// The stage on the connection's project. Throws "refusing to capture MetadataService query scan
// snapshots without --approval <phrase>" for an execute run without the exact phrase, before
// anything is sent; every other outcome is a status of the result. `input_file` is the file the
// packet was read from, as typed after "@" ("" for a packet given inline): the capture printed
// again names it.
MetadataServiceQueryScanCaptureResult BuildMetadataServiceQueryScanCaptureResult(metadata::Client& c,
                                                                                 const nlohmann::json& packet,
                                                                                 bool execute,
                                                                                 std::string_view approval,
                                                                                 std::string_view input_file = "");

// The record's "requiredTables", else its captureTask's (unique ignoring case, first spelling
// kept); else the catalog row's tables as they are.
contract::StringList MetadataServiceQueryScanRequiredTables(const nlohmann::json& record,
                                                            const contract::Domain& row);

// The record's "runtimeEffects", else its captureTask's (unique ignoring case); else the
// catalog's effects of the row's domain for a query (none).
contract::StringList MetadataServiceQueryScanRuntimeEffects(const nlohmann::json& record,
                                                            const contract::Domain& row);

// The record's "scanCommand"/"scannerCommand", else those of its "captureTask", "task" or
// "metadataServiceCaptureTask" object; else "vellora scan vador <projectPath> <domain> <operation>"
// with "<projectPath>" as it stands.
std::string MetadataServiceQueryScanCommand(const nlohmann::json& record, std::string_view domain,
                                            std::string_view operation);

// What the artifact is built from besides the record.
struct QueryScanArtifactInput {
  std::string project;  // the project identity
  std::string domain;
  std::string operation;
  contract::StringList requiredTables;
  contract::StringList runtimeEffects;
  std::string expectedDomain;  // "" outside the catalog
  std::string standardCatalogMode;
  std::string fieldMapMode;
  bool scansClean = false;
};

// The capture source of one record (keys ascending), the datasource map read from the
// environment as it is now.
nlohmann::json MetadataServiceQueryScanCapturedArtifact(const nlohmann::json& record,
                                                        const QueryScanArtifactInput& in);

}  // namespace vellora::livereplay::capture
