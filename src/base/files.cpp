#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/error.h"

namespace vellora::base {
namespace {

[[noreturn]] void Fail(std::string_view op, const std::string& path, int err) {
  throw Error(std::string(op) + " " + path + ": " + std::strerror(err));
}

std::string RandomText() {
  static const char kDigits[] = "0123456789";
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  std::string s(10, '0');
  for (char& c : s) c = kDigits[gen() % 10];
  return s;
}

std::string NameFromPattern(std::string_view pattern) {
  std::string name(pattern);
  std::string r = RandomText();
  size_t star = name.rfind('*');
  if (star == std::string::npos) return name + r;
  return name.replace(star, 1, r);
}

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

std::string TempRoot(const std::string& parent) {
  if (!parent.empty()) return parent;
  const char* t = std::getenv("TMPDIR");
  return (t != nullptr && *t != '\0') ? t : "/tmp";
}

}  // namespace

std::string ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open", path, errno);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      Fail("read", path, e);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

void WriteFile(const std::string& path, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) Fail("open", path, errno);
  try {
    WriteAll(fd, data, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) Fail("close", path, errno);
}

void WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode, bool keep_existing_mode,
                     std::string_view temp_pattern) {
  std::string dir = DirOf(path);
  MakeDirs(dir);
  struct stat st {};
  if (keep_existing_mode && ::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string tmp = MakeTempFile(dir, temp_pattern);
  try {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) Fail("open", tmp, errno);
    try {
      WriteAll(fd, data, tmp);
      if (::fchmod(fd, mode) != 0) Fail("chmod", tmp, errno);
      if (::fsync(fd) != 0) Fail("sync", tmp, errno);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) Fail("close", tmp, errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) Fail("rename", tmp, errno);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
}

void MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    throw Error("mkdir " + path + ": not a directory");
  }
  std::string parent = DirOf(path);
  if (parent != path && parent != "." && parent != "/") MakeDirs(parent, mode);
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) Fail("mkdir", path, errno);
}

std::string MakeTempDir(const std::string& parent, std::string_view pattern) {
  std::string root = TempRoot(parent);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string p = root + "/" + NameFromPattern(pattern);
    if (::mkdir(p.c_str(), 0700) == 0) return p;
    if (errno != EEXIST) Fail("mkdir", p, errno);
  }
  throw Error("mkdir " + root + ": too many temporary names taken");
}

std::string MakeTempFile(const std::string& parent, std::string_view pattern) {
  std::string root = TempRoot(parent);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string p = root + "/" + NameFromPattern(pattern);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    if (errno != EEXIST) Fail("open", p, errno);
  }
  throw Error("open " + root + ": too many temporary names taken");
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CurrentDir() {
  std::string buf(4096, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return buf.c_str();
    if (errno != ERANGE) throw Error(std::string("getwd: ") + std::strerror(errno));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace vellora::base
