#include "projectlayout/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.h"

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

}  // namespace vellora::projectlayout
