// The snapshot-from-changes stage: hydrates the capture sources of setup-svc and metadata-service
// records from the changes of the platform operations behind them. For each record it finds the
// operation id (the record, the file at its source path, or the operation-id map), takes the
// changes from the record or that file or fetches them from MetadataService (dry runs too),
// builds the artifact and verifies it. Only when no record failed, and only with --execute and
// the exact phrase, are the artifacts written to their capture-source paths inside the project.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>  // SnapshotArtifact holds a document
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/capture/records.h"
#include "livereplay/capture/service.h"
#include "livereplay/capture/snapshot_operation_ids.h"
#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "metadata/connection.h"

namespace vellora::livereplay::capture {

inline constexpr std::string_view kSnapshotFromChangesMode =
    contract::ApplyWord(contract::Stage::kSnapshotFromChanges);

// JSON: the head (manifestPath left out when empty), then the capture tail with the artifacts.
// status: dry_run_ready, applied, blocked, blocked_artifact_marshal, blocked_artifact_write.
struct SnapshotFromChangesApplyResult : contract::ApplyHead, CaptureStageTail {
  std::vector<SnapshotFromChangesWriteItem> artifacts;
};

nlohmann::ordered_json ToJSON(const SnapshotFromChangesApplyResult& result);

// The stage on the connection's project. Throws "refusing to hydrate setup-svc live replay
// snapshots without --approval <phrase>" for an execute run without the exact phrase, before
// any file is read or request sent; every other outcome is a status of the result. `input_file`
// is the file the packet was read from, as typed after "@" ("" for a packet given inline): the
// hydrate printed again names it.
SnapshotFromChangesApplyResult BuildSnapshotFromChangesApplyResult(metadata::Client& c,
                                                                   const nlohmann::json& packet, bool execute,
                                                                   std::string_view approval,
                                                                   std::string_view input_file = "");

// The artifact of the record at `position`, its issue codes (before verification) and its
// write item. Reads the record's source file (only inside the project) and may fetch the
// operation's changes; writes nothing.
struct SnapshotArtifact {
  nlohmann::json artifact;
  contract::StringList issues;
  SnapshotFromChangesWriteItem item;
};

SnapshotArtifact SnapshotArtifactFromChanges(metadata::Client& c, size_t position,
                                             const nlohmann::json& record,
                                             const std::map<std::string, contract::Domain>& catalog,
                                             const OperationIDMap& ids);

// GET /metadata/v1/operations/<id>/changes and the changes of its answer ([] when it holds
// none). Throws "missing operationId" for a blank id, the request's error, or the reader's.
nlohmann::json FetchOperationChanges(metadata::Client& c, std::string_view operation_id);

}  // namespace vellora::livereplay::capture
