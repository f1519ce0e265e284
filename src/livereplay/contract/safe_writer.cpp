/*
 * Writes, creates and removes files under a root folder while the writer holds the claim on the
 * project's evidence folder. The constructor takes the claim, so a TreeWriter that exists has it.
 * WriteFile and WriteJSON go through FileTarget, which clears a link or an empty folder out of the
 * way; the creating and removing methods use Target alone and clear nothing. The methods that
 * touch a file call CommandReads::Forget before the change. CheckFilePlace and the aside helpers
 * work without a claim and change nothing on disk.
 */
#include "livereplay/contract/safe_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/writer.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"

namespace vellora::livereplay::contract {

TreeWriter::TreeWriter(std::string_view project, const std::string& cwd)
    : cwd_(cwd.empty() ? base::CurrentDir() : cwd) {
  const std::string root = base::AbsPath(project.empty() ? "." : project, cwd_);
  // The folder is claimed where it lies inside the project, never through a link out of it.
  const std::string folder = ContainedPath(root, base::JoinPaths(root, kRoot), "write", cwd_);
  claim_.Claim(folder);
  // A folder made for the claim stays, as every folder the stage writes into does.
  claim_.Keep();
}

// An empty root stands for the working folder.
std::string TreeWriter::Target(const std::string& root, const std::string& path) const {
  return ContainedPath(root.empty() ? "." : root, path, "write", cwd_);
}

bool LinkStandsInside(const std::string& root, const std::string& path) {
  // lstat looks at the link itself, so a dangling link is still recognised. The containment test
  // then uses the folder the link stands in: with root /p, a link /p/a/x passes on account of
  // /p/a, whatever it points to.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  return base::StaysInside(root, base::PathDir(path));
}

bool FolderFillsFilePlace(const std::string& path, const std::string& cwd) {
  const std::string place = base::AbsPath(path, cwd.empty() ? base::CurrentDir() : cwd);
  struct stat st {};
  if (::lstat(place.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::error_code ec;
  // A folder that cannot be listed is not known to be empty: it is not removed to make way.
  return !std::filesystem::is_empty(place, ec) || ec;
}

std::string AsideName(const std::string& path, const std::string& cwd) {
  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  std::string aside = path + ".aside";
  struct stat st {};
  // Using lstat makes a dangling link count as a taken name. If "out.aside" exists and
  // "out.aside-2" does not, the result is "out.aside-2"; the name keeps the form in which the path
  // was given, and just the probe is made absolute.
  for (int n = 2; ::lstat(base::AbsPath(aside, dir).c_str(), &st) == 0; ++n)
    aside = path + ".aside-" + std::to_string(n);
  return aside;
}

std::string MoveAsideCommand(const std::string& path, const std::string& cwd) {
  return "mv " + ShellPathArgument(path) + " " + ShellPathArgument(AsideName(path, cwd));
}

std::string MoveAsideLine(const std::string& path, const std::string& cwd) {
  // The shell runs mv only when the test fails, that is, while a folder is there. The aside name
  // is fixed when this text is built, not when the line is run.
  return "test ! -d " + ShellPathArgument(path) + " || " + MoveAsideCommand(path, cwd);
}

FilePlace CheckFilePlace(const std::string& root, const std::string& path, const std::string& cwd) {
  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  const auto Target = [&](const std::string& r, const std::string& p) {
    return ContainedPath(r.empty() ? "." : r, p, "write", dir);
  };
  const std::string place = base::AbsPath(path, dir);
  struct stat st {};
  // The link case is settled before any call to Target, because the containment check follows
  // links and would refuse one that leads out of the root, although such a link is meant to be
  // replaced.
  if (::lstat(place.c_str(), &st) == 0) {
    // A link in the root's folders is no file of the tree, wherever it leads (nowhere, to itself,
    // to an operator's own file, out of the root): the file takes its place, written where the
    // link stands, never where it points.
    if (S_ISLNK(st.st_mode) && LinkStandsInside(base::AbsPath(root.empty() ? "." : root, dir), place))
      return FilePlace::kLink;
    if (S_ISDIR(st.st_mode)) {
      // Called for its exception alone: a folder outside the root is refused as such before its
      // contents matter or a move is suggested.
      Target(root, path);
      // An empty folder holds nothing either; one with files in it is the operator's to move.
      if (!FolderFillsFilePlace(place, dir)) return FilePlace::kEmptyFolder;
      throw Error("refusing to write " + path +
                  ": a folder that is not empty stands where the file belongs; " + "move it aside (" +
                  MoveAsideCommand(path, dir) + ") and run this command again");
    }
  }
  Target(root, path);
  return FilePlace::kOpen;
}

std::string TreeWriter::FileTarget(const std::string& root, const std::string& path) const {
  const FilePlace place = CheckFilePlace(root, path, cwd_);
  const std::string at = base::AbsPath(path, cwd_);
  if (place == FilePlace::kLink && ::unlink(at.c_str()) != 0 && errno != ENOENT)
    throw base::PathError("remove", at, errno);
  // rmdir fails on a folder that has gained a file since the check, so that file is not lost. As
  // with unlink above, ENOENT means the place is already clear.
  if (place == FilePlace::kEmptyFolder && ::rmdir(at.c_str()) != 0 && errno != ENOENT)
    throw base::PathError("remove", at, errno);
  // Asked after the removals, so containment is judged for the place itself and not for where a
  // link led.
  return Target(root, path);
}

void TreeWriter::WriteFile(const std::string& root, const std::string& path, std::string_view data) const {
  const std::string target = FileTarget(root, path);
  // Forgetting before the write means that a write that throws has dropped the remembered content
  // as well.
  CommandReads::Forget(target);
  base::WriteFileAtomic(target, data, 0644, /*keep_existing_mode=*/true);
}

void TreeWriter::WriteJSON(const std::string& root, const std::string& path,
                           const nlohmann::json& value) const {
  const std::string target = FileTarget(root, path);
  CommandReads::Forget(target);
  jsonx::WriteFile(target, value, {.mode = jsonx::FileMode::kKeepExisting});
}

// A separate overload keeps the insertion order of ordered_json; converting it to json would sort
// the keys.
void TreeWriter::WriteJSON(const std::string& root, const std::string& path,
                           const nlohmann::ordered_json& value) const {
  const std::string target = FileTarget(root, path);
  CommandReads::Forget(target);
  jsonx::WriteFile(target, value, {.mode = jsonx::FileMode::kKeepExisting});
}

bool TreeWriter::CreateFile(const std::string& root, const std::string& path, std::string_view data) const {
  // Target, not FileTarget: a link or an empty folder at the path must not be cleared away by a
  // create.
  const std::string target = Target(root, path);
  CommandReads::Forget(target);
  return base::CreateFileAtomic(target, data, 0644);
}

bool TreeWriter::CreateJSON(const std::string& root, const std::string& path,
                            const nlohmann::json& value) const {
  return CreateFile(root, path, jsonx::Marshal(value, jsonx::kIndented));
}

bool TreeWriter::CreateJSON(const std::string& root, const std::string& path,
                            const nlohmann::ordered_json& value) const {
  // Encoded before anything is made, as WriteJSON does.
  const std::string text = jsonx::Marshal(value, jsonx::kIndented);
  return CreateFile(root, path, text);
}

AppendOnlyFile TreeWriter::CreateAppendOnly(const std::string& root, const std::string& path) const {
  const std::string target = Target(root, path);
  CommandReads::Forget(target);
  base::MakeDirs(base::PathDir(target));
  // O_EXCL refuses a name that exists, a symbolic link included, and O_APPEND makes the kernel
  // place each write at the current end of the file.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw base::PathError("open", target, errno);
  // Wrapped at once, so the descriptor is closed if a later step throws.
  AppendOnlyFile file(fd, target);
  // The journal's name in its folder is on the disk before the first piece that must be.
  const int dir = ::open(base::PathDir(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return file;
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
AppendOnlyFile::AppendOnlyFile(AppendOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

AppendOnlyFile::~AppendOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AppendOnlyFile::Append(std::string_view piece, bool sync) const {
  CommandReads::Forget(path_);
  // A short write continues with the rest: if 4 of 10 bytes go out, the next pass writes the other
  // 6. A result of 0 sets no errno and is reported as EIO, which also keeps the loop from
  // spinning.
  while (!piece.empty()) {
    const ssize_t n = ::write(fd_, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw base::PathError("write", path_, n < 0 ? errno : EIO);
    piece.remove_prefix(static_cast<size_t>(n));
  }
  // An empty piece with sync set still flushes what was appended earlier. EINVAL is tolerated
  // because it is what a file that does not support syncing gives.
  if (sync && ::fdatasync(fd_) != 0 && errno != EINVAL) throw base::PathError("sync", path_, errno);
}

bool TreeWriter::MakeFolder(const std::string& root, const std::string& path) const {
  const std::string folder = Target(root, path);
  base::MakeDirs(base::PathDir(folder));
  // The last folder is made by a plain mkdir so that its result tells who made it: of two callers
  // racing for one path, one gets true.
  if (::mkdir(folder.c_str(), 0755) == 0) return true;
  // Saved before IsDirectory, whose own system calls may change errno.
  const int error = errno;
  if (error == EEXIST && base::IsDirectory(folder)) return false;
  throw base::PathError("mkdir", folder, error);
}

void TreeWriter::RemoveFile(const std::string& root, const std::string& path) const {
  const std::string file = Target(root, path);
  CommandReads::Forget(file);
  // A file that is already gone counts as removed, so the call can be repeated.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw base::PathError("remove", file, errno);
}

bool ClaimTreeOrBlock(std::optional<TreeWriter>& writer, std::string_view project, const std::string& cwd,
                      std::string& status, std::vector<std::string>& issues, std::string_view blocked) {
  try {
    // If the constructor throws, emplace leaves the optional empty, so a false result comes with
    // no writer. Exceptions other than Error pass through to the caller.
    writer.emplace(project, cwd);
    return true;
  } catch (const Error& e) {
    status = std::string(blocked);
    issues.push_back(e.what());
    return false;
  }
}

}  // namespace vellora::livereplay::contract
