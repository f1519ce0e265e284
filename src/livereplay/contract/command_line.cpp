#include "livereplay/contract/command_line.h"

#include <algorithm>

#include "base/paths.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::contract {

ShellCommand& ShellCommand::Word(std::string_view word) {
  // Room for a usual command line at once, rather than growing it word by word.
  if (text_.empty()) text_.reserve(std::max<size_t>(word.size(), 192));
  if (!text_.empty()) text_ += ' ';
  text_ += word;
  return *this;
}

ShellCommand& ShellCommand::Path(std::string_view path) { return Word(ShellPath(path)); }

ShellCommand& ShellCommand::Option(std::string_view name, std::string_view value) {
  return Word(name).Path(value);
}

std::string RedirectCommand(std::string_view command, std::string_view target) {
  return std::string(command) + " > " + ShellPath(target);
}

std::string SaveFolder(std::string_view target) {
  std::string dir = base::PathDir(target);
  return dir == "." ? std::string() : dir;
}

std::string MakeFolderCommand(std::string_view folder) { return "mkdir -p " + ShellPath(folder); }

std::string SaveCommand(std::string_view command, std::string_view target) {
  const std::string dir = SaveFolder(target);
  if (dir.empty()) return RedirectCommand(command, target);
  return MakeFolderCommand(dir) + " && " + RedirectCommand(command, target);
}

std::string SaveFieldCommand(std::string_view command, std::string_view field, std::string_view target,
                             bool executable) {
  // A result leaves a script or text member out when it has nothing to hold; jq -r would then
  // save the word "null", a script that fails when run. "// empty" saves an empty file instead.
  std::string out =
      SaveCommand(std::string(command) + " | jq -r '." + std::string(field) + " // empty'", target);
  if (executable) out += " && chmod +x " + ShellPath(target);
  return out;
}

std::string ImportArgument(std::string_view path) { return "@" + ShellPath(path); }

std::string InputArgument(std::string_view input_file, std::string_view placeholder) {
  return input_file.empty() ? std::string(placeholder) : ImportArgument(input_file);
}

SavedPacketCommands SavePacketAndDryRun(std::string_view project) {
  const std::string_view file = kSavedPacketFile;
  SavedPacketCommands out;
  out.save = SaveCommand(
      ShellCommand("vellora").Word("scan").Word("vador").Path(project).Word(ScanWord(Stage::kPacket)).Text(),
      file);
  out.dry_run = ShellCommand("vellora")
                    .Word("apply")
                    .Word("vador")
                    .Path(project)
                    .Word(ApplyWord(Stage::kPacket))
                    .Word(ImportArgument(file))
                    .Word("--dry-run")
                    .Text();
  return out;
}

std::string ManifestScanCommand(std::string_view project, std::string_view word, std::string_view manifest) {
  return ShellCommand("vellora").Word("scan").Word("vador").Path(project).Word(word).Path(manifest).Text();
}

std::string ManifestApplyCommand(std::string_view project, std::string_view mode, std::string_view manifest,
                                 std::string_view phrase) {
  return ShellCommand("vellora")
      .Word("apply")
      .Word("vador")
      .Path(project)
      .Word(mode)
      .Path(manifest)
      .Word("--execute")
      .Word("--approval")
      .Word(phrase)
      .Text();
}

}  // namespace vellora::livereplay::contract
