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

#include "livereplay/import/items.h"
#include "livereplay/import/repair_queues.h"

namespace vellora::livereplay::import {

// One failed source file. JSON in declaration order; missingEvidenceSections, issues and
// captureTask left out when empty.
struct EvidenceImportSourceRepair {
  std::string path;
  std::string targetPath;
  std::string domain;
  std::string operation;
  std::string artifactType;
  contract::StringList missingEvidenceSections;
  contract::StringList issues;
  nlohmann::json captureTask;  // the record's object, unchanged; null when absent
};

// JSON in declaration order; failedArtifacts and repairQueueCount always, the lists when not empty.
struct EvidenceImportRepair {
  int64_t failedArtifacts = 0;
  std::vector<EvidenceImportIssueCount> issueCounts;
  std::vector<EvidenceImportSectionCount> missingEvidenceSections;
  std::vector<EvidenceImportIssueCount> artifactTypes;
  int64_t repairQueueCount = 0;
  std::vector<EvidenceImportRepairQueue> repairQueues;
  std::vector<EvidenceImportSourceRepair> sourceFiles;
};

nlohmann::ordered_json ToJSON(const EvidenceImportRepair& repair);

// Counts the rows whose status is "failed" (the others are passed over), looking each row's
// record up in the packet by its contract path.
EvidenceImportRepair BuildEvidenceImportRepairSummary(std::string_view project_path,
                                                      std::string_view manifest_path,
                                                      const nlohmann::json& packet,
                                                      const std::vector<EvidenceImportResult>& rows);

}  // namespace vellora::livereplay::import
