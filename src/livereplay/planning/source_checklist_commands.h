// The copy-ready commands of the source checklist family: the suggested path and command of a
// saved source checklist, one repair queue per missing evidence section with paged worklist and
// checklist save commands, the merged page lists, the page-save bash script with its path and
// save command, and the preflight's save command for the script it carries. Pure functions:
// nothing here touches a file or fails. Every value in a printed command is quoted by ShellPath,
// every name part taken from a value goes through the filename token, and page offsets saturate.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/planning/options.h"

namespace vellora::livereplay::planning {

// One evidence section that source files still miss. JSON in field order; artifactTypes left out
// when empty.
struct SourceChecklistSectionCount {
  std::string evidenceSection;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  contract::StringList artifactTypes;
};

nlohmann::ordered_json ToJSON(const SourceChecklistSectionCount& row);

// One repair queue: one section, at most one artifact type. JSON in field order; artifactType,
// count, command, sourceReadiness, the source execution trio, the next-page fields and the page
// lists left out when empty (or 0).
struct SourceChecklistQueueCommand {
  std::string artifactType;
  std::string evidenceSection;
  int64_t count = 0;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  std::string command;
  std::string sourceReadiness;
  int64_t offset = 0;
  int64_t limit = 0;
  int64_t pageSize = 0;
  int64_t pageCount = 0;
  int64_t omittedSourceFiles = 0;
  std::string worklistCommand;
  std::string suggestedWorklistPath;
  std::string saveWorklistCommand;
  std::string sourceChecklistCommand;
  std::string suggestedSourceChecklistPath;
  std::string saveSourceChecklistCommand;
  std::string sourceExecutionCommand;
  std::string suggestedSourceExecutionPacketPath;
  std::string saveSourceExecutionPacketCommand;
  std::string nextPageWorklistCommand;
  std::string saveNextPageWorklistCommand;
  std::string nextPageSourceChecklistCommand;
  std::string saveNextPageSourceChecklistCommand;
  contract::StringList pageWorklistSaveCommands;
  contract::StringList pageSourceChecklistSaveCommands;
};

nlohmann::ordered_json ToJSON(const SourceChecklistQueueCommand& queue);

// project/outputs/setup-svc-live-replay/source-capture-checklist[...].json: the worklist name rule
// with "source-capture-checklist" in place of "worklist".
std::string SourceChecklistSuggestedPath(std::string_view project, const GapOptions& options);

// "vellora scan vador P setup-svc-live-replay-source-checklist M" and the worklist option words,
// values quoted.
std::string SourceChecklistCommand(std::string_view project, std::string_view manifest_path,
                                   const GapOptions& options);

// One queue per row with a section and source files, sorted: more source files first, then
// artifact type, then section (byte order, stable).
std::vector<SourceChecklistQueueCommand> SourceChecklistQueueCommands(
    std::string_view project, std::string_view manifest_path,
    const std::vector<SourceChecklistSectionCount>& rows, const GapOptions& options);

// The queues' page save commands merged, each text once at its first place.
struct SourceChecklistPageLists {
  contract::StringList worklistSaveCommands;
  contract::StringList sourceChecklistSaveCommands;
};

SourceChecklistPageLists SourceChecklistPageSaveCommands(
    const std::vector<SourceChecklistQueueCommand>& queues);

// The bash script that runs the save commands: "" when both lists are empty; lines joined with
// "\n", no newline after the last.
std::string SourceChecklistPageSaveScript(const contract::StringList& worklist_save_commands,
                                          const contract::StringList& source_checklist_save_commands);

// The suggested checklist path with its extension swapped for ".sh".
std::string SourceChecklistScriptSuggestedPath(std::string_view project, const GapOptions& options);

// The checklist command piped through jq -r '.pageSaveScript' into the script, made executable;
// "" for a blank path.
std::string SourceChecklistSavePageScriptCommand(std::string_view project, std::string_view manifest_path,
                                                 std::string_view script_path, const GapOptions& options);

// The preflight's page-save script saved the same way; "" for a blank path.
std::string PreflightSavePageScriptCommand(std::string_view project, std::string_view script_path);

}  // namespace vellora::livereplay::planning
