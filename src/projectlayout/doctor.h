// vellora doctor project-layout: a read-only comparison of the project root, and of what Git
// tracks or has staged there, with the layout registry, plus a few project conventions.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "projectlayout/projectlayout.h"

namespace vellora::projectlayout {

struct Issue {
  std::string code;     // snake_case
  std::string path;     // a project-relative path or a fixed label
  std::string message;  // English
};

// The doctor's result, printed in this field order.
struct Report {
  std::string status = "passed";          // "passed", "passed_with_warnings" or "failed"
  bool registered = false;                // the registry file was read (also when then refused)
  std::optional<std::string> scriptRoot;  // "clientScripts": set when the script folder check passes
  std::vector<Entry> entries;             // one per root name inspected, by name
  std::vector<Issue> errors;
  std::vector<Issue> warnings;
};

struct DoctorOptions {
  // The time limit of each git command.
  std::chrono::milliseconds git_timeout{10'000};
};

// Checks the project. The report holds every finding; the doctor fails exactly when it holds
// errors (see DoctorError). Writes nothing and never throws for what it finds.
Report Doctor(const std::string& project, const DoctorOptions& options = {});

// "project layout check found <n> error(s)" for a report with errors; nullopt otherwise.
std::optional<std::string> DoctorError(const Report& report);

// Runs Doctor, prints the report as one compact JSON line, then throws DoctorError's text when
// the report holds errors (console::WriteError first when the line did not arrive whole).
void WriteDoctor(const std::string& project, std::ostream& out, const DoctorOptions& options = {});

// The report as JSON: status, readOnly, registered, clientScripts, entries, errors, warnings,
// summary (errorCount, rootEntryCount, warningCount).
nlohmann::ordered_json ReportJson(const Report& report);

// One registry entry as JSON: name, kind, role, tracking, and "required" only when true.
nlohmann::ordered_json EntryJson(const Entry& entry);

// The 48 Markdown files every folder directly under docs/delivery must hold, in order.
const std::vector<std::string>& RequiredDeliveryPaths();

// The standard output of `git -C <root> <args...>`, run with GIT_OPTIONAL_LOCKS=0 added and
// standard error discarded. Throws Error when git is missing, exits non-zero or runs past
// `timeout`.
std::string Git(const std::string& root, const std::vector<std::string>& args,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));

// Which of `paths` (relative to `root`) Git ignores, asked of one `git check-ignore --stdin -z`.
// Throws Error as Git() does when Git gives no answer (exit status other than 0 or 1).
std::set<std::string> GitIgnored(const std::string& root, const std::vector<std::string>& paths,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));

// True when `rel` passes SafePath and something is there (symbolic links followed).
bool Exists(const std::string& root, std::string_view rel);

// The SHA-256 digest of the file, streamed. Throws PathError when it cannot be read.
std::string FileDigest(const std::string& path);

// Receives one finding: (is error, code, path, message).
using IssueSink = std::function<void(bool, std::string_view, std::string, std::string_view)>;

// Warns about top-level entries of outputs/ that the outputs manifest does not reference, or
// about a manifest whose shape cannot be read. A missing or unreadable manifest is no finding.
void CheckOutputRegistration(const std::string& root, const IssueSink& sink);

}  // namespace vellora::projectlayout
