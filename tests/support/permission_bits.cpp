#include "support/permission_bits.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vellora::test {
namespace {

// The calling thread's capability sets (pid 0 names the calling thread).
void Get(__user_cap_data_struct* data) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  if (::syscall(SYS_capget, &header, data) != 0)
    throw std::runtime_error(std::string("capget: ") + std::strerror(errno));
}

void Set(__user_cap_data_struct* data) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  if (::syscall(SYS_capset, &header, data) != 0)
    throw std::runtime_error(std::string("capset: ") + std::strerror(errno));
}

}  // namespace

PermissionBits::PermissionBits() {
  Get(before_);
  __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
  std::memcpy(lowered, before_, sizeof lowered);
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    lowered[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
  }
  Set(lowered);
}

PermissionBits::~PermissionBits() {
  // Raising what the permitted set still holds cannot fail; a thread left lowered would fail
  // later tests for no fault of theirs.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  if (::syscall(SYS_capset, &header, before_) != 0) std::abort();
}

}  // namespace vellora::test
