/*
 * Turns project-relative paths into absolute ones and refuses those that would leave the project,
 * first by their text and then by where symbolic links lead. ScriptRoot adds the registry and
 * directory checks for client scripts, and ScriptPath extends its result by a selector, which goes
 * through SafePath again.
 */
#include <fmt/format.h>

#include <algorithm>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "projectlayout/projectlayout.h"

namespace vellora::projectlayout {
namespace {

bool IsUnsafeChar(char c) { return c == '\\' || c == ':' || c == '\0' || c == '\r' || c == '\n'; }

void CheckRelative(std::string_view rel) {
  bool unsafe = rel.empty() || rel.front() == '/' || std::any_of(rel.begin(), rel.end(), IsUnsafeChar);
  // Tests one segment per pass. "a//b" and "a/" both fail, since each leaves an empty segment.
  while (!unsafe) {
    size_t slash = rel.find('/');
    std::string_view segment = rel.substr(0, slash);
    unsafe = segment.empty() || segment == "." || segment == "..";
    if (slash == std::string_view::npos) break;
    rel.remove_prefix(slash + 1);
  }
  if (unsafe) throw Error("unsafe project-relative path");
}

}  // namespace

std::string SafePath(const std::string& project, std::string_view rel) {
  CheckRelative(rel);
  std::string root =
      base::Realpath(base::IsAbsPath(project) ? project : base::AbsPath(project, base::CurrentDir()));
  // Only the root is resolved. The returned path keeps any links inside rel as they were written.
  std::string target = base::JoinPaths(root, rel);
  if (base::StaysInside(root, target)) return target;
  // Say why: the deepest part that exists decides where the path leads, and may not resolve.
  std::string existing = target;
  while (!base::LstatIfExists(existing) && existing != root) existing = base::PathDir(existing);
  try {
    // The resolved path is dropped; whether this throws picks between the two messages.
    base::Realpath(existing);
  } catch (const Error&) {
    RethrowWrapped("unresolvable project path: ");
  }
  throw Error("project path escapes through symlink");
}

void CheckScriptDirectory(const std::string& project) {
  std::optional<base::FileInfo> info = base::StatIfExists(SafePath(project, kScriptRoot));
  // A missing directory is accepted; only an existing non-directory is refused.
  if (info && !info->IsDir()) throw Error(fmt::format("{} must be a directory", kScriptRoot));
}

std::string ScriptRoot(const std::string& project) {
  bool registered = false;
  Registry registry = LoadOrThrow(project, &registered);
  // A project without a registry skips the entry check but still gets the directory check.
  if (registered) {
    bool shared = std::any_of(registry.entries.begin(), registry.entries.end(), [](const Entry& e) {
      return e.name == "frontend" && e.kind == "directory" && e.tracking == "tracked";
    });
    if (!shared) throw Error("frontend must be registered as a shared source directory");
  }
  CheckScriptDirectory(project);
  return std::string(kScriptRoot);
}

std::string ScriptPath(const std::string& project, std::string_view selector) {
  // "orders/list" passes. "/list" also has one slash, but the joined path then has an empty
  // segment, which SafePath refuses.
  if (std::count(selector.begin(), selector.end(), '/') != 1) {
    throw Error("script selector must be <object>/<name>");
  }
  std::string root = ScriptRoot(project);
  return SafePath(project, root + "/" + std::string(selector));
}

}  // namespace vellora::projectlayout
