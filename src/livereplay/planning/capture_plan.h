// The capture plan: the read-only inventory of capture work. Each evidence file of the replay
// packet is listed once with where its mirrored capture source lives under "captures", whether
// that source exists and holds every required section, and what a capture must contain (shape
// key, status field, catalog lists, capture task, replacement checklist). Pages with the planning
// options, summarises the sources per artifact type and section with queue commands, and carries
// an operator packet that saves and imports a worklist of complete captures. Calls no service and
// writes nothing.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/fixtures/capture_task.h"
#include "livereplay/planning/gap_commands.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/queues.h"
#include "livereplay/planning/worklist_paths.h"

namespace vellora::livereplay::planning {

inline constexpr std::string_view kCapturePlanMode = contract::ScanWord(contract::Stage::kCapturePlan);

// JSON in field order, all integers. The first five describe the whole packet, the others the
// artifacts that passed the filters (all pages).
struct CapturePlanTotals {
  int64_t artifactFiles = 0;
  int64_t sourceFilesPresent = 0;
  int64_t sourceFilesMissing = 0;
  int64_t sourceFilesComplete = 0;
  int64_t sourceFilesIncomplete = 0;
  int64_t filteredArtifactFiles = 0;
  int64_t queryReadbackArtifacts = 0;
  int64_t setupSvcArtifacts = 0;
  int64_t metadataServiceArtifacts = 0;
  int64_t normalizedDiffArtifacts = 0;
  int64_t cleanupArtifacts = 0;
  int64_t sourceEvidenceSections = 0;
  int64_t sourceEvidencePresent = 0;
  int64_t sourceEvidenceMissing = 0;
};

nlohmann::ordered_json ToJSON(const CapturePlanTotals& totals);

// JSON in field order; sourceEvidenceSections, missingEvidenceSections and the three catalog
// lists left out when empty.
struct CapturePlanArtifact {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string path;
  std::string suggestedSourcePath;
  bool suggestedSourceExists = false;
  std::string sourceReadiness;
  std::string requiredShapeKey;
  std::string manifestStatusField;
  contract::StringList requiredEvidenceSections;
  std::vector<evidence::EvidenceSectionStatus> sourceEvidenceSections;
  contract::StringList missingEvidenceSections;
  contract::StringList requiredTables;
  contract::StringList runtimeEffects;
  contract::StringList queryReadbackExpectations;
  fixtures::ArtifactCaptureTask captureTask;
  contract::StringList checklist;
};

nlohmann::ordered_json ToJSON(const CapturePlanArtifact& artifact);

// JSON in field order; filters left out when absent, the two section lists when empty,
// artifacts written as null when the page is empty.
struct CapturePlanResult {
  std::string mode{kCapturePlanMode};
  std::string project;
  bool readOnly = true;
  std::string status;
  std::string manifestPath;
  std::string sourceRoot;
  std::string captureRoot;
  CapturePlanTotals totals;
  std::optional<CollectionPlanFilters> filters;
  int64_t nextArtifactOffset = 0;
  int64_t nextArtifactLimit = 0;
  int64_t totalNextArtifacts = 0;
  int64_t omittedNextArtifacts = 0;
  CollectionPlanPageCommands pageCommands;
  WorklistOperatorPacket operatorPacket;
  std::vector<EvidenceSectionSummary> sourceEvidenceSections;
  std::vector<EvidenceSectionQueue> sourceMissingSectionQueues;
  std::vector<CapturePlanArtifact> artifacts;
  contract::StringList recommendedNextSteps;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const CapturePlanResult& result);

// The gap report's seven next commands for the project and manifest path.
GapCommands CapturePlanGapCommands(std::string_view project, std::string_view manifest_path,
                                   const std::string& cwd = "");

// Adds one to the counter of the normalised type; other types are counted nowhere.
void AccumulateCapturePlanTypeTotals(CapturePlanTotals& totals, std::string_view artifact_type);

// The plan for `project` (printed as given; files read against `cwd` when it is relative) with the
// planning words after the scan word. Throws the option parser's errors and the refusal of the
// status, source-system, capture-mode and batch options; nothing else fails.
CapturePlanResult BuildCapturePlanResult(std::string_view project, std::string_view manifest_path,
                                         const std::vector<std::string>& args, const std::string& cwd = "");

}  // namespace vellora::livereplay::planning
