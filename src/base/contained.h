// Whether a path stays inside a root folder once symbolic links are followed: the one check every
// reader and writer of a file inside a project, or inside a folder the user named, goes through, so
// that a link shipped in a project can never lead a read or a write to a file elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::base {

// `path` (absolute, clean) with the symbolic links of its existing part followed: the deepest
// existing ancestor resolved, the rest appended. nullopt for a link that leads nowhere or a part
// that cannot be resolved.
std::optional<std::string> ResolveExisting(const std::string& path);

// Whether `path` lies inside `root` or is `root` (both absolute and clean), lexically and once the
// symbolic links of the existing part of each are followed. A link inside the root that leads to
// another place inside it is fine; one that leads nowhere is not.
bool StaysInside(const std::string& root, const std::string& path);

// `path` made absolute (relative to `cwd`, the working folder when empty) when it lies strictly
// inside `root` (relative to `cwd` too) and stays inside once links are followed. Throws
// vellora::Error "refusing to <verb> <path>: outside <root>" otherwise, the words as given.
std::string ContainedPath(const std::string& root, const std::string& path, std::string_view verb,
                          const std::string& cwd = "");

}  // namespace vellora::base
