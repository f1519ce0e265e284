/*
 * Finds the class compiler bundle and the JDK that a local class compile needs, and fills one
 * report with what it found. DiscoverClassDevEnvironment runs the steps: it locates the bundle,
 * picks the java and javac programs, has the bundle verified, then runs java for its version. A
 * step that finds a gap appends to `Missing` and the next one still runs; `Ready` needs that list
 * empty and the bundle verified. The time limits and the program path sit in function statics that
 * the scoped test classes swap without locking.
 */
#include "highcode/classdev/dev_environment.h"

#include <re2/re2.h>

#include <nlohmann/json.hpp>

#include "base/env.h"
#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/unicode.h"
#include "highcode/classdev/compile_manifest.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kMissingBundle = "packaged class compiler bundle (assets/class-compiler)";
constexpr const char* kMissingClassesRoot = "compiler WEB-INF/classes root";
constexpr const char* kMissingJava = "JDK 21 java executable";
constexpr const char* kMissingJavac = "JDK 21 javac executable";
constexpr const char* kMissingVleg = "bundled WEB-INF/lib/vleg.jar";

// The places below a folder where a bundle may sit, tried in this order.
constexpr const char* kBundlePlaces[] = {"assets/class-compiler", "vl-fernhollow-kiv/assets/class-compiler"};

// Returns a reference to the one shared value, so an assignment through it changes the limits of
// later runs.
ClassDevTimeLimits& Limits() {
  static ClassDevTimeLimits value;
  return value;
}

// `active` is kept apart from `path` because an empty `path` is itself an override: it says that
// no program path is available, while an inactive seam means the system is asked.
struct ProgramPathOverride {
  bool active = false;
  std::optional<std::string> path;
};

ProgramPathOverride& ProgramPathSeam() {
  static ProgramPathOverride value;
  return value;
}

// The running program's path with links resolved, or nullopt when it is not available.
std::optional<std::string> RunningProgram() {
  if (ProgramPathSeam().active) return ProgramPathSeam().path;
  try {
    return base::ExecutablePath();
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string AbsoluteFrom(const std::string& path, const std::string& working_dir) {
  if (base::IsAbsPath(path)) return base::CleanPath(path);
  try {
    return base::AbsPath(path, working_dir.empty() ? base::CurrentDir() : working_dir);
  } catch (const Error&) {
    // The path goes back as given when it cannot be made absolute; the callers' folder and file
    // tests then judge it.
    return path;
  }
}

// The program `name` of the JDK: under the home's bin folder, else from PATH, else the path under
// the home as it stands ("" without a home).
std::string JdkProgram(const std::string& home, const std::string& working_dir, const std::string& name) {
  std::string program = home.empty() ? "" : AbsoluteFrom(base::JoinPaths(home, "bin", name), working_dir);
  // Without a home `program` is "", which IsExecutableFile refuses, so the search goes straight to
  // PATH. A home without the program falls back to PATH as well.
  if (IsExecutableFile(program)) return program;
  try {
    return base::LookPath(name);
  } catch (const Error&) {
    // Neither place has it. Returning the path under the home lets the report show where the
    // program was expected.
    return program;
  }
}

// Runs `java -version` and adds the version check's entry to `env.Missing`.
void CheckJavaVersion(ClassDevEnvironment& env) {
  base::ProcessOptions run;
  run.argv = {env.Java, "-version"};
  // `java -version` prints to standard error, so without combining the streams the version text
  // would be missing from `out`.
  run.combine_output = true;
  run.timeout = Limits().versionCheck;
  std::string output;
  std::string failure;
  try {
    base::ProcessResult result = base::RunProcess(run);
    output = std::move(result.out);
    if (!result.Success()) failure = result.StatusText();
  } catch (const Error& e) {
    failure = e.what();
  }
  // Set before the failure test, so a run that printed something and then failed still shows its
  // first line.
  env.JavaVersion = FirstLine(output);
  if (!failure.empty()) {
    env.Missing.push_back("runnable JDK: " + failure);
    return;
  }
  // Matched against lower-cased output: `openjdk version "21.0.2"` fits the first form and
  // `openjdk 21.0.2` the second, while `version "17.0.9"` fits neither.
  static const RE2 kVersion21(R"re((?:version\s+"21|openjdk\s+21))re");
  // The whole output is searched, so a notice printed ahead of the version line does not hide it.
  if (!RE2::PartialMatch(base::ToLower(output), kVersion21)) {
    env.Missing.push_back("JDK 21 required; discovered " + env.JavaVersion);
  }
}

}  // namespace

ClassDevTimeLimits ClassDevLimits() { return Limits(); }

ScopedClassDevTimeLimitsForTesting::ScopedClassDevTimeLimitsForTesting(ClassDevTimeLimits replacement)
    : previous_(Limits()) {
  // The initialiser list has already copied the old limits, which is why they can be overwritten
  // here. Nested scopes must end in reverse order, or an outer value is restored too early.
  Limits() = replacement;
}
ScopedClassDevTimeLimitsForTesting::~ScopedClassDevTimeLimitsForTesting() { Limits() = previous_; }

ScopedClassDevProgramPathForTesting::ScopedClassDevProgramPathForTesting(std::optional<std::string> path)
    : had_previous_(ProgramPathSeam().active), previous_(ProgramPathSeam().path) {
  ProgramPathSeam() = {true, std::move(path)};
}
ScopedClassDevProgramPathForTesting::~ScopedClassDevProgramPathForTesting() {
  // Both parts are put back, so leaving a nested override returns to the outer one and not to the
  // real path.
  ProgramPathSeam() = {had_previous_, previous_};
}

std::string FirstNonEmptyPath(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    std::string text = base::TrimSpace(candidate);
    if (!text.empty()) return text;
  }
  return "";
}

bool IsDir(const std::string& path) { return !path.empty() && base::IsDirectory(path); }

bool IsExecutableFile(const std::string& path) {
  if (path.empty()) return false;
  try {
    std::optional<base::FileInfo> info = base::StatIfExists(path);
    return info && !info->IsDir();
  } catch (const Error&) {
    return false;
  }
}

// Without a line feed `find` gives npos, and `substr` then takes the whole text.
std::string FirstLine(std::string_view text) { return base::TrimSpace(text.substr(0, text.find('\n'))); }

std::string MapString(const json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return "";
  auto it = object->find(key);
  if (it == object->end()) return "";
  return base::TrimSpace(base::FormatValueV(*it));
}

// A JSON null counts as not blank, since its text form is "<nil>".
bool NonBlankMapValue(const json* object, std::string_view key) { return !MapString(object, key).empty(); }

std::string FindClassCompilerHome(const std::string& start, const std::string& working_dir) {
  std::string dir;
  try {
    dir = base::AbsPath(start, working_dir.empty() ? base::CurrentDir() : working_dir);
  } catch (const Error&) {
    return "";
  }
  // Both places are tried in one folder before moving up, so the nearest folder wins over the
  // order of places. From "/a/b" the walk visits "/a/b", "/a" and "/", and ends there because the
  // parent of "/" is "/" itself.
  for (;;) {
    for (const char* place : kBundlePlaces) {
      std::string candidate = base::JoinPaths(dir, place);
      if (IsDir(candidate)) return candidate;
    }
    std::string parent = base::PathDir(dir);
    if (parent == dir) return "";
    dir = std::move(parent);
  }
}

std::string DiscoverClassCompilerHome(const ClassDevOptions& options) {
  const std::string& wd = options.workingDir;
  // A configured home that is not a folder is passed over without a report entry, and the search
  // goes on. The folder test uses the absolute form but the text is returned as given, so the
  // caller must make it absolute again.
  if (!options.compilerHome.empty() && IsDir(AbsoluteFrom(options.compilerHome, wd))) {
    return options.compilerHome;
  }
  if (std::string home = base::Getenv("VELLORA_CLASS_COMPILER_HOME");
      !home.empty() && IsDir(AbsoluteFrom(home, wd))) {
    return home;
  }
  if (std::optional<std::string> program = RunningProgram(); program && !program->empty()) {
    // For a program at /opt/v/x/y/tool this is /opt/v/assets/class-compiler.
    std::string beside = base::JoinPaths(base::PathDir(*program), "..", "..", "assets", "class-compiler");
    if (IsDir(beside)) return beside;
  }
  if (std::string home = FindClassCompilerHome(options.projectPath, wd); !home.empty()) return home;
  return FindClassCompilerHome(wd.empty() ? "." : wd, wd);
}

ClassDevEnvironment DiscoverClassDevEnvironment(const ClassDevOptions& options) {
  ClassDevEnvironment env;
  const std::string& wd = options.workingDir;
  if (std::string home = DiscoverClassCompilerHome(options); !home.empty()) {
    env.CompilerHome = AbsoluteFrom(home, wd);
    env.ManifestPath = base::JoinPaths(env.CompilerHome, "manifest.json");
    env.ClassesRoot = base::JoinPaths(env.CompilerHome, "WEB-INF", "classes");
  }
  env.JavaHome =
      FirstNonEmptyPath({options.javaHome, base::Getenv("VELLORA_JAVA_HOME"), base::Getenv("JAVA_HOME")});
  env.Java = JdkProgram(env.JavaHome, wd, "java");
  env.Javac = JdkProgram(env.JavaHome, wd, "javac");

  // Without a bundle, `ClassesRoot` and `VlegJar` can stay empty, and the tests below refuse empty
  // paths, so a bundle that was not found adds three entries: the bundle, its classes root and the
  // jar.
  if (!IsDir(env.CompilerHome)) {
    env.Missing.push_back(kMissingBundle);
  } else {
    ClassBundleVerification bundle = VerifyClassCompilerBundle(env.CompilerHome);
    env.ManifestSHA256 = bundle.digest;
    // Counts the artifacts listed, not those verified, and is filled even when decoding stopped
    // part-way.
    env.ArtifactCount = static_cast<int64_t>(bundle.manifest.Artifacts.size());
    env.JarEntries = bundle.verified;
    // The classes root comes first because Java takes the first match on the classpath, so a class
    // there wins over one in an archive. Three verified artifacts give four entries.
    env.Classpath = {env.ClassesRoot};
    env.Classpath.insert(env.Classpath.end(), bundle.verified.begin(), bundle.verified.end());
    env.ClasspathEntries = static_cast<int64_t>(env.Classpath.size());
    env.VlegJar = base::JoinPaths(env.CompilerHome, "WEB-INF", "lib", "vleg.jar");
    env.Missing.insert(env.Missing.end(), bundle.problems.begin(), bundle.problems.end());
    env.IntegrityVerified = bundle.problems.empty();
  }
  if (!IsDir(env.ClassesRoot)) env.Missing.push_back(kMissingClassesRoot);
  const bool have_java = IsExecutableFile(env.Java);
  if (!have_java) env.Missing.push_back(kMissingJava);
  if (!IsExecutableFile(env.Javac)) env.Missing.push_back(kMissingJavac);
  if (!IsExecutableFile(env.VlegJar)) env.Missing.push_back(kMissingVleg);
  // Skipped when java was not found, as trying to run it would add a second entry for the same
  // gap.
  if (have_java) CheckJavaVersion(env);
  env.Ready = env.Missing.empty() && env.IntegrityVerified;
  return env;
}

ordered_json ClassDevEnvironmentJSON(const ClassDevEnvironment& env) {
  // An ordered_json writes members in the order they are added, so the order of these assignments
  // is the order of the record.
  ordered_json out = ordered_json::object();
  out["compilerHome"] = env.CompilerHome;
  out["manifestPath"] = env.ManifestPath;
  if (!env.ManifestSHA256.empty()) out["manifestSha256"] = env.ManifestSHA256;
  out["classesRoot"] = env.ClassesRoot;
  out["javaHome"] = env.JavaHome;
  if (!env.JavaVersion.empty()) out["javaVersion"] = env.JavaVersion;
  out["java"] = env.Java;
  out["javac"] = env.Javac;
  out["vlegJar"] = env.VlegJar;
  out["classpathEntries"] = env.ClasspathEntries;
  out["artifactCount"] = env.ArtifactCount;
  out["integrityVerified"] = env.IntegrityVerified;
  if (!env.Missing.empty()) out["missing"] = env.Missing;
  out["ready"] = env.Ready;
  return out;
}

}  // namespace vellora::highcode
