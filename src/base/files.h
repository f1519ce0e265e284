// File-system helpers shared by every package. All throw vellora::Error on failure with the
// path and the system's reason in the message ("open <path>: no such file or directory"); the
// errors of a failed system call are PathError, so callers can tell a missing file apart.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vellora::base {

// A failed system call on a path: "<op> <path>: <reason>". `code` is the errno value; the reason
// is the system's text for it unless given.
class PathError : public Error {
 public:
  PathError(std::string op, std::string path, int code);
  // With words of its own in place of the system's text for `code`.
  PathError(std::string op, std::string path, int code, std::string reason);

  const std::string& op() const { return op_; }
  const std::string& path() const { return path_; }
  int code() const { return code_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string op_;
  std::string path_;
  int code_;
  std::string reason_;
};

// True when `e`, or an error it wraps, is a PathError saying that the path does not exist.
bool IsNotExist(const std::exception& e);

// The system's text for the errno value `code` in the form the system's messages use: lower-case
// first letter ("no such file or directory", "permission denied").
std::string ErrnoText(int code);

// No bound on a read's size.
inline constexpr int64_t kNoSizeLimit = -1;
// The bound for the files that are small by nature (configuration, the credential cache,
// package.json, registries, governance files): one linked to a device or a huge file is refused
// rather than read without end.
inline constexpr int64_t kSmallFileLimit = int64_t{16} << 20;

// Opens the file at `path` for reading, refusing at once anything but a regular file, so that a
// FIFO (which would wait for a writer for ever), a device or a socket at a path the tool reads by
// itself never holds it up: the open does not wait, and the file is checked before it is read.
// Returns the descriptor (close-on-exec, blocking reads); the caller closes it. Throws PathError
// "open" when it cannot be opened, "read <path>: is a directory" for a folder and "open <path>:
// not a regular file" for the rest.
int OpenRegularFile(const std::string& path);

// The whole content of the regular file at `path` (OpenRegularFile). With a `max_size` (bytes) a
// larger file is refused, "read <path>: file too large", without reading it.
std::string ReadFile(const std::string& path, int64_t max_size = kNoSizeLimit);

// A path as the user typed it, and the path that opens it: messages name `typed` ("." stays ".",
// "missing.json" is never shown made absolute), system calls take `open`.
struct TypedPath {
  std::string typed;
  std::string open;
};

// `typed` with the path that opens it from `cwd` (the process's current directory when `cwd` is
// empty); an absolute or empty path opens as typed.
TypedPath ResolveTyped(std::string typed, const std::string& cwd);

// The content of a file the user names (an "@file" argument): `path.open` read whole, whatever it
// is, so that a pipe named on purpose ("@/dev/stdin") is read too; a failure names `path.typed`
// ("open missing.json: no such file or directory").
std::string ReadFile(const TypedPath& path);

// ReadFile of a file that may well be missing: nullopt, and no error, when nothing is at `path`
// (or a folder on the way is missing); any other failure throws as ReadFile does.
std::optional<std::string> ReadFileIfExists(const std::string& path, int64_t max_size = kNoSizeLimit);

// ReadFile for reports that say why a file could not be read instead of failing: the PathError
// ReadFile would throw is returned in `error` (the content then empty). Anything else (out of
// memory) still throws.
struct FileContent {
  std::string content;
  std::optional<PathError> error;
};
FileContent ReadFileOrError(const std::string& path, int64_t max_size = kNoSizeLimit);

// Test seam: while one lives, every read above (ReadFile, ReadFileIfExists, ReadFileOrError) first
// calls `hook` with the path it opens, so that a test can make a read fail as no file on disk
// makes it fail (out of memory, a library's exception). What the hook throws leaves the read.
class ScopedReadFileHookForTesting {
 public:
  explicit ScopedReadFileHookForTesting(std::function<void(const std::string& path)> hook);
  ~ScopedReadFileHookForTesting();
  ScopedReadFileHookForTesting(const ScopedReadFileHookForTesting&) = delete;
  ScopedReadFileHookForTesting& operator=(const ScopedReadFileHookForTesting&) = delete;

 private:
  std::function<void(const std::string& path)> hook_;
  const std::function<void(const std::string& path)>* previous_;
};

// Receives consecutive pieces of a file's content.
using ContentSink = std::function<void(std::string_view piece)>;
// Produces a file's content by handing it, piece by piece, to the sink it is given; the writers
// below call it once. An exception it throws passes through the writer.
using ContentSource = std::function<void(const ContentSink& write)>;

// What an atomic rewrite does with a symbolic link at the path: kFollow replaces the file it
// leads to (a user's configuration kept elsewhere), kReplace replaces the link itself with the
// new file (the tool's own files, which must never be written outside where they belong).
enum class AtLink : uint8_t { kFollow, kReplace };

// Writes `data` to `path`, creating it with `mode` (subject to the umask) or truncating an
// existing file in place, which keeps its permissions.
void WriteFile(const std::string& path, std::string_view data, mode_t mode = 0644);
// As above with the content from `produce`; when it throws, the file keeps what was written.
// `exclusive` creates a new file only: an existing path fails with PathError "open" (EEXIST).
void WriteFile(const std::string& path, const ContentSource& produce, mode_t mode = 0644,
               bool exclusive = false);

// Replaces `path` with `data` so that a reader sees the old or the new content, never a part,
// also after a crash: creates the parent folders (0755), writes a temporary file named
// `temp_pattern` (a "*" in it becomes a random text) in the same folder, syncs it to disk,
// renames it over `path` and syncs the folder. When `path` is a symbolic link (or a chain of
// them) the file it leads to is replaced, in that file's folder, and the link stays a link.
// The new file gets `mode` when there was no file, or the existing file's permission bits when
// `keep_existing_mode` is true and there was one. No temporary file is left behind on failure,
// nor when SIGINT, SIGTERM or SIGHUP ends the program during the write; one that a killed program
// left in the folder is removed (base/temp_guard.h).
void WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0600,
                     bool keep_existing_mode = true, std::string_view temp_pattern = ".vellora-tmp-*");
// As above with the content from `produce`, which never needs to be held whole; when it throws,
// the temporary file is removed and `path` is untouched.
void WriteFileAtomic(const std::string& path, const ContentSource& produce, mode_t mode = 0600,
                     bool keep_existing_mode = true, std::string_view temp_pattern = ".vellora-tmp-*",
                     AtLink at_link = AtLink::kFollow);

// As WriteFileAtomic, but the file is put in place only when nothing is at `path` at that moment
// (a link counts as something): decided by the rename itself, so a file another writer put there
// while this one was written is never replaced. Returns false, with the temporary file removed
// and `path` untouched, when something is there.
bool CreateFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0644,
                      std::string_view temp_pattern = ".vellora-tmp-*");

// Creates the folder and its missing parents with mode 0755 (subject to the umask).
void MakeDirs(const std::string& path, mode_t mode = 0755);

// What one run of a creator made, so that a run that fails half-way takes exactly that away again
// and nothing else, and a retry finds the place as it was: the entries are removed newest first,
// a file unlinked, a folder only when it is empty (never recursively), so what existed before the
// run, or what someone else put inside meanwhile, stays. Until the run is kept, SIGINT, SIGTERM or
// SIGHUP that end the program take the same away first (base/temp_guard.h).
class CreationUndo {
 public:
  enum class Kind : uint8_t { kFile, kFolder };

  CreationUndo();
  // Undoes the run unless Keep was called; never throws.
  ~CreationUndo();
  CreationUndo(const CreationUndo&) = delete;
  CreationUndo& operator=(const CreationUndo&) = delete;

  // Runs `make`, which creates `path` (one system call, since the catchable signals are held back
  // meanwhile) and returns whether it did; a path it made is recorded. What `make` throws passes.
  void Make(const std::string& path, Kind kind, const std::function<bool()>& make);

  // Creates `dir` and its missing parents with `mode`, recording those it made; `before_make`,
  // when set, is called with each just before it is made (a throw stops the run there). Throws
  // PathError "mkdir" (ENOTDIR when a file stands in the way).
  void MakeDirs(const std::string& dir, mode_t mode = 0755,
                const std::function<void(const std::string&)>& before_make = {});

  // Claims the folder `dir` for this run, so that two runs never fill one folder at once (each
  // would count what the other made as its own, and a failing one would take away what the other
  // reported done): another run's claim of the same folder, until its undo ends, throws
  // Error("another vellora run is writing in <dir>; run this command again when it has
  // finished"), having made nothing. A missing `dir` is made (its missing parents with MakeDirs,
  // `mode`) already claimed: built under a temporary name beside it (".tmp-<name>-<pid>-<digits>",
  // whose leftovers of killed runs go first) and renamed to its name only when nothing is there,
  // so a run that finds it there finds it claimed. A folder that cannot be opened, or a file
  // system without locks, leaves the run unclaimed, as before. Call it once, before the run looks
  // at what is there.
  void Claim(const std::string& dir, mode_t mode = 0755);

  // Keeps everything made so far.
  void Keep();

 private:
  struct Entry;
  // Claims the existing folder `dir`; false when it is not (any longer) a folder.
  bool ClaimExisting(const std::string& dir);

  std::vector<Entry> made_;
  bool kept_ = false;
  int claim_fd_ = -1;
};

// Creates a new, empty temporary folder (0700) under `parent` (the system's temporary folder,
// $TMPDIR or /tmp, when empty) named after `pattern`, whose last "*" becomes a random text (the
// text is appended when there is no "*"); returns its path. A pattern holding "/" is refused.
std::string MakeTempDir(const std::string& parent, std::string_view pattern);

// Creates a new, empty temporary file (0600) under `parent` named after `pattern`, as
// MakeTempDir does; returns its path.
std::string MakeTempFile(const std::string& parent, std::string_view pattern);

// True when something exists at `path` (symbolic links are not followed).
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);    // follows symbolic links
bool IsRegularFile(const std::string& path);  // follows symbolic links

// What stat(2) says about an entry.
struct FileInfo {
  mode_t mode = 0;  // type and permission bits, as st_mode
  int64_t size = 0;
  int64_t mtime_ns = 0;  // modification time, nanoseconds since the Unix epoch

  bool IsDir() const;
  bool IsRegular() const;
  bool IsSymlink() const;
  mode_t Perm() const { return mode & 07777; }
};

// The entry at `path`; Stat follows symbolic links, Lstat does not. Throw PathError ("stat" or
// "lstat") when the entry cannot be looked at, a missing one included.
FileInfo Stat(const std::string& path);
FileInfo Lstat(const std::string& path);

// As Stat and Lstat, but nullopt when the path does not exist (ENOENT); other failures throw.
std::optional<FileInfo> StatIfExists(const std::string& path);
std::optional<FileInfo> LstatIfExists(const std::string& path);

// One entry of a folder listing. The type is the entry's own (a symbolic link is a link).
struct DirEntry {
  enum class Type { kRegular, kDirectory, kSymlink, kOther };
  std::string name;
  Type type = Type::kOther;

  bool IsDir() const { return type == Type::kDirectory; }
};

// The entries of the folder `path` without "." and "..", sorted by name in ascending byte order.
// Throws PathError ("open") when the folder cannot be read.
std::vector<DirEntry> ReadDir(const std::string& path);

// ReadDir of a folder that may well be missing: nullopt, and no error, when nothing is at `path`
// (or a folder on the way is missing; a link to nothing counts as nothing). A path that is there
// but is no folder, or that runs through a file (ENOTDIR), is not a missing folder: it throws
// PathError, as does every other failure, so that a file where a folder belongs is reported.
std::optional<std::vector<DirEntry>> ReadDirIfExists(const std::string& path);

// ReadDir for reports that say why a folder could not be listed instead of failing: the
// PathError ReadDir would throw is returned in `error` (the entries then empty). Anything else
// (out of memory) still throws.
struct DirListing {
  std::vector<DirEntry> entries;
  std::optional<PathError> error;
};
DirListing ReadDirOrError(const std::string& path);

// The absolute path of `path` with every symbolic link, "." and ".." resolved; the entry must
// exist. Throws PathError ("realpath") otherwise.
std::string Realpath(const std::string& path);

// Renames `from` to `to`, replacing a file at `to`. Throws Error "rename <from> <to>: <reason>".
void Rename(const std::string& from, const std::string& to);

// Removes the file or empty folder at `path`. Throws PathError ("remove").
void Remove(const std::string& path);

// Removes `path` and everything under it, without following symbolic links. A missing path is
// no error. Throws PathError for the first entry that cannot be removed.
void RemoveAll(const std::string& path);

// The process's current directory. Throws Error "cannot read the current directory: <reason>".
std::string CurrentDir();

// The absolute path of the running program, symbolic links resolved.
std::string ExecutablePath();

}  // namespace vellora::base
