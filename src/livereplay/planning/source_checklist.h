// The source checklist: the worklist's replacement records regrouped by mirrored capture file, the
// file under captures/ an operator must fill with real replay evidence before importing it. Each
// source file is listed once with everything it must hold and the worklist files that name it;
// around them, counts by artifact type, readiness and missing section, the repair queues with
// their paged save commands, the page-save script and an operator packet. Reads what the worklist
// reads; writes nothing and calls no service.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/fixtures/capture_task.h"
#include "livereplay/planning/gap_commands.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/source_checklist_commands.h"
#include "livereplay/planning/source_scan_head.h"
#include "livereplay/planning/worklist.h"

namespace vellora::livereplay::planning {

// One mirrored source file. JSON in field order; the seven lists left out when empty.
struct SourceChecklistItem {
  std::string sourcePath;
  std::string targetPath;
  std::string sourceReadiness;
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string requiredShapeKey;
  std::string manifestStatusField;
  std::string replacementStatusTarget;
  contract::StringList missingEvidenceSections;
  contract::StringList requiredEvidenceSections;
  contract::StringList requiredTables;
  contract::StringList runtimeEffects;
  contract::StringList queryReadbackExpectations;
  contract::StringList worklistFiles;
  fixtures::ArtifactCaptureTask captureTask;
  contract::StringList checklist;
};

nlohmann::ordered_json ToJSON(const SourceChecklistItem& item);

// Puts the item's members, in the order of its JSON form, through `out`, a record writer
// (jsonx/record_tree.h).
template <class Out>
void PutMembers(Out& out, const SourceChecklistItem& i) {
  auto texts = [&out](std::string_view key, const contract::StringList& list) {
    if (!list.empty()) out.PutTexts(key, list);
  };
  out.PutText("sourcePath", i.sourcePath);
  out.PutText("targetPath", i.targetPath);
  out.PutText("sourceReadiness", i.sourceReadiness);
  out.PutText("domain", i.domain);
  out.PutText("operation", i.operation);
  out.PutText("artifactType", i.artifactType);
  out.PutText("requiredShapeKey", i.requiredShapeKey);
  out.PutText("manifestStatusField", i.manifestStatusField);
  out.PutText("replacementStatusTarget", i.replacementStatusTarget);
  texts("missingEvidenceSections", i.missingEvidenceSections);
  texts("requiredEvidenceSections", i.requiredEvidenceSections);
  texts("requiredTables", i.requiredTables);
  texts("runtimeEffects", i.runtimeEffects);
  texts("queryReadbackExpectations", i.queryReadbackExpectations);
  texts("worklistFiles", i.worklistFiles);
  out.PutRecord("captureTask", [&](auto& task) { PutMembers(task, i.captureTask); });
  texts("checklist", i.checklist);
}

// JSON: artifactType, records, sourceFiles, targetFiles.
struct SourceChecklistArtifactTypeCount {
  std::string artifactType;
  int64_t records = 0;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
};

nlohmann::ordered_json ToJSON(const SourceChecklistArtifactTypeCount& row);

// JSON: sourceReadiness, records, sourceFiles.
struct SourceChecklistReadinessCount {
  std::string sourceReadiness;
  int64_t records = 0;
  int64_t sourceFiles = 0;
};

nlohmann::ordered_json ToJSON(const SourceChecklistReadinessCount& row);

// JSON: inputWorklists (always 1), worklistQueues, worklistBatches, replacementRecords,
// uniqueSourceFiles, uniqueTargetFiles.
struct SourceChecklistTotals {
  int64_t inputWorklists = 1;
  int64_t worklistQueues = 0;
  int64_t worklistBatches = 0;
  int64_t replacementRecords = 0;
  int64_t uniqueSourceFiles = 0;
  int64_t uniqueTargetFiles = 0;
};

nlohmann::ordered_json ToJSON(const SourceChecklistTotals& totals);

// JSON in field order; the queue and page fields left out when empty, postCaptureCommands null
// when absent.
struct SourceChecklistOperatorPacket {
  std::string purpose;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  int64_t replacementRecords = 0;
  int64_t worklistQueues = 0;
  int64_t worklistBatches = 0;
  int64_t missingSectionKinds = 0;
  int64_t nextQueueCount = 0;
  int64_t repairQueueCount = 0;
  std::string suggestedChecklistPath;
  std::string saveChecklistCommand;
  std::vector<SourceChecklistQueueCommand> nextSourceQueueCommands;
  contract::StringList pageWorklistSaveCommands;
  contract::StringList pageSourceChecklistSaveCommands;
  std::string pageSaveScript;
  std::string pageSaveScriptPath;
  std::string savePageSaveScriptCommand;
  std::string sourceRoot;
  std::string captureRoot;
  std::optional<contract::StringList> postCaptureCommands;
  contract::StringList stopConditions;
};

nlohmann::ordered_json ToJSON(const SourceChecklistOperatorPacket& packet);

// JSON in field order; filters, the section rows, queues, page lists and the page-save script
// (and its path and save command) left out when empty; sources and the two count lists always.
struct SourceChecklistResult : SourceScanHead {
  SourceChecklistResult() : SourceScanHead(kSourceChecklistMode, kWorklistMode) {}

  SourceChecklistTotals totals;
  int64_t missingSectionKinds = 0;
  int64_t nextQueueCount = 0;
  std::vector<SourceChecklistArtifactTypeCount> artifactTypeCounts;
  std::vector<SourceChecklistReadinessCount> sourceReadinessCounts;
  std::vector<SourceChecklistSectionCount> missingEvidenceSectionCounts;
  std::vector<SourceChecklistQueueCommand> nextSourceQueueCommands;
  contract::StringList pageWorklistSaveCommands;
  contract::StringList pageSourceChecklistSaveCommands;
  std::string pageSaveScript;
  std::string pageSaveScriptPath;
  std::string savePageSaveScriptCommand;
  std::vector<SourceChecklistItem> sources;
  SourceChecklistOperatorPacket operatorPacket;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const SourceChecklistResult& result);

// Prints ToJSON(result) in the house form (two-space indentation, a final line feed) without
// building it.
void PrintSourceChecklist(std::ostream& out, const SourceChecklistResult& result);

// How much of a checklist its caller reads.
enum class ChecklistScope {
  kWhole,
  // The head, the totals, the artifact-type and readiness counts and the sources; the section
  // counts, queue and page commands, page-save script and operator packet are left empty.
  kSources,
};

// The checklist for `project` (printed as given; read against `cwd`). Throws the option parser's
// errors and the worklist's, unchanged.
SourceChecklistResult BuildSourceChecklistResult(std::string_view project, std::string_view manifest_path,
                                                 const std::vector<std::string>& args,
                                                 const std::string& cwd = "",
                                                 ChecklistScope scope = ChecklistScope::kWhole);

// The checklist for options already parsed (`parsed.manifestPath` trimmed, as ParseGapArgs leaves
// it), what a sibling planning word calls. Throws the worklist's errors.
SourceChecklistResult BuildSourceChecklistResult(std::string_view project, const ParsedGapArgs& parsed,
                                                 const std::string& cwd = "",
                                                 ChecklistScope scope = ChecklistScope::kWhole);

// A test seam: the checklist of a worklist already built for `options`, grouped from the whole
// worklist, for the tests to compare with the one BuildSourceChecklistResult gathers record by
// record. Nothing shipped calls it.
SourceChecklistResult SourceChecklistFromWorklistForTesting(std::string_view project,
                                                            const GapOptions& options,
                                                            const WorklistResult& worklist);

// Whether a capture task passes the --source-system and --capture-mode filters: each, when set,
// equal to the task's trimmed text, letter case included.
bool SourceCaptureMatches(const GapOptions& options, const fixtures::ArtifactCaptureTask& task);

// Sorts the item's seven lists in byte order.
void SortChecklistItem(SourceChecklistItem& item);

// The missing-section rows of the ordered items, ascending by section; items with an empty source
// path are left out.
std::vector<SourceChecklistSectionCount> SourceChecklistMissingSectionCounts(
    const std::vector<SourceChecklistItem>& items);

// The packet's purpose, suggested checklist path and save command, roots, post-capture commands
// and stop conditions; counts and queue and page fields left for the caller.
SourceChecklistOperatorPacket SourceChecklistOperatorPacketFor(std::string_view project,
                                                               std::string_view manifest_path,
                                                               const GapOptions& options,
                                                               const GapCommands& next);

}  // namespace vellora::livereplay::planning
