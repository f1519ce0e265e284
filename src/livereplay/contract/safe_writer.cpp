#include "livereplay/contract/safe_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/writer.h"

namespace vellora::livereplay {
namespace {

bool Inside(const std::string& root, const std::string& path) {
  if (path == root) return true;
  return path.starts_with(root == "/" ? root : root + "/");
}

// `path` (absolute, clean) with the symbolic links of its existing part followed: the deepest
// existing ancestor resolved, the rest appended. nullopt for a link that leads nowhere.
std::optional<std::string> Resolve(const std::string& path) {
  // A path that exists resolves in one call; anything else takes the walk below, which words
  // every failure.
  if (std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free); real) {
    return std::string(real.get());
  }
  std::string existing = path;
  std::string rest;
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

// Whether no entry on the way from `root` down to `path` (both absolute and clean, `path`
// strictly inside) is a symbolic link: each existing element below the root is looked at
// without following it, up to the first one that does not exist. Then `path` resolves to the
// root's resolution with the rest appended, inside it by construction. false when an element is
// a link or cannot be looked at; the full resolution then decides and words the failure.
bool NoLinkBelow(const std::string& root, std::string path) {
  for (size_t at = root == "/" ? 1 : root.size() + 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const char kept = path[at];
    path[at] = '\0';
    struct stat st {};
    const int rc = ::lstat(path.c_str(), &st);
    const int error = errno;
    path[at] = kept;
    if (rc != 0) return error == ENOENT;
    if (S_ISLNK(st.st_mode)) return false;
  }
  return true;
}

}  // namespace

std::string ContainedPath(const std::string& root, const std::string& path, std::string_view verb,
                          const std::string& cwd) {
  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  const std::string absRoot = base::AbsPath(root, dir);
  const std::string absPath = base::AbsPath(path, dir);
  auto refuse = [&] { return Error("refusing to " + std::string(verb) + " " + path + ": outside " + root); };
  if (absPath == absRoot || !Inside(absRoot, absPath)) throw refuse();
  std::optional<std::string> realRoot = Resolve(absRoot);
  if (realRoot && NoLinkBelow(absRoot, absPath)) return absPath;
  std::optional<std::string> realPath = Resolve(absPath);
  if (!realRoot || !realPath || !Inside(*realRoot, *realPath) || *realRoot == *realPath) throw refuse();
  return absPath;
}

void writeSetupSvcLiveReplayFile(const std::string& root, const std::string& path, std::string_view data,
                                 const std::string& cwd) {
  base::WriteFileAtomic(ContainedPath(root, path, "write", cwd), data, 0644,
                        /*keep_existing_mode=*/true);
}

void writeSetupSvcLiveReplayJSON(const std::string& root, const std::string& path,
                                 const nlohmann::json& value, const std::string& cwd) {
  jsonx::WriteFile(ContainedPath(root, path, "write", cwd), value, {.mode = jsonx::FileMode::kKeepExisting});
}

void writeSetupSvcLiveReplayJSON(const std::string& root, const std::string& path,
                                 const nlohmann::ordered_json& value, const std::string& cwd) {
  jsonx::WriteFile(ContainedPath(root, path, "write", cwd), value, {.mode = jsonx::FileMode::kKeepExisting});
}

}  // namespace vellora::livereplay
