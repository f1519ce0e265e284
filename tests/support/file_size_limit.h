// A file size limit for this process, the way a full disk stops a write for every user.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace vellora::test {

// While it lives, no file of this process grows past `bytes`: a write beyond fails with "file too
// large" (EFBIG), for the super-user as for anyone, as a full file system would make it fail.
// Sockets and pipes are not files, so a fake server keeps answering. Not for threads that write
// files of their own meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes = 0);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit before_ {};
  struct sigaction signal_before_ {};
};

}  // namespace vellora::test
