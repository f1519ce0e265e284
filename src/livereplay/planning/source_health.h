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

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/source_checklist_commands.h"
#include "livereplay/planning/source_scan_head.h"

namespace vellora::livereplay::planning {

struct SourceChecklistResult;

inline constexpr std::string_view kSourceHealthMode = contract::ScanWord(contract::Stage::kSourceHealth);

// JSON: sourceReadiness, sourceFiles.
struct SourceHealthReadiness {
  std::string sourceReadiness;
  int64_t sourceFiles = 0;
};

nlohmann::ordered_json ToJSON(const SourceHealthReadiness& row);

// JSON in field order; topMissingSections left out when empty.
struct SourceHealthArtifactType {
  std::string artifactType;
  int64_t sourceFiles = 0;
  int64_t completeSourceFiles = 0;
  int64_t incompleteSourceFiles = 0;
  int64_t missingSourceFiles = 0;
  int64_t missingSectionKinds = 0;
  int64_t missingSectionInstances = 0;
  contract::StringList topMissingSections;
};

nlohmann::ordered_json ToJSON(const SourceHealthArtifactType& row);

// JSON in field order; artifactTypes left out when empty.
struct SourceHealthDomainOperation {
  std::string domain;
  std::string operation;
  int64_t sourceFiles = 0;
  int64_t completeSourceFiles = 0;
  int64_t incompleteSourceFiles = 0;
  int64_t missingSourceFiles = 0;
  contract::StringList artifactTypes;
  int64_t missingSectionInstances = 0;
};

nlohmann::ordered_json ToJSON(const SourceHealthDomainOperation& row);

// JSON in field order; queueCommand left out when empty.
struct SourceHealthMissingSection {
  std::string artifactType;
  std::string evidenceSection;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  std::string queueCommand;
};

nlohmann::ordered_json ToJSON(const SourceHealthMissingSection& row);

struct SourceHealthTotals {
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

nlohmann::ordered_json ToJSON(const SourceHealthTotals& row);

// JSON in field order; repairQueues left out when empty.
struct SourceHealthOperatorPacket {
  std::string purpose;
  int64_t sourceFiles = 0;
  int64_t completeSourceFiles = 0;
  int64_t incompleteSourceFiles = 0;
  int64_t missingSourceFiles = 0;
  std::vector<SourceChecklistQueueCommand> repairQueues;
  std::string sourceExecutionCommand;
  std::string completeSourceChecklistCommand;
  std::string completionAuditCommand;
};

nlohmann::ordered_json ToJSON(const SourceHealthOperatorPacket& row);

// JSON in field order. filters left out when none; readiness, artifactTypes and domainOperations
// always ([] when empty); the missing-section rows (printed twice, as missingSections and
// missingEvidenceSectionCounts), repairQueues and readyImportCommands left out when empty.
struct SourceHealthResult : SourceScanHead {
  SourceHealthResult() : SourceScanHead(kSourceHealthMode, kSourceChecklistMode) {}

  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  int64_t sourceFilesPresent = 0;
  int64_t complete = 0;
  int64_t incomplete = 0;
  int64_t missing = 0;
  SourceHealthTotals totals;
  std::vector<SourceHealthReadiness> readiness;
  std::vector<SourceHealthArtifactType> artifactTypes;
  std::vector<SourceHealthDomainOperation> domainOperations;
  std::vector<SourceHealthMissingSection> missingSections;
  std::vector<SourceChecklistQueueCommand> repairQueues;
  contract::StringList readyImportCommands;
  contract::StringList recommendedRunbook;
  SourceHealthOperatorPacket operatorPacket;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const SourceHealthResult& result);

// The report for `project` (printed as given; read against `cwd`). Throws the option parser's and
// the source checklist's errors unchanged.
SourceHealthResult BuildSourceHealthResult(std::string_view project, std::string_view manifest_path,
                                           const std::vector<std::string>& args, const std::string& cwd = "");

// The report over a checklist already built for `options`.
SourceHealthResult SourceHealthFromChecklist(std::string_view project, const GapOptions& options,
                                             const SourceChecklistResult& checklist);

// Section name -> number of source files missing it.
using SourceHealthSectionTally = std::map<std::string, int64_t>;

// The tally's section names, most frequent first, equal counts by name; the first `limit` when
// `limit` is above 0 and below the number of sections.
contract::StringList SourceHealthTopSections(const SourceHealthSectionTally& tally, int64_t limit);

// One section row per (normalised type, trimmed section) with both parts non-empty and a count
// above 0, by type then section; targetFiles is the size of the pair's target set.
std::vector<SourceChecklistSectionCount> SourceHealthSectionCountsWithTargets(
    const std::map<std::string, SourceHealthSectionTally>& tallies,
    const std::map<std::string, std::map<std::string, std::set<std::string>>>& targets);

// One row per section row and artifact type in it, with the queue command of the repair queue
// that has the same pair; more sourceFiles first, then type, then section (stable).
std::vector<SourceHealthMissingSection> SourceHealthMissingSections(
    const std::vector<SourceChecklistSectionCount>& rows,
    const std::vector<SourceChecklistQueueCommand>& queues);

// The option text appended to printed commands: "" with no filters, else a blank and the set
// filters (domain, operation, artifact type, source system, capture mode, evidence section,
// section status, source status, source readiness; never status), each option name as it is and
// each value through ShellPath, so a value beginning with "--" is quoted too.
std::string SourceHealthFilterSuffix(const std::optional<CollectionPlanFilters>& filters);

}  // namespace vellora::livereplay::planning
