// Local validation of one platform class: the marked class body must pass the source policy,
// the structure policy and the constructor rule of the platform's class invoker; its layout is
// compared with the formatter's (a warning only); then it is wrapped into the bundle's class
// template by a small renderer of our own and compiled with the JDK, and the compiler's
// diagnostics are mapped back to lines of the body.
#pragma once

#include <cstdint>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highcode/classdev/dev_environment.h"
#include "highcode/java_format.h"

namespace vellora::highcode {

inline constexpr std::string_view kClassTemplateClass = "com.vellora.core.cls.fag.FagTemplate";
inline constexpr std::string_view kClassGeneratedPackage = "com.vellora.core.fag.CLOCAL";

struct ClassCompileDiagnostic {
  std::string kind;  // "error" or "warning"
  std::string message;
  int64_t generatedLine = 0;  // 0: none
  int64_t sourceLine = 0;     // 0: outside the body
};

struct ClassValidationResult {
  std::string Status = "failed";
  bool Valid = false;
  std::string ClassName;
  std::string SourceFile;
  std::string SourceSHA256;
  std::string CompilerHome;
  std::string CompilerManifest;
  std::string JavaVersion;
  std::string TemplateClass = std::string(kClassTemplateClass);
  std::string GeneratedPackage = std::string(kClassGeneratedPackage);
  int64_t ClasspathEntries = 0;
  std::vector<ClassCompileDiagnostic> Diagnostics;
  std::vector<std::string> PolicyViolations;
  std::vector<std::string> PolicyWarnings;
  std::optional<JavaFormatResult> FormatValidation;
  std::string CompilationOutput;
};

// The record form: members in their fixed order, diagnostics always a list, the optional ones
// (policyViolations, policyWarnings, formatValidation, compilationOutput) left out when empty.
nlohmann::ordered_json ClassValidationResultJSON(const ClassValidationResult& result);

// A validation's result, filled as far as it got, and its failure (null when it passed).
struct ClassValidationOutcome {
  ClassValidationResult result;
  std::exception_ptr error;
};

// Validates backend/classes/<name>/<name>.java of the options' project. Failures, in order: an
// invalid name, the read error, "class source violates Vellora policy: <violations joined by
// "; ">", "standalone Vellora class compiler is not ready: <missing joined by "; ">", the
// temporary folder's error, "cannot compile packaged Vellora template renderer: <cause>",
// "cannot render packaged Vellora FagTemplate: <cause>", the wrapped source's read error,
// "rendered FagTemplate does not contain the original class source", "Vellora class compilation
// failed". A temporary "vellora-class-validate-*" folder exists only during the JDK steps.
// The project's files are only read.
ClassValidationOutcome ValidateClass(const std::string& name, const ClassDevOptions& options);

// The source policy's messages for `body` (comments and literals included).
std::vector<std::string> ClassSourcePolicyViolations(std::string_view body);

// `body` declares "public <name>(UserInfo <identifier>)" (com.kestrune.common. allowed before
// UserInfo).
bool HasUserInfoConstructor(std::string_view body, std::string_view name);

// The diagnostics javac reported for `wrapped_path` in `output`, in order; sourceLine is set for
// lines in [first_body_line, first_body_line + body_lines).
std::vector<ClassCompileDiagnostic> ParseJavacDiagnostics(std::string_view output,
                                                          std::string_view wrapped_path,
                                                          int64_t first_body_line, int64_t body_lines);

// One JDK run: standard output and standard error together, and "" or the failure text ("exit
// status 1", "command timed out: <program>", or why the program could not start).
struct ClassCommandResult {
  std::string output;
  std::string failure;
};

// Runs `program` with `args` within ClassDevLimits().jdkRun, with LC_ALL=C and LANG=C replacing
// any inherited values.
ClassCommandResult RunCommand(const std::string& program, const std::vector<std::string>& args);

}  // namespace vellora::highcode
