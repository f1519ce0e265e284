// Command lines and script lines that live replay results print for the operator to run. Every
// path and option value goes through ShellPath, so a value taken from a manifest or a packet can
// never become a second command; option names and fixed words are written as they are. Words
// are joined by single blanks.
#pragma once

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

// The two printed lines that save the packet scan of `project` to the saved packet file in the
// working folder and dry-run the packet apply stage on it.
struct SavedPacketCommands {
  // vellora scan vador <project> <packet word> > setup-svc-live-replay-packet.json
  std::string save;
  // vellora apply vador <project> <packet word> @setup-svc-live-replay-packet.json --dry-run
  std::string dry_run;
};
SavedPacketCommands SavePacketAndDryRun(std::string_view project);

// "@" followed by the quoted path: how a saved worklist or batch is handed to the evidence import.
std::string ImportArgument(std::string_view path);

// The input argument a stage's next command hands back to a stage: the file the stage was given
// (`input_file`, as typed after "@"), quoted so that the line runs as printed; `placeholder` (such
// as "<@packet.json>") only when the input came inline and there is no file to name.
std::string InputArgument(std::string_view input_file, std::string_view placeholder);

}  // namespace vellora::livereplay::contract
