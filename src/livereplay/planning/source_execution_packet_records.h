// The records of the source execution packet: the packet totals, one group of mirrored sources
// per artifact type, capture mode and source system, the operator batch of a group and the
// runbook step built from both. Plain data with their JSON forms.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/evidence/datasource_readiness.h"
#include "livereplay/planning/source_checklist.h"

namespace vellora::livereplay::planning {

// JSON in field order; the three readiness counts left out when 0.
struct SourceExecutionPacketTotals {
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  int64_t incompleteSourceFiles = 0;
  int64_t completeSourceFiles = 0;
  int64_t missingSourceFiles = 0;
  int64_t artifactTypes = 0;
  int64_t domainOperations = 0;
  int64_t evidenceSections = 0;
  int64_t captureGroups = 0;
  int64_t groupedSourceFiles = 0;
  int64_t groupedTargetFiles = 0;
};

nlohmann::ordered_json ToJSON(const SourceExecutionPacketTotals& totals);

// JSON in field order; the four unions left out when empty, items always written.
struct SourceExecutionPacketGroup {
  std::string artifactType;
  std::string sourceSystem;
  std::string captureMode;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  int64_t domainOperations = 0;
  contract::StringList evidenceSections;
  contract::StringList requiredTables;
  contract::StringList runtimeEffects;
  contract::StringList queryReadbackExpectations;
  std::string suggestedBatchPath;
  std::string saveBatchCommand;
  std::string postCaptureCheckCommand;
  std::vector<SourceChecklistItem> items;
  // Not printed: the readiness of the group's batch and the batch command without its target,
  // so scripts never have to cut a target back out of the printed text.
  std::string readiness;
  std::string saveBatchCommandProper;
};

nlohmann::ordered_json ToJSON(const SourceExecutionPacketGroup& group);

// The members a group and its operator batch open with, put through `out`, a record writer
// (jsonx/record_tree.h): the key, the three counts, the sections (left out when empty).
template <class Out, class Group>
void PutGroupHead(Out& out, const Group& g) {
  out.PutText("artifactType", g.artifactType);
  out.PutText("sourceSystem", g.sourceSystem);
  out.PutText("captureMode", g.captureMode);
  out.PutInt("sourceFiles", g.sourceFiles);
  out.PutInt("targetFiles", g.targetFiles);
  out.PutInt("domainOperations", g.domainOperations);
  if (!g.evidenceSections.empty()) out.PutTexts("evidenceSections", g.evidenceSections);
}

// Puts the group's members, in the order of its JSON form, through the record writer `out`.
template <class Out>
void PutMembers(Out& out, const SourceExecutionPacketGroup& g) {
  PutGroupHead(out, g);
  if (!g.requiredTables.empty()) out.PutTexts("requiredTables", g.requiredTables);
  if (!g.runtimeEffects.empty()) out.PutTexts("runtimeEffects", g.runtimeEffects);
  if (!g.queryReadbackExpectations.empty())
    out.PutTexts("queryReadbackExpectations", g.queryReadbackExpectations);
  out.PutText("suggestedBatchPath", g.suggestedBatchPath);
  out.PutText("saveBatchCommand", g.saveBatchCommand);
  out.PutText("postCaptureCheckCommand", g.postCaptureCheckCommand);
  out.PutRecords("items", g.items, [](auto& item, const SourceChecklistItem& i) { PutMembers(item, i); });
}

// JSON in field order; evidenceSections, the readiness record, manualCaptureRequired and the two
// capture commands left out when empty.
struct SourceExecutionOperatorBatch {
  std::string artifactType;
  std::string sourceSystem;
  std::string captureMode;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  int64_t domainOperations = 0;
  contract::StringList evidenceSections;
  std::string batchPath;
  std::string suggestedBatchPath;
  std::string saveBatchCommand;
  std::string suggestedImportBatchPath;
  std::string saveImportBatchCommand;
  std::string nextAction;
  std::optional<evidence::DatasourceReadiness> metadataServiceDatasource;
  bool manualCaptureRequired = false;
  std::string dryRunCaptureCommand;
  std::string executeCaptureCommand;
  // The apply capture's group, once a run applied records: the hydrate of every record applied;
  // once a run left an apply's outcome unknown: the look-up of its plan, which applies nothing.
  std::string findOutApplyOutcomesCommand;
  std::string hydrateSnapshotsCommand;
  std::string postCaptureCheckCommand;
  std::string dryRunImportCommand;
  std::string approvedImportCommand;
  std::string completionAuditCommand;
  // Not printed: the import batch command without its target.
  std::string saveImportBatchCommandProper;
};

nlohmann::ordered_json ToJSON(const SourceExecutionOperatorBatch& batch);

// One runbook step. JSON in field order; dependsOn, evidenceSections, the readiness record,
// manualCaptureRequired and the two capture commands left out when empty.
struct SourceExecutionRunbookStep {
  int64_t order = 0;
  std::string artifactType;
  contract::StringList dependsOn;
  std::string sourceSystem;
  std::string captureMode;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  int64_t domainOperations = 0;
  contract::StringList evidenceSections;
  std::string gate;
  std::string nextAction;
  std::optional<evidence::DatasourceReadiness> metadataServiceDatasource;
  bool manualCaptureRequired = false;
  std::string dryRunCaptureCommand;
  std::string executeCaptureCommand;
  std::string findOutApplyOutcomesCommand;
  std::string hydrateSnapshotsCommand;
  std::string batchPath;
  std::string suggestedBatchPath;
  std::string saveBatchCommand;
  std::string suggestedImportBatchPath;
  std::string saveImportBatchCommand;
  std::string postCaptureCheckCommand;
  std::string dryRunImportCommand;
  std::string approvedImportCommand;
  std::string completionAuditCommand;
};

nlohmann::ordered_json ToJSON(const SourceExecutionRunbookStep& step);

}  // namespace vellora::livereplay::planning
