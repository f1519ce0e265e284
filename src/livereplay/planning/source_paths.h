// Suggested paths and copy-ready commands of the source execution packet: where a capture batch,
// the batch-save and import-batch save scripts, a saved packet and its Markdown runbook go, the
// packet command, and the commands that save a batch or pull a script or the runbook out of a
// printed packet. Pure functions: nothing here touches a file or fails. Every value in a printed
// command is quoted by ShellPath, and every name part taken from a value goes through a slug, so
// no suggested file leaves outputs/setup-svc-live-replay/.
#pragma once

#include <string>
#include <string_view>

#include "livereplay/planning/options.h"

namespace vellora::livereplay::planning {

// `path` with the extension of its final element (after the last "/" or "\") replaced by
// `suffix`; `suffix` appended when the final element has no ".".
std::string ReplaceExtension(std::string_view path, std::string_view suffix);

// The capture-mode slug: trimmed, lower-cased, a-z and 0-9 kept, each run of other characters
// one "_", "_" stripped at both ends. May be empty.
std::string CaptureModeSlug(std::string_view mode);

// project/outputs/setup-svc-live-replay/capture-batches/<type or "all">[-<mode slug>]
// -source-capture-batch-readiness-<readiness or "all">.json (type and readiness as filename
// tokens).
std::string SourceExecutionBatchPathForMode(std::string_view project, std::string_view artifact_type,
                                            std::string_view capture_mode, std::string_view readiness);

// "vellora scan vador P setup-svc-live-replay-source-execution-packet M --artifact-type T
// [--capture-mode C] --source-readiness R", every value quoted: the save-batch command without its
// redirect.
std::string SourceExecutionBatchCommandForMode(std::string_view project, std::string_view manifest_path,
                                               std::string_view artifact_type, std::string_view capture_mode,
                                               std::string_view readiness);

// That command followed by " > B", B quoted.
std::string SourceExecutionSaveBatchCommandForMode(std::string_view project, std::string_view manifest_path,
                                                   std::string_view artifact_type,
                                                   std::string_view capture_mode, std::string_view readiness,
                                                   std::string_view batch_path);

// project/outputs/setup-svc-live-replay/source-capture-execution-packet[-type][-section slug]
// [-section-S][-source-S][-readiness-R][-offset-O-limit-L].sh; paging only when the offset is above
// 0 or the limit is not 25.
std::string SourceExecutionScriptSuggestedPath(std::string_view project, const GapOptions& options);
// The same named "source-capture-import-batches", always with "readiness-complete".
std::string SourceExecutionImportScriptSuggestedPath(std::string_view project, const GapOptions& options);
// The script path ending ".json" and "-runbook.md".
std::string SourceExecutionPacketSuggestedPath(std::string_view project, const GapOptions& options);
std::string SourceExecutionRunbookMarkdownSuggestedPath(std::string_view project, const GapOptions& options);

// "vellora scan vador P setup-svc-live-replay-source-execution-packet M" and the option words
// without the batch, the default page left out; values quoted.
std::string SourceExecutionCommand(std::string_view project, std::string_view manifest_path,
                                   const GapOptions& options);

// The packet command piped through jq -r into `target` (executable for the two scripts); "" for a
// blank target.
std::string SourceExecutionSaveBatchScriptCommand(std::string_view project, std::string_view manifest_path,
                                                  std::string_view target, const GapOptions& options);
std::string SourceExecutionSaveImportBatchScriptCommand(std::string_view project,
                                                        std::string_view manifest_path,
                                                        std::string_view target, const GapOptions& options);
std::string SourceExecutionSaveRunbookMarkdownCommand(std::string_view project,
                                                      std::string_view manifest_path, std::string_view target,
                                                      const GapOptions& options);

}  // namespace vellora::livereplay::planning
