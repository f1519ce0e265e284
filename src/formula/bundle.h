// Finding and verifying the packaged expression compiler (the class compiler bundle) and the JDK
// that the validation-rule formula check runs it on. The formula check keeps its own search
// order and messages: no compiler-home option, no project settings, no JDK version check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::formula {

inline constexpr const char* kCompilerHomeVariable = "VELLORA_CLASS_COMPILER_HOME";
inline constexpr const char* kJavaHomeVariable = "VELLORA_JAVA_HOME";

// The outcome of discovery, made once per formula check.
struct ValidationCompilerBundle {
  std::string home;                    // absolute path of the compiler home
  std::string java;                    // the java launcher
  std::string javac;                   // the javac compiler
  std::string classesDir;              // home/WEB-INF/classes
  std::vector<std::string> classpath;  // classesDir, then every verified ".jar" in byte order
  std::string manifestSha256;          // lower-case hex SHA-256 of manifest.json as read
};

// Finds the compiler home, the JDK, and verifies every artifact of the home's manifest.json
// (size and SHA-256). Home candidates in order: VELLORA_CLASS_COMPILER_HOME; the running
// executable's folder + "../../assets/class-compiler"; the upward search from `project_path`;
// the upward search from `cwd` (the process's folder when empty). Throws vellora::Error:
//   "packaged expression compiler was not found; expected assets/class-compiler"
//   "JDK java and javac are required for validation-rule formula compilation" (before the
//     manifest is read)
//   "read compiler manifest: <cause>", "parse compiler manifest: <cause>"
//   "compiler artifact <path>: <cause>" for an artifact that cannot be read or whose path leads
//     outside the home, "compiler artifact integrity mismatch: <path>" (the path as written).
ValidationCompilerBundle DiscoverValidationCompilerBundle(const std::string& project_path,
                                                          const std::string& cwd = "");

// The first compiler home found going up from `start` (made absolute): at each folder
// "assets/class-compiler", then "vl-fernhollow-kiv/assets/class-compiler". "" when none.
std::string FindValidationCompilerHome(std::string_view start, const std::string& cwd = "");

// True when `dir`, trimmed, holds manifest.json and WEB-INF/lib/vleg.jar as regular files.
bool ValidationCompilerHome(std::string_view dir);

// True when `path`, trimmed, is not blank and names a regular file (links followed).
bool RegularFile(std::string_view path);

// The first of `texts` that is not blank after trimming, trimmed; "" when none.
std::string FirstNonBlank(const std::vector<std::string>& texts);

}  // namespace vellora::formula
