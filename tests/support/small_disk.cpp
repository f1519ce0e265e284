#include "support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace vellora::test {

SmallDisk::SmallDisk(size_t kib) : dir_("vellora-small-disk-*") {
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
  mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallDisk::Fill(size_t room) {
  const std::string filler = dir_.Path(".filler");
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // Blocks while they fit, then smaller pieces down to a byte: the disk ends up full.
  const std::string block(4096, 'x');
  for (size_t size = block.size(); size > 0; size /= 2) {
    while (::write(fd, block.data(), size) > 0) {
    }
  }
  // The room asked for is given back at the end of the filler.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  const off_t keep = end > static_cast<off_t>(room) ? end - static_cast<off_t>(room) : 0;
  if (room > 0 && end >= 0 && ::ftruncate(fd, keep) != 0) ::unlink(filler.c_str());
  ::close(fd);
}

void SmallDisk::Free() { ::unlink(dir_.Path(".filler").c_str()); }

}  // namespace vellora::test
