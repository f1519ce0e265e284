// What an operator reads, saves or runs from the source execution packet: the dependency-ordered
// runbook steps, the Markdown runbook and the two bash scripts that save the capture batches.
// Pure functions of their arguments: nothing here touches a file or fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "livereplay/planning/source_execution_packet_records.h"

namespace vellora::livereplay::planning {

// A save command as printed, carried with its own parts: the command proper and the file it
// writes. Scripts take the target from here, never by cutting the printed text, so a quoted path
// holding " > " or a quote cannot point mkdir, mktemp or mv somewhere else.
struct SaveTarget {
  std::string command;  // without the redirect
  std::string target;   // the raw path; blank for a command that saves nothing

  // command " > " ShellPath(target), or the command alone when the target is blank.
  std::string Text() const;
};

// One step per group, in group order; each group's batch found by its group key (none gives
// empty batch fields). dependsOn lists the types of all earlier steps with a type, repeats kept.
std::vector<SourceExecutionRunbookStep> SourceExecutionRunbook(
    const std::vector<SourceExecutionPacketGroup>& groups,
    const std::vector<SourceExecutionOperatorBatch>& batches);

// The Markdown runbook; every line ends with a newline. The two paths are shown as given.
std::string SourceExecutionRunbookMarkdown(std::string_view project, std::string_view manifest_path,
                                           const std::vector<SourceExecutionRunbookStep>& steps,
                                           const SourceExecutionPacketTotals& totals);

// Appends "**label**", a fenced bash block with the trimmed command and an empty line; nothing
// for a blank command.
void AppendMarkdownCommand(std::string& out, std::string_view label, std::string_view command);

// The batch-save script: a header, one "mkdir -p" per distinct target folder (sorted, "." left
// out), then every command as printed. "" when there is no command; no newline after the last line.
std::string SourceExecutionBatchSaveScript(const std::vector<SaveTarget>& commands);

// The import-batch script: each command with a command proper and a target saves to a temporary
// file next to the target, which is kept only when its top-level items are not empty; SKIP and
// SAVED lines go to standard error. "" when no command takes part.
std::string SourceExecutionImportBatchSaveScript(const std::vector<SaveTarget>& commands);

}  // namespace vellora::livereplay::planning
