// The query-readback capture stage: builds the query-readback capture plan, asks MetadataService
// for its standard catalog and a field map of the project, turns every capture request into a
// finished query-readback artifact, verifies each against its evidence path and, only when
// approved and every artifact passes, writes them into the capture-source tree (never outside
// the project, never into the evidence tree). A dry run makes both scans and writes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/planning/query_readback_plan.h"
#include "metadata/connection.h"

namespace vellora::livereplay::capture {

inline constexpr std::string_view kQueryReadbackCaptureMode =
    contract::ApplyWord(contract::Stage::kQueryReadbackCapture);

// One capture request's line. JSON in field order; issues left out when empty.
struct QueryReadbackCaptureWrite {
  std::string domain;
  std::string operation;
  std::string sourcePath;
  std::string targetPath;
  std::string status;  // "ready" or "failed"
  contract::StringList issues;
  int64_t requiredTables = 0;
  int64_t expectations = 0;
};

nlohmann::ordered_json ToJSON(const QueryReadbackCaptureWrite& item);

// JSON in field order; artifacts, blockingIssues and warnings left out when empty; nextCommands
// keys ascending.
struct QueryReadbackCaptureApplyResult {
  std::string mode{kQueryReadbackCaptureMode};
  std::string project;
  bool readOnly = true;
  bool execute = false;
  bool approvalRequired = true;
  bool approved = false;
  std::string status;  // dry_run_ready, blocked, applied, blocked_artifact_marshal, blocked_artifact_write
  std::string manifestPath;
  std::string sourceRoot;
  std::string captureRoot;
  int64_t totalCaptureRequests = 0;
  int64_t writtenFiles = 0;
  int64_t passedArtifacts = 0;
  int64_t failedArtifacts = 0;
  std::vector<QueryReadbackCaptureWrite> artifacts;
  contract::StringList blockingIssues;
  contract::StringList warnings;
  std::map<std::string, std::string> nextCommands;
};

nlohmann::ordered_json ToJSON(const QueryReadbackCaptureApplyResult& result);

// The stage on the connection's project. Throws the plan's errors first, then "refusing to
// capture setup-svc query-readback evidence without --approval <phrase>" for an execute run
// without the exact phrase, before any request; every other outcome is a status of the result.
// `args` may still hold the apply options: they are removed before the plan reads its filters.
QueryReadbackCaptureApplyResult BuildQueryReadbackCaptureApplyResult(metadata::Client& c,
                                                                     std::string_view manifest_arg,
                                                                     const std::vector<std::string>& args,
                                                                     bool execute, std::string_view approval);

// `args` without "--dry-run", "--execute", "--approval" and its value, and "--approval=...".
std::vector<std::string> QueryReadbackCaptureCollectionArgs(const std::vector<std::string>& args);

// The finished artifact of one request (keys ascending); `project` is the project identity, the
// answers are the two scans' (null when absent), `passed` picks "passed" or "failed" throughout.
nlohmann::json QueryReadbackCapturedArtifact(std::string_view project, const nlohmann::json& standard_catalog,
                                             const nlohmann::json& field_map, bool passed,
                                             const planning::QueryReadbackCaptureItem& request);

}  // namespace vellora::livereplay::capture
