/*
 * Composes the suggested file paths and the shell command texts for the source execution packet.
 * Every suggested script path comes from ScriptPath, and the packet and runbook paths are derived
 * from the execution script's path by swapping its ending, so the three share one set of filter
 * segments. The commands that save a single field wrap SourceExecutionCommand through SaveField,
 * while the batch functions build their own path and command from type, mode and readiness.
 * Results depend only on the arguments.
 */
#include "livereplay/planning/source_paths.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/paths.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::planning {
namespace {

constexpr std::string_view kSourceExecutionWord = contract::ScanWord(contract::Stage::kSourceExecutionPacket);

// Plain ASCII ranges, so bytes of non-ASCII letters count as separators. Upper case is not
// accepted; the caller lowers the text first.
bool IsSlugChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The script name: `first`, the filter segments (`readiness` in place of the readiness option),
// the paging pair, ".sh".
std::string ScriptPath(std::string_view project, std::string_view first, const GapOptions& o,
                       const std::string& readiness) {
  contract::StringList parts = {std::string(first)};
  if (!o.artifactType.empty()) parts.push_back(contract::FilenameToken(o.artifactType));
  if (!o.evidenceSection.empty()) {
    const std::string slug = contract::RepairQueueSlug(o.evidenceSection);
    // An empty slug is dropped, since an empty part would leave two dashes in a row in the name.
    if (!slug.empty()) parts.push_back(slug);
  }
  // The prefixes keep equal words apart: the same status given as section status and as source
  // status leads to two different names.
  if (!o.sectionStatus.empty()) parts.push_back("section-" + contract::FilenameToken(o.sectionStatus));
  if (!o.sourceStatus.empty()) parts.push_back("source-" + contract::FilenameToken(o.sourceStatus));
  if (!readiness.empty()) parts.push_back("readiness-" + contract::FilenameToken(readiness));
  // Both numbers are added as soon as either differs from its default, so offset 50 with the
  // default limit still names the limit, and separate pages get separate files.
  if (o.offset > 0 || o.limit != kDefaultPageSize) {
    parts.push_back("offset-" + base::Itoa(o.offset));
    parts.push_back("limit-" + base::Itoa(o.limit));
  }
  return base::JoinPaths(project, contract::kRoot, fmt::format("{}.sh", fmt::join(parts, "-")));
}

std::string SaveField(std::string_view project, std::string_view manifest_path, std::string_view target,
                      const GapOptions& options, std::string_view field, bool executable) {
  // With no file to write to there is no save command, so a blank target gives an empty string.
  if (base::TrimSpace(target).empty()) return "";
  return contract::SaveFieldCommand(SourceExecutionCommand(project, manifest_path, options), field, target,
                                    executable);
}

}  // namespace

// Only a dot after the last separator starts an extension, and both slash kinds count as
// separators. "out/run.sh" with ".json" gives "out/run.json", while "a.b/run" gives "a.b/run.json"
// because its dot lies in the folder name. The suffix is appended as given and need not begin with
// a dot.
std::string ReplaceExtension(std::string_view path, std::string_view suffix) {
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  const std::string_view stem = dot != std::string_view::npos && dot >= start ? path.substr(0, dot) : path;
  return std::string(stem) + std::string(suffix);
}

// Each run of other characters becomes one underscore, written only when a further letter or digit
// follows. " Live--Replay v2! " becomes "live_replay_v2": the two dashes give one underscore and
// the final mark gives none.
std::string CaptureModeSlug(std::string_view mode) {
  std::string out;
  bool pending = false;
  for (char c : base::ToLower(base::TrimSpace(mode))) {
    if (IsSlugChar(c)) {
      // The test for empty output keeps leading separators from producing an underscore at the
      // front.
      if (pending && !out.empty()) out += '_';
      pending = false;
      out += c;
    } else {
      pending = true;
    }
  }
  return out;
}

std::string SourceExecutionBatchPathForMode(std::string_view project, std::string_view artifact_type,
                                            std::string_view capture_mode, std::string_view readiness) {
  std::string name = contract::FilenameToken(contract::NormalizeArtifactType(artifact_type));
  const std::string mode = CaptureModeSlug(capture_mode);
  // A mode without a usable character adds no segment, so no stray dash appears.
  if (!mode.empty()) name += "-" + mode;
  name += "-source-capture-batch-readiness-" + contract::FilenameToken(readiness) + ".json";
  return base::JoinPaths(project, contract::kRoot, "capture-batches", name);
}

std::string SourceExecutionBatchCommandForMode(std::string_view project, std::string_view manifest_path,
                                               std::string_view artifact_type, std::string_view capture_mode,
                                               std::string_view readiness) {
  contract::ShellCommand command("vellora");
  command.Word("scan").Word("vador").Path(project).Word(kSourceExecutionWord).Path(manifest_path);
  command.Option("--artifact-type", contract::NormalizeArtifactType(artifact_type));
  // The command passes on the trimmed mode itself and not the slug, which serves only the file
  // name.
  const std::string mode = base::TrimSpace(capture_mode);
  if (!mode.empty()) command.Option("--capture-mode", mode);
  command.Option("--source-readiness", base::TrimSpace(readiness));
  return command.Text();
}

// The path is taken as given and not checked against the other arguments. A caller using
// SourceExecutionBatchPathForMode must pass it the same type, mode and readiness, or the name will
// not describe the saved batch.
std::string SourceExecutionSaveBatchCommandForMode(std::string_view project, std::string_view manifest_path,
                                                   std::string_view artifact_type,
                                                   std::string_view capture_mode, std::string_view readiness,
                                                   std::string_view batch_path) {
  return contract::SaveCommand(
      SourceExecutionBatchCommandForMode(project, manifest_path, artifact_type, capture_mode, readiness),
      batch_path);
}

std::string SourceExecutionScriptSuggestedPath(std::string_view project, const GapOptions& options) {
  return ScriptPath(project, "source-capture-execution-packet", options, options.sourceReadiness);
}

// Readiness is fixed to "complete" whatever the options say; the other segments still follow the
// options.
std::string SourceExecutionImportScriptSuggestedPath(std::string_view project, const GapOptions& options) {
  return ScriptPath(project, "source-capture-import-batches", options, "complete");
}

std::string SourceExecutionPacketSuggestedPath(std::string_view project, const GapOptions& options) {
  return ReplaceExtension(SourceExecutionScriptSuggestedPath(project, options), ".json");
}

// The suffix replaces ".sh" and brings its own dash, so a name ending in "packet.sh" becomes
// "packet-runbook.md".
std::string SourceExecutionRunbookMarkdownSuggestedPath(std::string_view project, const GapOptions& options) {
  return ReplaceExtension(SourceExecutionScriptSuggestedPath(project, options), "-runbook.md");
}

std::string SourceExecutionCommand(std::string_view project, std::string_view manifest_path,
                                   const GapOptions& options) {
  contract::ShellCommand command("vellora");
  command.Word("scan").Word("vador").Path(project).Word(kSourceExecutionWord).Path(manifest_path);
  const contract::StringList words = OptionWords(WithoutBatch(options), PageWords::kWhenNotDefault);
  // The words are quoted first and added as one ready piece; the test avoids adding an empty piece
  // when no option is set.
  if (!words.empty()) command.Word(ShellWords(words));
  return command.Text();
}

std::string SourceExecutionSaveBatchScriptCommand(std::string_view project, std::string_view manifest_path,
                                                  std::string_view target, const GapOptions& options) {
  return SaveField(project, manifest_path, target, options, "batchSaveScript", true);
}

std::string SourceExecutionSaveImportBatchScriptCommand(std::string_view project,
                                                        std::string_view manifest_path,
                                                        std::string_view target, const GapOptions& options) {
  return SaveField(project, manifest_path, target, options, "importBatchSaveScript", true);
}

// Unlike the two scripts, the Markdown text is saved without the executable flag.
std::string SourceExecutionSaveRunbookMarkdownCommand(std::string_view project,
                                                      std::string_view manifest_path, std::string_view target,
                                                      const GapOptions& options) {
  return SaveField(project, manifest_path, target, options, "runbookMarkdown", false);
}

}  // namespace vellora::livereplay::planning
