// The built vellora binary, for the few tests that run it end to end.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/cli.h"

namespace vellora::test {

// The absolute path of the vellora binary of this build.
std::string BinaryPath();

// Runs the binary with `words` as its arguments (no shell), standard input from /dev/null,
// in `cwd` ("" for the current directory), with the test's environment. Captures both streams
// separately. A run longer than `timeout` is killed and fails the test (status -1).
// `status` is the exit status, or 128 + the signal number when a signal ended it.
CliResult RunBinary(const std::vector<std::string>& words, const std::string& cwd = "",
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));

// RunBinary for another program (`program`, an absolute path).
CliResult RunProgram(const std::string& program, const std::vector<std::string>& words,
                     const std::string& cwd = "",
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace vellora::test
