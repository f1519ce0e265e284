#include "modules/file_creation.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/secrets.h"
#include "base/unicode.h"
#include "base/words.h"

namespace vellora::modules {

namespace {

// A name this run gives a file or folder below `root` comes from the command line: bytes that are
// not valid UTF-8 would be recorded as U+FFFD wherever the name is written down (a config.json, a
// class declaration, a later publish), so they are refused before anything is made.
void CheckCreatedName(const std::string& root, const std::string& path) {
  const std::string prefix = root == "/" ? root : root + "/";
  if (!path.starts_with(prefix)) return;
  const std::string_view below = std::string_view(path).substr(prefix.size());
  if (base::ValidUTF8(below)) return;
  throw Error(base::CarriesForeignWord(below) ? base::ForeignWordRefusal(below)
                                              : fmt::format("{} is not valid UTF-8", base::Quote(path)));
}

}  // namespace

FileCreation::FileCreation(std::string root, std::function<void(const std::string&)> before_write)
    : root_(std::move(root)), before_write_(std::move(before_write)) {}

void FileCreation::MakeDirs(const std::string& dir) {
  // The root and the folders above it are the ones the user named; below it a folder that exists
  // must not be a link that leads elsewhere, or everything made in it would land there.
  const bool below_root = dir.starts_with(root_ == "/" ? root_ : root_ + "/");
  CheckCreatedName(root_, dir);
  if (below_root) base::ContainedPath(root_, dir, "write");
  if (base::IsDirectory(dir)) return;
  std::string parent = base::PathDir(dir);
  if (parent != dir) MakeDirs(parent);
  if (before_write_) before_write_(dir);
  undo_.Make(dir, base::CreationUndo::Kind::kFolder, [&] {
    if (::mkdir(dir.c_str(), 0755) == 0) return true;
    if (errno == EEXIST && base::IsDirectory(dir)) return false;
    throw base::PathError("mkdir", dir, errno);
  });
}

void FileCreation::WriteNewFile(const std::string& path, std::string_view data) {
  CheckCreatedName(root_, path);
  base::ContainedPath(root_, path, "write");
  if (before_write_) before_write_(path);
  int fd = -1;
  undo_.Make(path, base::CreationUndo::Kind::kFile, [&] {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) throw base::PathError("open", path, errno);
    return true;
  });
  // Pulled and generated files may hold server text: no credential this process knows is written.
  const std::string text = base::RedactRegisteredSecrets(data);
  data = text;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      throw base::PathError("write", path, code);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) throw base::PathError("close", path, errno);
}

void CreateResourceFiles(const std::string& root, const std::string& dir, const std::vector<NewFile>& files) {
  CheckCreatedName(root, dir);
  for (const NewFile& file : files) {
    CheckCreatedName(root, file.path);
    if (base::LstatIfExists(file.path)) {
      throw Error(fmt::format("{} already exists; create never overwrites an existing resource", file.path));
    }
  }
  FileCreation creation(root);
  creation.MakeDirs(dir);
  for (const NewFile& file : files) creation.WriteNewFile(file.path, file.content);
  creation.Commit();
}

}  // namespace vellora::modules
