/*
 * Compares a project root with its layout registry and with Git, gathering findings in one
 * DoctorRun that the steps share. RunChecks resolves the root and loads the registry first; if
 * either fails, the later checks are skipped and the report holds what was found so far. It then
 * takes the Git inventory, merges the root names seen on disk and in Git, and judges each name
 * against its registry entry. Required entries, the script folder, conventions and output
 * registration follow. Finish derives the status at the end, so findings must be added before it
 * runs.
 */
#include "projectlayout/doctor.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "projectlayout/doctor_internal.h"

namespace vellora::projectlayout {
namespace {

// What Git says about the project: whether its top level is the project root, and the paths it
// tracks there. The staged paths are asked for only when the index could not be listed: whatever
// is staged is in the index.
struct GitInventory {
  bool rooted = false;
  std::vector<std::string> tracked;
  std::vector<std::string> staged;

  bool Holds(std::string_view path) const {
    return std::find(tracked.begin(), tracked.end(), path) != tracked.end() ||
           std::find(staged.begin(), staged.end(), path) != staged.end();
  }
  // Matches the name itself or anything below it: "build" matches "build" and "build/a.txt" but
  // not "builder/a.txt". The size test comes first so that p[name.size()] is a real character of
  // the path.
  bool HoldsUnder(std::string_view name) const {
    auto under = [&](const std::string& p) {
      return p == name || (p.size() > name.size() && p.starts_with(name) && p[name.size()] == '/');
    };
    return std::any_of(tracked.begin(), tracked.end(), under) ||
           std::any_of(staged.begin(), staged.end(), under);
  }
};

// Splits the output of git's -z option, where NUL ends each path, so paths containing spaces or
// newlines stay whole. Empty pieces are dropped: "a\0b\0" gives "a" and "b", and empty text gives
// no parts.
std::vector<std::string> SplitNul(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A project that is a subfolder of a larger repository gets the outer top level here and so counts
// as not rooted. A failing or timed-out git command gives the same answer.
bool IsGitRooted(const DoctorRun& run, const DoctorOptions& options) {
  try {
    std::string top = base::TrimSpace(Git(run.root, {"rev-parse", "--show-toplevel"}, options.git_timeout));
    // run.root was already resolved by OpenProject, so Git's path must be resolved too, or a link
    // in either one would make equal folders look different.
    return base::Realpath(base::AbsPath(top, run.root)) == run.root;
  } catch (const Error&) {
    return false;
  }
}

GitInventory InspectGit(DoctorRun& run, const DoctorOptions& options) {
  GitInventory inv;
  inv.rooted = IsGitRooted(run, options);
  if (!inv.rooted) {
    run.Warning("git_inventory_unavailable", ".git",
                "No Git repository rooted at this project; tracking, staged paths and ignore rules were not "
                "verified.");
    return inv;
  }
  try {
    inv.tracked = SplitNul(Git(run.root, {"ls-files", "-z"}, options.git_timeout));
    // What is staged as added, copied, modified or renamed stands in the index ls-files lists.
    return inv;
  } catch (const Error&) {
    // The error stays in the report even when the staged paths can be read below; those only let
    // the later checks go on with partial knowledge.
    run.Error("git_inventory_failed", ".git", "Cannot inspect tracked or staged paths");
  }
  try {
    inv.staged = SplitNul(
        Git(run.root, {"diff", "--cached", "--name-only", "--diff-filter=ACMR", "-z"}, options.git_timeout));
  } catch (const Error&) {
    run.Error("git_inventory_failed", ".git", "Cannot inspect tracked or staged paths");
  }
  return inv;
}

// A .git that is a plain file is normal for a linked worktree, so it is an error only when Git did
// not accept this folder as a top level. A project with no .git at all gets no finding here.
void CheckGitControl(DoctorRun& run, const GitInventory& inv) {
  if (inv.Holds(".git")) run.Error("git_control_tracked", ".git", "Git control files must not be tracked");
  std::optional<base::FileInfo> info;
  try {
    info = base::LstatIfExists(base::JoinPaths(run.root, ".git"));
  } catch (const Error&) {
    return;
  }
  if (info && !info->IsDir() && !inv.rooted) {
    run.Error("git_control_invalid", ".git",
              "Expected a Git-owned directory or linked-worktree control file");
  }
}

// Which of the local-only root entries present in a Git-rooted project Git ignores: one question
// for all of them.
std::set<std::string> IgnoredLocalEntries(const DoctorRun& run, const GitInventory& inv,
                                          const std::set<std::string>& names,
                                          const std::map<std::string, const Entry*>& registered,
                                          const DoctorOptions& options) {
  if (!inv.rooted) return {};
  std::vector<std::string> asked;
  for (const std::string& name : names) {
    auto it = registered.find(name);
    if (name == ".git" || it == registered.end() || it->second->tracking != "local") continue;
    try {
      // Only entries present on disk are asked about, since CheckRootEntry demands an ignore rule
      // only for those.
      if (base::StatIfExists(SafePath(run.root, name))) asked.push_back(name);
    } catch (const Error&) {
      // Reported as unsafe or unreadable with the entry.
    }
  }
  try {
    return GitIgnored(run.root, asked, options.git_timeout);
  } catch (const Error&) {
    // One path Git refuses (inside a submodule, say) fails the whole question: ask one by one, so
    // that only the paths Git cannot answer for count as not ignored.
    std::set<std::string> ignored;
    for (const std::string& name : asked) {
      try {
        // check-ignore -q answers by exit status, and Git() throws on a non-zero one, so reaching
        // the next line means the path is ignored. The "--" keeps a name starting with a dash from
        // being read as an option.
        Git(run.root, {"check-ignore", "-q", "--", name}, options.git_timeout);
        ignored.insert(name);
      } catch (const Error&) {
      }
    }
    return ignored;
  }
}

void CheckRootEntry(DoctorRun& run, const GitInventory& inv, const std::string& name, const Entry* entry,
                    const std::set<std::string>& ignored) {
  if (entry == nullptr) {
    // The entry is recorded before its path is examined, so the report lists the name even when
    // the checks below return early.
    run.report.entries.push_back({name, "", "unregistered", "", false});
    std::string_view message =
        "Classify purpose, owner/lifecycle in project rules and register this root entry before adoption.";
    // Without a registry file there is nothing the project has agreed to, so an unknown name is
    // then just a warning.
    if (run.report.registered) {
      run.Error("root_entry_unregistered", name, message);
    } else {
      run.Warning("root_entry_unregistered", name, message);
    }
  } else {
    run.report.entries.push_back(*entry);
  }
  std::string path;
  try {
    path = SafePath(run.root, name);
  } catch (const Error& e) {
    run.Error("path_unsafe", name, e.what());
    return;
  }
  std::optional<base::FileInfo> info;
  try {
    info = base::StatIfExists(path);
  } catch (const Error&) {
    run.Error("path_unreadable", name, "Cannot inspect root entry");
    return;
  }
  // An unregistered name still had its path checked above, but it has no kind or tracking to
  // compare.
  if (entry == nullptr) return;
  // `info` is empty for a name that Git tracks but the disk lacks; the kind test is then skipped,
  // while the tracking test below still applies. A kind other than "directory" expects a
  // non-directory.
  if (info && info->IsDir() != (entry->kind == "directory")) {
    run.Error("root_kind_mismatch", name, "Entry type does not match registry");
  }
  if (entry->tracking != "local") return;
  if (inv.HoldsUnder(name)) run.Error("local_entry_tracked", name, "Local-only content is tracked or staged");
  if (info && inv.rooted && !ignored.contains(name)) {
    run.Error("local_entry_not_ignored", name, "Local-only entry must be ignored by Git");
  }
}

// Walks the registry rather than the root names, because an entry missing from both disk and Git
// never appears among those names.
void CheckRequired(DoctorRun& run) {
  for (const Entry& e : run.registry.entries) {
    if (!e.required) continue;
    try {
      if (!base::StatIfExists(SafePath(run.root, e.name))) {
        run.Error("required_root_missing", e.name, "Required project root entry is missing");
      }
    } catch (const Error&) {
      // An unsafe or unreadable entry was reported with the root names.
    }
  }
}

// Resolves the project and lists its root; false (with the issue) when it cannot.
bool OpenProject(DoctorRun& run, const std::string& project, std::vector<base::DirEntry>& listing) {
  std::string abs;
  try {
    // RunChecks passes run.root itself as `project`, so it must be read before run.root is
    // assigned below.
    abs = base::IsAbsPath(project) ? base::CleanPath(project) : base::AbsPath(project, base::CurrentDir());
  } catch (const Error&) {
    run.Error("project_unavailable", ".", "Cannot resolve project path");
    return false;
  }
  try {
    run.root = base::Realpath(abs);
  } catch (const Error&) {
    run.Error("project_unavailable", ".", "Project path does not exist or cannot be resolved");
    return false;
  }
  base::DirListing opened = base::ReadDirOrError(run.root);
  if (opened.error) {
    run.Error("project_unavailable", ".", "Project path is not a readable directory");
    return false;
  }
  listing = std::move(opened.entries);
  return true;
}

bool LoadRegistry(DoctorRun& run) {
  Loaded loaded = Load(run.root);
  // The registered flag is copied before the error is looked at, so a registry that was read and
  // then refused still shows as registered.
  run.report.registered = loaded.registered;
  run.registry = std::move(loaded.registry);
  if (loaded.error) {
    try {
      std::rethrow_exception(loaded.error);
    } catch (const Error& e) {
      run.Error("layout_registry_invalid", std::string(kRegistryFile), e.what());
    }
    return false;
  }
  if (!loaded.registered) {
    run.Warning(
        "layout_registry_missing", std::string(kRegistryFile),
        "Generic advisory inventory only; project AGENTS and approved allowlist remain authoritative. Use "
        "init project-layout only when authorized to adopt a registry.");
  }
  return true;
}

// Errors outweigh warnings; with neither, the status keeps its default of "passed".
void Finish(Report& report) {
  if (!report.errors.empty()) {
    report.status = "failed";
  } else if (!report.warnings.empty()) {
    report.status = "passed_with_warnings";
  }
}

void RunChecks(DoctorRun& run, const DoctorOptions& options) {
  std::vector<base::DirEntry> listing;
  if (!OpenProject(run, run.root, listing) || !LoadRegistry(run)) return;
  std::map<std::string, const Entry*> registered;
  // The map points into run.registry.entries, so that vector must not change while the checks run.
  // If a name occurs twice, emplace keeps the first.
  for (const Entry& e : run.registry.entries) registered.emplace(e.name, &e);

  GitInventory inv = InspectGit(run, options);
  std::set<std::string> names;
  for (const base::DirEntry& e : listing) names.insert(e.name);
  for (const auto* set : {&inv.tracked, &inv.staged}) {
    // Keeps the first path component: "docs/a.md" gives "docs", and "README.md", having no slash,
    // stays whole. The set removes duplicates and puts the report's entries in name order.
    for (const std::string& p : *set) names.insert(p.substr(0, p.find('/')));
  }
  CheckGitControl(run, inv);
  const std::set<std::string> ignored = IgnoredLocalEntries(run, inv, names, registered, options);
  for (const std::string& name : names) {
    if (name == ".git") continue;
    auto it = registered.find(name);
    CheckRootEntry(run, inv, name, it == registered.end() ? nullptr : it->second, ignored);
  }
  CheckRequired(run);
  try {
    CheckScriptDirectory(run.root);
    // Reached only when CheckScriptDirectory did not throw, so scriptRoot stays unset for a
    // refused folder.
    run.report.scriptRoot = std::string(kScriptRoot);
  } catch (const Error& e) {
    run.Error("script_path_invalid", std::string(kScriptRoot), e.what());
  }
  CheckConventions(run);
  CheckOutputRegistration(
      run.root, [&](bool is_error, std::string_view code, std::string path, std::string_view message) {
        if (is_error) {
          run.Error(code, std::move(path), message);
        } else {
          run.Warning(code, std::move(path), message);
        }
      });
}

}  // namespace

Report Doctor(const std::string& project, const DoctorOptions& options) {
  DoctorRun run;
  // The path is stored as given; OpenProject replaces it with the resolved one.
  run.root = project;
  RunChecks(run, options);
  Finish(run.report);
  // A member of a local variable is not moved on return by itself, so std::move avoids copying the
  // report.
  return std::move(run.report);
}

}  // namespace vellora::projectlayout
