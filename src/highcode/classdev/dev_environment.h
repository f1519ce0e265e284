// Where the local class compile finds what is not part of the program: the class compiler bundle
// (a folder of archives described by manifest.json, verified against the sizes and SHA-256
// digests it lists) and a JDK of version 21. Discovery never fails: every problem becomes an
// entry of the report's `missing` list, in the order of the discovery steps.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highcode/classdev/compile_manifest.h"

namespace vellora::highcode {

// The class workflow's settings, filled by the option parser and passed by value.
struct ClassDevOptions {
  std::string projectPath;         // absolute
  std::string compilerHome;        // --compiler-home, else classDev.compilerHome; untrimmed
  std::string javaHome;            // --java-home, else classDev.javaHome
  std::string validationEvidence;  // --validation-evidence; read by the class publish only
  // The command's working directory: relative homes are taken from it, and the bundle search
  // walks up from it after the project. Empty means the process's.
  std::string workingDir;
  std::string projectTyped;  // the project as typed, for messages; the working directory when none
};

struct ClassDevEnvironment {
  std::string CompilerHome;
  std::string ManifestPath;
  std::string ManifestSHA256;  // optional in the JSON form
  std::string ClassesRoot;
  std::string JavaHome;
  std::string JavaVersion;  // optional
  std::string Java;
  std::string Javac;
  std::string VlegJar;
  std::vector<std::string> Classpath;   // not written: classes root, then the verified artifacts
  std::vector<std::string> JarEntries;  // not written: the verified artifacts, sorted
  int64_t ClasspathEntries = 0;
  int64_t ArtifactCount = 0;
  bool IntegrityVerified = false;
  std::vector<std::string> Missing;  // optional
  bool Ready = false;
};

// The record form, members in their fixed order, optional ones left out when empty.
nlohmann::ordered_json ClassDevEnvironmentJSON(const ClassDevEnvironment& env);

// Finds the bundle and the JDK, verifies the bundle, runs `java -version` (10 s, environment
// unchanged) and reports. Never throws.
ClassDevEnvironment DiscoverClassDevEnvironment(const ClassDevOptions& options);

// The first folder of: the options' compiler home (untrimmed), VELLORA_CLASS_COMPILER_HOME, the
// bundle two levels above the running program's folder, FindClassCompilerHome from the project
// and then from the working directory. "" when none is a folder.
std::string DiscoverClassCompilerHome(const ClassDevOptions& options);

// Walks from `start` (made absolute against `working_dir`) up to "/", trying assets/class-compiler
// and then vl-fernhollow-kiv/assets/class-compiler in each folder; the first folder found, or "".
std::string FindClassCompilerHome(const std::string& start, const std::string& working_dir = "");

// The first entry that is not blank, trimmed; "" when all are blank.
std::string FirstNonEmptyPath(const std::vector<std::string>& candidates);

// The path exists (links followed) and is a folder.
bool IsDir(const std::string& path);

// The path exists (links followed) and is not a folder; permission bits are not consulted.
bool IsExecutableFile(const std::string& path);

// The text before the first line feed, trimmed; the whole text trimmed when there is none.
std::string FirstLine(std::string_view text);

// "" when `object` is not an object or lacks `key`; otherwise the value's text form trimmed
// (null is "<nil>", objects and lists a bracketed form that is never blank).
std::string MapString(const nlohmann::json* object, std::string_view key);

// MapString gives a text that is not blank.
bool NonBlankMapValue(const nlohmann::json* object, std::string_view key);

// The time limits of the JDK runs: the version check and each compile or render step.
struct ClassDevTimeLimits {
  std::chrono::milliseconds versionCheck{10000};
  std::chrono::milliseconds jdkRun{60000};
};
ClassDevTimeLimits ClassDevLimits();

// Replaces the time limits while alive. For tests only; not thread-safe.
class ScopedClassDevTimeLimitsForTesting {
 public:
  explicit ScopedClassDevTimeLimitsForTesting(ClassDevTimeLimits limits);
  ~ScopedClassDevTimeLimitsForTesting();
  ScopedClassDevTimeLimitsForTesting(const ScopedClassDevTimeLimitsForTesting&) = delete;
  ScopedClassDevTimeLimitsForTesting& operator=(const ScopedClassDevTimeLimitsForTesting&) = delete;

 private:
  ClassDevTimeLimits previous_;
};

// Replaces the running program's path in the bundle search while alive: nullopt means the path
// is not available, so that step is skipped. For tests only; not thread-safe.
class ScopedClassDevProgramPathForTesting {
 public:
  explicit ScopedClassDevProgramPathForTesting(std::optional<std::string> path);
  ~ScopedClassDevProgramPathForTesting();
  ScopedClassDevProgramPathForTesting(const ScopedClassDevProgramPathForTesting&) = delete;
  ScopedClassDevProgramPathForTesting& operator=(const ScopedClassDevProgramPathForTesting&) = delete;

 private:
  bool had_previous_;
  std::optional<std::string> previous_;
};

}  // namespace vellora::highcode
