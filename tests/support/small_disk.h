// A small file system of its own (a tmpfs, 64 KiB unless asked) for tests of what a command does when the disk
// fills up: mounted on a fresh temporary folder and unmounted when the object goes away. Mounting
// needs root, which CI has; elsewhere the test is skipped (see Mounted).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>

#include "support/temp_dir.h"

namespace vellora::test {

class SmallDisk {
 public:
  // `kib`: the size of the file system. Every file takes at least a page (4 KiB) of it.
  explicit SmallDisk(size_t kib = 64);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Whether the file system is mounted; a test skips when it is not and the process is not root,
  // and fails when it is not and the process is root.
  bool Mounted() const { return mounted_; }
  // The mounted folder.
  const std::string& path() const { return dir_.path(); }

  // Fills the disk with the file ".filler" until no more than `room` bytes are left.
  void Fill(size_t room = 0);
  // Removes the filler: the disk has its room again.
  void Free();

 private:
  TempDir dir_;
  bool mounted_ = false;
};

// In a test body: skips the test, or fails it as root, when `disk` could not be mounted.
#define VELLORA_REQUIRE_SMALL_DISK(disk)                                                  \
  do {                                                                                    \
    if (!(disk).Mounted()) {                                                              \
      if (::geteuid() == 0) FAIL() << "root could not mount a tmpfs at " << (disk).path(); \
      GTEST_SKIP() << "mounting a tmpfs needs root";                                      \
    }                                                                                     \
  } while (false)

}  // namespace vellora::test
