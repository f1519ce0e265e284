// `doctor project-governance`: the read-only check of a delivery project's standards
// bookkeeping, per delivery root docs/delivery/<projectCode>/ holding a 00-governance folder.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::governance {

struct Issue {
  std::string code;
  std::string path;  // project-relative, "/" separators
  std::string message;
};

struct Standard {
  std::string id;
  std::string path;
  std::string status;  // lower-cased
  std::string version;
  bool indexed = false;
  bool gateRead = false;
};

struct DeliveryRoot {
  std::string projectCode;
  std::string path;
  std::string standardsDir;  // all three left out of the report when empty
  std::string indexPath;
  std::string processIndex;
  std::vector<Standard> standards;
};

struct Report {
  std::string status = "passed";
  std::string projectPath;
  std::vector<DeliveryRoot> roots;
  std::vector<Issue> errors;
  std::vector<Issue> warnings;
  int64_t activeCount = 0;
  int64_t standardCount = 0;
};

struct RootResult {
  DeliveryRoot root;
  std::vector<Issue> errors;
  std::vector<Issue> warnings;
};

// Checks the project at `project` (absolute, or relative to the process's directory). Sets
// `failure` when the project cannot be looked at, is no folder or docs/delivery cannot be listed,
// and to "project-governance doctor found <n> error(s)" when the report holds errors; the status
// is then "failed" (empty when the path cannot be made absolute).
Report Validate(const std::string& project, std::string* failure);

// Runs Validate and prints the report as one compact JSON line, then throws its failure
// (console::WriteError first when the line did not arrive whole).
void WriteDoctor(const std::string& project, std::ostream& out);

nlohmann::ordered_json ReportJson(const Report& report);

// One delivery root; `agents_error` is empty when AGENTS.md was read.
RootResult ValidateDeliveryRoot(const std::string& project, const std::string& code,
                                const std::string& governance_dir, const std::string& agents,
                                const std::string& agents_error);

// One standard file; every issue is an error.
std::pair<Standard, std::vector<Issue>> ValidateStandard(const std::string& project,
                                                         const std::string& standards_dir,
                                                         const std::string& file,
                                                         const std::map<std::string, std::string>& front,
                                                         const std::string& index_text,
                                                         const std::string& agents);

// The Markdown files (".md" in any case) at any depth under `dir`, links not followed, by path.
// Throws the first failure of the walk.
std::vector<std::string> MarkdownFilesUnder(const std::string& dir);

// The front matter of a Markdown text: empty unless its first line trims to "---".
std::map<std::string, std::string> ParseFrontMatter(std::string_view text);

// The first ".md" file of `dir` by name whose kind is "process-diagram-index"; empty for none.
std::string FindProcessIndex(const std::string& dir);

// The text before the first "/" once "\" has become "/".
std::string FirstPathSegment(std::string_view path);

// `target` relative to `base` with "/" separators; `target` itself (with "/") when none exists.
std::string Rel(std::string_view base, std::string_view target);

}  // namespace vellora::governance
