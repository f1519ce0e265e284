#include "base/contained.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"

namespace vellora::base {
namespace {

bool LexicallyInside(const std::string& root, const std::string& path) {
  if (path == root) return true;
  return path.starts_with(root == "/" ? root : root + "/");
}

// Whether no entry on the way from `root` down to `path` (both absolute and clean, `path` inside)
// is a symbolic link: each existing element below the root is looked at without following it, up
// to the first one that does not exist. Then `path` resolves to the root's resolution with the
// rest appended, inside it by construction. false when an element is a link or cannot be looked
// at; the full resolution then decides.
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

std::optional<std::string> ResolveExisting(const std::string& path) {
  // A path that exists resolves in one call; anything else takes the walk up to what exists.
  if (std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free); real) {
    return std::string(real.get());
  }
  std::string existing = path;
  std::string rest;
  while (!LstatIfExists(existing).has_value()) {
    std::string parent = PathDir(existing);
    if (parent == existing) break;
    rest = rest.empty() ? PathBase(existing) : PathBase(existing) + "/" + rest;
    existing = parent;
  }
  std::unique_ptr<char, void (*)(void*)> real(::realpath(existing.c_str(), nullptr), std::free);
  if (!real) return std::nullopt;
  return rest.empty() ? std::string(real.get()) : JoinPaths(real.get(), rest);
}

bool StaysInside(const std::string& root, const std::string& path) {
  if (!LexicallyInside(root, path)) return false;
  std::optional<std::string> real_root = ResolveExisting(root);
  if (!real_root) return false;
  if (NoLinkBelow(root, path)) return true;
  std::optional<std::string> real_path = ResolveExisting(path);
  return real_path && LexicallyInside(*real_root, *real_path);
}

std::string ContainedPath(const std::string& root, const std::string& path, std::string_view verb,
                          const std::string& cwd) {
  const std::string dir = cwd.empty() ? CurrentDir() : cwd;
  const std::string abs_root = AbsPath(root, dir);
  const std::string abs_path = AbsPath(path, dir);
  auto refuse = [&] { return Error("refusing to " + std::string(verb) + " " + path + ": outside " + root); };
  if (abs_path == abs_root || !LexicallyInside(abs_root, abs_path)) throw refuse();
  std::optional<std::string> real_root = ResolveExisting(abs_root);
  if (real_root && NoLinkBelow(abs_root, abs_path)) return abs_path;
  // A link below the root that leads back to the root itself names the folder, not a file in it.
  std::optional<std::string> real_path = ResolveExisting(abs_path);
  if (!real_root || !real_path || !LexicallyInside(*real_root, *real_path) || *real_root == *real_path) {
    throw refuse();
  }
  return abs_path;
}

}  // namespace vellora::base
