// Compiling one rewritten validation-rule expression with the packaged expression compiler: a
// small generated Java runner is compiled with javac against the bundle and run with java, each
// under a time limit, in a temporary folder that is removed on every path.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "formula/bundle.h"

namespace vellora::formula {

// How one run of javac or java ended: its standard output and standard error together, and the
// failure ("" on success): "compiler timed out" when the time limit passed (the output captured
// until then is kept), the exit status ("exit status 1") or the error that kept it from starting.
struct ValidationCompilerRun {
  std::string output;
  std::string error;

  bool ok() const { return error.empty(); }
};

// Runs `executable` with `args`, the inherited environment and working directory, under the
// time limit (30 s unless a test shortened it). Never throws for the program's own failures.
ValidationCompilerRun RunValidationCompilerCommand(const std::string& executable,
                                                   const std::vector<std::string>& args);

// Compiles `expression` with the bundle's compiler in a new "vellora-validation-rule-*" folder of
// the system's temporary folder ($TMPDIR, else /tmp), removed at the end whatever happens. Returns
// when the compiler accepts the expression. Throws vellora::Error:
//   "packaged compiler is missing vleg.jar" (or vellora.jar) when no classpath entry has that
//     last element (letter case ignored); the read or write error of the copies unchanged;
//   "cannot compile vleg validation runner: <javac output, trimmed>";
//   "vleg rejected expression: <java output, trimmed, else the run's failure>".
void CompileValidationRuleFormula(const std::string& expression, const ValidationCompilerBundle& bundle);

// Replaces the 30 s limit of each compiler run while alive. For tests only; not thread-safe.
class ScopedValidationCompilerTimeoutForTesting {
 public:
  explicit ScopedValidationCompilerTimeoutForTesting(std::chrono::milliseconds limit);
  ~ScopedValidationCompilerTimeoutForTesting();
  ScopedValidationCompilerTimeoutForTesting(const ScopedValidationCompilerTimeoutForTesting&) = delete;
  ScopedValidationCompilerTimeoutForTesting& operator=(const ScopedValidationCompilerTimeoutForTesting&) =
      delete;

 private:
  std::chrono::milliseconds previous_;
};

}  // namespace vellora::formula
