/*
 * Works out the text an operator needs to replace pending artifacts: a suggested file name for a
 * saved worklist, the scan command whose output goes there, the import commands that read it back,
 * and the JSON form of the packet holding them. WorklistOperatorPacketFor ties these together: it
 * derives one path from the options and hands that same path to the save command and both import
 * commands, so the three agree. The functions keep no state between calls, and the ToJSON
 * overloads fix the key order of the output.
 */
#include "livereplay/planning/worklist_paths.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::planning {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kPurpose =
    "replace_selected_pending_artifacts_with_real_setup_svc_metadata_service_query_diff_cleanup_evidence";

// The middle condition is spelled as adjacent literals that the language joins into one string, so
// the list has three entries; a comma added between those pieces would split the sentence into
// separate conditions.
contract::StringList StopConditions() {
  return {
      "Do not mark any artifact passed until real replay evidence replaces the pending placeholder.",
      "Do not run matrix promotion until setup-svc-live-replay-evidence and evidence bundle verification "
      "both "
      "pass.",
      "Do not use clean-only, rowCount-only, columns-only, or boolean-only status markers as proof.",
  };
}

// The ToJSON overload is chosen by the element type, so one template serves the batch commands,
// the section summaries and the section queues.
template <typename T>
ordered_json PathListJSON(const std::vector<T>& items) {
  // Starting from array() makes an empty list come out as [], where a default-constructed value
  // would be null.
  ordered_json out = ordered_json::array();
  for (const T& item : items) out.push_back(ToJSON(item));
  return out;
}

}  // namespace

// The json library reads a braced list of pairs that each begin with a string as an object, and
// ordered_json keeps the keys in the order written, so moving a line here changes the output.
ordered_json ToJSON(const WorklistBatchCommand& c) {
  return ordered_json{{"artifactType", c.artifactType},
                      {"evidenceSection", c.evidenceSection},
                      {"batchIndex", c.batchIndex},
                      {"offset", c.offset},
                      {"limit", c.limit},
                      {"count", c.count},
                      {"suggestedWorklistPath", c.suggestedWorklistPath},
                      {"saveWorklistCommand", c.saveWorklistCommand},
                      {"dryRunImportCommand", c.dryRunImportCommand},
                      {"executeImportCommand", c.executeImportCommand}};
}

ordered_json ToJSON(const WorklistOperatorPacket& p) {
  ordered_json out{{"purpose", p.purpose},
                   {"artifactReplacementCount", p.artifactReplacementCount},
                   {"uniqueArtifactFiles", p.uniqueArtifactFiles},
                   {"sourceFiles", p.sourceFiles},
                   {"targetFiles", p.targetFiles},
                   {"duplicateArtifactRecords", p.duplicateArtifactRecords},
                   {"replacementStatusTarget", p.replacementStatusTarget},
                   {"sourceRoot", p.sourceRoot},
                   {"captureRoot", p.captureRoot},
                   {"suggestedWorklistPath", p.suggestedWorklistPath},
                   {"saveWorklistCommand", p.saveWorklistCommand},
                   {"dryRunImportCommand", p.dryRunImportCommand},
                   {"executeImportCommand", p.executeImportCommand},
                   {"sourceFilesPresent", p.sourceFilesPresent},
                   {"sourceFilesMissing", p.sourceFilesMissing},
                   {"sourceFilesComplete", p.sourceFilesComplete},
                   {"sourceFilesIncomplete", p.sourceFilesIncomplete}};
  // The optional lists are added after the literal above, so when present they follow
  // sourceFilesIncomplete; an empty one leaves no key at all.
  if (!p.batchSaveCommands.empty()) out["batchSaveCommands"] = PathListJSON(p.batchSaveCommands);
  if (!p.sourceEvidenceSections.empty())
    out["sourceEvidenceSections"] = PathListJSON(p.sourceEvidenceSections);
  if (!p.sourceMissingSectionQueues.empty()) {
    out["sourceMissingSectionQueues"] = PathListJSON(p.sourceMissingSectionQueues);
  }
  // Unlike the lists above, this key is written even without commands, as null. Both arms are
  // wrapped in ordered_json because the conditional operator needs a common type.
  out["postReplacementCommands"] =
      p.postReplacementCommands ? ordered_json(*p.postReplacementCommands) : ordered_json(nullptr);
  out["stopConditions"] = p.stopConditions;
  return out;
}

std::string WorklistSuggestedPath(std::string_view project, const GapOptions& options) {
  return PlanningSuggestedPath(project, "worklist", options);
}

// Builds the name from the options that differ from their defaults, so two different pages or
// batches of one worklist get different files. With `first` "worklist", batchIndex 2, offset 50,
// limit 25 and no filters, the result ends in "worklist-batch-2-offset-50-limit-25.json"; with
// everything at its default it is plain "worklist.json".
std::string PlanningSuggestedPath(std::string_view project, std::string_view first, const GapOptions& o) {
  contract::StringList parts = {std::string(first)};
  // These three go in without a prefix, in this fixed order; the source filters below carry one
  // that tells a status from a readiness.
  for (const std::string* filter : {&o.artifactType, &o.evidenceSection, &o.sectionStatus}) {
    if (!filter->empty()) parts.push_back(contract::FilenameToken(*filter));
  }
  if (!o.sourceStatus.empty()) parts.push_back("source-" + contract::FilenameToken(o.sourceStatus));
  if (!o.sourceReadiness.empty()) {
    parts.push_back("readiness-" + contract::FilenameToken(o.sourceReadiness));
  }
  // Batch 0 is a real choice, so a negative index is what means no batch. Once a batch is chosen,
  // batchLimit no longer affects the name.
  if (o.batchIndex >= 0) {
    parts.push_back("batch-" + base::Itoa(o.batchIndex));
  } else if (o.batchLimit != kDefaultBatchLimit) {
    parts.push_back("batches-" + base::Itoa(o.batchLimit));
  }
  // Offset and limit are written as a pair when either one differs: offset 0 with limit 100 gives
  // "offset-0-limit-100".
  if (o.offset > 0 || o.limit != kDefaultPageSize) {
    parts.push_back("offset-" + base::Itoa(o.offset));
    parts.push_back("limit-" + base::Itoa(o.limit));
  }
  const std::string name = fmt::format("{}.json", fmt::join(parts, "-"));
  return base::JoinPaths(project, contract::kRoot, name);
}

std::string WorklistCommand(std::string_view project, std::string_view manifest_path,
                            const GapOptions& options) {
  return PlanningWordCommand(project, contract::ScanWord(contract::Stage::kWorklist), manifest_path, options);
}

// Puts the words in the order the command line expects: project before the scan word, manifest
// path right after it, options last. kAlways spells the page even at its defaults, whereas the
// suggested file name leaves a default page out.
std::string PlanningWordCommand(std::string_view project, std::string_view word,
                                std::string_view manifest_path, const GapOptions& options) {
  contract::ShellCommand command("vellora");
  command.Word("scan").Word("vador").Path(project).Word(word).Path(manifest_path);
  command.Word(ShellWords(OptionWords(options, PageWords::kAlways)));
  return command.Text();
}

// The braces fill WorklistImportCommands by position, dryRun and then execute, and the last
// argument selects the form. Swapping the two lines would put the approving command where a dry
// run is expected.
WorklistImportCommands WorklistImportCommandsFor(std::string_view project, std::string_view path) {
  const std::string argument = contract::ImportArgument(path);
  return {contract::EvidenceImportCommand(project, argument, false),
          contract::EvidenceImportCommand(project, argument, true)};
}

// The order of the pointer list is the order in which the commands are printed. No usable command
// gives nullopt, which the packet's JSON shows as null instead of an empty array.
std::optional<contract::StringList> WorklistPostReplacementCommands(const GapCommands& next) {
  contract::StringList out;
  for (const std::string* command : {&next.findOutApplyOutcomes, &next.syncManifest, &next.verifyEvidence, &next.writeBundle,
                                     &next.promotionAudit, &next.completionAudit}) {
    // Trimming only decides whether a command counts as blank; the text is copied with its own
    // spacing.
    if (!base::TrimSpace(*command).empty()) out.push_back(*command);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Fills what can be known from the arguments alone. Counts and lists stay at their defaults, so a
// packet turned into JSON straight from here shows zeros and lacks the three optional lists.
WorklistOperatorPacket WorklistOperatorPacketFor(std::string_view project, std::string_view manifest_path,
                                                 const GapOptions& options, const GapCommands& next) {
  WorklistOperatorPacket p;
  p.purpose = kPurpose;
  p.replacementStatusTarget = kReplacementStatusTarget;
  p.sourceRoot = "captures";
  p.captureRoot = base::JoinPaths(project, "captures");
  // Must be set before the save and import commands below, which both read it from the packet.
  p.suggestedWorklistPath = WorklistSuggestedPath(project, options);
  p.saveWorklistCommand =
      contract::SaveCommand(WorklistCommand(project, manifest_path, options), p.suggestedWorklistPath);
  const WorklistImportCommands import = WorklistImportCommandsFor(project, p.suggestedWorklistPath);
  p.dryRunImportCommand = import.dryRun;
  p.executeImportCommand = import.execute;
  p.postReplacementCommands = WorklistPostReplacementCommands(next);
  p.stopConditions = StopConditions();
  return p;
}

}  // namespace vellora::livereplay::planning
