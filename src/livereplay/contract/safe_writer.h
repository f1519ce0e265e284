// The one way live replay stages write a file: inside a root folder (the project, or a folder the
// caller names, such as the folder of a manifest the user named outside the project), atomically,
// never through a symbolic link that leads out of the root.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/contained.h"

namespace vellora::livereplay::contract {

// Replaces the file at `path` with `data`: missing folders are made (0755), the content goes to a
// temporary file in the target's folder and is renamed over the target (a new file 0644, an
// existing one keeps its mode; a link stays a link). Relative `root` and `path` are taken from
// `cwd` (the process's working folder when empty).
// Throws vellora::Error "refusing to write <path>: outside <root>" when the target lies outside
// the root, lexically or once the symbolic links of its existing part are followed, and the
// file system's error when the write fails; the old content then stays and no temporary file
// is left.
void WriteFile(const std::string& root, const std::string& path, std::string_view data,
               const std::string& cwd = "");

// The containment check of the writers, for readers too (base/contained.h).
using base::ContainedPath;

// WriteFile of the two-space-indented JSON text with a trailing line feed.
void WriteJSON(const std::string& root, const std::string& path, const nlohmann::json& value,
               const std::string& cwd = "");
void WriteJSON(const std::string& root, const std::string& path, const nlohmann::ordered_json& value,
               const std::string& cwd = "");

}  // namespace vellora::livereplay::contract
