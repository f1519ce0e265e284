// Runs the command line in-process, as the binary would, with captured streams.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::test {

struct CliResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Calls app::Run(words, out, err, cwd) with string streams. `cwd` is the working
// directory the command sees ("" means the process's current directory).
CliResult RunCli(std::vector<std::string> words, std::string cwd = "");

// Prints the status and both streams, so that a failing assertion shows them.
std::ostream& operator<<(std::ostream& os, const CliResult& r);
void PrintTo(const CliResult& r, std::ostream* os);

}  // namespace vellora::test
