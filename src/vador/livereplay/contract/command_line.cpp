/*
 * Builds shell command text: words are joined with single spaces exactly as given, while paths,
 * option values and redirect targets go through shellPath first.
 */
#include "vador/livereplay/contract/command_line.h"

#include "vador/livereplay/contract/layout.h"

namespace vellora::vador {

ShellCommand& ShellCommand::Word(std::string_view word) {
  if (!text_.empty()) text_ += ' ';
  text_ += word;
  return *this;
}

ShellCommand& ShellCommand::Path(std::string_view path) { return Word(shellPath(path)); }

ShellCommand& ShellCommand::Option(std::string_view name, std::string_view value) {
  return Word(name).Path(value);
}

std::string setupSvcLiveReplaySaveCommand(std::string_view command, std::string_view target) {
  return std::string(command) + " > " + shellPath(target);
}

std::string setupSvcLiveReplaySaveFieldCommand(std::string_view command, std::string_view field,
                                               std::string_view target, bool executable) {
  std::string out = std::string(command) + " | jq -r '." + std::string(field) + "' > " + shellPath(target);
  // The shell tests the exit status of jq, the last command of the pipe, so chmod is skipped when
  // jq fails.
  if (executable) out += " && chmod +x " + shellPath(target);
  return out;
}

std::string setupSvcLiveReplayImportArgument(std::string_view path) { return "@" + shellPath(path); }

}  // namespace vellora::vador
