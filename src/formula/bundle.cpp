#include "formula/bundle.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/crypto.h"
#include "base/env.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/number.h"

namespace vellora::formula {
namespace {

// One entry of manifest.json's "artifacts".
struct Artifact {
  std::string path;  // relative to the home, as written
  int64_t size = 0;
  std::string sha256;
};

std::string WorkingDir(const std::string& cwd) { return cwd.empty() ? base::CurrentDir() : cwd; }

// The home's candidate beside an installed program: <program folder>/../../assets/class-compiler.
std::string ExecutableCandidate() {
  try {
    return base::CleanPath(
        base::JoinPaths(base::PathDir(base::ExecutablePath()), "..", "..", "assets", "class-compiler"));
  } catch (const Error&) {
    return "";
  }
}

// The manifest's "artifacts": a list of objects with a text "path", a whole "size" of at least
// zero and a text "sha256". Throws "parse compiler manifest: <reason>".
std::vector<Artifact> ParseArtifacts(const std::string& text) {
  nlohmann::json manifest;
  try {
    manifest = jsonx::Parse(text);
  } catch (const Error&) {
    RethrowWrapped("parse compiler manifest: ");
  }
  auto fail = [](const std::string& reason) -> void { throw Error("parse compiler manifest: " + reason); };
  if (!manifest.is_object()) fail(jsonx::NotAnObjectText(manifest));
  std::vector<Artifact> out;
  const auto list = manifest.find("artifacts");
  if (list == manifest.end() || list->is_null()) return out;
  if (!list->is_array()) fail("\"artifacts\" must be a list");
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) fail(jsonx::NotAnObjectText(entry));
    Artifact a;
    const nlohmann::json& path = entry.value("path", nlohmann::json());
    const nlohmann::json& size = entry.value("size", nlohmann::json());
    const nlohmann::json& sha = entry.value("sha256", nlohmann::json());
    if (!path.is_null() && !path.is_string()) fail("artifact \"path\" must be a text");
    if (!sha.is_null() && !sha.is_string()) fail("artifact \"sha256\" must be a text");
    const jsonx::Whole whole = jsonx::WholeNumber(size);
    if (!size.is_null() && (whole.kind == jsonx::WholeKind::kFractional || whole.value < 0)) {
      fail("artifact \"size\" must be a whole number of bytes");
    }
    if (path.is_string()) a.path = path.get<std::string>();
    if (sha.is_string()) a.sha256 = sha.get<std::string>();
    // A size beyond any file's length stays unmatched rather than wrapping around.
    a.size = whole.kind == jsonx::WholeKind::kOutOfRange ? -1 : whole.value;
    out.push_back(std::move(a));
  }
  return out;
}

// True when `file`, with links resolved, lies inside `home` (also resolved).
bool InsideHome(const std::string& home, const std::string& file) {
  const std::string real_home = base::Realpath(home);
  const std::string real_file = base::Realpath(file);
  return real_file.size() > real_home.size() && real_file.compare(0, real_home.size(), real_home) == 0 &&
         real_file[real_home.size()] == '/';
}

// Checks one artifact against the manifest and returns its path inside the home. The manifest
// names files of the bundle only: a path that leads outside the home is refused.
std::string VerifyArtifact(const std::string& home, const Artifact& artifact) {
  const std::string label = "compiler artifact " + artifact.path + ": ";
  const std::string clean = base::CleanPath(artifact.path);
  if (base::IsAbsPath(artifact.path) || clean == ".." || clean.rfind("../", 0) == 0) {
    throw Error(label + "path leads outside the compiler home");
  }
  const std::string file = base::JoinPaths(home, artifact.path);
  std::string digest;
  int64_t size = 0;
  try {
    // Checked before reading, so that a link to a device or a huge file elsewhere is never read.
    if (base::PathExists(file) && !InsideHome(home, file))
      throw Error("path leads outside the compiler home");
    digest = base::Sha256File(file);
    size = base::Stat(file).size;
  } catch (const Error&) {
    RethrowWrapped(label);
  }
  if (size != artifact.size || !base::EqualFold(digest, artifact.sha256)) {
    throw Error("compiler artifact integrity mismatch: " + artifact.path);
  }
  return file;
}

// The launcher `name` under `jdk_home`/bin, else the one found in PATH, else "".
std::string JdkProgram(const std::string& jdk_home, const std::string& name) {
  if (!jdk_home.empty()) {
    std::string path = base::JoinPaths(jdk_home, "bin", name);
    if (RegularFile(path)) return path;
  }
  try {
    return base::LookPath(name);
  } catch (const Error&) {
    return "";
  }
}

}  // namespace

bool RegularFile(std::string_view path) {
  const std::string trimmed = base::TrimSpace(path);
  return !trimmed.empty() && base::IsRegularFile(trimmed);
}

std::string FirstNonBlank(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    std::string trimmed = base::TrimSpace(text);
    if (!trimmed.empty()) return trimmed;
  }
  return "";
}

bool ValidationCompilerHome(std::string_view dir) {
  const std::string home = base::TrimSpace(dir);
  if (home.empty()) return false;
  return RegularFile(base::JoinPaths(home, "manifest.json")) &&
         RegularFile(base::JoinPaths(home, "WEB-INF", "lib", "vleg.jar"));
}

std::string FindValidationCompilerHome(std::string_view start, const std::string& cwd) {
  std::string dir;
  try {
    dir = base::AbsPath(base::TrimSpace(start), WorkingDir(cwd));
  } catch (const Error&) {
    return "";
  }
  for (;;) {
    for (const std::string& candidate :
         {base::JoinPaths(dir, "assets", "class-compiler"),
          base::JoinPaths(dir, "vl-fernhollow-kiv", "assets", "class-compiler")}) {
      if (ValidationCompilerHome(candidate)) return candidate;
    }
    std::string parent = base::PathDir(dir);
    if (parent == dir) return "";
    dir = std::move(parent);
  }
}

ValidationCompilerBundle DiscoverValidationCompilerBundle(const std::string& project_path,
                                                          const std::string& cwd) {
  const std::string work_dir = WorkingDir(cwd);
  // Each candidate is looked for only when the earlier ones gave nothing.
  const std::function<std::string()> candidates[] = {
      [] { return base::Getenv(kCompilerHomeVariable); },
      [] { return ExecutableCandidate(); },
      [&] { return FindValidationCompilerHome(project_path, work_dir); },
      [&] { return FindValidationCompilerHome(work_dir, work_dir); },
  };
  std::string home;
  for (const auto& candidate : candidates) {
    std::string dir = base::TrimSpace(candidate());
    if (dir.empty()) continue;
    dir = base::AbsPath(dir, work_dir);
    if (ValidationCompilerHome(dir)) {
      home = std::move(dir);
      break;
    }
  }
  if (home.empty()) throw Error("packaged expression compiler was not found; expected assets/class-compiler");

  ValidationCompilerBundle bundle;
  bundle.home = home;
  const std::string jdk_home = FirstNonBlank({base::Getenv(kJavaHomeVariable), base::Getenv("JAVA_HOME")});
  bundle.java = JdkProgram(jdk_home, "java");
  bundle.javac = JdkProgram(jdk_home, "javac");
  if (!RegularFile(bundle.java) || !RegularFile(bundle.javac)) {
    throw Error("JDK java and javac are required for validation-rule formula compilation");
  }

  std::string manifest;
  try {
    manifest = base::ReadFile(base::JoinPaths(home, "manifest.json"));
  } catch (const Error&) {
    RethrowWrapped("read compiler manifest: ");
  }
  bundle.classesDir = base::JoinPaths(home, "WEB-INF", "classes");
  bundle.classpath.push_back(bundle.classesDir);
  for (const Artifact& artifact : ParseArtifacts(manifest)) {
    std::string file = VerifyArtifact(home, artifact);
    if (base::ToLower(file).ends_with(".jar")) bundle.classpath.push_back(std::move(file));
  }
  std::sort(bundle.classpath.begin() + 1, bundle.classpath.end());
  bundle.manifestSha256 = base::Sha256Hex(manifest);
  return bundle;
}

}  // namespace vellora::formula
