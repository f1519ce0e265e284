// The capture-source summary: for every artifact file of a replay packet, whether its mirrored
// source under "captures" exists and is complete, how many pending templates lack the capture
// guide, and the copy-ready commands for each group of sources (missing, present, incomplete,
// complete). Also the workspace command and the two word helpers the capture-source workspace
// uses to read its apply words. Reads files, writes nothing, never fails.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/packet/packet.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/source_checklist_commands.h"

namespace vellora::livereplay::planning {

inline constexpr std::string_view kCaptureSourceWorkspaceMode =
    contract::ApplyWord(contract::Stage::kCaptureSourceWorkspace);
inline constexpr std::string_view kCaptureSourceRoot = "captures";

// JSON in field order; the counters always, every list and text left out when empty. The fields
// after sourceTemplatesMissingGuideFields up to saveSourceExecutionImportScriptCommand are filled
// by the preflight, never by the summary builder.
struct CaptureSourceSummary {
  std::string status;  // not_available, complete, partial, missing
  std::string sourceRoot;
  std::string captureRoot;
  int64_t artifactFiles = 0;
  int64_t sourceFiles = 0;
  int64_t sourceFilesPresent = 0;
  int64_t sourceFilesMissing = 0;
  int64_t sourceFilesComplete = 0;
  int64_t sourceFilesIncomplete = 0;
  int64_t sourceTemplatesMissingGuideFields = 0;
  std::vector<SourceChecklistSectionCount> missingEvidenceSectionCounts;
  std::vector<SourceChecklistQueueCommand> nextSourceQueueCommands;
  contract::StringList pageWorklistSaveCommands;
  contract::StringList pageSourceChecklistSaveCommands;
  std::string pageSaveScript;
  std::string pageSaveScriptPath;
  std::string savePageSaveScriptCommand;
  std::string sourceExecutionPacketPath;
  std::string saveSourceExecutionPacketCommand;
  std::string sourceExecutionBatchScriptPath;
  std::string saveSourceExecutionBatchScriptCommand;
  std::string sourceExecutionImportScriptPath;
  std::string saveSourceExecutionImportScriptCommand;
  std::string captureSourceWorkspaceDryRunCommand;
  std::string captureSourceWorkspaceExecuteCommand;
  std::string captureSourceWorkspaceRefreshCommand;
  std::string missingWorklistCommand;
  std::string missingSourceChecklistCommand;
  std::string presentWorklistCommand;
  std::string presentSourceChecklistCommand;
  std::string incompleteWorklistCommand;
  std::string incompleteSourceChecklistCommand;
  std::string completeWorklistCommand;
  std::string completeSourceChecklistCommand;
  std::string dryRunImportCommand;
  std::string executeImportCommand;
};

nlohmann::ordered_json ToJSON(const CaptureSourceSummary& summary);

// The summary of `packet` for `project` (printed as given; sources read against `cwd` when the
// project is relative). Commands name the packet's manifestPath.
CaptureSourceSummary CaptureSourceSummaryFor(std::string_view project, const packet::Packet& packet,
                                             const std::string& cwd = "");

// One evidence path of the packet met by the walk below, with the catalog lists copied by type:
// requiredTables always, runtimeEffects for setup-svc and metadata-service only,
// queryReadbackExpectations for query-readback only.
struct PacketArtifactRef {
  const packet::PacketDomain* domain = nullptr;
  const packet::PacketOperation* operation = nullptr;
  std::string path;          // trimmed
  std::string artifactType;  // ArtifactType of the path
  contract::StringList requiredTables;
  contract::StringList runtimeEffects;
  contract::StringList queryReadbackExpectations;
};

// Whether an evidence file of the (normalised) type is filled from a mirrored capture source. A
// normalized diff is not: its own stage generates it from the imported snapshots, so a mirrored
// template of it would wait for work nobody has to do.
bool WantsCaptureSource(std::string_view artifact_type);

// Walks the packet's evidence paths in packet order: domains and operations the domain and
// operation filters skip are not entered; then each trimmed path once (blank paths and paths met
// earlier skipped, even when that earlier occurrence failed the artifact-type filter); then the
// artifact-type filter. The other options are left to `visit`.
void WalkPacketArtifacts(const packet::Packet& packet, const GapOptions& options,
                         const std::function<void(const PacketArtifactRef&)>& visit);

// The manifest path of a capture-source stage: the project's manifest path of `manifestArg`
// when that is not blank after trimming, otherwise the packet's manifestPath. The file is not
// read.
std::string CaptureSourceManifestPath(std::string_view project, std::string_view manifest_arg,
                                      const packet::Packet& packet);

// True when the object's "status" is "pending" and its "sourceTemplateStatus" is "incomplete",
// each as its trimmed text form, compared exactly ("Pending" is not pending).
bool IsPendingSourceTemplate(const nlohmann::json& object);

// "vellora apply vador P setup-svc-live-replay-capture-source-workspace M" and the option words
// without the batch, the page always spelled; every value quoted by ShellPath. No run-mode option.
std::string CaptureSourceWorkspaceCommand(std::string_view project, std::string_view manifest_path,
                                          const GapOptions& options);

// `args` without the run-mode options: a word whose part before the first "=" is, trimmed and
// lower-cased, "--dry-run" or "--execute" is dropped; "--approval" is dropped with, when it has no
// "=", the word after it. Other words stay unchanged and in order.
contract::StringList CollectionArgsFromApplyArgs(const contract::StringList& args);

// True when some word, trimmed, lower-cased and cut at its first "=", equals `option` trimmed
// and lower-cased.
bool ArgsContainOption(const contract::StringList& args, std::string_view option);

}  // namespace vellora::livereplay::planning
