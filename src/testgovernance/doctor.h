// `doctor test-governance` and `init test-governance`: the read-only check of a delivery
// project's test-governance assets, catalogs, decisions, runs and secrets, and the entry point
// of both commands.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/invocation.h"

namespace vellora::testgovernance {

struct DoctorIssue {
  std::string code;
  std::string path;  // project-relative, "/" separators; left out of the report when empty
  std::string message;
};

struct DoctorReport {
  std::string status = "passed";  // "passed", "failed" or "not_adopted"
  std::string projectPath;
  std::string projectCode;  // the delivery root examined; left out when empty
  std::vector<DoctorIssue> errors;
  std::vector<DoctorIssue> warnings;
  int64_t decisionCount = 0;
  int64_t runCount = 0;
  int64_t scenarioCount = 0;
  int64_t impactEntryCount = 0;
  std::string failure;  // why the doctor could not look; empty when it could

  void Error(std::string code, std::string path, std::string message) {
    errors.push_back({std::move(code), std::move(path), std::move(message)});
  }
};

// Examines the project at `project` (absolute, or relative to the process's directory). Writes
// nothing. The status is "failed" when the report holds errors, and also, with no issues and
// `failure` set, when the project path is no folder (a missing one included) or docs/delivery
// cannot be looked at.
DoctorReport Doctor(const std::string& project);

// Runs Doctor and prints the report as one compact JSON line, also when it fails. Throws
// "test-governance doctor found <n> error(s)" or the doctor's own failure afterwards
// (console::WriteError first when the line did not arrive whole).
void WriteDoctor(const std::string& project, std::ostream& out);

nlohmann::ordered_json DoctorReportJson(const DoctorReport& report);

// The checks the doctor is made of; `root` is the absolute project directory.
void ValidateDecisionTree(const std::string& root, DoctorReport& report);
void ValidateRunTree(const std::string& root, DoctorReport& report);
void ValidateSensitiveFiles(const std::string& root, DoctorReport& report);

// The distinct sensitive keys (as written, ascending) of the members of `value`, at any depth,
// that carry a value: anything but a blank string.
std::vector<std::string> SensitiveJSONKeys(const nlohmann::json& value);

// Serves `vellora init test-governance <projectPath> <projectCode>` and `vellora doctor
// test-governance [projectPath]`; a relative project path is taken against `inv.cwd`.
void HandleAdoption(const cli::Invocation& inv);

}  // namespace vellora::testgovernance
