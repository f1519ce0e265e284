// Where an operator saves a worklist and how the planning words point at the replacement cycle:
// capture each artifact into the mirror under "captures", save the worklist, dry-run the evidence
// import on it, then import with approval. Nothing here touches a file or fails. Every value in a
// printed command is quoted by ShellPath, and every name part of a suggested file goes through
// the filename token, so no option can lead a path out of outputs/setup-svc-live-replay/.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/planning/gap_commands.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/queues.h"

namespace vellora::livereplay::planning {

inline constexpr std::string_view kReplacementStatusTarget = "passed|verified|success";

// One saved batch of a worklist (filled by the worklist); JSON in field order.
struct WorklistBatchCommand {
  std::string artifactType;
  std::string evidenceSection;
  int64_t batchIndex = 0;
  int64_t offset = 0;
  int64_t limit = 0;
  int64_t count = 0;
  std::string suggestedWorklistPath;
  std::string saveWorklistCommand;
  std::string dryRunImportCommand;
  std::string executeImportCommand;
};

nlohmann::ordered_json ToJSON(const WorklistBatchCommand& command);

// JSON in field order; batchSaveCommands, sourceEvidenceSections and sourceMissingSectionQueues
// left out when empty, postReplacementCommands written as null when absent.
struct WorklistOperatorPacket {
  std::string purpose;
  int64_t artifactReplacementCount = 0;
  int64_t uniqueArtifactFiles = 0;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  int64_t duplicateArtifactRecords = 0;
  std::string replacementStatusTarget;
  std::string sourceRoot;
  std::string captureRoot;
  std::string suggestedWorklistPath;
  std::string saveWorklistCommand;
  std::string dryRunImportCommand;
  std::string executeImportCommand;
  int64_t sourceFilesPresent = 0;
  int64_t sourceFilesMissing = 0;
  int64_t sourceFilesComplete = 0;
  int64_t sourceFilesIncomplete = 0;
  std::vector<WorklistBatchCommand> batchSaveCommands;
  std::vector<EvidenceSectionSummary> sourceEvidenceSections;
  std::vector<EvidenceSectionQueue> sourceMissingSectionQueues;
  std::optional<contract::StringList> postReplacementCommands;
  contract::StringList stopConditions;
};

nlohmann::ordered_json ToJSON(const WorklistOperatorPacket& packet);

// `project` joined with outputs/setup-svc-live-replay/ and "worklist" followed by, joined with
// "-" and each only when set: the artifact type, the evidence section and the section status (as
// filename tokens), "source-" and the source status, "readiness-" and the readiness, "batch-N"
// (or "batches-N" when no batch is chosen and the batch limit is not 10), "offset-O" "limit-L"
// when the offset is above 0 or the limit is not 25; then ".json".
std::string WorklistSuggestedPath(std::string_view project, const GapOptions& options);
// The same rule with `first` in place of "worklist" (the source checklist names its files so).
std::string PlanningSuggestedPath(std::string_view project, std::string_view first,
                                  const GapOptions& options);

// "vellora scan vador P setup-svc-live-replay-worklist M" and the option words, the page always
// spelled; values quoted.
std::string WorklistCommand(std::string_view project, std::string_view manifest_path,
                            const GapOptions& options);
// The same for another planning word that takes every option the worklist takes.
std::string PlanningWordCommand(std::string_view project, std::string_view word,
                                std::string_view manifest_path, const GapOptions& options);

// The evidence-import commands of a saved worklist at `path`: "vellora apply vador P
// setup-svc-live-replay-evidence-import @S" with "--dry-run", or with "--execute --approval" and
// the import phrase (P and S quoted).
struct WorklistImportCommands {
  std::string dryRun;
  std::string execute;
};

WorklistImportCommands WorklistImportCommandsFor(std::string_view project, std::string_view path);

// The non-blank sync, verify, bundle, promotion and completion commands, in that order and as
// given; nullopt when all five are blank.
std::optional<contract::StringList> WorklistPostReplacementCommands(const GapCommands& next);

// The packet's fixed fields, its paths and its save, dry-run and import commands; the counts and
// lists the worklist and capture plan fill stay 0 and empty.
WorklistOperatorPacket WorklistOperatorPacketFor(std::string_view project, std::string_view manifest_path,
                                                 const GapOptions& options, const GapCommands& next);

}  // namespace vellora::livereplay::planning
