/*
 * Lowers the soft RLIMIT_FSIZE while an object lives and ignores SIGXFSZ, so an oversized write
 * returns an error; the destructor puts both back.
 */
#include "support/file_size_limit.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/error.h"

namespace vellora::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &before_) != 0)
    throw Error(std::string("getrlimit: ") + std::strerror(errno));
  // By default the kernel kills the process that writes past the limit; ignored, the write fails.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGXFSZ, &ignore, &signal_before_) != 0) {
    throw Error(std::string("sigaction: ") + std::strerror(errno));
  }
  struct rlimit limited = before_;
  // The hard limit stays as it was, so the destructor can raise the soft one again without
  // privilege.
  limited.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
    // Saved first, since sigaction may change errno; a throwing constructor runs no destructor, so
    // the signal action is restored here.
    int e = errno;
    ::sigaction(SIGXFSZ, &signal_before_, nullptr);
    throw Error(std::string("setrlimit: ") + std::strerror(e));
  }
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &before_);
  ::sigaction(SIGXFSZ, &signal_before_, nullptr);
}

}  // namespace vellora::test
