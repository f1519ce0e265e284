// The worklist: the read-only unit of evidence replacement. It takes the missing-section queues of
// the gap report's collection plan, keeps those the options select, and expands each into batches
// (pages of the artifacts whose evidence file lacks the section). Every batch carries the command
// that prints just that batch, a file to save it to, the evidence-import commands for that file,
// and one replacement record per artifact naming its mirrored capture source under "captures".
// A saved worklist is a packet the evidence import reads back. Reads the manifest, the evidence
// files and the mirrored sources; writes nothing and calls no service.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/fixtures/capture_task.h"
#include "livereplay/planning/collection_plan.h"
#include "livereplay/planning/gap_commands.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/queues.h"
#include "livereplay/planning/worklist_paths.h"

namespace vellora::livereplay::planning {

inline constexpr std::string_view kWorklistMode = contract::ScanWord(contract::Stage::kWorklist);

// JSON in field order, all written.
struct WorklistTotals {
  int64_t queues = 0;
  int64_t batches = 0;
  int64_t artifacts = 0;
  int64_t uniqueArtifactFiles = 0;
  int64_t duplicateArtifactRecords = 0;
  int64_t sourceFilesPresent = 0;
  int64_t sourceFilesMissing = 0;
  int64_t sourceFilesComplete = 0;
  int64_t sourceFilesIncomplete = 0;
  int64_t missingSections = 0;
  int64_t queryReadbackQueues = 0;
  int64_t queryReadbackArtifacts = 0;
  int64_t omittedBatches = 0;
};

nlohmann::ordered_json ToJSON(const WorklistTotals& totals);

// One artifact to replace and where its capture is mirrored. JSON in field order:
// suggestedSourcePath, sourceEvidenceSections, missingEvidenceSections and the three catalog lists
// left out when empty; requiredEvidenceSections and checklist always written.
struct ArtifactReplacementRecord {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string path;
  std::string suggestedSourcePath;
  bool suggestedSourceExists = false;
  std::string sourceReadiness;  // "missing", "incomplete" or "complete"
  std::string requiredShapeKey;
  std::string manifestStatusField;
  std::string replacementStatusTarget;
  contract::StringList requiredEvidenceSections;
  std::vector<evidence::EvidenceSectionStatus> sourceEvidenceSections;
  contract::StringList missingEvidenceSections;
  contract::StringList requiredTables;
  contract::StringList runtimeEffects;
  contract::StringList queryReadbackExpectations;
  fixtures::ArtifactCaptureTask captureTask;
  contract::StringList checklist;
};

nlohmann::ordered_json ToJSON(const ArtifactReplacementRecord& record);

// JSON in field order; artifactReplacementRecords left out when empty, postReplacementCommands
// null when absent.
struct WorklistOperatorBatch {
  int64_t batchIndex = 0;
  std::string artifactType;
  std::string evidenceSection;
  int64_t offset = 0;
  int64_t limit = 0;
  std::string replacementStatusTarget;
  std::optional<contract::StringList> postReplacementCommands;
  std::vector<ArtifactReplacementRecord> artifactReplacementRecords;
};

nlohmann::ordered_json ToJSON(const WorklistOperatorBatch& batch);

// JSON in field order; artifacts left out when empty.
struct WorklistBatch {
  int64_t batchIndex = 0;
  int64_t offset = 0;
  int64_t limit = 0;
  int64_t count = 0;
  std::string command;
  std::string suggestedWorklistPath;
  std::string saveWorklistCommand;
  std::string dryRunImportCommand;
  std::string executeImportCommand;
  WorklistOperatorBatch operatorBatch;
  std::vector<ArtifactCollectionAction> artifacts;
};

nlohmann::ordered_json ToJSON(const WorklistBatch& batch);

// JSON in field order; batches left out when empty, omittedBatches when 0.
struct WorklistQueue {
  std::string artifactType;
  std::string section;
  int64_t missing = 0;
  std::string requiredShapeKey;
  std::string manifestStatusField;
  int64_t pageSize = 0;
  int64_t batchCount = 0;
  std::string queueCommand;
  std::vector<WorklistBatch> batches;
  int64_t omittedBatches = 0;
};

nlohmann::ordered_json ToJSON(const WorklistQueue& queue);

// JSON in field order: the head, the totals copied to the top level, totals, filters (left out
// when absent), batchIndex (left out when below 0), batchLimit, queues, batchSaveCommands and
// sourceEvidenceSections (each left out when empty), operatorPacket, nextCommands, notes.
struct WorklistResult {
  std::string mode{kWorklistMode};
  std::string project;
  // The project's evidence tree identity (tree_identity.h), so that a saved batch names the tree it
  // was planned for; left out when the tree has none.
  std::string evidenceTreeId;
  bool readOnly = true;
  std::string status;
  std::string manifestPath;
  std::string sourceRoot;
  std::string captureRoot;
  std::string sourceGapStatus;
  WorklistTotals totals;
  std::optional<CollectionPlanFilters> filters;
  int64_t batchIndex = -1;
  int64_t batchLimit = 0;
  std::vector<WorklistQueue> queues;
  std::vector<WorklistBatchCommand> batchSaveCommands;
  std::vector<EvidenceSectionSummary> sourceEvidenceSections;
  WorklistOperatorPacket operatorPacket;
  GapCommands nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const WorklistResult& result);

// The worklist for `project` (printed as given; read against `cwd`, the process's folder when
// empty). Throws the option parser's errors, and any error of the gap report runs, unchanged.
WorklistResult BuildWorklistResult(std::string_view project, std::string_view manifest_path,
                                   const std::vector<std::string>& args, const std::string& cwd = "");

// The worklist for options already parsed (`parsed.manifestPath` trimmed, as ParseGapArgs leaves
// it), what a sibling planning word calls. Throws CheckGapOptions's errors and the gap report's.
WorklistResult BuildWorklistResult(std::string_view project, const ParsedGapArgs& parsed,
                                   const std::string& cwd = "");

// The fields of a replacement record, lent from where they are kept: the record itself, or the
// collection action and the source record (SourceRecord's fields) of its artifact, which together
// hold every field a record copies. Valid while what they lend from is.
struct ReplacementRecordParts {
  const void* artifact = nullptr;  // the same for every visit of one record
  std::string_view domain;
  std::string_view operation;
  std::string_view artifactType;
  std::string_view path;
  std::string_view suggestedSourcePath;
  std::string_view sourceReadiness;
  std::string_view requiredShapeKey;
  std::string_view manifestStatusField;
  std::string_view replacementStatusTarget;
  const contract::StringList* requiredEvidenceSections = nullptr;
  const contract::StringList* missingEvidenceSections = nullptr;
  const contract::StringList* requiredTables = nullptr;
  const contract::StringList* runtimeEffects = nullptr;
  const contract::StringList* queryReadbackExpectations = nullptr;
  const contract::StringList* checklist = nullptr;
  const fixtures::ArtifactCaptureTask* captureTask = nullptr;
};

// The parts of a whole record.
ReplacementRecordParts PartsOf(const ArtifactReplacementRecord& record);

// Calls `visit` with every replacement record of the worklist BuildWorklistResult
// builds, batch after batch in its order, and the suggested worklist path of the record's batch,
// without building the batches or, mostly, the records. A record depends on its artifact alone: an
// artifact listed in several batches is visited with the same parts each time. Returns the result
// without its queues. Throws as the typed BuildWorklistResult does, before the first call.
WorklistResult VisitWorklistRecords(
    std::string_view project, const ParsedGapArgs& parsed, const std::string& cwd,
    const std::function<void(const std::string& worklist_path, const ReplacementRecordParts& record)>& visit);

// Prints what writing ToJSON of BuildWorklistResult in the indented form
// prints, byte for byte, holding one batch at a time rather than the whole worklist. Throws as
// BuildWorklistResult does, before anything is printed.
void PrintWorklist(std::ostream& out, std::string_view project, std::string_view manifest_path,
                   const std::vector<std::string>& args, const std::string& cwd = "");

// Whether the options select a gap queue: by artifact type (normalised), evidence section
// (ignoring case) and a section status that must be "missing" when set. The other filters never
// select queues.
bool WorklistQueueMatches(const GapOptions& options, const EvidenceSectionQueue& queue);

// The worklist command narrowed to one queue (section status "missing", offset 0, limit the
// queue's page size or 25); with `batchIndex` 0 or more it prints that batch only (then the batch
// limit is reset to 10), with -1 every batch.
std::string WorklistQueueCommand(std::string_view project, std::string_view manifest_path,
                                 int64_t batch_index, const GapOptions& options,
                                 const EvidenceSectionQueue& queue);

// Whether the artifact's mirrored source passes the source-status and source-readiness filters
// (trimmed, lower-cased); true without reading the source when neither is set. An unknown source
// status lets nothing through. `project` is read as a path.
bool WorklistSourceFiltersKeep(std::string_view project, const ArtifactCollectionAction& artifact,
                               std::string_view source_status, std::string_view source_readiness);

// A test seam: the replacement record of one artifact, as the worklist builds it; `project` is read
// as a path. Nothing shipped calls it.
ArtifactReplacementRecord ArtifactReplacementRecordForTesting(std::string_view project,
                                                              std::string_view manifest_path,
                                                              const ArtifactCollectionAction& artifact);

// The section summaries of the mirrored sources; those with missing files point at the worklist
// queue of their section ("repair_incomplete_source_evidence_section").
std::vector<EvidenceSectionSummary> WorklistEvidenceSectionSummaries(const EvidenceSectionTally& tally,
                                                                     const contract::StringList& type_order,
                                                                     std::string_view project,
                                                                     std::string_view manifest_path,
                                                                     const GapOptions& options);

}  // namespace vellora::livereplay::planning
