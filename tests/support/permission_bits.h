// File permission bits that hold for the super-user too, as they hold for every other user.
#pragma once

#include <linux/capability.h>

namespace vellora::test {

// While it lives, the calling thread meets file permission bits as any user does: the
// capabilities that let the super-user pass them by (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER) leave its effective set, and come back when it ends. Capabilities belong to a
// thread, so a fake server's threads keep theirs. For a user without them it changes nothing.
// Throws std::runtime_error when the set cannot be read or changed.
class PermissionBits {
 public:
  PermissionBits();
  ~PermissionBits();
  PermissionBits(const PermissionBits&) = delete;
  PermissionBits& operator=(const PermissionBits&) = delete;

 private:
  __user_cap_data_struct before_[_LINUX_CAPABILITY_U32S_3] = {};
};

}  // namespace vellora::test
