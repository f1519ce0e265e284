/*
 * Writes files below a given root and refuses a target that lies outside it, both by its spelling
 * and after symbolic links are followed. The write functions all pass through
 * setupSvcLiveReplayContainedPath first, and it throws before anything is written.
 */
#include "vador/livereplay/contract/safe_writer.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/writer.h"

namespace vellora::vador {
namespace {

bool Inside(const std::string& root, const std::string& path) {
  if (path == root) return true;
  // The added slash makes the match end at a directory boundary: with root /a/b, the path /a/bc is
  // outside. The root "/" already ends in one.
  return path.starts_with(root == "/" ? root : root + "/");
}

// `path` (absolute, clean) with the symbolic links of its existing part followed: the deepest
// existing ancestor resolved, the rest appended. nullopt for a link that leads nowhere.
std::optional<std::string> Resolve(const std::string& path) {
  std::string existing = path;
  std::string rest;
  // Lstat sees a link itself, so a dangling link stops the climb here and is caught by the Stat
  // below. For /r/a/b/c.json where only /r/a exists, rest grows from "c.json" to "b/c.json".
  while (!base::LstatIfExists(existing).has_value()) {
    std::string parent = base::PathDir(existing);
    if (parent == existing) break;
    rest = rest.empty() ? base::PathBase(existing) : base::PathBase(existing) + "/" + rest;
    existing = parent;
  }
  if (!base::StatIfExists(existing).has_value()) return std::nullopt;
  std::string real = base::Realpath(existing);
  return rest.empty() ? real : base::JoinPaths(real, rest);
}

}  // namespace

std::string setupSvcLiveReplayContainedPath(const std::string& root, const std::string& path,
                                            std::string_view verb, const std::string& cwd) {
  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  const std::string absRoot = base::AbsPath(root, dir);
  const std::string absPath = base::AbsPath(path, dir);
  auto refuse = [&] { return Error("refusing to " + std::string(verb) + " " + path + ": outside " + root); };
  if (absPath == absRoot || !Inside(absRoot, absPath)) throw refuse();
  std::optional<std::string> realRoot = Resolve(absRoot);
  std::optional<std::string> realPath = Resolve(absPath);
  // Repeats the test on resolved paths: if /w/out links to /etc, then /w/out/x passes the first
  // test for root /w but resolves to /etc/x and is refused. A path that resolves to the root
  // itself is refused as well.
  if (!realRoot || !realPath || !Inside(*realRoot, *realPath) || *realRoot == *realPath) throw refuse();
  return absPath;
}

void writeSetupSvcLiveReplayFile(const std::string& root, const std::string& path, std::string_view data,
                                 const std::string& cwd) {
  // Mode 0644 is for a new file; one that already exists keeps its mode.
  base::WriteFileAtomic(setupSvcLiveReplayContainedPath(root, path, "write", cwd), data, 0644,
                        /*keep_existing_mode=*/true);
}

void writeSetupSvcLiveReplayJSON(const std::string& root, const std::string& path,
                                 const nlohmann::json& value, const std::string& cwd) {
  jsonx::WriteFile(setupSvcLiveReplayContainedPath(root, path, "write", cwd), value,
                   {.mode = jsonx::FileMode::kKeepExisting});
}

void writeSetupSvcLiveReplayJSON(const std::string& root, const std::string& path,
                                 const nlohmann::ordered_json& value, const std::string& cwd) {
  jsonx::WriteFile(setupSvcLiveReplayContainedPath(root, path, "write", cwd), value,
                   {.mode = jsonx::FileMode::kKeepExisting});
}

}  // namespace vellora::vador
