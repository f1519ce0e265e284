/*
 * Turns the metadata-service query records of a packet into evidence artifacts and writes them as
 * one batch. The build function opens the stage, claims the tree on an execute run, sends both
 * scans, then builds, stamps and verifies an artifact for each matching record. Failures from the
 * scans and from verification gather in the result's blockingIssues, and one entry there is enough
 * to keep the whole batch off the disk. The helpers above it settle, per record, which tables,
 * effects and command go into the artifact, preferring the record's own values to the catalog's or
 * a default.
 */
#include "livereplay/capture/query_scan.h"

#include <fmt/format.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/capture/records.h"
#include "livereplay/capture/service.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"
#include "scan/plans.h"

namespace vellora::livereplay::capture {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The order is the priority: the first task object that yields a usable value wins, so reordering
// these keys can change which scan request or command is recorded.
constexpr std::string_view kQueryScanTaskKeys[] = {"captureTask", "task", "metadataServiceCaptureTask"};
constexpr std::string_view kQueryScanColumns[] = {
    "table", "domain", "operation", "scannerCommand", "standardCatalogMode", "fieldMapMode"};

// The non-empty object under `key` of the record, else of its first task object holding one.
const json* QueryScanTaskObject(const json& record, std::string_view key) {
  // An empty object counts as absent, so "scanRequest": {} on the record still lets a task object
  // supply the request.
  auto own = record.find(key);
  if (own != record.end() && own->is_object() && !own->empty()) return &*own;
  for (std::string_view task : kQueryScanTaskKeys) {
    auto t = record.find(task);
    if (t == record.end() || !t->is_object()) continue;
    auto it = t->find(key);
    if (it != t->end() && it->is_object() && !it->empty()) return &*it;
  }
  return nullptr;
}

// The record's list under `key`, else its captureTask's; empty when neither has texts.
contract::StringList QueryScanRecordList(const json& record, std::string_view key) {
  // The two lists are never merged: one usable text in the record's own list hides the
  // captureTask's list completely. Unlike the scan request and command lookups, only "captureTask"
  // is consulted here, not the other task keys.
  contract::StringList own = UniqueNonEmptyStrings(metadata::ToStringList(record.value(key, json())));
  if (!own.empty()) return own;
  auto task = record.find("captureTask");
  if (task == record.end() || !task->is_object()) return {};
  return UniqueNonEmptyStrings(metadata::ToStringList(task->value(key, json())));
}

// The import commands differ only in the boolean: false gives the dry run, true the approved one.
// The capture command takes a placeholder for its input argument, passed along with input_file.
std::map<std::string, std::string> QueryScanCommands(std::string_view project, std::string_view input_file) {
  return {
      {"captureQueryScans",
       ApprovedApplyCommand(project, kQueryScanCaptureMode,
                            contract::InputArgument(input_file, "<@worklist-or-packet.json>"),
                            contract::ApprovalPhrase(contract::Stage::kQueryScanCapture))},
      {"validateCompleteSource", contract::ShellCommand("vellora scan vador")
                                     .Path(project)
                                     .Word(contract::ScanWord(contract::Stage::kSourceValidate))
                                     .Word("--artifact-type metadata-service --source-readiness complete")
                                     .Text()},
      {"dryRunImport", ImportCommand(project, false, input_file)},
      {"approvedImport", ImportCommand(project, true, input_file)},
  };
}

// The answer of one scan, or {} with its failure among the blocking issues.
json QueryScanAnswer(MetadataServiceQueryScanCaptureResult& r, std::string_view label,
                     const std::function<json()>& send) {
  // Turning the failure into an issue lets the run go on, so the second scan is still sent and the
  // records are still judged and reported. The issue carries the label, as in "field-map:
  // <message>", and later stops the writes. Exceptions other than Error pass through to the
  // caller.
  try {
    return send();
  } catch (const Error& e) {
    r.blockingIssues.push_back(std::string(label) + ": " + e.what());
    return json::object();
  }
}

// An artifact that passed its check, held in memory until every record has been judged, because a
// later failure must still be able to stop all writes.
struct QueryScanWrite {
  std::string sourcePath;
  json artifact;
};

}  // namespace

ordered_json ToJSON(const MetadataServiceQueryScanCaptureItem& item) {
  ordered_json out = ordered_json::object();
  out["domain"] = item.domain;
  out["operation"] = item.operation;
  out["artifactType"] = item.artifactType;
  if (!item.sourcePath.empty()) out["sourcePath"] = item.sourcePath;
  if (!item.targetPath.empty()) out["targetPath"] = item.targetPath;
  out["status"] = item.status;
  if (!item.issues.empty()) out["issues"] = item.issues;
  out["tableSnapshots"] = item.tableSnapshots;
  out["runtimeEffects"] = item.runtimeEffects;
  out["requiredTables"] = item.requiredTables;
  out["requiredEffects"] = item.requiredEffects;
  return out;
}

ordered_json ToJSON(const MetadataServiceQueryScanCaptureResult& r) {
  ordered_json out = ordered_json::object();
  contract::AppendApplyHead(out, r, contract::HeadManifest::kLeftOut);
  out["metadataServiceDatasource"] = ToJSON(r.metadataServiceDatasource);
  out["totalRecords"] = r.totalRecords;
  out["totalCaptureRequests"] = r.totalCaptureRequests;
  ordered_json items = ordered_json::array();
  for (const auto& item : r.artifacts) items.push_back(ToJSON(item));
  WriteStageTail(out, r, std::move(items));
  return out;
}

contract::StringList MetadataServiceQueryScanRequiredTables(const json& record, const contract::Domain& row) {
  contract::StringList tables = QueryScanRecordList(record, "requiredTables");
  return tables.empty() ? row.requiredTables : tables;
}

contract::StringList MetadataServiceQueryScanRuntimeEffects(const json& record, const contract::Domain& row) {
  contract::StringList effects = QueryScanRecordList(record, "runtimeEffects");
  if (!effects.empty()) return effects;
  // A domain with no effects listed for "query" yields an empty list, which is a valid answer and
  // not an error.
  return contract::RuntimeEffectsForOperation(row.domain, "query").value_or(contract::StringList{});
}

std::string MetadataServiceQueryScanCommand(const json& record, std::string_view domain,
                                            std::string_view operation) {
  // The record is asked for both key spellings before any task object is looked at, so a
  // "scannerCommand" on the record beats a "scanCommand" in its task.
  if (std::string own = verify::FirstText(record, {"scanCommand", "scannerCommand"}); !own.empty()) {
    return own;
  }
  for (std::string_view task : kQueryScanTaskKeys) {
    auto t = record.find(task);
    if (t == record.end() || !t->is_object()) continue;
    if (std::string text = verify::FirstText(*t, {"scanCommand", "scannerCommand"}); !text.empty()) {
      return text;
    }
  }
  // For domain "orders" and operation "query" this gives "vellora scan vador <projectPath> orders
  // query"; the angle brackets are literal text, only the two {} are filled in.
  return fmt::format("vellora scan vador <projectPath> {} {}", domain, operation);
}

json MetadataServiceQueryScanCapturedArtifact(const json& record, const QueryScanArtifactInput& in) {
  // One status serves the artifact and all its effect checks; effects are not probed one by one.
  const std::string status = in.scansClean ? "passed" : "failed";
  const std::string command = MetadataServiceQueryScanCommand(record, in.domain, in.operation);
  const json* request = QueryScanTaskObject(record, "scanRequest");
  json columns = json::array();
  for (std::string_view column : kQueryScanColumns) columns.push_back(column);

  json snapshots = json::object();
  for (const std::string& name : in.requiredTables) {
    std::string table = base::TrimSpace(name);
    if (table.empty()) continue;
    json row = {{"table", table},
                {"domain", in.domain},
                {"operation", in.operation},
                {"scannerCommand", command},
                {"standardCatalogMode", in.standardCatalogMode},
                {"fieldMapMode", in.fieldMapMode}};
    // Snapshots are keyed by the trimmed name, so two names that differ only in outer spaces share
    // one entry. The single row describes the scan rather than table contents, which is why
    // rowCount is 1; its keys are the names in kQueryScanColumns, and the two must be changed
    // together. json::array keeps the row wrapped in a list.
    snapshots[table] = {{"table", table},
                        {"columns", columns},
                        {"fields", columns},
                        {"rowCount", 1},
                        {"rows", json::array({row})}};
  }
  json checks = json::array();
  for (const std::string& name : in.runtimeEffects) {
    std::string effect = base::TrimSpace(name);
    if (effect.empty()) continue;
    checks.push_back({{"name", effect}, {"status", status}, {"source", "metadata-service-query-scan"}});
  }
  // A request found on the record or a task object is copied as it stands; otherwise a minimal one
  // is made from the domain and operation. The counters are constants and do not follow the
  // status.
  return {
      {"status", status},
      {"project", in.project},
      {"contractVersion", contract::kContractVersion},
      {"contractFingerprint", contract::ExpectedContractFingerprint()},
      {"domain", in.domain},
      {"operation", in.operation},
      {"artifactType", "metadata-service"},
      {"sourceKind", "metadata-service-query-scan"},
      {"scannerCommand", command},
      {"scanRequest", request != nullptr
                          ? *request
                          : json{{"domain", in.domain}, {"operation", in.operation}, {"mode", "query"}}},
      {"expectedDomain", in.expectedDomain},
      {"tableSnapshots", std::move(snapshots)},
      {"runtimeEffectChecks", std::move(checks)},
      {"missingTables", 0},
      {"missingRuntimeEffects", 0},
      {"errors", 0},
      {"failures", 0},
      {"blockingIssues", 0},
      {"metadataServiceDatasource", evidence::DatasourceReadinessMap(evidence::DatasourceReadinessFor())},
  };
}

MetadataServiceQueryScanCaptureResult BuildMetadataServiceQueryScanCaptureResult(metadata::Client& c,
                                                                                 const json& packet,
                                                                                 bool execute,
                                                                                 std::string_view approval,
                                                                                 std::string_view input_file) {
  MetadataServiceQueryScanCaptureResult r;
  r.Open(kQueryScanCaptureMode, c.projectPath, execute, approval,
         contract::ApprovalPhrase(contract::Stage::kQueryScanCapture));
  r.metadataServiceDatasource = evidence::DatasourceReadinessFor();
  r.nextCommands = QueryScanCommands(c.projectPath, input_file);
  // An empty list means the stage ended while opening, with the outcome already in r, so the
  // return below must come before the tree claim and the scans.
  const std::vector<const json*> records =
      OpenCaptureStage(r, r.blockingIssues, r.metadataServiceDatasource, packet,
                       "capture MetadataService query scan snapshots",
                       contract::ApprovalPhrase(contract::Stage::kQueryScanCapture),
                       "packet: missing metadata-service query replacement records");
  if (records.empty()) return r;
  // One run at a time writes into the tree: taken before the scans whose answers it writes.
  std::optional<contract::TreeWriter> writer;
  // A dry run never claims the tree and leaves writer empty. On an execute run the claim lives
  // until this function returns, so it covers the scans, the checks and the writes.
  if (execute && !contract::ClaimTreeOrBlock(writer, c.projectPath, c.cwd, r.status, r.blockingIssues,
                                             "blocked_artifact_write"))
    return r;

  const json catalog =
      QueryScanAnswer(r, "standard-catalog", [&] { return FetchJSON(c, "GET", kStandardCatalogPath); });
  const json field_map = QueryScanAnswer(r, "field-map", [&] {
    json request = scan::ProjectFieldMapRequest(c.projectPath, c.cwd);
    return FetchJSON(c, "POST", kFieldMapPath, &request);
  });

  std::map<std::string, contract::Domain> rows;
  // The key is computed before the row is moved, since std::move is only a cast and the move
  // itself happens inside emplace. If two rows normalize to the same domain, the first one stays.
  for (auto& row : contract::CatalogDomains())
    rows.emplace(metadata::NormalizeDomain(row.domain), std::move(row));
  const std::string identity = contract::RecordedProject(c.projectPath);

  std::vector<QueryScanWrite> writes;
  for (size_t i = 0; i < records.size(); ++i) {
    const json& record = *records[i];
    CaptureRecordFields f = ReadCaptureRecord(record);
    // Skipped records are not counted, but i still advances, so the index in an issue prefix is
    // the position in the opened record list, not among the query records.
    if (f.artifactType != "metadata-service" || f.operation != "query") continue;
    ++r.totalRecords;
    auto found = rows.find(f.domain);
    // An unknown domain gets an empty row and goes on, so its item still appears in the result
    // with whatever lists the record gives; the unknownDomain issue added after verification makes
    // it fail.
    const contract::Domain row = found == rows.end() ? contract::Domain{} : found->second;

    QueryScanArtifactInput in;
    in.project = identity;
    in.domain = f.domain;
    in.operation = f.operation;
    in.requiredTables = MetadataServiceQueryScanRequiredTables(record, row);
    in.runtimeEffects = MetadataServiceQueryScanRuntimeEffects(record, row);
    in.expectedDomain = row.domain;
    in.standardCatalogMode = metadata::StringValue(catalog, "mode");
    in.fieldMapMode = metadata::StringValue(field_map, "mode");
    in.scansClean = r.blockingIssues.empty();

    MetadataServiceQueryScanCaptureItem item;
    item.domain = f.domain;
    item.operation = f.operation;
    item.artifactType = "metadata-service";
    // The default source and target paths differ only by the leading "captures": for domain
    // "orders" the source is
    // captures/outputs/setup-svc-live-replay/orders/query/metadata-service.json.
    item.sourcePath = f.sourcePath.empty() ? base::JoinPaths("captures", "outputs", "setup-svc-live-replay",
                                                             f.domain, f.operation, "metadata-service.json")
                                           : f.sourcePath;
    item.targetPath = f.targetPath.empty() ? base::JoinPaths("outputs", "setup-svc-live-replay", f.domain,
                                                             f.operation, "metadata-service.json")
                                           : f.targetPath;
    item.tableSnapshots = item.requiredTables = static_cast<int64_t>(in.requiredTables.size());
    item.runtimeEffects = item.requiredEffects = static_cast<int64_t>(in.runtimeEffects.size());

    json artifact = MetadataServiceQueryScanCapturedArtifact(record, in);
    // The stamp goes in before verification, so what is judged is exactly what would be written.
    contract::StampTree(artifact, contract::ProjectTreeId(c.projectPath, c.cwd));
    // The verifier gets the same table and effect lists the artifact was built from, so a record's
    // own lists replace the catalog's in the check too.
    contract::Domain judged;
    judged.domain = f.domain;
    judged.requiredTables = in.requiredTables;
    judged.runtimeEffects = in.runtimeEffects;
    // The artifact is judged against its target path although this stage writes it to the source
    // path.
    item.issues =
        verify::VerifyEvidenceArtifact(c.projectPath, item.targetPath, f.operation, artifact, judged, c.cwd);
    if (found == rows.end()) item.issues.push_back("unknownDomain");

    if (!item.issues.empty()) {
      item.status = "failed";
      ++r.failedArtifacts;
      SnapshotFromChangesWriteItem label;
      label.domain = f.domain;
      label.operation = f.operation;
      label.artifactType = "metadata-service";
      for (const std::string& issue : item.issues) {
        // Each issue is copied to the run's list with the record's position and identity, while
        // the item keeps the bare text. The loop then moves on, so one run reports the problems of
        // all matching records.
        r.blockingIssues.push_back(SnapshotFromChangesIssuePrefix(i, label) + issue);
      }
    } else {
      item.status = "ready";
      ++r.passedArtifacts;
      writes.push_back({item.sourcePath, std::move(artifact)});
    }
    r.artifacts.push_back(std::move(item));
  }

  r.totalCaptureRequests = r.totalRecords;
  // Reached when the packet has records but none is a metadata-service query; without this check
  // an execute run could end as "applied" with nothing written.
  if (r.totalRecords == 0) {
    r.status = "blocked";
    r.blockingIssues.push_back("packet: no metadata-service query replacement records");
    return r;
  }
  // All or nothing: with three records of which one fails, passedArtifacts is 2, failedArtifacts
  // is 1 and writtenFiles stays 0.
  if (!r.blockingIssues.empty()) {
    r.status = "blocked";
    return r;
  }
  // The status set when the stage was opened is kept; only the warning is added.
  if (!execute) {
    r.warnings.push_back("Dry run only; MetadataService query scan source evidence files were not written.");
    return r;
  }
  for (const QueryScanWrite& w : writes) {
    try {
      // Dereferencing writer relies on the dry-run return above: only an execute run gets here,
      // and it holds the claim.
      WriteJSONArtifact(*writer, c.projectPath, w.sourcePath, w.artifact);
    } catch (const Error& e) {
      // Files already written stay in place: if the third of four writes fails, writtenFiles is 2
      // and the fourth is not tried.
      r.status = "blocked_artifact_write";
      r.blockingIssues.push_back(w.sourcePath + ": " + e.what());
      return r;
    }
    ++r.writtenFiles;
  }
  r.status = "applied";
  return r;
}

}  // namespace vellora::livereplay::capture
