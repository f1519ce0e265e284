// The source health report: the mirrored capture files of the source checklist summarised by
// readiness, artifact type, domain and operation and missing evidence section, with one status word
// for the whole set, the repair queues to save first, copy-ready commands for importing the
// complete sources and an operator packet. Reads what the checklist reads; writes nothing, marks
// nothing passed and calls no service.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vador/livereplay/contract/catalog.h"
#include "vador/livereplay/planning/options.h"
#include "vador/livereplay/planning/source_checklist_commands.h"
#include "vador/livereplay/planning/source_scan_head.h"

namespace vellora::vador {

struct setupSvcLiveReplaySourceChecklistResult;

inline constexpr std::string_view kSetupSvcLiveReplaySourceHealthMode = "setup-svc-live-replay-source-health";

// JSON: sourceReadiness, sourceFiles.
struct setupSvcLiveReplaySourceHealthReadiness {
  std::string sourceReadiness;
  int64_t sourceFiles = 0;
};

nlohmann::ordered_json toJSON(const setupSvcLiveReplaySourceHealthReadiness& row);

// JSON in field order; topMissingSections left out when empty.
struct setupSvcLiveReplaySourceHealthArtifactType {
  std::string artifactType;
  int64_t sourceFiles = 0;
  int64_t completeSourceFiles = 0;
  int64_t incompleteSourceFiles = 0;
  int64_t missingSourceFiles = 0;
  int64_t missingSectionKinds = 0;
  int64_t missingSectionInstances = 0;
  StringList topMissingSections;
};

nlohmann::ordered_json toJSON(const setupSvcLiveReplaySourceHealthArtifactType& row);

// JSON in field order; artifactTypes left out when empty.
struct setupSvcLiveReplaySourceHealthDomainOperation {
  std::string domain;
  std::string operation;
  int64_t sourceFiles = 0;
  int64_t completeSourceFiles = 0;
  int64_t incompleteSourceFiles = 0;
  int64_t missingSourceFiles = 0;
  StringList artifactTypes;
  int64_t missingSectionInstances = 0;
};

nlohmann::ordered_json toJSON(const setupSvcLiveReplaySourceHealthDomainOperation& row);

// JSON in field order; queueCommand left out when empty.
struct setupSvcLiveReplaySourceHealthMissingSection {
  std::string artifactType;
  std::string evidenceSection;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  std::string queueCommand;
};

nlohmann::ordered_json toJSON(const setupSvcLiveReplaySourceHealthMissingSection& row);

struct setupSvcLiveReplaySourceHealthTotals {
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  int64_t artifactTypes = 0;
  int64_t domainOperations = 0;
  int64_t completeSourceFiles = 0;
  int64_t incompleteSourceFiles = 0;
  int64_t missingSourceFiles = 0;
  int64_t importableSourceFiles = 0;
  int64_t repairRequiredSourceFiles = 0;
  int64_t missingSectionKinds = 0;
  int64_t missingSectionInstances = 0;
  bool canImportCompleteSources = false;
};

nlohmann::ordered_json toJSON(const setupSvcLiveReplaySourceHealthTotals& row);

// JSON in field order; repairQueues left out when empty.
struct setupSvcLiveReplaySourceHealthOperatorPacket {
  std::string purpose;
  int64_t sourceFiles = 0;
  int64_t completeSourceFiles = 0;
  int64_t incompleteSourceFiles = 0;
  int64_t missingSourceFiles = 0;
  std::vector<setupSvcLiveReplaySourceChecklistQueueCommand> repairQueues;
  std::string sourceExecutionCommand;
  std::string completeSourceChecklistCommand;
  std::string completionAuditCommand;
};

nlohmann::ordered_json toJSON(const setupSvcLiveReplaySourceHealthOperatorPacket& row);

// JSON in field order. filters left out when none; readiness, artifactTypes and domainOperations
// always ([] when empty); the missing-section rows (printed twice, as missingSections and
// missingEvidenceSectionCounts), repairQueues and readyImportCommands left out when empty.
struct setupSvcLiveReplaySourceHealthResult : setupSvcLiveReplaySourceScanHead {
  setupSvcLiveReplaySourceHealthResult()
      : setupSvcLiveReplaySourceScanHead(kSetupSvcLiveReplaySourceHealthMode,
                                         kSetupSvcLiveReplaySourceChecklistMode) {}

  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  int64_t sourceFilesPresent = 0;
  int64_t complete = 0;
  int64_t incomplete = 0;
  int64_t missing = 0;
  setupSvcLiveReplaySourceHealthTotals totals;
  std::vector<setupSvcLiveReplaySourceHealthReadiness> readiness;
  std::vector<setupSvcLiveReplaySourceHealthArtifactType> artifactTypes;
  std::vector<setupSvcLiveReplaySourceHealthDomainOperation> domainOperations;
  std::vector<setupSvcLiveReplaySourceHealthMissingSection> missingSections;
  std::vector<setupSvcLiveReplaySourceChecklistQueueCommand> repairQueues;
  StringList readyImportCommands;
  StringList recommendedRunbook;
  setupSvcLiveReplaySourceHealthOperatorPacket operatorPacket;
  StringList notes;
};

nlohmann::ordered_json toJSON(const setupSvcLiveReplaySourceHealthResult& result);

// The report for `project` (printed as given; read against `cwd`). Throws the option parser's and
// the source checklist's errors unchanged.
setupSvcLiveReplaySourceHealthResult buildSetupSvcLiveReplaySourceHealthResult(
    std::string_view project, std::string_view manifestPath, const std::vector<std::string>& args,
    const std::string& cwd = "");

// The report over a checklist already built for `options`.
setupSvcLiveReplaySourceHealthResult setupSvcLiveReplaySourceHealthFromChecklist(
    std::string_view project, const setupSvcLiveReplayGapOptions& options,
    const setupSvcLiveReplaySourceChecklistResult& checklist);

// Section name -> number of source files missing it.
using setupSvcLiveReplaySourceHealthSectionTally = std::map<std::string, int64_t>;

// The tally's section names, most frequent first, equal counts by name; the first `limit` when
// `limit` is above 0 and below the number of sections.
StringList setupSvcLiveReplaySourceHealthTopSections(const setupSvcLiveReplaySourceHealthSectionTally& tally,
                                                     int64_t limit);

// One section row per (normalised type, trimmed section) with both parts non-empty and a count
// above 0, by type then section; targetFiles is the size of the pair's target set.
std::vector<setupSvcLiveReplaySourceChecklistSectionCount>
setupSvcLiveReplaySourceHealthSectionCountsWithTargets(
    const std::map<std::string, setupSvcLiveReplaySourceHealthSectionTally>& tallies,
    const std::map<std::string, std::map<std::string, std::set<std::string>>>& targets);

// One row per section row and artifact type in it, with the queue command of the repair queue
// that has the same pair; more sourceFiles first, then type, then section (stable).
std::vector<setupSvcLiveReplaySourceHealthMissingSection> setupSvcLiveReplaySourceHealthMissingSections(
    const std::vector<setupSvcLiveReplaySourceChecklistSectionCount>& rows,
    const std::vector<setupSvcLiveReplaySourceChecklistQueueCommand>& queues);

// The option text appended to printed commands: "" with no filters, else a blank and the set
// filters (domain, operation, artifact type, source system, capture mode, evidence section,
// section status, source status, source readiness; never status), each option name as it is and
// each value through shellPath, so a value beginning with "--" is quoted too.
std::string setupSvcLiveReplaySourceHealthFilterSuffix(
    const std::optional<setupSvcLiveReplayCollectionPlanFilters>& filters);

}  // namespace vellora::vador
