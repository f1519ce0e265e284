/*
 * Turns counts of source files that lack an evidence section into command texts and suggested file
 * paths. SourceChecklistQueueCommands drops the rows it cannot use, passes the others to QueueFor
 * and sorts the finished queues. The page save commands inside those queues are then merged by
 * SourceChecklistPageSaveCommands, and SourceChecklistPageSaveScript can join the merged lists
 * into one bash script. Commands are only built as strings here, and a command and its path are
 * made from the same GapOptions so that they describe the same selection.
 */
#include "livereplay/planning/source_checklist_commands.h"

#include <algorithm>

#include "base/unicode.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/saturating.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/planning/source_paths.h"
#include "livereplay/planning/worklist_json.h"
#include "livereplay/planning/worklist_paths.h"

namespace vellora::livereplay::planning {
namespace {

using nlohmann::ordered_json;

// Taken from the stage table at compile time, so the word printed in a command cannot drift from
// the table.
constexpr std::string_view kSourceChecklistWord = contract::ScanWord(contract::Stage::kSourceChecklist);

// Both halves take the same options, so a changed page offset reaches the command and the path
// builder together. ChecklistSave below keeps the same rule.
std::string WorklistSave(std::string_view project, std::string_view manifest_path, const GapOptions& o) {
  return contract::SaveCommand(WorklistCommand(project, manifest_path, o), WorklistSuggestedPath(project, o));
}

std::string ChecklistSave(std::string_view project, std::string_view manifest_path, const GapOptions& o) {
  return contract::SaveCommand(SourceChecklistCommand(project, manifest_path, o),
                               SourceChecklistSuggestedPath(project, o));
}

// The caller must pass a trimmed, non-empty section and a row with at least one source file;
// neither is checked again here. The section comes by value because it ends up stored in the
// queue.
SourceChecklistQueueCommand QueueFor(std::string_view project, std::string_view manifest_path,
                                     const SourceChecklistSectionCount& row, std::string section,
                                     const GapOptions& options) {
  // A row with exactly one type narrows the queue to it, and a row with none falls back to the
  // caller's own filter. With two or more, such as "cleanup" and "query-readback", the type stays
  // blank, because filtering by either one would hide files that the row counts.
  std::string type;
  if (row.artifactTypes.size() == 1) {
    type = row.artifactTypes[0];
  } else if (row.artifactTypes.empty()) {
    type = base::TrimSpace(options.artifactType);
  }
  // A copy keeps the caller's options unchanged for the next row. The section and status filters
  // and the batch fields are overwritten, while the readiness filter, offset and limit carry over
  // into the commands below.
  GapOptions o = options;
  o.artifactType = contract::NormalizeArtifactType(type);
  // This has to copy the section, since the same string is moved into the queue a few lines down.
  o.evidenceSection = section;
  o.sectionStatus = "missing";
  o.batchIndex = -1;
  o.batchLimit = kDefaultBatchLimit;

  SourceChecklistQueueCommand q;
  q.artifactType = o.artifactType;
  q.evidenceSection = std::move(section);
  q.count = row.sourceFiles;
  q.sourceFiles = row.sourceFiles;
  q.targetFiles = row.targetFiles;
  q.sourceReadiness = o.sourceReadiness;
  q.offset = o.offset;
  q.limit = o.limit;
  // A limit below 1 means no usable page size was given, so the default takes its place. The limit
  // field still reports the value as it came in.
  q.pageSize = o.limit >= 1 ? o.limit : kDefaultPageSize;
  // Rounded up without forming sourceFiles + pageSize - 1, which could overflow.
  q.pageCount = q.sourceFiles / q.pageSize + (q.sourceFiles % q.pageSize != 0 ? 1 : 0);
  // Counts the files that do not fit on one page, whatever the offset. With 250 files and a page
  // size of 100, pageCount is 2 + 1 = 3 and this is 150; with 80 files the difference is negative
  // and the result is held at 0.
  q.omittedSourceFiles = std::max<int64_t>(0, q.sourceFiles - q.pageSize);
  q.worklistCommand = WorklistCommand(project, manifest_path, o);
  q.suggestedWorklistPath = WorklistSuggestedPath(project, o);
  q.saveWorklistCommand = contract::SaveCommand(q.worklistCommand, q.suggestedWorklistPath);
  q.sourceChecklistCommand = SourceChecklistCommand(project, manifest_path, o);
  q.command = q.sourceChecklistCommand;
  q.suggestedSourceChecklistPath = SourceChecklistSuggestedPath(project, o);
  q.saveSourceChecklistCommand =
      contract::SaveCommand(q.sourceChecklistCommand, q.suggestedSourceChecklistPath);
  q.sourceExecutionCommand = SourceExecutionCommand(project, manifest_path, o);
  q.suggestedSourceExecutionPacketPath = SourceExecutionPacketSuggestedPath(project, o);
  q.saveSourceExecutionPacketCommand =
      contract::SaveCommand(q.sourceExecutionCommand, q.suggestedSourceExecutionPacketPath);

  // With 250 files and a page size of 100, offset 100 leads to a next page at 200. Offset 200
  // leads to 300, which is past the end, so the four next-page fields stay empty and ToJSON drops
  // them. A sum that wrapped to a negative number would pass the test below, hence the saturating
  // add.
  const int64_t next_offset = contract::SaturatingAdd(o.offset, q.pageSize);
  if (next_offset < q.sourceFiles) {
    GapOptions next = o;
    next.offset = next_offset;
    q.nextPageWorklistCommand = WorklistCommand(project, manifest_path, next);
    q.saveNextPageWorklistCommand = WorklistSave(project, manifest_path, next);
    q.nextPageSourceChecklistCommand = SourceChecklistCommand(project, manifest_path, next);
    q.saveNextPageSourceChecklistCommand = ChecklistSave(project, manifest_path, next);
  }
  // The last page may start at the largest offset; the loop ends there instead of wrapping.
  for (int64_t offset = 0; offset < q.sourceFiles;) {
    // Pages start at 0 and not at the requested offset, so the two lists cover the whole section:
    // 250 files at 100 per page give offsets 0, 100 and 200. Only the offset differs between the
    // copies.
    GapOptions page = o;
    page.offset = offset;
    q.pageWorklistSaveCommands.push_back(WorklistSave(project, manifest_path, page));
    q.pageSourceChecklistSaveCommands.push_back(ChecklistSave(project, manifest_path, page));
    const int64_t following = contract::SaturatingAdd(offset, q.pageSize);
    if (following == offset) break;
    offset = following;
  }
  return q;
}

}  // namespace

ordered_json ToJSON(const SourceChecklistSectionCount& row) {
  ordered_json out{{"evidenceSection", row.evidenceSection},
                   {"sourceFiles", row.sourceFiles},
                   {"targetFiles", row.targetFiles}};
  PutNonEmpty(out, "artifactTypes", row.artifactTypes);
  return out;
}

// ordered_json keeps insertion order, so moving a statement here moves the field in the output.
ordered_json ToJSON(const SourceChecklistQueueCommand& q) {
  ordered_json out = ordered_json::object();
  PutNonEmpty(out, "artifactType", q.artifactType);
  out["evidenceSection"] = q.evidenceSection;
  if (q.count != 0) out["count"] = q.count;
  out["sourceFiles"] = q.sourceFiles;
  out["targetFiles"] = q.targetFiles;
  PutNonEmpty(out, "command", q.command);
  PutNonEmpty(out, "sourceReadiness", q.sourceReadiness);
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
  PutNonEmpty(out, "sourceExecutionCommand", q.sourceExecutionCommand);
  PutNonEmpty(out, "suggestedSourceExecutionPacketPath", q.suggestedSourceExecutionPacketPath);
  PutNonEmpty(out, "saveSourceExecutionPacketCommand", q.saveSourceExecutionPacketCommand);
  PutNonEmpty(out, "nextPageWorklistCommand", q.nextPageWorklistCommand);
  PutNonEmpty(out, "saveNextPageWorklistCommand", q.saveNextPageWorklistCommand);
  PutNonEmpty(out, "nextPageSourceChecklistCommand", q.nextPageSourceChecklistCommand);
  PutNonEmpty(out, "saveNextPageSourceChecklistCommand", q.saveNextPageSourceChecklistCommand);
  PutNonEmpty(out, "pageWorklistSaveCommands", q.pageWorklistSaveCommands);
  PutNonEmpty(out, "pageSourceChecklistSaveCommands", q.pageSourceChecklistSaveCommands);
  return out;
}

std::string SourceChecklistSuggestedPath(std::string_view project, const GapOptions& options) {
  return PlanningSuggestedPath(project, "source-capture-checklist", options);
}

std::string SourceChecklistCommand(std::string_view project, std::string_view manifest_path,
                                   const GapOptions& options) {
  return PlanningWordCommand(project, kSourceChecklistWord, manifest_path, options);
}

std::vector<SourceChecklistQueueCommand> SourceChecklistQueueCommands(
    std::string_view project, std::string_view manifest_path,
    const std::vector<SourceChecklistSectionCount>& rows, const GapOptions& options) {
  std::vector<SourceChecklistQueueCommand> out;
  for (const SourceChecklistSectionCount& row : rows) {
    // Trimming comes before the test so that a section of spaces counts as blank. Rows with zero
    // or negative source files are skipped as well, since they would give a queue without pages.
    std::string section = base::TrimSpace(row.evidenceSection);
    if (section.empty() || row.sourceFiles <= 0) continue;
    out.push_back(QueueFor(project, manifest_path, row, std::move(section), options));
  }
  // A queue with 40 files comes before one with 12. When the counts are equal, a queue with a
  // blank type comes before the typed ones, because an empty string sorts first. Queues equal in
  // all three keys keep the order of their rows.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.sourceFiles != b.sourceFiles) return a.sourceFiles > b.sourceFiles;
    if (a.artifactType != b.artifactType) return a.artifactType < b.artifactType;
    return a.evidenceSection < b.evidenceSection;
  });
  return out;
}

SourceChecklistPageLists SourceChecklistPageSaveCommands(
    const std::vector<SourceChecklistQueueCommand>& queues) {
  SourceChecklistPageLists lists;
  for (const SourceChecklistQueueCommand& q : queues) {
    // The list is moved in and assigned back, so the growing list need not be copied for each
    // queue. Two rows with the same section, type and counts produce the same page commands, which
    // then appear once.
    lists.worklistSaveCommands =
        contract::AppendUniqueStrings(std::move(lists.worklistSaveCommands), q.pageWorklistSaveCommands);
    lists.sourceChecklistSaveCommands = contract::AppendUniqueStrings(
        std::move(lists.sourceChecklistSaveCommands), q.pageSourceChecklistSaveCommands);
  }
  return lists;
}

std::string SourceChecklistPageSaveScript(const contract::StringList& worklist_save_commands,
                                          const contract::StringList& source_checklist_save_commands) {
  // Returns no text at all instead of a script with only a header, so an empty result tells the
  // caller that there is nothing to save.
  if (worklist_save_commands.empty() && source_checklist_save_commands.empty()) return "";
  // The set line makes bash stop at the first failing command, at an unset variable and when an
  // earlier stage of a pipe fails, so later saves do not run after a broken one.
  contract::StringList lines = {
      "#!/usr/bin/env bash", "set -euo pipefail", "",
      "# Generated by setup-svc-live-replay-source-checklist. Review before executing."};
  // An empty list adds neither its title nor the blank line before it, so a script with only
  // checklists has no empty worklist heading.
  auto block = [&lines](const char* title, const contract::StringList& commands) {
    if (commands.empty()) return;
    lines.push_back("");
    lines.push_back(title);
    lines.insert(lines.end(), commands.begin(), commands.end());
  };
  block("# Save paged worklists", worklist_save_commands);
  block("# Save paged source checklists", source_checklist_save_commands);
  std::string out;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// Derived from the JSON path, so the script sits beside the checklist under the same name:
// source-capture-checklist.json becomes source-capture-checklist.sh.
std::string SourceChecklistScriptSuggestedPath(std::string_view project, const GapOptions& options) {
  return ReplaceExtension(SourceChecklistSuggestedPath(project, options), ".sh");
}

std::string SourceChecklistSavePageScriptCommand(std::string_view project, std::string_view manifest_path,
                                                 std::string_view script_path, const GapOptions& options) {
  // Trimming is only for the blank test; the path itself is passed on as given.
  if (base::TrimSpace(script_path).empty()) return "";
  return contract::SaveFieldCommand(SourceChecklistCommand(project, manifest_path, options), "pageSaveScript",
                                    script_path, true);
}

std::string PreflightSavePageScriptCommand(std::string_view project, std::string_view script_path) {
  if (base::TrimSpace(script_path).empty()) return "";
  // This scan takes no manifest or filter options, only the project. The script is read from a
  // nested field, because the preflight result holds it under captureSources and not at the top
  // level.
  const std::string command = contract::ShellCommand("vellora")
                                  .Word("scan")
                                  .Word("vador")
                                  .Path(project)
                                  .Word(contract::ScanWord(contract::Stage::kPreflight))
                                  .Text();
  return contract::SaveFieldCommand(command, "captureSources.pageSaveScript", script_path, true);
}

}  // namespace vellora::livereplay::planning
