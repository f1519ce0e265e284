#include "projectlayout/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/temp_guard.h"
#include "projectlayout/projectlayout.h"

namespace vellora::projectlayout {

namespace {

// The temporary name pattern of CreateExclusive for `path`, in its folder.
std::string TempPattern(const std::string& path) { return ".tmp-" + base::PathBase(path) + "-*"; }

}  // namespace

void RemoveLeftoverOf(const std::string& path) {
  base::RemoveLeftoverTemps(base::PathDir(path), TempPattern(path));
}

void CreateExclusive(const std::string& path, std::string_view data, mode_t mode, base::CreationUndo* undo) {
  // A file made in place and killed before its last write would stay behind, part-written, and
  // the next run would skip it as the project's own: it gets its name only when whole.
  RemoveLeftoverOf(path);
  std::string name = base::PatternOfThisProcess(TempPattern(path));
  name.pop_back();  // the "*": each attempt puts its number there
  const std::string temp_prefix = base::JoinPaths(base::PathDir(path), name);
  std::string temp;
  int fd = -1;
  // The temporary file is never there unmarked: a signal that ends the program takes it away.
  std::optional<base::PendingTemp> pending;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = temp_prefix + std::to_string(attempt);
    const base::HeldSignals hold;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) throw base::PathError("open", path, errno);
    if (fd >= 0) pending.emplace(temp);
  }
  int error = 0;
  const char* op = "write";
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) {
    error = errno;
    op = "sync";
  }
  // The write's failure says more than the close's that follows it.
  if (::close(fd) != 0 && error == 0) {
    error = errno;
    op = "close";
  }
  // A link, unlike a rename, never replaces what appeared at `path` meanwhile.
  auto link = [&] {
    if (::link(temp.c_str(), path.c_str()) == 0) return true;
    error = errno;
    op = "open";
    return false;
  };
  if (error == 0) {
    if (undo != nullptr) {
      undo->Make(path, base::CreationUndo::Kind::kFile, link);
    } else {
      link();
    }
  }
  {
    const base::HeldSignals hold;
    ::unlink(temp.c_str());
    pending.reset();
  }
  if (error != 0) throw base::PathError(op, path, error);
}

void CreateMissingFiles(const std::string& root,
                        const std::vector<std::pair<std::string, std::string>>& files,
                        std::vector<std::string>& created, std::vector<std::string>& skipped,
                        base::CreationUndo& undo) {
  undo.Claim(root);
  for (const auto& [rel, content] : files) {
    std::string path = base::JoinPaths(root, rel);
    RemoveLeftoverOf(path);
    if (base::LstatIfExists(path)) {
      skipped.push_back(rel);
      continue;
    }
    // A folder on the way that a link leads out of the project is refused before anything is made.
    SafePath(root, rel);
    undo.MakeDirs(base::PathDir(path), 0755);
    CreateExclusive(path, content, 0644, &undo);
    created.push_back(rel);
  }
}

void RequireProjectDirectory(std::string_view doctor, const std::string& root) {
  base::FileInfo info;
  try {
    info = base::Stat(root);
  } catch (const base::PathError& e) {
    throw Error(fmt::format("{} doctor cannot read project path {}: {}", doctor, root, e.what()));
  }
  if (!info.IsDir()) throw Error(fmt::format("{} doctor requires a directory: {}", doctor, root));
}

}  // namespace vellora::projectlayout
