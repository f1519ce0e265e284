/*
 * Turns each record of a packet into an evidence artifact built from the changes of one operation,
 * and writes it on an approved execute run. Control runs in a fixed order: approval, the claim on
 * the tree, the domain catalog and operation-id map, build and verification record by record, then
 * the writes. Problems with a record's sources are mostly collected as issue codes, so a single
 * run can report on many records. Finished artifacts wait in memory until the last record is
 * verified, and one blocking issue keeps all of them off the disk.
 */
#include "livereplay/capture/snapshot_from_changes.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "livereplay/capture/service.h"
#include "livereplay/capture/snapshot_changes.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/evidence/datasource_readiness.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::capture {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::map<std::string, std::string> SnapshotCommands(std::string_view project, std::string_view manifest,
                                                    std::string_view input_file) {
  auto scan = [&](std::string_view word) {
    return contract::ShellCommand("vellora scan vador").Path(project).Word(word);
  };
  return {
      {"hydrateSnapshots",
       ApprovedApplyCommand(project, kSnapshotFromChangesMode, contract::InputArgument(input_file, "<@packet.json>"),
                            contract::ApprovalPhrase(contract::Stage::kSnapshotFromChanges))},
      {"validateSources", scan(contract::ScanWord(contract::Stage::kSourceValidate))
                              .Path(manifest)
                              .Word("--source-readiness complete")
                              .Text()},
      {"dryRunImport", ImportCommand(project, false, input_file)},
      {"approvedImport", ImportCommand(project, true, input_file)},
      {"completionAudit", scan(contract::ScanWord(contract::Stage::kCompletionAudit)).Path(manifest).Text()},
  };
}

// Gives the path a record falls back on when it names none. For domain "sales", operation "create"
// and type "setup-svc" the target is outputs/setup-svc-live-replay/sales/create/setup-svc.json;
// with `capture` set the same path sits under captures/, so the two defaults do not collide.
std::string SnapshotDefaultPath(bool capture, const CaptureRecordFields& f) {
  std::string path =
      base::JoinPaths("outputs", "setup-svc-live-replay", f.domain, f.operation, f.artifactType + ".json");
  return capture ? base::JoinPaths("captures", path) : path;
}

// The record file: its JSON object, or {} when it is missing, unreadable or not an object. A
// path outside the project is not read; its refusal is returned instead.
json SnapshotRecordFile(const metadata::Client& c, const std::string& source_path,
                        contract::StringList& issues) {
  if (source_path.empty()) return json::object();
  std::string path;
  // A refused path is an issue and fails the record, whereas a failed read below is passed over,
  // because the id and the changes can still come from the record, the map or a fetch.
  try {
    path = base::ContainedPath(c.projectPath, contract::ResolveEvidenceFile(c.projectPath, source_path),
                               "read", c.cwd);
  } catch (const Error& e) {
    issues.push_back(e.what());
    return json::object();
  }
  try {
    json value = metadata::ReadJSONFile(path);
    return value.is_object() ? value : json::object();
  } catch (const Error&) {
    return json::object();
  }
}

struct SnapshotWrite {
  std::string path;
  json artifact;
};

}  // namespace

ordered_json ToJSON(const SnapshotFromChangesApplyResult& r) {
  ordered_json out = ordered_json::object();
  contract::AppendApplyHead(out, r, contract::HeadManifest::kWhenSet);
  ordered_json items = ordered_json::array();
  for (const auto& item : r.artifacts) items.push_back(ToJSON(item));
  WriteStageTail(out, r, std::move(items));
  return out;
}

json FetchOperationChanges(metadata::Client& c, std::string_view operation_id) {
  if (base::TrimSpace(operation_id).empty()) throw Error("missing operationId");
  json answer = FetchAnyJSON(c, "GET", OperationChangesPath(operation_id));
  // An answer without a list is not a failure here: it becomes [], which
  // SnapshotArtifactFromChanges reports as missingOperationChanges.
  return SnapshotFromChangesExtractChanges(answer).value_or(json::array());
}

// The id is sought in the record, its file and the map; the changes in the record, its file and
// the service. The two searches are separate, so the id may come from the map while the changes
// come from the file. Going from the nearest source to the farthest keeps the request as the last
// resort.
SnapshotArtifact SnapshotArtifactFromChanges(metadata::Client& c, size_t position, const json& record,
                                             const std::map<std::string, contract::Domain>& catalog,
                                             const OperationIDMap& ids) {
  SnapshotArtifact out;
  const CaptureRecordFields f = ReadCaptureRecord(record);
  auto found = catalog.find(f.domain);
  // An unknown domain gets an empty row, so the steps below still run and fill the item; the
  // unknownDomain issue then keeps the artifact from being verified or written.
  const contract::Domain row = found == catalog.end() ? contract::Domain{} : found->second;
  const contract::StringList tables = contract::RequiredTablesForOperation(f.operation, row);
  const contract::StringList effects =
      contract::RuntimeEffectsForOperation(row.domain, f.operation).value_or(contract::StringList{});
  SnapshotFromChangesWriteItem& item = out.item;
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
  std::string operation_id = SnapshotFromChangesOperationID(record);
  if (operation_id.empty() && !file.empty()) operation_id = SnapshotFromChangesOperationID(file);
  if (operation_id.empty()) operation_id = SnapshotFromChangesLookupOperationID(ids, record, f);
  item.operationId = operation_id;

  std::optional<json> changes = SnapshotFromChangesExtractChanges(record);
  if ((!changes || changes->empty()) && !file.empty()) {
    changes = SnapshotFromChangesExtractChanges(file);
  }
  if ((!changes || changes->empty()) && !base::TrimSpace(operation_id).empty()) {
    try {
      changes = FetchOperationChanges(c, operation_id);
    } catch (const Error& e) {
      // A failed fetch leaves two codes: this one with the reason, and missingOperationChanges,
      // because the reset list becomes [] below.
      out.issues.push_back(std::string("operationChangesFetchFailed=") + e.what());
      changes.reset();
    }
  }
  if (!changes) changes = json::array();
  if (changes->empty()) out.issues.push_back("missingOperationChanges");

  // Both calls read the change list, so they must come before it is moved into the artifact; the
  // counts below are likewise taken before the moves.
  json snapshots = TableSnapshotsFromChanges(*changes, tables);
  json checks = RuntimeEffectChecksFromChanges(*changes, effects);
  item.changes = static_cast<int64_t>(changes->size());
  item.tableSnapshots = static_cast<int64_t>(snapshots.size());
  item.runtimeEffects = static_cast<int64_t>(checks.size());

  // The status reads "passed" before anything is verified. The stage writes an artifact only after
  // VerifyEvidenceArtifact returned no issue, and any other caller has to verify it as well.
  // sourceRecordIndex counts from 0.
  out.artifact = {
      {"status", "passed"},
      {"project", contract::RecordedProject(c.projectPath)},
      {"contractVersion", contract::kContractVersion},
      {"contractFingerprint", contract::ExpectedContractFingerprint()},
      {"domain", f.domain},
      {"operation", f.operation},
      {"artifactType", f.artifactType},
      {"operationId", operation_id},
      {"sourcePath", f.sourcePath},
      {"targetPath", f.targetPath},
      {"sourceKind", "operation-changes"},
      {"sourceRecordIndex", position},
      {"tableSnapshots", std::move(snapshots)},
      {"runtimeEffectChecks", std::move(checks)},
      {"changes", std::move(*changes)},
  };
  // Artifacts of this type also carry datasource readiness: the file's own object wins when it is
  // not empty, while {} or a value of another kind is replaced by the computed map.
  if (f.artifactType == "metadata-service") {
    auto own = file.find("metadataServiceDatasource");
    out.artifact["metadataServiceDatasource"] =
        own != file.end() && own->is_object() && !own->empty()
            ? *own
            : evidence::DatasourceReadinessMap(evidence::DatasourceReadinessFor());
  }
  return out;
}

SnapshotFromChangesApplyResult BuildSnapshotFromChangesApplyResult(metadata::Client& c, const json& packet,
                                                                   bool execute, std::string_view approval,
                                                                   std::string_view input_file) {
  SnapshotFromChangesApplyResult r;
  r.Open(kSnapshotFromChangesMode, c.projectPath, execute, approval,
         contract::ApprovalPhrase(contract::Stage::kSnapshotFromChanges));
  r.manifestPath = contract::ManifestPathFor(
      c.projectPath, verify::FirstText(packet, {"manifestPath", "manifest", "manifestFile"}));
  r.nextCommands = SnapshotCommands(c.projectPath, r.manifestPath, input_file);
  // Has to stay ahead of the claim, the folder walks and the fetches below, which an execute run
  // without approval must not reach.
  r.RequireApproval("hydrate setup-svc live replay snapshots",
                    contract::ApprovalPhrase(contract::Stage::kSnapshotFromChanges));
  // One run at a time writes into the tree: taken before the sources and run folders it hydrates
  // from are read.
  std::optional<contract::TreeWriter> writer;
  if (execute && !contract::ClaimTreeOrBlock(writer, c.projectPath, c.cwd, r.status, r.blockingIssues,
                                             "blocked_artifact_write"))
    return r;

  std::map<std::string, contract::Domain> catalog;
  // The keys are normalised because records are looked up by f.domain. emplace does not overwrite,
  // so of two rows with the same normalised domain the first stays.
  for (auto& row : contract::CatalogDomains())
    catalog.emplace(metadata::NormalizeDomain(row.domain), std::move(row));
  OperationIDMap ids = SnapshotFromChangesOperationIDs(c.projectPath, packet, c.cwd);
  // Plain assignment replaces the list, so it must precede the steps that append to it. A refused
  // packet path lands here and blocks the run even when all records pass.
  r.blockingIssues = ids.blockingIssues;

  const std::vector<const json*> records = CaptureRecordsOrBlock(
      packet, r, r.blockingIssues,
      "packet: missing artifacts, artifactReplacementRecords, or operatorBatch artifactReplacementRecords");
  if (records.empty()) return r;
  std::vector<SnapshotWrite> writes;
  for (size_t j = 0; j < records.size(); ++j) {
    SnapshotArtifact built = SnapshotArtifactFromChanges(c, j, *records[j], catalog, ids);
    SnapshotFromChangesWriteItem& item = built.item;
    const CaptureRecordFields f = ReadCaptureRecord(*records[j]);
    // Stamped before verification, so the checks see the artifact as it will be written.
    contract::StampTree(built.artifact, contract::ProjectTreeId(c.projectPath, c.cwd));
    // Artifacts with build issues are not verified. This also makes catalog.at() below certain to
    // find its row, since an unknown domain has already left an issue.
    if (built.issues.empty()) {
      std::string target = f.targetPath.empty() ? SnapshotDefaultPath(false, f) : f.targetPath;
      built.issues = verify::VerifyEvidenceArtifact(c.projectPath, target, f.operation, built.artifact,
                                                    catalog.at(f.domain), c.cwd);
    }
    if (!built.issues.empty()) {
      item.status = "failed";
      item.issues = built.issues;
      ++r.failedArtifacts;
      for (const std::string& issue : built.issues) {
        r.blockingIssues.push_back(SnapshotFromChangesIssuePrefix(j, item) + issue);
      }
    } else {
      item.status = "ready";
      ++r.passedArtifacts;
      writes.push_back(
          {f.sourcePath.empty() ? SnapshotDefaultPath(true, f) : f.sourcePath, std::move(built.artifact)});
    }
    r.artifacts.push_back(std::move(item));
  }

  // All or nothing up to this point: with five records and one failure, passedArtifacts is 4,
  // failedArtifacts 1, writtenFiles 0 and the status blocked.
  if (!r.blockingIssues.empty()) {
    r.status = "blocked";
    return r;
  }
  if (!execute) {
    r.warnings.push_back("Dry run only; snapshot source evidence files were not written.");
    return r;
  }
  // From here a failure ends the loop but leaves earlier files in place: if the third of five
  // writes fails, writtenFiles is 2 and the status names the step that failed.
  for (const SnapshotWrite& w : writes) {
    std::string text;
    try {
      text = jsonx::Marshal(w.artifact, jsonx::kIndented);
    } catch (const Error& e) {
      r.status = "blocked_artifact_marshal";
      r.blockingIssues.push_back(w.path + ": " + e.what());
      return r;
    }
    try {
      writer->WriteFile(c.projectPath, contract::ResolveEvidenceFile(c.projectPath, w.path), text);
    } catch (const Error& e) {
      r.status = "blocked_artifact_write";
      r.blockingIssues.push_back(w.path + ": " + e.what());
      return r;
    }
    ++r.writtenFiles;
  }
  r.status = "applied";
  return r;
}

}  // namespace vellora::livereplay::capture
