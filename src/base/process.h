// Child processes: started directly from an argument vector (never through a shell), with an
// added environment, captured output, optional input and a time limit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellora::base {

struct ProcessOptions {
  // The program and its arguments. A program name without "/" is looked up in PATH (LookPath);
  // a relative path with "/" is taken relative to `dir`. argv[0] reaches the child as given.
  std::vector<std::string> argv;
  // The child's working directory; empty means this process's.
  std::string dir;
  // Added to this process's environment; an entry replaces every variable of the same name.
  std::vector<std::pair<std::string, std::string>> env;
  // Written to the child's standard input, which is then closed; without it the child reads
  // /dev/null.
  std::optional<std::string> input;
  // Standard error goes into `out` with standard output, in the order the child wrote them.
  bool combine_output = false;
  // Zero means no limit. When it passes, the child's whole process group is killed (SIGKILL).
  std::chrono::milliseconds timeout{0};
};

struct ProcessResult {
  std::string path;    // the program that ran, after the PATH look-up
  int pid = 0;         // the child's process id, also its process group id
  std::string out;     // captured standard output (and standard error when combined)
  std::string err;     // captured standard error when not combined
  int exit_code = -1;  // the exit status, or -1 when a signal ended the child
  int signal = 0;      // the signal that ended the child, or 0
  bool core_dumped = false;
  bool timed_out = false;  // the time limit passed and the process group was killed

  // True when the child exited with status 0 within the time limit.
  bool Success() const { return !timed_out && signal == 0 && exit_code == 0; }
  // How the child ended: "exit status 2", "signal: killed", "signal: aborted (core dumped)".
  std::string StatusText() const;
};

// Runs the program of `options` to its end (or to its time limit) and returns what it did; a
// non-zero exit is a result, not an error. Throws Error when the program cannot be started:
// the LookPath errors, "chdir <dir>: <reason>" for a bad working directory, and
// "fork/exec <path>: <reason>" when the system refuses to start it.
ProcessResult RunProcess(const ProcessOptions& options);

// The path of the executable `name`: a name with "/" is checked as it is; any other name is
// looked for in the folders of PATH, in order ("" meaning the current folder). Throws Error:
//   exec: "<name>": executable file not found in $PATH
//   exec: "<name>": cannot run executable found relative to current directory
//   exec: "<name>": <reason>  (a path with "/" that is missing, a folder, or not executable)
std::string LookPath(const std::string& name);

}  // namespace vellora::base
