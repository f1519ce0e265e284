/*
 * Chooses the provider of a low-code shortcut from its arguments and working directory, reports
 * the choice on the error stream, and passes the shortcut to exactly one of three handlers.
 */
#include "command/lowcode_shortcut.h"

#include <fmt/format.h>

#include "meridaneui/lowcode.h"
#include "modules/modules.h"
#include "provider/provider.h"
#include "vador/shortcut.h"

namespace vellora::command {

void handleLowCodeShortcut(const std::string& verb, const std::string& object_word,
                           const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                           const std::string& cwd) {
  provider::Selection selection;
  try {
    selection = provider::ResolveForArgs(args, cwd);
  } catch (const provider::NotDecided&) {
    // Only an undecided provider turns into this refusal; other exceptions from the resolution
    // reach the caller unchanged.
    throw Error(fmt::format("unsupported command: vellora {} {}", verb, object_word));
  }
  err << fmt::format("vellora low-code provider: {} ({}; safety={})\n", selection.selected_mode,
                     selection.reason, selection.safety_level);
  // The selected mode is tested first, so "vador" wins whatever the platform mode is.
  if (selection.selected_mode == "vador") {
    vador::HandleLowCodeShortcut(verb, object_word, args, out, cwd);
  } else if (selection.platform_mode == "meridane") {
    meridaneui::HandleLowCode(verb, object_word, args, out, cwd);
  } else {
    // The module commands take a whole command line, so the verb and object word go back in front
    // of the arguments.
    std::vector<std::string> words = {verb, object_word};
    words.insert(words.end(), args.begin(), args.end());
    modules::Handle(Invocation::From(std::move(words), out, err, cwd));
  }
}

}  // namespace vellora::command
