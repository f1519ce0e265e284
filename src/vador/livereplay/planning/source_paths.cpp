/*
 * Builds, purely as strings, the file names and shell command lines that go with a source
 * execution packet. Two helpers carry the shared work: ScriptPath turns the set filters into one
 * script name, and SaveField wraps the packet command so that one field of its output lands in a
 * file. The packet and runbook paths are derived from the script path by changing its ending, so a
 * change to the script naming moves them too. File names are built from slugs and tokens, while
 * the commands carry the filter values themselves.
 */
#include "vador/livereplay/planning/source_paths.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/paths.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "vador/livereplay/contract/command_line.h"
#include "vador/livereplay/contract/layout.h"

namespace vellora::vador {
namespace {

constexpr std::string_view kSourceExecutionWord = "setup-svc-live-replay-source-execution-packet";

// Expects lower-cased input, since a capital counts as a separator here. The plain range checks
// also turn away the bytes of multi-byte characters, whatever the locale or the signedness of
// char.
bool IsSlugChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The script name: `first`, the filter segments (`readiness` in place of the readiness option),
// the paging pair, ".sh".
std::string ScriptPath(std::string_view project, std::string_view first,
                       const setupSvcLiveReplayGapOptions& o, const std::string& readiness) {
  // Segments are collected first and joined with "-" at the end, so an unset filter leaves no
  // stray dash. With no filters and default paging the name is just `first` and ".sh".
  StringList parts = {std::string(first)};
  if (!o.artifactType.empty()) parts.push_back(setupSvcLiveReplayFilenameToken(o.artifactType));
  if (!o.evidenceSection.empty()) {
    // The slug of a non-empty section can still be empty; pushing it would put two dashes in a row
    // into the name.
    const std::string slug = setupSvcLiveReplayRepairQueueSlug(o.evidenceSection);
    if (!slug.empty()) parts.push_back(slug);
  }
  // The "section-", "source-" and "readiness-" prefixes keep these three apart in the name, even
  // when two of them hold the same word.
  if (!o.sectionStatus.empty())
    parts.push_back("section-" + setupSvcLiveReplayFilenameToken(o.sectionStatus));
  if (!o.sourceStatus.empty()) parts.push_back("source-" + setupSvcLiveReplayFilenameToken(o.sourceStatus));
  if (!readiness.empty()) parts.push_back("readiness-" + setupSvcLiveReplayFilenameToken(readiness));
  // Both numbers go in as soon as either differs from the default first page: offset 0 with limit
  // 50 gives "offset-0-limit-50", and offset 25 with the default limit gives "offset-25-limit-25".
  if (o.offset > 0 || o.limit != kSetupSvcLiveReplayDefaultPageSize) {
    parts.push_back("offset-" + base::Itoa(o.offset));
    parts.push_back("limit-" + base::Itoa(o.limit));
  }
  return base::JoinPaths(project, kSetupSvcLiveReplayRoot, fmt::format("{}.sh", fmt::join(parts, "-")));
}

std::string SaveField(std::string_view project, std::string_view manifestPath, std::string_view target,
                      const setupSvcLiveReplayGapOptions& options, std::string_view field, bool executable) {
  // A blank target yields no command at all, which callers can recognise by the empty string. The
  // trimming serves this test only; the target is passed on as it came.
  if (base::TrimSpace(target).empty()) return "";
  return setupSvcLiveReplaySaveFieldCommand(
      setupSvcLiveReplaySourceExecutionCommand(project, manifestPath, options), field, target, executable);
}

}  // namespace

std::string setupSvcLiveReplayReplaceExtension(std::string_view path, std::string_view suffix) {
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  // The last dot of the whole path counts only if it lies in the final element. In "a.b/c" the dot
  // is at 1 and the element starts at 4, so ".json" is appended to give "a.b/c.json"; "x/run.sh"
  // is cut to "x/run" first.
  const size_t dot = path.rfind('.');
  const std::string_view stem = dot != std::string_view::npos && dot >= start ? path.substr(0, dot) : path;
  return std::string(stem) + std::string(suffix);
}

std::string setupSvcLiveReplayCaptureModeSlug(std::string_view mode) {
  std::string out;
  // A separator is only remembered here and written once the next kept character arrives. That
  // folds a run into one "_" and drops it at both ends: " Live -- Read!" becomes "live_read".
  bool pending = false;
  for (char c : base::ToLower(base::TrimSpace(mode))) {
    if (IsSlugChar(c)) {
      if (pending && !out.empty()) out += '_';
      pending = false;
      out += c;
    } else {
      pending = true;
    }
  }
  return out;
}

std::string setupSvcLiveReplaySourceExecutionBatchPathForMode(std::string_view project,
                                                              std::string_view artifactType,
                                                              std::string_view captureMode,
                                                              std::string_view readiness) {
  // The type is normalised before it becomes a token, just as the batch command normalises it, so
  // spellings of one type share a file name and an --artifact-type value.
  std::string name = setupSvcLiveReplayFilenameToken(setupSvcLiveReplayNormalizeArtifactType(artifactType));
  const std::string mode = setupSvcLiveReplayCaptureModeSlug(captureMode);
  if (!mode.empty()) name += "-" + mode;
  name += "-source-capture-batch-readiness-" + setupSvcLiveReplayFilenameToken(readiness) + ".json";
  return base::JoinPaths(project, kSetupSvcLiveReplayRoot, "capture-batches", name);
}

std::string setupSvcLiveReplaySourceExecutionBatchCommandForMode(std::string_view project,
                                                                 std::string_view manifestPath,
                                                                 std::string_view artifactType,
                                                                 std::string_view captureMode,
                                                                 std::string_view readiness) {
  ShellCommand command("vellora");
  command.Word("scan").Word("vador").Path(project).Word(kSourceExecutionWord).Path(manifestPath);
  command.Option("--artifact-type", setupSvcLiveReplayNormalizeArtifactType(artifactType));
  const std::string mode = base::TrimSpace(captureMode);
  // Only the capture mode is optional; the type and readiness options are written in any case. The
  // mode is trimmed but not slugged, because the slug serves file names and the command passes on
  // the real value.
  if (!mode.empty()) command.Option("--capture-mode", mode);
  command.Option("--source-readiness", base::TrimSpace(readiness));
  return command.Text();
}

std::string setupSvcLiveReplaySourceExecutionSaveBatchCommandForMode(
    std::string_view project, std::string_view manifestPath, std::string_view artifactType,
    std::string_view captureMode, std::string_view readiness, std::string_view batchPath) {
  return setupSvcLiveReplaySaveCommand(setupSvcLiveReplaySourceExecutionBatchCommandForMode(
                                           project, manifestPath, artifactType, captureMode, readiness),
                                       batchPath);
}

std::string setupSvcLiveReplaySourceExecutionScriptSuggestedPath(
    std::string_view project, const setupSvcLiveReplayGapOptions& options) {
  return ScriptPath(project, "source-capture-execution-packet", options, options.sourceReadiness);
}

std::string setupSvcLiveReplaySourceExecutionImportScriptSuggestedPath(
    std::string_view project, const setupSvcLiveReplayGapOptions& options) {
  // The fixed "complete" takes the place of the readiness in `options` for the name only; the
  // options themselves stay as they are.
  return ScriptPath(project, "source-capture-import-batches", options, "complete");
}

std::string setupSvcLiveReplaySourceExecutionPacketSuggestedPath(
    std::string_view project, const setupSvcLiveReplayGapOptions& options) {
  return setupSvcLiveReplayReplaceExtension(
      setupSvcLiveReplaySourceExecutionScriptSuggestedPath(project, options), ".json");
}

std::string setupSvcLiveReplaySourceExecutionRunbookMarkdownSuggestedPath(
    std::string_view project, const setupSvcLiveReplayGapOptions& options) {
  // The suffix starts with a dash, so the ".sh" of the script gives way to "-runbook.md" and the
  // two files sit side by side under one stem.
  return setupSvcLiveReplayReplaceExtension(
      setupSvcLiveReplaySourceExecutionScriptSuggestedPath(project, options), "-runbook.md");
}

std::string setupSvcLiveReplaySourceExecutionCommand(std::string_view project, std::string_view manifestPath,
                                                     const setupSvcLiveReplayGapOptions& options) {
  ShellCommand command("vellora");
  command.Word("scan").Word("vador").Path(project).Word(kSourceExecutionWord).Path(manifestPath);
  StringList words = setupSvcLiveReplaySourceExecutionArgsFromOptions(options);
  // The option words are turned into shell text as a group and added as one ready piece. The guard
  // keeps an empty piece out when no option is set.
  if (!words.empty()) command.Word(setupSvcLiveReplayShellWords(words));
  if (!options.sourceStatus.empty()) command.Option("--source-status", options.sourceStatus);
  if (!options.sourceReadiness.empty()) command.Option("--source-readiness", options.sourceReadiness);
  return command.Text();
}

std::string setupSvcLiveReplaySourceExecutionSaveBatchScriptCommand(
    std::string_view project, std::string_view manifestPath, std::string_view target,
    const setupSvcLiveReplayGapOptions& options) {
  // The field name must equal the key under which the packet prints this script, since jq looks it
  // up by that name. The last argument asks for an executable file.
  return SaveField(project, manifestPath, target, options, "batchSaveScript", true);
}

std::string setupSvcLiveReplaySourceExecutionSaveImportBatchScriptCommand(
    std::string_view project, std::string_view manifestPath, std::string_view target,
    const setupSvcLiveReplayGapOptions& options) {
  return SaveField(project, manifestPath, target, options, "importBatchSaveScript", true);
}

std::string setupSvcLiveReplaySourceExecutionSaveRunbookMarkdownCommand(
    std::string_view project, std::string_view manifestPath, std::string_view target,
    const setupSvcLiveReplayGapOptions& options) {
  return SaveField(project, manifestPath, target, options, "runbookMarkdown", false);
}

}  // namespace vellora::vador
