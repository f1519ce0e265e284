// The front door: routes one command line to the handler that serves it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::app {

// Runs the command named by `words` (the arguments after the program name). Results go to
// `out`, prompts, progress and error reports to `err`. `cwd` is the working directory; empty
// means the process's current directory. Returns the exit status: 0 on success, 1 on failure.
// Never throws: every failure is printed here.
int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, const std::string& cwd);

}  // namespace vellora::app
