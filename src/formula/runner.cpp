/*
 * Decides whether the packaged Java expression compiler accepts one validation-rule expression, by
 * compiling a generated runner and then executing it, each in a child process.
 * CompileValidationRuleFormula fills a temporary folder, javac writes class files into its classes
 * subfolder, and java runs them with the expression's file as argument; an error from either run
 * becomes an exception. Both runs go through RunValidationCompilerCommand, which reads the
 * file-wide compiler_timeout that the scoped test class swaps and restores. TempFolder's
 * destructor cleans up after a failure, while a successful compilation removes the folder
 * explicitly, so that a failed removal is reported.
 */
#include "formula/runner.h"

#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/unicode.h"

namespace vellora::formula {
namespace {

// Not const because the scoped test override writes it. It is read without a lock when a run is
// set up, so a change affects only runs started afterwards.
std::chrono::milliseconds compiler_timeout = std::chrono::seconds(30);

// The generated sources. The runner hands the expression to the bundle's invoker; the two stubs
// stand in for the logging and configuration classes the invoker loads but the bundle leaves to
// its host application.
constexpr std::string_view kRunnerSource = R"(
import com.vellora.core.cls.ExpressionFunction;
import com.vellora.core.cls.VLInvoker;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

public class ValidationRuleCompiler {
    public static void main(String[] args) throws Exception {
        String expression = new String(Files.readAllBytes(Paths.get(args[0])), StandardCharsets.UTF_8).trim();
        ExpressionFunction function = new VLInvoker().newFunction(expression);
        if (function == null) {
            throw new IllegalArgumentException("vleg rejected the validation-rule expression");
        }
    }
}
)";

constexpr std::string_view kLoggerSource = R"(
package org.apache.log4j;

public class Logger {
    public static Logger getLogger(Class<?> type) {
        return new Logger();
    }

    public void error(Object message) {
    }

    public void info(Object message) {
    }

    public void warn(Object message) {
    }

    public void debug(Object message) {
    }
}
)";

// load hands back a new empty map for every name, so a setting looked up through it is never
// found.
constexpr std::string_view kConfigCenterSource = R"(
package com.vellora.configcenter.service;

import java.util.HashMap;
import java.util.Map;

public class VLConfigCenter {
    public static Map<String, String> load(String name) {
        return new HashMap<String, String>();
    }
}
)";

// The two archives that are copied beside the compiled runner, in this order.
constexpr std::string_view kPackagedArchives[] = {"vleg.jar", "vellora.jar"};

// The compilation's temporary folder, removed when the compilation ends, however it ends.
class TempFolder {
 public:
  TempFolder() : path_(base::MakeTempDir("", "vellora-validation-rule-*")) {}
  ~TempFolder() {
    // An empty path means Remove has already taken charge of the folder. Errors are caught below
    // because an exception leaving a destructor would end the process.
    if (path_.empty()) return;
    try {
      base::RemoveAll(path_);
    } catch (const Error&) {
      // Only reached while another failure is on its way out: that failure is the one to report.
    }
  }
  // A copy would delete the same folder a second time, possibly while the other object still uses
  // it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

  // Removes the folder after a compilation that went well; throws when it cannot.
  void Remove() {
    // Clearing path_ before the deletion turns the destructor into a no-op, so a failed RemoveAll
    // is thrown from here and not tried again while the stack unwinds.
    const std::string path = std::exchange(path_, std::string());
    base::RemoveAll(path);
  }

 private:
  std::string path_;
};

// Joins with the colon that Java expects on Unix-like systems: "a.jar" and "b.jar" give
// "a.jar:b.jar", and an empty list gives "".
std::string JoinClasspath(const std::vector<std::string>& entries) {
  std::string out;
  for (const std::string& entry : entries) {
    if (!out.empty()) out += ':';
    out += entry;
  }
  return out;
}

// The classpath entry whose last element is `name`, letter case ignored; "" when none.
std::string FindArchive(const std::vector<std::string>& classpath, std::string_view name) {
  // The first match wins: with /a/VLEG.JAR ahead of /b/vleg.jar, a search for vleg.jar returns
  // /a/VLEG.JAR.
  for (const std::string& entry : classpath) {
    if (base::EqualFold(base::PathBase(entry), name)) return entry;
  }
  return "";
}

}  // namespace

ValidationCompilerRun RunValidationCompilerCommand(const std::string& executable,
                                                   const std::vector<std::string>& args) {
  base::ProcessOptions options;
  options.argv.reserve(args.size() + 1);
  options.argv.push_back(executable);
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  // Java tools print their diagnostics to standard error; merging the streams brings them into
  // run.output, which the caller quotes in its exceptions.
  options.combine_output = true;
  options.timeout = compiler_timeout;
  ValidationCompilerRun run;
  try {
    base::ProcessResult result = base::RunProcess(options);
    run.output = std::move(result.out);
    // Tested before the exit status, so a run stopped at the limit is reported as a timeout
    // whatever status it ended with.
    if (result.timed_out) {
      run.error = "compiler timed out";
    } else if (!result.Success()) {
      run.error = result.StatusText();
    }
  } catch (const Error& e) {
    run.error = e.what();
  }
  return run;
}

void CompileValidationRuleFormula(const std::string& expression, const ValidationCompilerBundle& bundle) {
  TempFolder temp;
  const std::string classes = base::JoinPaths(temp.path(), "classes");
  const std::string log4j = base::JoinPaths(temp.path(), "org", "apache", "log4j");
  const std::string service = base::JoinPaths(temp.path(), "com", "vellora", "configcenter", "service");
  for (const std::string* dir : {&classes, &log4j, &service}) base::MakeDirs(*dir, 0755);

  const std::string runner = base::JoinPaths(temp.path(), "ValidationRuleCompiler.java");
  const std::string logger = base::JoinPaths(log4j, "Logger.java");
  const std::string config_center = base::JoinPaths(service, "VLConfigCenter.java");
  const std::string expression_file = base::JoinPaths(temp.path(), "expression.txt");
  base::WriteFile(runner, kRunnerSource, 0600);
  base::WriteFile(logger, kLoggerSource, 0600);
  base::WriteFile(config_center, kConfigCenterSource, 0600);
  // Passing the expression in a file keeps its quotes, line breaks and non-ASCII characters
  // independent of how java decodes command-line arguments; the runner reads the bytes as UTF-8.
  base::WriteFile(expression_file, expression, 0600);

  for (std::string_view name : kPackagedArchives) {
    // A missing archive ends the compilation before javac starts. The copy is named after the
    // list, so an entry found as VLEG.JAR is written as vleg.jar.
    const std::string archive = FindArchive(bundle.classpath, name);
    if (archive.empty()) throw Error("packaged compiler is missing " + std::string(name));
    base::WriteFile(base::JoinPaths(classes, name), base::ReadFile(archive), 0600);
  }

  const std::string classpath = JoinClasspath(bundle.classpath);
  // The -J options go to the virtual machine that runs javac and keep its messages in English and
  // UTF-8, since they may end up in the exception text.
  const ValidationCompilerRun javac = RunValidationCompilerCommand(
      bundle.javac, {"-J-Dfile.encoding=UTF-8", "-J-Duser.language=en", "-J-Duser.country=US", "-encoding",
                     "UTF-8", "-classpath", classpath, "-d", classes, logger, config_center, runner});
  if (!javac.ok()) throw Error("cannot compile vleg validation runner: " + base::TrimSpace(javac.output));

  // The classes folder leads the classpath: it holds the main class, and its two stubs are found
  // before classes of the same names in the bundle. The output encoding is set under two property
  // names because Java releases differ in the one they read.
  const ValidationCompilerRun java = RunValidationCompilerCommand(
      bundle.java, {"-Dfile.encoding=UTF-8", "-Dstdout.encoding=UTF-8", "-Dstderr.encoding=UTF-8",
                    "-Dsun.stdout.encoding=UTF-8", "-Dsun.stderr.encoding=UTF-8", "-Duser.language=en",
                    "-Duser.country=US", "-classpath", classes + ":" + classpath, "ValidationRuleCompiler",
                    expression_file});
  if (!java.ok()) {
    // A run that printed nothing falls back to its own failure, so a silent timeout gives "vleg
    // rejected expression: compiler timed out".
    std::string reason = base::TrimSpace(java.output);
    throw Error("vleg rejected expression: " + (reason.empty() ? java.error : reason));
  }
  temp.Remove();
}

// Overrides may nest if they end in reverse order: a 5 s one and then a 1 s one save 30 s and 5 s,
// and their destructors restore 5 s and then 30 s.
ScopedValidationCompilerTimeoutForTesting::ScopedValidationCompilerTimeoutForTesting(
    std::chrono::milliseconds limit)
    : previous_(compiler_timeout) {
  compiler_timeout = limit;
}

ScopedValidationCompilerTimeoutForTesting::~ScopedValidationCompilerTimeoutForTesting() {
  compiler_timeout = previous_;
}

}  // namespace vellora::formula
