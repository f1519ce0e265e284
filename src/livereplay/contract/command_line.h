// Command lines and script lines that live replay results print for the operator to run. Every
// path and option value goes through ShellPath, so a value taken from a manifest or a packet can
// never become a second command; option names and fixed words are written as they are. Words
// are joined by single blanks.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vellora::livereplay::contract {

class ShellCommand {
 public:
  ShellCommand() = default;
  explicit ShellCommand(std::string_view word) { Word(word); }

  // A fixed word (program name, verb, option name) as it is.
  ShellCommand& Word(std::string_view word);
  // A path or any value from outside, through ShellPath.
  ShellCommand& Path(std::string_view path);
  // An option name as it is, then its value through ShellPath.
  ShellCommand& Option(std::string_view name, std::string_view value);

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The line that saves `command`'s output to `target`: "mkdir -p " and the target's quoted folder, " && ",
// then `command`, " > " and the quoted target; `command` and the redirection alone when the target has no
// folder. Every printed save makes its folder, so it runs as printed on any tree, a fresh project or a
// fresh clone included (git keeps no empty folder).
std::string SaveCommand(std::string_view command, std::string_view target);

// `command`, " > " and the quoted target, with no folder made: for the lines of a script whose head
// has made every folder its lines save into.
std::string RedirectCommand(std::string_view command, std::string_view target);

// The folder a save into `target` makes first: the target's folder, "" when it has none (".").
std::string SaveFolder(std::string_view target);

// "mkdir -p " and the quoted folder.
std::string MakeFolderCommand(std::string_view folder);

// `command` piped into jq -r with the field's path, saved as SaveCommand saves, and for a script
// made executable: [mkdir -p dir && ]cmd | jq -r '.field // empty' > target && chmod +x target
// (a member left out saves an empty file). `field` is a fixed name.
std::string SaveFieldCommand(std::string_view command, std::string_view field, std::string_view target,
                             bool executable);

// "vellora scan vador <project> <word> <manifest>", the two paths quoted.
std::string ManifestScanCommand(std::string_view project, std::string_view word, std::string_view manifest);

// "vellora apply vador <project> <mode> <manifest> --execute --approval <phrase>", the two paths
// quoted: the approved run of a manifest stage.
std::string ManifestApplyCommand(std::string_view project, std::string_view mode, std::string_view manifest,
                                 std::string_view phrase);

// The two printed lines that save the packet scan of `project` to `packet_file` (as typed after
// "@", the saved packet file in the working folder when empty) and dry-run the packet apply stage
// on it.
struct SavedPacketCommands {
  // vellora scan vador <project> <packet word> > <packet file>
  std::string save;
  // vellora apply vador <project> <packet word> @<packet file> --dry-run
  std::string dry_run;
};
SavedPacketCommands SavePacketAndDryRun(std::string_view project, std::string_view packet_file = "");

// The workspace's approved run: "vellora apply vador <project> setup-svc-live-replay-workspace
// [@<packet file>] --execute --approval <phrase>" (no @file when `packet_file` is empty).
std::string WorkspaceRunCommand(std::string_view project, std::string_view packet_file);

// The line that saves a packet of `project` afresh (beside the working folder) and lays its
// evidence workspace out from it: the tree, and its identity, before anything laid out in it.
std::string LayOutTreeCommand(std::string_view project);

// "@" followed by the quoted path: how a saved worklist or batch is handed to the evidence import.
std::string ImportArgument(std::string_view path);

// The input argument a stage's next command hands back to a stage: the file the stage was given
// (`input_file`, as typed after "@"), quoted so that the line runs as printed; `placeholder` (such
// as "<@packet.json>") only when the input came inline and there is no file to name.
std::string InputArgument(std::string_view input_file, std::string_view placeholder);
// The input of a run as its next commands give it again: "@<file>" for a file, the JSON text it was
// given inline as one shell word otherwise (a line that runs as printed, never a placeholder).
std::string InputOrInlineArgument(std::string_view input_file, const nlohmann::json& inline_input);

// The evidence import of `argument` (an ImportArgument or InputArgument) for `project`: its dry run
// ("... --dry-run") or its approved run ("... --execute --approval <phrase>"). Every stage prints
// the import through this one line.
std::string EvidenceImportCommand(std::string_view project, std::string_view argument, bool approved);

// A path a result or packet recorded for the project as it was typed then (`recorded`), as it must
// be typed now for `project`: a relative path under the recorded project is put under `project`;
// an absolute path, or one outside the recorded project, stays as it is.
std::string RetypedPath(std::string_view path, std::string_view recorded, std::string_view project);

// A command line a result or packet printed for the project as it was typed then (`recorded`), as
// it must be typed now for `project` from this working folder: the project word after "vador"
// becomes `project`, and the paths it names (the manifest after the stage word, each "@file", the
// folders of "mkdir -p", the target of ">" and of "chmod +x") go through RetypedPath. When
// `save_to` is given, a line that saves its vellora step (`[mkdir -p <dir> &&] vellora ... > <file>`)
// saves it to `save_to` instead. The line as it stands when `recorded` is `project` and nothing is
// saved elsewhere; "" when the line cannot be read as the words of a printed command.
std::string RetypedCommand(std::string_view line, std::string_view recorded, std::string_view project,
                           std::string_view save_to = "");

}  // namespace vellora::livereplay::contract
