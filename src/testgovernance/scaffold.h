// `init test-governance`: adopts test governance in an existing delivery project by adding the
// draft testing standard, the testing, cutover and release-evidence pages, empty catalogs, the
// request schemas and the asset and evidence folders. A file that exists is never opened.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::testgovernance {

struct InitResult {
  std::string projectPath;           // absolute
  std::string projectCode;           // trimmed
  std::vector<std::string> created;  // project-relative, ascending
  std::vector<std::string> skipped;  // scaffold files that already existed, ascending
  std::vector<std::string> warnings;
};

// Adds what is missing to the project at `project` (absolute, or relative to the process's
// directory) for delivery root docs/delivery/<code>. Throws vellora::Error for a missing project
// folder, an invalid code or a failed file-system call, having taken away what it made.
InitResult Init(const std::string& project, std::string_view project_code);

// The 21 files, by project-relative path, for the (trimmed, valid) project code.
std::map<std::string, std::string> ScaffoldFiles(std::string_view project_code);

// The 14 folders, project-relative, in creation order.
std::vector<std::string> ScaffoldDirs(std::string_view project_code);

// A JSON Schema (draft 2020-12) for a request whose "schemaVersion" must be `id`, two-space
// indented with a final newline.
std::string SchemaTemplate(std::string_view id, const std::vector<std::string>& required);

// The printed form of the result (compact line form is the caller's).
nlohmann::ordered_json InitResultJson(const InitResult& result);

}  // namespace vellora::testgovernance
