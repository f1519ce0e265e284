/*
 * Turns the recorded changes of operations into snapshot evidence artifacts, one per packet
 * record, and writes them to the records' source files. For each record it finds an operation id
 * and a change list, derives table snapshots and runtime effect checks from the changes, and
 * verifies the assembled artifact in memory. Problems from the id map and from the records gather
 * in the result's blockingIssues, and a single one stops all writing. Files are written only by an
 * executing run, after the last record has passed.
 */
#include "vador/livereplay/capture/snapshot_from_changes.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "vador/domain_vocabulary.h"
#include "vador/livereplay/capture/service.h"
#include "vador/livereplay/capture/snapshot_changes.h"
#include "vador/livereplay/contract/command_line.h"
#include "vador/livereplay/contract/identity.h"
#include "vador/livereplay/contract/layout.h"
#include "vador/livereplay/contract/safe_writer.h"
#include "vador/livereplay/evidence/datasource_readiness.h"
#include "vador/livereplay/packet/apply_options.h"
#include "vador/livereplay/verify/artifact.h"
#include "vador/livereplay/verify/predicates.h"
#include "vador/values.h"

namespace vellora::vador {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The map sorts by key, so iterating it starts with approvedImport and ends with validateSources;
// the order written here does not show.
std::map<std::string, std::string> SnapshotCommands(std::string_view project, std::string_view manifest) {
  auto scan = [&](std::string_view word) {
    return ShellCommand("vellora scan vador").Path(project).Word(word);
  };
  return {
      {"hydrateSnapshots", setupSvcLiveReplayApprovedApplyCommand(
                               project, kSetupSvcLiveReplaySnapshotFromChangesMode, "<@packet.json>",
                               kSetupSvcLiveReplaySnapshotFromChangesApprovalPhrase)},
      {"validateSources", scan("setup-svc-live-replay-source-validate")
                              .Path(manifest)
                              .Word("--source-readiness complete")
                              .Text()},
      {"dryRunImport", setupSvcLiveReplayImportCommand(project, false)},
      {"approvedImport", setupSvcLiveReplayImportCommand(project, true)},
      {"completionAudit", scan("setup-svc-live-replay-completion-audit").Path(manifest).Text()},
  };
}

// Domain "orders", operation "create" and type "query" give
// outputs/setup-svc-live-replay/orders/create/query.json, with captures/ in front when `capture`
// is set. The plain form stands in for a blank target path, the captures form for a blank source
// path, which keeps the two apart.
std::string SnapshotDefaultPath(bool capture, const setupSvcLiveReplayCaptureRecordFields& f) {
  std::string path =
      base::JoinPaths("outputs", "setup-svc-live-replay", f.domain, f.operation, f.artifactType + ".json");
  return capture ? base::JoinPaths("captures", path) : path;
}

// The record file: its JSON object, or {} when it is missing, unreadable or not an object. A
// path outside the project is not read; its refusal is returned instead.
json SnapshotRecordFile(const client& c, const std::string& sourcePath, StringList& issues) {
  // Having no source path is no issue, since the record may carry its changes itself or name an
  // operation to fetch them from.
  if (sourcePath.empty()) return json::object();
  std::string path;
  try {
    path = setupSvcLiveReplayContainedPath(
        c.projectPath, setupSvcLiveReplayResolveEvidenceFile(c.projectPath, sourcePath), "read", c.cwd);
  } catch (const Error& e) {
    issues.push_back(e.what());
    return json::object();
  }
  // A failed read adds no issue, because the changes may still come from the service; if they do
  // not, the caller reports missingOperationChanges.
  try {
    json value = readJSONFile(path);
    return value.is_object() ? value : json::object();
  } catch (const std::exception&) {
    return json::object();
  }
}

// An artifact that passed verification, held with its destination until all records have been
// checked.
struct SnapshotWrite {
  std::string path;
  json artifact;
};

}  // namespace

// The result serves both as the head and as the stage tail, so the artifacts land between the
// counts and the blocking issues.
ordered_json toJSON(const setupSvcLiveReplaySnapshotFromChangesApplyResult& r) {
  ordered_json out = ordered_json::object();
  appendSetupSvcLiveReplayApplyHead(out, r, setupSvcLiveReplayHeadManifest::kWhenSet);
  ordered_json items = ordered_json::array();
  for (const auto& item : r.artifacts) items.push_back(toJSON(item));
  setupSvcLiveReplayWriteStageTail(out, r, std::move(items));
  return out;
}

// Throws on a blank id or a failed request. The answer need not be an object, and one without
// recognisable changes becomes an empty array, which the caller treats like an empty change list.
json setupSvcLiveReplayFetchOperationChanges(client& c, std::string_view operationId) {
  if (base::TrimSpace(operationId).empty()) throw Error("missing operationId");
  json answer = setupSvcLiveReplayFetchAnyJSON(c, "GET", setupSvcLiveReplayOperationChangesPath(operationId));
  return setupSvcLiveReplaySnapshotFromChangesExtractChanges(answer).value_or(json::array());
}

// Problems are collected in `issues` rather than ending the build, so the item still gets its
// fields and counts for the report. The caller must look at `issues` before it uses the artifact.
setupSvcLiveReplaySnapshotArtifact setupSvcLiveReplaySnapshotArtifactFromChanges(
    client& c, size_t position, const json& record,
    const std::map<std::string, setupSvcLiveReplayDomain>& catalog,
    const setupSvcLiveReplayOperationIDMap& ids) {
  setupSvcLiveReplaySnapshotArtifact out;
  const setupSvcLiveReplayCaptureRecordFields f = setupSvcLiveReplayReadCaptureRecord(record);
  auto found = catalog.find(f.domain);
  // An unknown domain works on with an empty row, which lets the rest of the item be filled in;
  // the unknownDomain issue below keeps it from passing.
  const setupSvcLiveReplayDomain row = found == catalog.end() ? setupSvcLiveReplayDomain{} : found->second;
  const StringList tables = setupSvcLiveReplayRequiredTablesForOperation(f.operation, row);
  const StringList effects =
      setupSvcLiveReplayRuntimeEffectsForOperation(row.domain, f.operation).value_or(StringList{});
  setupSvcLiveReplaySnapshotFromChangesWriteItem& item = out.item;
  item.domain = f.domain;
  item.operation = f.operation;
  item.artifactType = f.artifactType;
  item.sourcePath = f.sourcePath;
  item.targetPath = f.targetPath;
  item.requiredTables = static_cast<int64_t>(tables.size());
  item.requiredEffects = static_cast<int64_t>(effects.size());
  if (found == catalog.end()) out.issues.push_back("unknownDomain");

  // A record file with keys but without an id (or changes), such as a pending template, passes
  // on to the map (or the fetch).
  const json file = SnapshotRecordFile(c, f.sourcePath, out.issues);
  // The id is sought in the record, then in its file, then in the packet's id map; the first
  // non-empty one wins.
  std::string operationId = setupSvcLiveReplaySnapshotFromChangesOperationID(record);
  if (operationId.empty() && !file.empty())
    operationId = setupSvcLiveReplaySnapshotFromChangesOperationID(file);
  if (operationId.empty())
    operationId = setupSvcLiveReplaySnapshotFromChangesLookupOperationID(ids, record, f);
  item.operationId = operationId;

  // The changes are sought in the same way: record, file, then service. An empty list counts as
  // not found, so an empty list in the record and two changes in the file give two.
  std::optional<json> changes = setupSvcLiveReplaySnapshotFromChangesExtractChanges(record);
  if ((!changes || changes->empty()) && !file.empty()) {
    changes = setupSvcLiveReplaySnapshotFromChangesExtractChanges(file);
  }
  // The request comes last, as it needs an id and a round trip. Nothing here looks at the execute
  // flag, so a dry run fetches too.
  if ((!changes || changes->empty()) && !base::TrimSpace(operationId).empty()) {
    try {
      changes = setupSvcLiveReplayFetchOperationChanges(c, operationId);
    } catch (const std::exception& e) {
      out.issues.push_back(std::string("operationChangesFetchFailed=") + e.what());
      // Leaves no list, so a failed fetch reports both operationChangesFetchFailed and
      // missingOperationChanges.
      changes.reset();
    }
  }
  if (!changes) changes = json::array();
  if (changes->empty()) out.issues.push_back("missingOperationChanges");

  json snapshots = setupSvcLiveReplayTableSnapshotsFromChanges(*changes, tables);
  json checks = setupSvcLiveReplayRuntimeEffectChecksFromChanges(*changes, effects);
  // The counts must be taken here, before the lists are moved into the artifact below.
  item.changes = static_cast<int64_t>(changes->size());
  item.tableSnapshots = static_cast<int64_t>(snapshots.size());
  item.runtimeEffects = static_cast<int64_t>(checks.size());

  // "passed" is written ahead of verification: the caller verifies the artifact and queues it for
  // writing only if no issue turns up. sourceRecordIndex is the record's zero-based place in the
  // packet.
  out.artifact = {
      {"status", "passed"},
      {"project", setupSvcLiveReplayProjectIdentity(c.projectPath, c.cwd)},
      {"contractVersion", kSetupSvcLiveReplayContractVersion},
      {"contractFingerprint", setupSvcLiveReplayExpectedContractFingerprint()},
      {"domain", f.domain},
      {"operation", f.operation},
      {"artifactType", f.artifactType},
      {"operationId", operationId},
      {"sourcePath", f.sourcePath},
      {"targetPath", f.targetPath},
      {"sourceKind", "operation-changes"},
      {"sourceRecordIndex", position},
      {"tableSnapshots", std::move(snapshots)},
      {"runtimeEffectChecks", std::move(checks)},
      {"changes", std::move(*changes)},
  };
  // Only this type carries a datasource block. A non-empty object in the record file is taken over
  // as it is; otherwise the readiness is worked out now.
  if (f.artifactType == "metadata-service") {
    auto own = file.find("metadataServiceDatasource");
    out.artifact["metadataServiceDatasource"] =
        own != file.end() && own->is_object() && !own->empty()
            ? *own
            : setupSvcLiveReplayDatasourceReadinessMap(setupSvcLiveReplayDatasourceReadinessFor());
  }
  return out;
}

setupSvcLiveReplaySnapshotFromChangesApplyResult buildSetupSvcLiveReplaySnapshotFromChangesApplyResult(
    client& c, const json& packet, bool execute, std::string_view approval) {
  constexpr std::string_view kPhrase = kSetupSvcLiveReplaySnapshotFromChangesApprovalPhrase;
  setupSvcLiveReplaySnapshotFromChangesApplyResult r;
  r.Open(kSetupSvcLiveReplaySnapshotFromChangesMode, c.projectPath, execute, approval, kPhrase);
  r.manifestPath = setupSvcLiveReplayManifestPath(
      c.projectPath, setupSvcLiveReplayFirstText(packet, {"manifestPath", "manifest", "manifestFile"}));
  r.nextCommands = SnapshotCommands(c.projectPath, r.manifestPath);
  r.RequireApproval("hydrate setup-svc live replay snapshots", kPhrase);

  std::map<std::string, setupSvcLiveReplayDomain> catalog;
  // Keys are normalised, so a record's domain must be in that form to be found; of two rows with
  // the same key the first one stays.
  for (auto& row : setupSvcLiveReplayDomains()) catalog.emplace(normalizeDomain(row.domain), std::move(row));
  setupSvcLiveReplayOperationIDMap ids =
      setupSvcLiveReplaySnapshotFromChangesOperationIDs(c.projectPath, packet, c.cwd);
  // Starting from the map's own issues means that a bad id map blocks the writing even when each
  // record passes.
  r.blockingIssues = ids.blockingIssues;

  const std::vector<const json*> records = setupSvcLiveReplayCaptureRecordsOrBlock(
      packet, r, r.blockingIssues,
      "packet: missing artifacts, artifactReplacementRecords, or operatorBatch artifactReplacementRecords");
  // The status and the missing-records issue are already set by the call above.
  if (records.empty()) return r;
  std::vector<SnapshotWrite> writes;
  for (size_t j = 0; j < records.size(); ++j) {
    setupSvcLiveReplaySnapshotArtifact built =
        setupSvcLiveReplaySnapshotArtifactFromChanges(c, j, *records[j], catalog, ids);
    setupSvcLiveReplaySnapshotFromChangesWriteItem& item = built.item;
    const setupSvcLiveReplayCaptureRecordFields f = setupSvcLiveReplayReadCaptureRecord(*records[j]);
    // Verification is reached only without earlier issues; that also keeps an unknown domain away
    // from catalog.at, which would throw. The check uses the target path, although the file is
    // later written to the source path.
    if (built.issues.empty()) {
      std::string target = f.targetPath.empty() ? SnapshotDefaultPath(false, f) : f.targetPath;
      built.issues = verifySetupSvcLiveReplayEvidenceArtifact(c.projectPath, target, f.operation,
                                                              built.artifact, catalog.at(f.domain), c.cwd);
    }
    // A failed record does not end the loop, so one run reports the problems of all records, each
    // line prefixed for its record.
    if (!built.issues.empty()) {
      item.status = "failed";
      item.issues = built.issues;
      ++r.failedArtifacts;
      for (const std::string& issue : built.issues) {
        r.blockingIssues.push_back(setupSvcLiveReplaySnapshotFromChangesIssuePrefix(j, item) + issue);
      }
    } else {
      item.status = "ready";
      ++r.passedArtifacts;
      writes.push_back(
          {f.sourcePath.empty() ? SnapshotDefaultPath(true, f) : f.sourcePath, std::move(built.artifact)});
    }
    r.artifacts.push_back(std::move(item));
  }

  // All or nothing: one failed record among ten keeps the nine ready ones from being written.
  if (!r.blockingIssues.empty()) {
    r.status = "blocked";
    return r;
  }
  if (!execute) {
    r.warnings.push_back("Dry run only; snapshot source evidence files were not written.");
    return r;
  }
  // Marshalling and writing have separate handlers so that the status tells which step failed. The
  // first failure returns at once: if it is the third file, the first two stay in place and
  // writtenFiles is 2.
  for (const SnapshotWrite& w : writes) {
    std::string text;
    try {
      text = jsonx::Marshal(w.artifact, jsonx::kIndented);
    } catch (const std::exception& e) {
      r.status = "blocked_artifact_marshal";
      r.blockingIssues.push_back(w.path + ": " + e.what());
      return r;
    }
    try {
      writeSetupSvcLiveReplayFile(c.projectPath, setupSvcLiveReplayResolveEvidenceFile(c.projectPath, w.path),
                                  text, c.cwd);
    } catch (const std::exception& e) {
      r.status = "blocked_artifact_write";
      r.blockingIssues.push_back(w.path + ": " + e.what());
      return r;
    }
    ++r.writtenFiles;
  }
  r.status = "applied";
  return r;
}

}  // namespace vellora::vador
