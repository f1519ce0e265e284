// File-system helpers shared by every package. All throw vellora::Error on failure with the
// path and the system's reason in the message ("open <path>: No such file or directory").
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vellora::base {

// The whole content of the file at `path`.
std::string ReadFile(const std::string& path);

// Writes `data` to `path`, creating it with `mode` (subject to the umask) or truncating an
// existing file in place, which keeps its permissions.
void WriteFile(const std::string& path, std::string_view data, mode_t mode = 0644);

// Replaces `path` with `data` so that a reader sees the old or the new content, never a part:
// creates the parent folders (0755), writes a temporary file named `temp_pattern` (a "*" in it
// becomes a random text) in the same folder, flushes it to disk and renames it over `path`.
// The new file gets `mode` when `path` did not exist, or the existing file's permission bits
// when `keep_existing_mode` is true and it did. No temporary file is left behind on failure.
void WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0600,
                     bool keep_existing_mode = true, std::string_view temp_pattern = ".vellora-tmp-*");

// Creates the folder and its missing parents with mode 0755 (subject to the umask).
void MakeDirs(const std::string& path, mode_t mode = 0755);

// Creates a new, empty temporary folder under `parent` (the system's temporary folder when
// empty) named after `pattern`, whose "*" becomes a random text; returns its path.
std::string MakeTempDir(const std::string& parent, std::string_view pattern);

// Creates a new temporary file (0600) under `parent` named after `pattern`; returns its path.
std::string MakeTempFile(const std::string& parent, std::string_view pattern);

// True when something exists at `path` (symbolic links are not followed).
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);  // follows symbolic links
bool IsRegularFile(const std::string& path);  // follows symbolic links

// The process's current directory.
std::string CurrentDir();

}  // namespace vellora::base
