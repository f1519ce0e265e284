/*
 * Runs the formatter over one Java source or over the high-code folders and reports the outcome as
 * a JSON record. The single-resource command turns the module word and name into a file path,
 * calls FormatJavaFile, prints the record and then rethrows the error kept in the outcome. The
 * project-wide check collects paths, formats the contents in memory and writes no source. The step
 * before a publish uses the same FormatJavaFile with writing on, but folds an error into the
 * record instead of throwing it.
 */
#include "highcode/format_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "console/guarded.h"
#include "highcode/resource_name.h"
#include "jsonx/writer.h"

namespace vellora::highcode {
namespace {

struct ResourceKind {
  std::string_view modules;  // module words, space-separated
  std::string_view resource;
  std::string_view folder;  // under backend/
};

// Both words of a kind lead to one row: "trigger" and "triggers" give folder "triggers", while
// "timer" and "schedule" give resource "timer" in folder "schedule".
constexpr ResourceKind kResourceKinds[] = {
    {"classes", "classes", "classes"},
    {"trigger triggers", "trigger", "triggers"},
    {"timer schedule", "timer", "schedule"},
};

// The folders the project-wide check walks, in this order.
constexpr std::string_view kHighCodeFolders[] = {"classes", "triggers", "schedule"};

constexpr std::string_view kWriteOption = "--write";
constexpr std::string_view kCheckOption = "--check";

bool IsShellSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// A word people can paste into a shell as it is.
std::string ShellWord(std::string_view word) {
  if (!word.empty() && std::all_of(word.begin(), word.end(), IsShellSafe)) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting reopened: it's becomes 'it'\''s'. An empty word comes out as ''.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string AbsoluteProject(const std::string& project, const std::string& cwd) {
  return base::AbsPath(project, cwd);
}

bool IsOption(std::string_view arg) { return arg.starts_with("--"); }

// Takes `arg` as the project path, or fails when one was already given.
void TakeProject(std::string& project, bool& have_project, const std::string& arg) {
  if (have_project) throw Error(fmt::format("unexpected Java format argument: {}", arg));
  project = arg;
  have_project = true;
}

bool EndsWithFold(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

// Every Java file under `dir` to any depth, not following links to folders; unreadable folders
// are passed over.
void CollectJavaFiles(const std::string& dir, std::vector<std::string>& out) {
  // The extension matches in any case but "Test.java" only exactly, so Foo.JAVA is collected and
  // FooTest.java is not.
  for (const base::DirEntry& entry : base::ReadDirOrError(dir).entries) {
    std::string path = base::JoinPaths(dir, entry.name);
    if (entry.IsDir()) {
      CollectJavaFiles(path, out);
    } else if (base::PathExt(entry.name).size() == 5 && EndsWithFold(entry.name, ".java") &&
               !entry.name.ends_with("Test.java")) {
      out.push_back(std::move(path));
    }
  }
}

}  // namespace

std::string JavaFormatRepairCommand(std::string_view resource, std::string_view name,
                                    std::string_view project) {
  return fmt::format("vellora format {} {} {} --write", resource, ShellWord(name), ShellWord(project));
}

JavaResourceSource JavaResourceSourceFile(std::string_view module, std::string_view name,
                                          const std::string& project) {
  for (const ResourceKind& kind : kResourceKinds) {
    if (!cli::InList(kind.modules, module)) continue;
    // The name is checked once the module word has matched, so an unknown module is reported ahead
    // of a bad name.
    CheckResourceName(name);
    // The last element names both the innermost folder and the file: "util/Foo" under "trigger"
    // gives backend/triggers/util/Foo/Foo.java.
    std::string base = base::PathBase(name);
    return {base::JoinPaths(project, "backend", kind.folder, name, base + ".java"),
            std::string(kind.resource), base};
  }
  throw Error(fmt::format("Java formatting supports classes, trigger, timer, or highcode; got {}", module));
}

void HandleJavaFormat(const cli::Invocation& inv) {
  const std::string& module = inv.target;
  if (module == "highcode") return CheckHighCodeJavaFormat(inv);
  const std::vector<std::string>& args = inv.rest;
  // An option in first place counts as a missing name, so "--write" cannot be taken for a
  // resource.
  if (args.empty() || IsOption(args[0])) {
    throw Error(fmt::format("vellora format {} <name> [projectPath] [--check|--write]", module));
  }
  const std::string& name = args[0];
  bool write = false;
  bool have_project = false;
  std::string project;
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (arg == kWriteOption) {
      write = true;
    } else if (arg == kCheckOption) {
      // Checking is the default; --write wins when both are given.
    } else if (IsOption(arg)) {
      throw Error(fmt::format("unknown Java format option: {}", arg));
    } else {
      TakeProject(project, have_project, arg);
    }
  }
  // Without a path argument the working directory is the project. The absolute form also goes into
  // the repair command, which therefore does not depend on the folder it is run from.
  project = AbsoluteProject(have_project ? project : inv.cwd, inv.cwd);
  JavaResourceSource source = JavaResourceSourceFile(module, name, project);
  JavaFormatOutcome outcome = FormatJavaFile(project, source.sourceFile, source.resource, source.base, write);
  // A repair command is offered only for a check, since after a write it would repeat the run that
  // has just been tried.
  outcome.result.repairCommand = write ? "" : JavaFormatRepairCommand(source.resource, name, project);
  // The record goes out before the kept error is rethrown, so a failed check still shows its
  // issues.
  jsonx::Print(inv.out, JavaFormatResultJSON(outcome.result), jsonx::kIndentedUnescaped);
  console::CheckWritten(inv.out);
  if (outcome.error) std::rethrow_exception(outcome.error);
}

void CheckHighCodeJavaFormat(const cli::Invocation& inv) {
  bool have_project = false;
  std::string project;
  for (const std::string& arg : inv.rest) {
    if (arg == kCheckOption) continue;
    if (arg == kWriteOption) {
      throw Error("project-wide highcode format is read-only; format individual resources with --write");
    }
    if (IsOption(arg)) throw Error(fmt::format("unknown Java format option: {}", arg));
    TakeProject(project, have_project, arg);
  }
  project = AbsoluteProject(have_project ? project : inv.cwd, inv.cwd);

  std::vector<std::string> paths;
  for (std::string_view folder : kHighCodeFolders)
    CollectJavaFiles(base::JoinPaths(project, "backend", folder), paths);
  // Sorting the full paths makes the order of `files` independent of how the folders list their
  // entries.
  std::sort(paths.begin(), paths.end());

  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  int non_canonical = 0;
  for (const std::string& path : paths) {
    // This read stands outside the try below: a file that cannot be read ends the whole check
    // before a record is printed.
    std::string content = base::ReadFile(base::ContainedPath(project, path, "read"));
    nlohmann::ordered_json item = {{"path", path}, {"changed", false}};
    std::vector<JavaFormatIssue> issues;
    try {
      std::string formatted = FormatJavaSource(content);
      // JavaFormatDiffIssues returns at least one issue, so an empty list after the try means the
      // file already has the wanted layout.
      if (formatted != content) issues = JavaFormatDiffIssues(content, formatted);
    } catch (const Error& e) {
      issues = {{1, "formatter_error", e.what()}};
    }
    if (!issues.empty()) {
      item["changed"] = true;
      item["issues"] = JavaFormatIssuesJSON(issues);
      ++non_canonical;
    }
    files.push_back(std::move(item));
  }

  // The record is a map: its members are inserted in ascending key order.
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["files"] = std::move(files);
  record["formatter"] = kJavaFormatter;
  record["formatterVersion"] = kJavaFormatterVersion;
  record["nonCanonicalFiles"] = non_canonical;
  record["projectPath"] = project;
  record["resource"] = "highcode";
  record["scannedFiles"] = paths.size();
  record["status"] = non_canonical > 0 ? kStatusCheckFailed : kStatusFormatClean;
  record["style"] = kJavaFormatStyle;
  jsonx::Print(inv.out, record, jsonx::kIndentedUnescaped);
  console::CheckWritten(inv.out);
  if (non_canonical > 0) {
    throw Error(fmt::format("{} high-code Java files need lightweight layout cleanup", non_canonical));
  }
}

JavaFormatResult FormatJavaFileBeforePublish(const std::string& source_file, std::string_view resource,
                                             std::string_view name, std::string_view project,
                                             const std::string& cwd) {
  // Opened paths are kept apart from shown ones: with cwd "/w", "app/Foo.java" is opened as
  // "/w/app/Foo.java", yet the record and the repair command keep what the caller passed.
  const std::string opened = cwd.empty() ? source_file : base::AbsPath(source_file, cwd);
  const std::string opened_project =
      cwd.empty() ? std::string(project) : base::AbsPath(std::string(project), cwd);
  JavaFormatOutcome outcome = FormatJavaFile(opened_project, opened, resource, base::PathBase(name), true);
  JavaFormatResult& r = outcome.result;
  r.sourceFile = source_file;
  if (!outcome.error) return r;
  r.status = kStatusFormatWarning;
  r.repairCommand = JavaFormatRepairCommand(resource, name, project);
  // With writing on, the list is empty here only after a failed read, because a formatter or write
  // failure already comes with issues. The text of the read error then becomes the one issue.
  if (r.issues.empty()) {
    std::string text = "unknown error";
    try {
      std::rethrow_exception(outcome.error);
    } catch (const Error& e) {
      text = e.what();
    }
    r.issues = {{1, "formatter_warning", text}};
  }
  return r;
}

}  // namespace vellora::highcode
