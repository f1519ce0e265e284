// The platform module commands: every command of a verb and a module word that no other part of
// the tool claims.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::modules {

// Runs `verb` on `module` (`args` are the words after the module word, the project path first).
// Prints the result on `out`, progress and warnings on `err`. Throws vellora::Error; a pair that
// is not served fails with "unsupported command: vellora <verb> <module>".
void Handle(const std::string& verb, const std::string& module, const std::vector<std::string>& args,
            std::ostream& out, std::ostream& err, const std::string& cwd);

}  // namespace vellora::modules
