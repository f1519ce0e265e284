// The repair summary of a blocked evidence import: how many artifact rows failed, their issue
// families, artifact types and missing evidence sections counted, one entry per failed source
// file, and the repair queues those sections call for. Computed from the rows and the packet
// only: nothing is read or written.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "vador/livereplay/import/items.h"
#include "vador/livereplay/import/repair_queues.h"

namespace vellora::vador {

// One failed source file. JSON in declaration order; missingEvidenceSections, issues and
// captureTask left out when empty.
struct setupSvcLiveReplayEvidenceImportSourceRepair {
  std::string path;
  std::string targetPath;
  std::string domain;
  std::string operation;
  std::string artifactType;
  StringList missingEvidenceSections;
  StringList issues;
  nlohmann::json captureTask;  // the record's object, unchanged; null when absent
};

// JSON in declaration order; failedArtifacts and repairQueueCount always, the lists when not empty.
struct setupSvcLiveReplayEvidenceImportRepair {
  int64_t failedArtifacts = 0;
  std::vector<setupSvcLiveReplayEvidenceImportIssueCount> issueCounts;
  std::vector<setupSvcLiveReplayEvidenceImportSectionCount> missingEvidenceSections;
  std::vector<setupSvcLiveReplayEvidenceImportIssueCount> artifactTypes;
  int64_t repairQueueCount = 0;
  std::vector<setupSvcLiveReplayEvidenceImportRepairQueue> repairQueues;
  std::vector<setupSvcLiveReplayEvidenceImportSourceRepair> sourceFiles;
};

nlohmann::ordered_json toJSON(const setupSvcLiveReplayEvidenceImportRepair& repair);

// Counts the rows whose status is "failed" (the others are passed over), looking each row's
// record up in the packet by its contract path.
setupSvcLiveReplayEvidenceImportRepair buildSetupSvcLiveReplayEvidenceImportRepairSummary(
    std::string_view projectPath, std::string_view manifestPath, const nlohmann::json& packet,
    const std::vector<setupSvcLiveReplayEvidenceImportResult>& rows);

}  // namespace vellora::vador
