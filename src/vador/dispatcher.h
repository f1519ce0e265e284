// The MetadataService verbs of the command line (plan, apply, operations, drafts, scan ...).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::vador {

// Runs one MetadataService verb. `target` ("vador" or "metadata") only labels messages; `args`
// are the words after the target (an optional project path first). Prints the service's answer
// on `out`. Throws vellora::Error on failure.
void Handle(const std::string& verb, const std::string& target, const std::vector<std::string>& args,
            std::ostream& out, const std::string& cwd);

}  // namespace vellora::vador
