// The hand-over of a low-code shortcut: provider selection, the provider line, then the handler
// of the selected provider.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::command {

// Resolves the provider for the project named by `args` (the words after the object word),
// prints "vellora low-code provider: <mode> (<reason>; safety=<level>)" on `err`, then runs the
// shortcut through MetadataService (vador selected), refuses it (meridane project), or hands it
// to the module commands. Throws vellora::Error; the provider line stays printed when the
// shortcut then fails.
void handleLowCodeShortcut(const std::string& verb, const std::string& object_word,
                           const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                           const std::string& cwd);

}  // namespace vellora::command
