/*
 * Builds the shell commands, suggested paths and paging details that lead an operator from
 * missing-section counts to saved checklists. Each usable section row becomes a queue with
 * commands for its current page, its next page and all its pages. The queues are sorted by size,
 * their page commands are flattened into two lists, and the lists become one bash script. Commands
 * and output paths are made from the same options, so a change to the filters or offset reaches
 * both.
 */
#include "vador/livereplay/planning/source_checklist_commands.h"

#include <algorithm>

#include "base/unicode.h"
#include "vador/livereplay/contract/command_line.h"
#include "vador/livereplay/contract/layout.h"
#include "vador/livereplay/contract/saturating.h"
#include "vador/livereplay/planning/shared.h"
#include "vador/livereplay/planning/source_paths.h"
#include "vador/livereplay/planning/worklist_json.h"
#include "vador/livereplay/planning/worklist_paths.h"

namespace vellora::vador {
namespace {

using nlohmann::ordered_json;

// The subcommand word for the checklist. The script header below spells the same word out by hand,
// so a rename has to touch both.
constexpr std::string_view kSourceChecklistWord = "setup-svc-live-replay-source-checklist";

// Command and target path come from one options value. For another page, pass options with that
// page's offset, so that both parts see it.
std::string WorklistSave(std::string_view project, std::string_view manifestPath,
                         const setupSvcLiveReplayGapOptions& o) {
  return setupSvcLiveReplaySaveCommand(setupSvcLiveReplayWorklistCommand(project, manifestPath, o),
                                       setupSvcLiveReplayWorklistSuggestedPath(project, o));
}

std::string ChecklistSave(std::string_view project, std::string_view manifestPath,
                          const setupSvcLiveReplayGapOptions& o) {
  return setupSvcLiveReplaySaveCommand(setupSvcLiveReplaySourceChecklistCommand(project, manifestPath, o),
                                       setupSvcLiveReplaySourceChecklistSuggestedPath(project, o));
}

// Builds one queue from a section row with a trimmed, non-blank name and at least one source file;
// the caller drops other rows. The section is passed by value because it is copied into the
// options first and then moved into the queue.
setupSvcLiveReplaySourceChecklistQueueCommand QueueFor(
    std::string_view project, std::string_view manifestPath,
    const setupSvcLiveReplaySourceChecklistSectionCount& row, std::string section,
    const setupSvcLiveReplayGapOptions& options) {
  std::string type;
  // Picks the artifact type to filter on. A single type in the row is used as it is, and with none
  // the caller's option applies. With several, such as two types sharing a section, the type stays
  // blank, since naming one would leave the other's files out.
  if (row.artifactTypes.size() == 1) {
    type = row.artifactTypes[0];
  } else if (row.artifactTypes.empty()) {
    type = base::TrimSpace(options.artifactType);
  }
  // Works on a copy, so the caller's options stay as they were. Readiness, offset, limit and the
  // other filters carry over; type, section, section status and the batch settings are replaced,
  // so a batch choice made for the current report does not narrow the queue's commands.
  setupSvcLiveReplayGapOptions o = options;
  o.artifactType = setupSvcLiveReplayNormalizeArtifactType(type);
  o.evidenceSection = section;
  o.sectionStatus = "missing";
  o.batchIndex = -1;
  o.batchLimit = kSetupSvcLiveReplayDefaultBatchLimit;

  setupSvcLiveReplaySourceChecklistQueueCommand q;
  q.artifactType = o.artifactType;
  q.evidenceSection = std::move(section);
  q.count = row.sourceFiles;
  q.sourceFiles = row.sourceFiles;
  q.targetFiles = row.targetFiles;
  q.sourceReadiness = o.sourceReadiness;
  q.offset = o.offset;
  q.limit = o.limit;
  // A limit below 1 falls back to the default, which keeps zero from becoming the divisor below;
  // the limit field still reports the raw value. With 7 source files and a limit of 3, the page
  // count is 7 / 3 = 2, plus 1 for the remainder, giving 3.
  q.pageSize = o.limit >= 1 ? o.limit : kSetupSvcLiveReplayDefaultPageSize;
  // Rounded up without forming sourceFiles + pageSize - 1, which could overflow.
  q.pageCount = q.sourceFiles / q.pageSize + (q.sourceFiles % q.pageSize != 0 ? 1 : 0);
  // What one page leaves out, whatever the current offset: 7 files with pages of 3 give 4. The
  // lower bound of 0 covers a section that fits on one page.
  q.omittedSourceFiles = std::max<int64_t>(0, q.sourceFiles - q.pageSize);
  q.worklistCommand = setupSvcLiveReplayWorklistCommand(project, manifestPath, o);
  q.suggestedWorklistPath = setupSvcLiveReplayWorklistSuggestedPath(project, o);
  q.saveWorklistCommand = setupSvcLiveReplaySaveCommand(q.worklistCommand, q.suggestedWorklistPath);
  q.sourceChecklistCommand = setupSvcLiveReplaySourceChecklistCommand(project, manifestPath, o);
  // The general command is the checklist command, so a consumer that reads only this key gets the
  // checklist and not the worklist.
  q.command = q.sourceChecklistCommand;
  q.suggestedSourceChecklistPath = setupSvcLiveReplaySourceChecklistSuggestedPath(project, o);
  q.saveSourceChecklistCommand =
      setupSvcLiveReplaySaveCommand(q.sourceChecklistCommand, q.suggestedSourceChecklistPath);
  q.sourceExecutionCommand = setupSvcLiveReplaySourceExecutionCommand(project, manifestPath, o);
  q.suggestedSourceExecutionPacketPath = setupSvcLiveReplaySourceExecutionPacketSuggestedPath(project, o);
  q.saveSourceExecutionPacketCommand =
      setupSvcLiveReplaySaveCommand(q.sourceExecutionCommand, q.suggestedSourceExecutionPacketPath);

  // The addition stops at the largest value instead of overflowing for a huge offset. With 7 files
  // and pages of 3, offset 3 leads to a next page at 6, while offset 6 gives 9, which is past the
  // end, so the next-page fields stay empty.
  const int64_t nextOffset = saturatingAdd(o.offset, q.pageSize);
  if (nextOffset < q.sourceFiles) {
    setupSvcLiveReplayGapOptions next = o;
    next.offset = nextOffset;
    q.nextPageWorklistCommand = setupSvcLiveReplayWorklistCommand(project, manifestPath, next);
    q.saveNextPageWorklistCommand = WorklistSave(project, manifestPath, next);
    q.nextPageSourceChecklistCommand = setupSvcLiveReplaySourceChecklistCommand(project, manifestPath, next);
    q.saveNextPageSourceChecklistCommand = ChecklistSave(project, manifestPath, next);
  }
  // The last page may start at the largest offset; the loop ends there instead of wrapping.
  for (int64_t offset = 0; offset < q.sourceFiles;) {
    setupSvcLiveReplayGapOptions page = o;
    // Pages are counted from 0 and not from the caller's offset, so the lists cover the whole
    // section even when the current report shows a later page. For 7 files with pages of 3 the
    // offsets are 0, 3 and 6, in line with the page count of 3.
    page.offset = offset;
    q.pageWorklistSaveCommands.push_back(WorklistSave(project, manifestPath, page));
    q.pageSourceChecklistSaveCommands.push_back(ChecklistSave(project, manifestPath, page));
    const int64_t following = saturatingAdd(offset, q.pageSize);
    if (following == offset) break;
    offset = following;
  }
  return q;
}

}  // namespace

// Used for the missing-section counts in the checklist JSON. A row whose entries had no type goes
// through the non-empty helper with an empty list.
ordered_json toJSON(const setupSvcLiveReplaySourceChecklistSectionCount& row) {
  ordered_json out{{"evidenceSection", row.evidenceSection},
                   {"sourceFiles", row.sourceFiles},
                   {"targetFiles", row.targetFiles}};
  setupSvcLiveReplayPutNonEmpty(out, "artifactTypes", row.artifactTypes);
  return out;
}

ordered_json toJSON(const setupSvcLiveReplaySourceChecklistQueueCommand& q) {
  // Starts as an explicit object because the first field is optional and may add nothing.
  ordered_json out = ordered_json::object();
  setupSvcLiveReplayPutNonEmpty(out, "artifactType", q.artifactType);
  out["evidenceSection"] = q.evidenceSection;
  // Left out at zero, although sourceFiles is written regardless. Queues built in this file have
  // the same value in both fields.
  if (q.count != 0) out["count"] = q.count;
  out["sourceFiles"] = q.sourceFiles;
  out["targetFiles"] = q.targetFiles;
  setupSvcLiveReplayPutNonEmpty(out, "command", q.command);
  setupSvcLiveReplayPutNonEmpty(out, "sourceReadiness", q.sourceReadiness);
  out["offset"] = q.offset;
  out["limit"] = q.limit;
  out["pageSize"] = q.pageSize;
  out["pageCount"] = q.pageCount;
  out["omittedSourceFiles"] = q.omittedSourceFiles;
  out["worklistCommand"] = q.worklistCommand;
  out["suggestedWorklistPath"] = q.suggestedWorklistPath;
  out["saveWorklistCommand"] = q.saveWorklistCommand;
  out["sourceChecklistCommand"] = q.sourceChecklistCommand;
  out["suggestedSourceChecklistPath"] = q.suggestedSourceChecklistPath;
  out["saveSourceChecklistCommand"] = q.saveSourceChecklistCommand;
  setupSvcLiveReplayPutNonEmpty(out, "sourceExecutionCommand", q.sourceExecutionCommand);
  setupSvcLiveReplayPutNonEmpty(out, "suggestedSourceExecutionPacketPath",
                                q.suggestedSourceExecutionPacketPath);
  setupSvcLiveReplayPutNonEmpty(out, "saveSourceExecutionPacketCommand", q.saveSourceExecutionPacketCommand);
  // These stay empty on the last page, so a reader can take the absence of the next-page keys as
  // the end of paging.
  setupSvcLiveReplayPutNonEmpty(out, "nextPageWorklistCommand", q.nextPageWorklistCommand);
  setupSvcLiveReplayPutNonEmpty(out, "saveNextPageWorklistCommand", q.saveNextPageWorklistCommand);
  setupSvcLiveReplayPutNonEmpty(out, "nextPageSourceChecklistCommand", q.nextPageSourceChecklistCommand);
  setupSvcLiveReplayPutNonEmpty(out, "saveNextPageSourceChecklistCommand",
                                q.saveNextPageSourceChecklistCommand);
  setupSvcLiveReplayPutNonEmpty(out, "pageWorklistSaveCommands", q.pageWorklistSaveCommands);
  setupSvcLiveReplayPutNonEmpty(out, "pageSourceChecklistSaveCommands", q.pageSourceChecklistSaveCommands);
  return out;
}

// The file name stem belongs to the checklist alone; the options are passed on so that the path
// can reflect the filters. The script path is derived from this one, so a change here moves both
// files.
std::string setupSvcLiveReplaySourceChecklistSuggestedPath(std::string_view project,
                                                           const setupSvcLiveReplayGapOptions& options) {
  return setupSvcLiveReplayPlanningSuggestedPath(project, "source-capture-checklist", options);
}

std::string setupSvcLiveReplaySourceChecklistCommand(std::string_view project, std::string_view manifestPath,
                                                     const setupSvcLiveReplayGapOptions& options) {
  return setupSvcLiveReplayPlanningWordCommand(project, kSourceChecklistWord, manifestPath, options);
}

// Makes one queue for each usable row and then sorts them. The order matters beyond display,
// because the page lists and the script follow it.
std::vector<setupSvcLiveReplaySourceChecklistQueueCommand> setupSvcLiveReplaySourceChecklistQueueCommands(
    std::string_view project, std::string_view manifestPath,
    const std::vector<setupSvcLiveReplaySourceChecklistSectionCount>& rows,
    const setupSvcLiveReplayGapOptions& options) {
  std::vector<setupSvcLiveReplaySourceChecklistQueueCommand> out;
  for (const setupSvcLiveReplaySourceChecklistSectionCount& row : rows) {
    std::string section = base::TrimSpace(row.evidenceSection);
    // A blank section could not be filtered on, and a row without source files would have no pages
    // to save.
    if (section.empty() || row.sourceFiles <= 0) continue;
    out.push_back(QueueFor(project, manifestPath, row, std::move(section), options));
  }
  // Largest sections come first, with ties settled by type and then by section name. A section
  // with 9 files precedes one with 5; two with 5 files each are ordered by type. This keeps the
  // output the same from run to run.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.sourceFiles != b.sourceFiles) return a.sourceFiles > b.sourceFiles;
    if (a.artifactType != b.artifactType) return a.artifactType < b.artifactType;
    return a.evidenceSection < b.evidenceSection;
  });
  return out;
}

// Flattens the queues' page commands in queue order through the unique-append helper. Worklist and
// checklist commands stay in separate lists because the script prints them as separate blocks.
setupSvcLiveReplaySourceChecklistPageLists setupSvcLiveReplaySourceChecklistPageSaveCommands(
    const std::vector<setupSvcLiveReplaySourceChecklistQueueCommand>& queues) {
  setupSvcLiveReplaySourceChecklistPageLists lists;
  for (const setupSvcLiveReplaySourceChecklistQueueCommand& q : queues) {
    lists.worklistSaveCommands = setupSvcLiveReplayAppendUniqueStrings(std::move(lists.worklistSaveCommands),
                                                                       q.pageWorklistSaveCommands);
    lists.sourceChecklistSaveCommands = setupSvcLiveReplayAppendUniqueStrings(
        std::move(lists.sourceChecklistSaveCommands), q.pageSourceChecklistSaveCommands);
  }
  return lists;
}

// Returns an empty string when there is nothing to save, so no script consisting of a header alone
// is produced. Otherwise the header comes first, then worklists, then checklists, with one command
// to a line.
std::string setupSvcLiveReplaySourceChecklistPageSaveScript(const StringList& worklistSaveCommands,
                                                            const StringList& sourceChecklistSaveCommands) {
  if (worklistSaveCommands.empty() && sourceChecklistSaveCommands.empty()) return "";
  // The set line makes bash stop at the first failing command, unset variable or broken pipeline,
  // so a failed save is not followed by the remaining ones.
  StringList lines = {"#!/usr/bin/env bash", "set -euo pipefail", "",
                      "# Generated by setup-svc-live-replay-source-checklist. Review before executing."};
  // Appends a blank line, a title and the commands, or nothing at all for an empty list, so no
  // title stands without commands under it.
  auto block = [&lines](const char* title, const StringList& commands) {
    if (commands.empty()) return;
    lines.push_back("");
    lines.push_back(title);
    lines.insert(lines.end(), commands.begin(), commands.end());
  };
  block("# Save paged worklists", worklistSaveCommands);
  block("# Save paged source checklists", sourceChecklistSaveCommands);
  std::string out;
  for (size_t i = 0; i < lines.size(); i++) {
    // The newline goes between lines only, so the text ends without one.
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// Takes the checklist's suggested path and swaps the extension, so the script sits beside the
// checklist it belongs to and varies with the same options.
std::string setupSvcLiveReplaySourceChecklistScriptSuggestedPath(
    std::string_view project, const setupSvcLiveReplayGapOptions& options) {
  return setupSvcLiveReplayReplaceExtension(setupSvcLiveReplaySourceChecklistSuggestedPath(project, options),
                                            ".sh");
}

// Runs the checklist command again with the same options and saves one field of its output. The
// field name must equal the key that the result's toJSON writes for the script, so renaming that
// key means changing it here too.
std::string setupSvcLiveReplaySourceChecklistSavePageScriptCommand(
    std::string_view project, std::string_view manifestPath, std::string_view scriptPath,
    const setupSvcLiveReplayGapOptions& options) {
  // A blank path yields an empty command, as there is nowhere to save to. The path is trimmed for
  // this test only and is passed on unchanged.
  if (base::TrimSpace(scriptPath).empty()) return "";
  return setupSvcLiveReplaySaveFieldCommand(
      setupSvcLiveReplaySourceChecklistCommand(project, manifestPath, options), "pageSaveScript", scriptPath,
      true);
}

// The preflight counterpart of the function above. It takes no gap options, so the command names
// only the project, and the script is read from a nested field of the report instead of a
// top-level one.
std::string setupSvcLiveReplayPreflightSavePageScriptCommand(std::string_view project,
                                                             std::string_view scriptPath) {
  if (base::TrimSpace(scriptPath).empty()) return "";
  // The project is added as a path and the fixed parts as words, so the builder can treat a value
  // from the caller differently from literal text.
  const std::string command = ShellCommand("vellora")
                                  .Word("scan")
                                  .Word("vador")
                                  .Path(project)
                                  .Word("setup-svc-live-replay-preflight")
                                  .Text();
  return setupSvcLiveReplaySaveFieldCommand(command, "captureSources.pageSaveScript", scriptPath, true);
}

}  // namespace vellora::vador
