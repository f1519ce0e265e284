#include "projectlayout/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.h"
#include "base/paths.h"

namespace vellora::projectlayout {

void CreateExclusive(const std::string& path, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw base::PathError("open", path, errno);
  int write_error = 0;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_error = n < 0 ? errno : EIO;
      break;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  int close_error = ::close(fd) == 0 ? 0 : errno;
  // The write's failure says more than the close's that follows it.
  if (write_error != 0) throw base::PathError("write", path, write_error);
  if (close_error != 0) throw base::PathError("close", path, close_error);
}

void CreateMissingFiles(const std::string& root,
                        const std::vector<std::pair<std::string, std::string>>& files,
                        std::vector<std::string>& created, std::vector<std::string>& skipped) {
  for (const auto& [rel, content] : files) {
    std::string path = base::JoinPaths(root, rel);
    if (base::LstatIfExists(path)) {
      skipped.push_back(rel);
      continue;
    }
    base::MakeDirs(base::PathDir(path), 0755);
    CreateExclusive(path, content, 0644);
    created.push_back(rel);
  }
}

}  // namespace vellora::projectlayout
