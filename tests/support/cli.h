// Runs the command line in-process, as the binary would, with captured streams.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>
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

// A printed result (or a file a command wrote) read as the tool reads JSON (jsonx::Parse: under the
// sanitizer several times faster than the library's reader, for results of megabytes); a
// discarded value when it is not JSON or holds bytes that are not UTF-8.
nlohmann::json ParseResult(std::string_view text);

// Prints the status and both streams, so that a failing assertion shows them.
std::ostream& operator<<(std::ostream& os, const CliResult& r);
void PrintTo(const CliResult& r, std::ostream* os);

}  // namespace vellora::test
