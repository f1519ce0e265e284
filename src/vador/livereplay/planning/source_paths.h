// Suggested paths and copy-ready commands of the source execution packet: where a capture batch,
// the batch-save and import-batch save scripts, a saved packet and its Markdown runbook go, the
// packet command, and the commands that save a batch or pull a script or the runbook out of a
// printed packet. Pure functions: nothing here touches a file or fails. Every value in a printed
// command is quoted by shellPath, and every name part taken from a value goes through a slug, so
// no suggested file leaves outputs/setup-svc-live-replay/.
#pragma once

#include <string>
#include <string_view>

#include "vador/livereplay/planning/options.h"

namespace vellora::vador {

// `path` with the extension of its final element (after the last "/" or "\") replaced by
// `suffix`; `suffix` appended when the final element has no ".".
std::string setupSvcLiveReplayReplaceExtension(std::string_view path, std::string_view suffix);

// The capture-mode slug: trimmed, lower-cased, a-z and 0-9 kept, each run of other characters
// one "_", "_" stripped at both ends. May be empty.
std::string setupSvcLiveReplayCaptureModeSlug(std::string_view mode);

// project/outputs/setup-svc-live-replay/capture-batches/<type or "all">[-<mode slug>]
// -source-capture-batch-readiness-<readiness or "all">.json (type and readiness as filename
// tokens).
std::string setupSvcLiveReplaySourceExecutionBatchPathForMode(std::string_view project,
                                                              std::string_view artifactType,
                                                              std::string_view captureMode,
                                                              std::string_view readiness);

// "vellora scan vador P setup-svc-live-replay-source-execution-packet M --artifact-type T
// [--capture-mode C] --source-readiness R", every value quoted: the save-batch command without its
// redirect.
std::string setupSvcLiveReplaySourceExecutionBatchCommandForMode(std::string_view project,
                                                                 std::string_view manifestPath,
                                                                 std::string_view artifactType,
                                                                 std::string_view captureMode,
                                                                 std::string_view readiness);

// That command followed by " > B", B quoted.
std::string setupSvcLiveReplaySourceExecutionSaveBatchCommandForMode(
    std::string_view project, std::string_view manifestPath, std::string_view artifactType,
    std::string_view captureMode, std::string_view readiness, std::string_view batchPath);

// project/outputs/setup-svc-live-replay/source-capture-execution-packet[-type][-section slug]
// [-section-S][-source-S][-readiness-R][-offset-O-limit-L].sh; paging only when the offset is above
// 0 or the limit is not 25.
std::string setupSvcLiveReplaySourceExecutionScriptSuggestedPath(std::string_view project,
                                                                 const setupSvcLiveReplayGapOptions& options);
// The same named "source-capture-import-batches", always with "readiness-complete".
std::string setupSvcLiveReplaySourceExecutionImportScriptSuggestedPath(
    std::string_view project, const setupSvcLiveReplayGapOptions& options);
// The script path ending ".json" and "-runbook.md".
std::string setupSvcLiveReplaySourceExecutionPacketSuggestedPath(std::string_view project,
                                                                 const setupSvcLiveReplayGapOptions& options);
std::string setupSvcLiveReplaySourceExecutionRunbookMarkdownSuggestedPath(
    std::string_view project, const setupSvcLiveReplayGapOptions& options);

// "vellora scan vador P setup-svc-live-replay-source-execution-packet M", the source execution
// option words, then --source-status and --source-readiness when set; values quoted.
std::string setupSvcLiveReplaySourceExecutionCommand(std::string_view project, std::string_view manifestPath,
                                                     const setupSvcLiveReplayGapOptions& options);

// The packet command piped through jq -r into `target` (executable for the two scripts); "" for a
// blank target.
std::string setupSvcLiveReplaySourceExecutionSaveBatchScriptCommand(
    std::string_view project, std::string_view manifestPath, std::string_view target,
    const setupSvcLiveReplayGapOptions& options);
std::string setupSvcLiveReplaySourceExecutionSaveImportBatchScriptCommand(
    std::string_view project, std::string_view manifestPath, std::string_view target,
    const setupSvcLiveReplayGapOptions& options);
std::string setupSvcLiveReplaySourceExecutionSaveRunbookMarkdownCommand(
    std::string_view project, std::string_view manifestPath, std::string_view target,
    const setupSvcLiveReplayGapOptions& options);

}  // namespace vellora::vador
