// The MetadataService apply capture: for every metadata-service record of a packet that is not
// a query it files a replay-safe plan (or takes the plan id the record names), applies it and
// keeps MetadataService's apply answer, annotated with the record's domain and operation, the
// plan id and the datasource readiness, as an apply-result file under the operation-results
// folder. A dry run sends nothing and writes nothing; an execute run needs the exact phrase and
// a real MetadataService datasource, and changes the tenant's metadata.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/capture/service.h"
#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/apply_runs.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/evidence/datasource_readiness.h"
#include "metadata/connection.h"

namespace vellora::livereplay::capture {

inline constexpr std::string_view kApplyCaptureMode = contract::ApplyWord(contract::Stage::kApplyCapture);

// Where the apply capture writes its result files when the packet names no folder; the
// snapshot-from-changes stage looks there too, so the printed commands chain without an edit.
inline constexpr std::string_view kDefaultApplyResultsDir = contract::kDefaultApplyResultsDir;

// Each executed run writes into a folder of its own under the results folder, "run-" and a
// six-digit number one above the highest run there, so that a rerun (of the records that failed,
// say) never replaces an earlier run's files and the ids they hold. The folder is made with
// mkdir, which fails when another run made it first; that run keeps it and this one takes the
// next number. Run folders sort in the order they were made, which is the order the
// snapshot-from-changes stage walks them in: an id of a later run replaces an earlier one.
inline constexpr std::string_view kApplyRunFolderPrefix = contract::kApplyRunFolderPrefix;

// JSON in field order; planId, operationId, resultPath and issues left out when empty.
struct MetadataServiceApplyCaptureItem {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string planId;
  std::string operationId;
  std::string resultPath;
  std::string status;  // "ready", "applied", "skipped" or "failed"
  contract::StringList issues;
};

// JSON: the head without manifestPath, operationResultsDir, metadataServiceDatasource,
// totalRecords, then the capture tail with the artifacts.
// status: dry_run_ready, applied, blocked, blocked_metadata_service_datasource; no manifestPath.
struct MetadataServiceApplyCaptureResult : contract::ApplyHead, CaptureStageTail {
  std::string operationResultsDir;
  evidence::DatasourceReadiness metadataServiceDatasource;
  int64_t totalRecords = 0;
  std::vector<MetadataServiceApplyCaptureItem> artifacts;
  // Not in the JSON: each plan or apply request of the run whose outcome is unknown, as standard
  // error names it ("sent with its outcome unknown: ..." and the lines that lead on), so that a
  // dropped connection is said where an operator looks as well as in the result.
  std::vector<std::string> outcomeUnknown;
};

nlohmann::ordered_json ToJSON(const MetadataServiceApplyCaptureItem& item);
nlohmann::ordered_json ToJSON(const MetadataServiceApplyCaptureResult& result);

// The stage on the connection's project. Throws "refusing to capture MetadataService apply
// results without --approval <phrase>" for an execute run without the exact phrase, before
// anything is sent; every other outcome is a status of the result. The results folder is checked
// (inside the project, a folder that can be written) before anything is sent, and claimed by an
// executed run (its run folder); a dry run and an executed run alike refuse a folder that fails
// the check ("operationResultsDir: <refusal>", status "blocked", nothing sent). `input_file` is the
// file the packet was read from, as typed after "@" ("" for a packet given inline): a dry run's
// next commands name it.
//
// The way on of an executed run is built from what it knows, beside its run folder: a record the
// service applied (its result file written or not) joins the hydrate packet of every record
// applied across the runs of the folder, with the operation id its answer named, and is never
// sent again by a later run of the folder (it is listed "skipped", "appliedInEarlierRun"); a
// record known not applied joins the batch of the records not applied; a record whose apply was
// sent and never answered whole joins the outcome-unknown batch, on which the stage looks each
// plan up (GET) and applies nothing. The next commands name those files: `hydrateSnapshots` when
// any record was applied, `captureApplyResults` only when a record is known not applied,
// `findOutApplyOutcomes` when an outcome is unknown. A stop names the same, and the request in
// flight or the answer that arrived.
MetadataServiceApplyCaptureResult BuildMetadataServiceApplyCaptureResult(metadata::Client& c,
                                                                         const nlohmann::json& packet,
                                                                         bool execute,
                                                                         std::string_view approval,
                                                                         std::string_view input_file = "");

// The record's non-empty "planRequest" object, else that of its "captureTask", "task" or
// "metadataServiceCaptureTask" object, else the replay-safe plan request of the domain and
// operation (none for a query or a write without a fixture).
std::optional<nlohmann::json> MetadataServiceApplyCapturePlanRequest(const nlohmann::json& record,
                                                                     std::string_view domain,
                                                                     std::string_view operation);

// The record's "planId" or "metadataServicePlanId"; else the "planId" (failing that "id") of
// the first of its "plan", "planResponse", "metadataServicePlan", "result", "response" objects
// that holds one. Integers keep their digits. "" when none.
std::string MetadataServiceApplyCapturePlanID(const nlohmann::json& record);

// The folder (a run's own) joined with StableName(domain + "-" + operation) + ".json", or
// "-<n>.json" for the n-th name of that base in one run; raises the base's count in `counter`.
std::string MetadataServiceApplyCaptureResultPath(std::string_view directory, std::string_view domain,
                                                  std::string_view operation,
                                                  std::map<std::string, int>& counter);

// The run folder an executed run would take now under `directory` (resolved against the
// project): `directory` joined with the next free run name. Reads the folder, makes nothing.
std::string NextApplyRunFolder(std::string_view project, std::string_view directory, const std::string& cwd = "");

// Makes this run's own folder under `directory`, inside the project, through the tree's writer,
// and returns it as `directory` joined with its name, after removing the temporary files that
// killed runs left in the run folders there. Throws the refusal of a folder outside the project,
// or the file system's error.
std::string ClaimApplyRunFolder(const contract::TreeWriter& writer, std::string_view project,
                                std::string_view directory);

}  // namespace vellora::livereplay::capture
