// The deliverables tree outputs/ and its manifest outputs/output-manifest.json:
// vellora init project-outputs <projectPath> <projectCode> scaffolds the three fixed files without
// overwriting anything; vellora doctor project-outputs [projectPath] checks the tree read-only.
#pragma once

#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::cli {
struct Invocation;
}

namespace vellora::projectoutputs {

inline constexpr std::string_view kSchemaVersion = "vellora-project-outputs/v1";

struct DoctorIssue {
  std::string code;
  std::string path;  // left out of the JSON when empty
  std::string message;
};

struct DoctorReport {
  std::string status = "passed";  // "passed", "failed" or "not_adopted"
  std::string projectPath;        // absolute
  std::string projectCode;        // set only when the manifest was accepted
  std::vector<DoctorIssue> errors;
  std::vector<DoctorIssue> warnings;
  int artifactCount = 0;
  int outputCount = 0;
  // Why the doctor stopped before its checks (the project path or outputs/ could not be
  // inspected); not part of the printed report. Empty when it ran through.
  std::string failure;
};

struct InitResult {
  std::string projectPath;           // absolute
  std::string projectCode;           // trimmed
  std::vector<std::string> created;  // project-relative, ascending
  std::vector<std::string> skipped;  // already there, ascending
};

// init: needs the project path and the project code ("vellora init project-outputs <projectPath>
// <projectCode>"), prints the InitResult as one compact JSON line; on failure prints nothing.
// doctor: the first word or the working directory; prints the report, then fails when it holds
// errors. Relative paths are taken from the working directory. Any other verb throws
// "unsupported project outputs action <verb>".
void Handle(const cli::Invocation& inv);

// Writes the fixed files that are missing (folders 0755, files 0644, never over anything that
// exists). Throws "project-outputs init requires an existing project directory: <path>", "projectCode
// must use letters, digits, dot, underscore, or hyphen", or the first file-system failure, having
// taken away what it made.
InitResult Init(const std::string& project, std::string_view project_code);

// Checks the tree; writes nothing and never throws for what it finds. A project without outputs/
// is "not_adopted"; a project path that is no folder, a missing one included, is a `failure`. The doctor fails when the report holds errors or a `failure`; its status is
// then "failed".
DoctorReport Doctor(const std::string& project);

// Runs Doctor and prints the report as one compact JSON line (also when the doctor fails, with
// status "failed"), then throws "project outputs governance validation failed with <n> error(s)"
// or the doctor's own failure (console::WriteError first when the line did not arrive whole).
void WriteDoctor(const std::string& project, std::ostream& out);

nlohmann::ordered_json ReportJson(const DoctorReport& report);
nlohmann::ordered_json InitResultJson(const InitResult& result);

// True for a text that, trimmed, is a letter or digit followed by at most 127 letters, digits,
// dots, underscores or hyphens.
bool ValidID(std::string_view text);

// True when the decoded JSON holds, at any depth, a member whose key without "_" and "-" and in
// lower case is token, secret, password, privatekey, accesstoken or opensecretkey, and whose
// value is a text that is not blank.
bool ContainsSecretValue(const nlohmann::json& value);

// The three fixed files for `project_code`: (project-relative path, content), by path.
std::vector<std::pair<std::string, std::string>> OutputScaffoldFiles(std::string_view project_code);

}  // namespace vellora::projectoutputs
