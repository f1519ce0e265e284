// The project layout registry commands: vellora init|doctor project-layout [projectPath].
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::projectlayout {

// Runs "init" or "doctor" on the project named by `args` (at most one word; a relative path is
// joined to `cwd`, none means `cwd`). Prints the result on `out`. Throws vellora::Error.
void Handle(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
            const std::string& cwd);

}  // namespace vellora::projectlayout
