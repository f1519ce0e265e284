#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <tuple>

#include "base/ascii.h"
#include "base/env.h"
#include "base/paths.h"
#include "base/temp_guard.h"

namespace vellora::base {
namespace {

[[noreturn]] void Fail(std::string_view op, const std::string& path, int err) {
  throw PathError(std::string(op), path, err);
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
  if (pattern.find('/') != std::string_view::npos) {
    throw Error("pattern contains path separator: " + std::string(pattern));
  }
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
  std::string t = Getenv("TMPDIR");
  return t.empty() ? "/tmp" : t;
}

// Creates a new file named after `pattern` in `root` and returns its path and open descriptor.
std::pair<std::string, int> CreateTemp(const std::string& parent, std::string_view pattern) {
  std::string root = TempRoot(parent);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string p = root + "/" + NameFromPattern(pattern);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return {p, fd};
    if (errno != EEXIST) Fail("open", p, errno);
  }
  throw Error("open " + root + ": too many temporary names taken");
}

// `path` with symbolic links in its last element followed to the entry they finally name, which
// need not exist; other paths unchanged. Relative link texts are read from the link's folder.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (hops == 40) Fail("open", path, ELOOP);
    std::string link(PATH_MAX, '\0');
    ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) Fail("readlink", current, errno);
    link.resize(static_cast<size_t>(n));
    current = link.starts_with('/') ? link : DirOf(current) + "/" + link;
  }
}

// Flushes the folder's entries (a rename into it) to disk.
void SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("open", dir, errno);
  // Some file systems cannot sync a folder (EINVAL); their renames are as durable as they get.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int e = errno;
    ::close(fd);
    Fail("sync", dir, e);
  }
  ::close(fd);
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.mode = st.st_mode;
  info.size = static_cast<int64_t>(st.st_size);
  info.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

DirEntry::Type TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return DirEntry::Type::kRegular;
  if (S_ISDIR(mode)) return DirEntry::Type::kDirectory;
  if (S_ISLNK(mode)) return DirEntry::Type::kSymlink;
  return DirEntry::Type::kOther;
}

}  // namespace

PathError::PathError(std::string op, std::string path, int code)
    : PathError(op, path, code, ErrnoText(code)) {}

PathError::PathError(std::string op, std::string path, int code, std::string reason)
    : Error(op + " " + path + ": " + reason),
      op_(std::move(op)),
      path_(std::move(path)),
      code_(code),
      reason_(std::move(reason)) {}

bool IsNotExist(const std::exception& e) {
  const PathError* pe = FindCause<PathError>(e);
  return pe != nullptr && pe->code() == ENOENT;
}

std::string ErrnoText(int code) {
  std::string text = std::strerror(code);
  if (!text.empty()) text[0] = AsciiLower(text[0]);
  return text;
}

namespace {

// The rest of the file open at `fd` (closed on return), read as ReadFile reads it: at most
// `max_size` bytes when that is not kNoSizeLimit, a longer file refused.
std::string ReadOpenFile(int fd, const std::string& path, int64_t max_size) {
  auto read = [&](char* into, size_t size) {
    for (;;) {
      ssize_t n = ::read(fd, into, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      Fail("read", path, e);
    }
  };
  // A regular file is read straight into the result at the size it has; whatever follows (a
  // file that grew, or one whose size says nothing) comes through the small buffer.
  std::string out;
  struct stat st {};
  const bool known_size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  auto too_large = [&](int64_t size) {
    if (max_size == kNoSizeLimit || size <= max_size) return;
    ::close(fd);
    Fail("read", path, EFBIG);
  };
  if (known_size) too_large(st.st_size);
  if (known_size && st.st_size > 0) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      size_t n = read(out.data() + got, out.size() - got);
      if (n == 0) break;
      got += n;
    }
    if (got < out.size()) {  // the file shrank: its end is reached
      out.resize(got);
      ::close(fd);
      return out;
    }
  }
  char buf[4096];
  for (;;) {
    size_t n = read(buf, sizeof buf);
    if (n == 0) break;
    out.append(buf, n);
    too_large(static_cast<int64_t>(out.size()));
  }
  ::close(fd);
  return out;
}

// The hook of the innermost ScopedReadFileHookForTesting alive, or null.
const std::function<void(const std::string&)>* read_file_hook = nullptr;

void CallReadFileHook(const std::string& path) {
  if (read_file_hook != nullptr) (*read_file_hook)(path);
}

}  // namespace

ScopedReadFileHookForTesting::ScopedReadFileHookForTesting(std::function<void(const std::string& path)> hook)
    : hook_(std::move(hook)), previous_(read_file_hook) {
  read_file_hook = &hook_;
}

ScopedReadFileHookForTesting::~ScopedReadFileHookForTesting() { read_file_hook = previous_; }

namespace {

// OpenRegularFile, or -1 with errno ENOENT when nothing is at `path` and `missing_ok`.
int OpenRegular(const std::string& path, bool missing_ok) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer, which may never come.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && missing_ok && errno == ENOENT) return -1;
  if (fd < 0) Fail("open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    Fail("stat", path, e);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // A folder keeps the words its read has always failed with.
    if (S_ISDIR(st.st_mode)) Fail("read", path, EISDIR);
    throw PathError("open", path, EINVAL, "not a regular file");
  }
  // Reads of a regular file never wait anyway; the flag goes so that nothing downstream sees it.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int e = errno;
    ::close(fd);
    Fail("open", path, e);
  }
  return fd;
}

}  // namespace

int OpenRegularFile(const std::string& path) { return OpenRegular(path, false); }

std::string ReadFile(const std::string& path, int64_t max_size) {
  CallReadFileHook(path);
  return ReadOpenFile(OpenRegular(path, false), path, max_size);
}

std::optional<std::string> ReadFileIfExists(const std::string& path, int64_t max_size) {
  CallReadFileHook(path);
  int fd = OpenRegular(path, true);
  if (fd < 0) return std::nullopt;
  return ReadOpenFile(fd, path, max_size);
}

FileContent ReadFileOrError(const std::string& path, int64_t max_size) {
  try {
    return {ReadFile(path, max_size), std::nullopt};
  } catch (const PathError& e) {
    return {"", e};
  }
}

TypedPath ResolveTyped(std::string typed, const std::string& cwd) {
  if (typed.empty() || IsAbsPath(typed)) return {typed, typed};
  std::string open = (cwd.empty() ? CurrentDir() : cwd) + "/" + typed;
  return {std::move(typed), std::move(open)};
}

std::string ReadFile(const TypedPath& path) {
  try {
    CallReadFileHook(path.open);
    int fd = ::open(path.open.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("open", path.open, errno);
    return ReadOpenFile(fd, path.open, kNoSizeLimit);
  } catch (const PathError& e) {
    if (path.open == path.typed) throw;
    throw PathError(e.op(), path.typed, e.code(), e.reason());
  }
}

void WriteFile(const std::string& path, std::string_view data, mode_t mode) {
  WriteFile(
      path, [data](const ContentSink& write) { write(data); }, mode);
}

void WriteFile(const std::string& path, const ContentSource& produce, mode_t mode, bool exclusive) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), mode);
  if (fd < 0) Fail("open", path, errno);
  try {
    produce([&](std::string_view piece) { WriteAll(fd, piece, path); });
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) Fail("close", path, errno);
}

void WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode, bool keep_existing_mode,
                     std::string_view temp_pattern) {
  WriteFileAtomic(
      path, [data](const ContentSink& write) { write(data); }, mode, keep_existing_mode, temp_pattern);
}

namespace {

// How the finished temporary file takes its name: over whatever is there, or only into an empty place.
enum class PutInPlace : uint8_t { kReplace, kCreateOnly };

// rename(2) of the file `from` to `to` that never replaces anything at `to`: false when something
// is there. A file system that cannot rename so gets a hard link and an unlink, which fail the same.
bool RenameFileNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    e = errno;
  }
  if (e == EEXIST) return false;
  throw Error("rename " + from + " " + to + ": " + ErrnoText(e), std::make_exception_ptr(PathError("rename", to, e)));
}

bool WriteThroughTemp(const std::string& target, const ContentSource& produce, mode_t mode,
                      bool keep_existing_mode, std::string_view temp_pattern, PutInPlace put);

}  // namespace

void WriteFileAtomic(const std::string& path, const ContentSource& produce, mode_t mode,
                     bool keep_existing_mode, std::string_view temp_pattern, AtLink at_link) {
  // Replacing a symbolic link by the new file would silently cut the user's link; the file it
  // leads to is the one to replace, unless the file is the tool's own.
  const std::string target = at_link == AtLink::kFollow ? FollowLinks(path) : path;
  WriteThroughTemp(target, produce, mode, keep_existing_mode, temp_pattern, PutInPlace::kReplace);
}

bool CreateFileAtomic(const std::string& path, std::string_view data, mode_t mode, std::string_view temp_pattern) {
  return WriteThroughTemp(
      path, [data](const ContentSink& write) { write(data); }, mode, false, temp_pattern, PutInPlace::kCreateOnly);
}

namespace {

bool WriteThroughTemp(const std::string& target, const ContentSource& produce, mode_t mode,
                      bool keep_existing_mode, std::string_view temp_pattern, PutInPlace put) {
  const std::string dir = DirOf(target);
  MakeDirs(dir);
  struct stat st {};
  if (keep_existing_mode && ::lstat(target.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
    mode = st.st_mode & 07777;
  // What an earlier, killed run left beside the target goes first.
  RemoveLeftoverTemps(dir, temp_pattern);
  // Named variables, not a structured binding: the lambda below captures them.
  std::string tmp;
  int fd = -1;
  // Made and marked with the signals held: a signal between the two would leave it behind.
  std::optional<HeldSignals> hold(std::in_place);
  std::tie(tmp, fd) = CreateTemp(dir, PatternOfThisProcess(temp_pattern));
  const PendingTemp pending(tmp);
  hold.reset();
  try {
    try {
      produce([&](std::string_view piece) { WriteAll(fd, piece, tmp); });
      if (::fchmod(fd, mode) != 0) Fail("chmod", tmp, errno);
      // The content must be on disk before the name points at it, or a crash right after the
      // rename could leave an empty file where the old one was.
      if (::fsync(fd) != 0) Fail("sync", tmp, errno);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0) Fail("close", tmp, errno);
    if (put == PutInPlace::kReplace) {
      Rename(tmp, target);
    } else if (!RenameFileNoReplace(tmp, target)) {
      ::unlink(tmp.c_str());
      return false;
    }
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  NoteRenamedIntoPlace(target);
  // The rename itself lives in the folder: until the folder is synced a crash may undo it.
  SyncDir(dir);
  return true;
}

}  // namespace

void MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    Fail("mkdir", path, ENOTDIR);
  }
  std::string parent = DirOf(path);
  if (parent != path && parent != "." && parent != "/") MakeDirs(parent, mode);
  if (::mkdir(path.c_str(), mode) == 0) return;
  int e = errno;
  // Someone else may have made it meanwhile; only a folder will do.
  if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  Fail("mkdir", path, e);
}

struct CreationUndo::Entry {
  std::string path;
  Kind kind;
  std::unique_ptr<PendingTemp> guard;
};

CreationUndo::CreationUndo() = default;

CreationUndo::~CreationUndo() {
  // The claim ends only after the undo, so no other run sees what is being taken away.
  struct Release {
    int fd;
    ~Release() {
      if (fd >= 0) ::close(fd);
    }
  } release{claim_fd_};
  if (kept_) return;
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    // Taken away while the signals are held, so a handler never removes it a second time.
    const HeldSignals hold;
    if (it->kind == Kind::kFile) {
      ::unlink(it->path.c_str());
    } else {
      ::rmdir(it->path.c_str());  // only when empty
    }
    it->guard.reset();
  }
}

void CreationUndo::Make(const std::string& path, Kind kind, const std::function<bool()>& make) {
  const HeldSignals hold;
  if (!make()) return;
  made_.push_back(Entry{path, kind, nullptr});
  made_.back().guard = std::make_unique<PendingTemp>(
      path, kind == Kind::kFile ? PendingTemp::Kind::kFile : PendingTemp::Kind::kFolder);
}

void CreationUndo::MakeDirs(const std::string& dir, mode_t mode,
                            const std::function<void(const std::string&)>& before_make) {
  if (dir.empty()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    Fail("mkdir", dir, ENOTDIR);
  }
  const std::string parent = DirOf(dir);
  if (parent != dir && parent != "." && parent != "/") MakeDirs(parent, mode, before_make);
  if (before_make) before_make(dir);
  Make(dir, Kind::kFolder, [&] {
    if (::mkdir(dir.c_str(), mode) == 0) return true;
    const int e = errno;
    // Someone else may have made it meanwhile; only a folder will do, and it is not ours.
    if (e == EEXIST && IsDirectory(dir)) return false;
    Fail("mkdir", dir, e);
  });
}

namespace {

[[noreturn]] void ClaimedElsewhere(const std::string& dir) {
  throw Error("another vellora run is writing in " + dir + "; run this command again when it has finished");
}

// rename(2) of the folder `from` to `to` that never replaces anything at `to`: 1 when renamed, 0
// when something is there, -1 (errno set) when the file system cannot rename so.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
  return errno == EEXIST || errno == ENOTEMPTY ? 0 : -1;
}

}  // namespace

bool CreationUndo::ClaimExisting(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT && errno != ENOTDIR;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) ClaimedElsewhere(dir);
    return true;
  }
  claim_fd_ = fd;
  return true;
}

void CreationUndo::Claim(const std::string& dir, mode_t mode) {
  if (dir.empty() || claim_fd_ >= 0) return;
  if (IsDirectory(dir)) {
    if (ClaimExisting(dir)) return;
  }
  // A file in the way, or a folder on the way that cannot be made: the failure of the plain
  // MakeDirs says which.
  if (PathExists(dir)) return MakeDirs(dir, mode);
  const std::string parent = DirOf(dir);
  MakeDirs(parent, mode);
  const std::string pattern = ".tmp-" + PathBase(dir) + "-*";
  RemoveLeftoverTemps(parent, pattern, PendingTemp::Kind::kFolder);
  Make(dir, Kind::kFolder, [&] {
    std::string temp;
    for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
      std::string p = parent + "/" + NameFromPattern(PatternOfThisProcess(pattern));
      if (::mkdir(p.c_str(), mode) == 0) temp = std::move(p);
      else if (errno != EEXIST) break;
    }
    int fd = temp.empty() ? -1 : ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      const int renamed = RenameNoReplace(temp, dir);
      if (renamed == 1) {
        claim_fd_ = fd;
        NoteRenamedIntoPlace(dir);
        return true;
      }
      ::close(fd);
      ::rmdir(temp.c_str());
      if (renamed == 0) return false;
    } else {
      if (fd >= 0) ::close(fd);
      if (!temp.empty()) ::rmdir(temp.c_str());
    }
    // No temporary folder, lock or exclusive rename here: the folder is made in place and
    // claimed right after, as well as this file system allows.
    if (::mkdir(dir.c_str(), mode) == 0) return true;
    const int e = errno;
    if (e == EEXIST && IsDirectory(dir)) return false;
    Fail("mkdir", dir, e);
  });
  // Made by this run: claimed already, or claimed now. Made by another run meanwhile: that run
  // holds it, unless it is done.
  if (claim_fd_ < 0) ClaimExisting(dir);
}

void CreationUndo::Keep() {
  kept_ = true;
  made_.clear();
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
  auto [path, fd] = CreateTemp(parent, pattern);
  ::close(fd);
  return path;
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

bool FileInfo::IsDir() const { return S_ISDIR(mode); }
bool FileInfo::IsRegular() const { return S_ISREG(mode); }
bool FileInfo::IsSymlink() const { return S_ISLNK(mode); }

FileInfo Stat(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) Fail("stat", path, errno);
  return InfoOf(st);
}

FileInfo Lstat(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) Fail("lstat", path, errno);
  return InfoOf(st);
}

std::optional<FileInfo> StatIfExists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return InfoOf(st);
  if (errno == ENOENT) return std::nullopt;
  Fail("stat", path, errno);
}

std::optional<FileInfo> LstatIfExists(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return InfoOf(st);
  if (errno == ENOENT) return std::nullopt;
  Fail("lstat", path, errno);
}

namespace {

// The listing of the folder `path`, open as `opened` (closed on return), as ReadDir returns it.
std::vector<DirEntry> ListOpenDir(DIR* opened, const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
  std::vector<DirEntry> entries;
  for (;;) {
    errno = 0;
    struct dirent* d = ::readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) Fail("readdirent", path, errno);
      break;
    }
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry{std::string(name), DirEntry::Type::kOther};
    switch (d->d_type) {
      case DT_REG:
        entry.type = DirEntry::Type::kRegular;
        break;
      case DT_DIR:
        entry.type = DirEntry::Type::kDirectory;
        break;
      case DT_LNK:
        entry.type = DirEntry::Type::kSymlink;
        break;
      case DT_UNKNOWN: {
        // Some file systems leave the type out of the listing.
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          entry.type = TypeOfMode(st.st_mode);
        } else if (errno != ENOENT) {
          Fail("lstat", path + "/" + entry.name, errno);
        } else {
          continue;  // removed while we were listing
        }
        break;
      }
      default:
        break;
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace

std::vector<DirEntry> ReadDir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) Fail("open", path, errno);
  return ListOpenDir(dir, path);
}

std::optional<std::vector<DirEntry>> ReadDirIfExists(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr && errno == ENOENT) return std::nullopt;
  if (dir == nullptr) Fail("open", path, errno);
  return ListOpenDir(dir, path);
}

DirListing ReadDirOrError(const std::string& path) {
  try {
    return {ReadDir(path), std::nullopt};
  } catch (const PathError& e) {
    return {{}, e};
  }
}

std::string Realpath(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) Fail("realpath", path, errno);
  return resolved.get();
}

void Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int e = errno;
    throw Error("rename " + from + " " + to + ": " + ErrnoText(e),
                std::make_exception_ptr(PathError("rename", to, e)));
  }
}

void Remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return;
  int e = errno;
  if (e == EISDIR || e == EPERM) {
    if (::rmdir(path.c_str()) == 0) return;
    if (errno != ENOTDIR) e = errno;
  }
  Fail("remove", path, e);
}

void RemoveAll(const std::string& path) {
  std::optional<FileInfo> info = LstatIfExists(path);
  if (!info) return;
  if (info->IsDir()) {
    for (const DirEntry& entry : ReadDir(path)) RemoveAll(path + "/" + entry.name);
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) Fail("remove", path, errno);
    return;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail("remove", path, errno);
}

std::string CurrentDir() {
  // Most paths fit this buffer on the stack; only longer ones take the growing heap buffer.
  char first[4096];
  if (::getcwd(first, sizeof first) != nullptr) return first;
  if (errno != ERANGE) throw Error("cannot read the current directory: " + ErrnoText(errno));
  std::string buf(2 * sizeof first, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return buf.c_str();
    if (errno != ERANGE) throw Error("cannot read the current directory: " + ErrnoText(errno));
    buf.resize(buf.size() * 2);
  }
}

std::string ExecutablePath() {
  std::string buf(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) Fail("readlink", "/proc/self/exe", errno);
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  // The kernel marks a program whose file was replaced or removed after it started.
  static constexpr std::string_view kDeleted = " (deleted)";
  if (buf.size() > kDeleted.size() &&
      buf.compare(buf.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
    buf.resize(buf.size() - kDeleted.size());
  }
  return buf;
}

}  // namespace vellora::base
