/*
 * Turns the packet's totals, groups, operator batches and runbook steps into ordered JSON. The
 * object keeps insertion order, so the sequence of statements in each converter is the printed
 * field order, and moving a line changes the document. A group is written by the header's member
 * list through a record writer; a batch opens with the same group head and then appends its own
 * keys directly. Batches and steps share one helper for their capture keys.
 */
#include "livereplay/planning/source_execution_packet_records.h"

#include "jsonx/record_tree.h"
#include "livereplay/planning/worklist_json.h"

namespace vellora::livereplay::planning {

using nlohmann::ordered_json;

namespace {

// A zero count leaves no key, so a reader of the JSON has to take a missing count as 0.
void PutCount(ordered_json& out, const char* key, int64_t value) {
  if (value != 0) out[key] = value;
}

// The capture part a batch and a step share: readiness record, manual flag, capture commands.
template <typename T>
void PutCapture(ordered_json& out, const T& r) {
  // The test guards the dereference as well as the key: an empty optional must not be read.
  if (r.metadataServiceDatasource) out["metadataServiceDatasource"] = ToJSON(*r.metadataServiceDatasource);
  if (r.manualCaptureRequired) out["manualCaptureRequired"] = true;
  PutNonEmpty(out, "dryRunCaptureCommand", r.dryRunCaptureCommand);
  PutNonEmpty(out, "executeCaptureCommand", r.executeCaptureCommand);
  PutNonEmpty(out, "findOutApplyOutcomesCommand", r.findOutApplyOutcomesCommand);
  PutNonEmpty(out, "hydrateSnapshotsCommand", r.hydrateSnapshotsCommand);
}

// Returns the head as a plain ordered object, so the caller can go on adding keys after it.
template <typename T>
ordered_json GroupHead(const T& r) {
  return jsonx::MakeRecord([&](auto& out) { PutGroupHead(out, r); });
}

}  // namespace

// With incomplete 2, complete 1 and missing 0, the first two keys appear and missingSourceFiles is
// absent, while a zero in the other counts is still printed.
ordered_json ToJSON(const SourceExecutionPacketTotals& t) {
  ordered_json out{{"sourceFiles", t.sourceFiles}, {"targetFiles", t.targetFiles}};
  PutCount(out, "incompleteSourceFiles", t.incompleteSourceFiles);
  PutCount(out, "completeSourceFiles", t.completeSourceFiles);
  PutCount(out, "missingSourceFiles", t.missingSourceFiles);
  out["artifactTypes"] = t.artifactTypes;
  out["domainOperations"] = t.domainOperations;
  out["evidenceSections"] = t.evidenceSections;
  out["captureGroups"] = t.captureGroups;
  out["groupedSourceFiles"] = t.groupedSourceFiles;
  out["groupedTargetFiles"] = t.groupedTargetFiles;
  return out;
}

ordered_json ToJSON(const SourceExecutionPacketGroup& g) {
  return jsonx::MakeRecord([&](auto& out) { PutMembers(out, g); });
}

ordered_json ToJSON(const SourceExecutionOperatorBatch& b) {
  ordered_json out = GroupHead(b);
  out["batchPath"] = b.batchPath;
  out["suggestedBatchPath"] = b.suggestedBatchPath;
  out["saveBatchCommand"] = b.saveBatchCommand;
  out["suggestedImportBatchPath"] = b.suggestedImportBatchPath;
  out["saveImportBatchCommand"] = b.saveImportBatchCommand;
  out["nextAction"] = b.nextAction;
  PutCapture(out, b);
  out["postCaptureCheckCommand"] = b.postCaptureCheckCommand;
  out["dryRunImportCommand"] = b.dryRunImportCommand;
  out["approvedImportCommand"] = b.approvedImportCommand;
  out["completionAuditCommand"] = b.completionAuditCommand;
  return out;
}

// Cannot start from GroupHead, because order comes first and dependsOn sits between artifactType
// and sourceSystem. A member added to the group head must therefore be added here by hand.
ordered_json ToJSON(const SourceExecutionRunbookStep& s) {
  ordered_json out{{"order", s.order}, {"artifactType", s.artifactType}};
  PutNonEmpty(out, "dependsOn", s.dependsOn);
  out["sourceSystem"] = s.sourceSystem;
  out["captureMode"] = s.captureMode;
  out["sourceFiles"] = s.sourceFiles;
  out["targetFiles"] = s.targetFiles;
  out["domainOperations"] = s.domainOperations;
  PutNonEmpty(out, "evidenceSections", s.evidenceSections);
  out["gate"] = s.gate;
  out["nextAction"] = s.nextAction;
  PutCapture(out, s);
  out["batchPath"] = s.batchPath;
  out["suggestedBatchPath"] = s.suggestedBatchPath;
  out["saveBatchCommand"] = s.saveBatchCommand;
  out["suggestedImportBatchPath"] = s.suggestedImportBatchPath;
  out["saveImportBatchCommand"] = s.saveImportBatchCommand;
  out["postCaptureCheckCommand"] = s.postCaptureCheckCommand;
  out["dryRunImportCommand"] = s.dryRunImportCommand;
  out["approvedImportCommand"] = s.approvedImportCommand;
  out["completionAuditCommand"] = s.completionAuditCommand;
  return out;
}

}  // namespace vellora::livereplay::planning
