// Read-only tree of the files built into the program (everything under assets/ in the source
// tree). Paths use "/" and are relative to that folder, e.g. "methodology/index.md".
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::assets {

struct File {
  std::string_view path;
  std::string_view data;
};

// Every embedded file, sorted by path in ascending byte order.
std::span<const File> All();

// The bytes of the file at `path`, or nullopt when there is none. "./" prefixes and
// repeated slashes are not accepted: callers pass clean paths.
std::optional<std::string_view> Read(std::string_view path);

// True when `path` is a file or a folder of the tree ("" is the root folder).
bool Exists(std::string_view path);
bool IsDir(std::string_view path);

struct DirEntry {
  std::string name;  // one path element
  bool is_dir;
};

// The direct children of folder `dir` in ascending byte order; empty when there is no such folder.
std::vector<DirEntry> ReadDir(std::string_view dir);

// Calls `visit` for every file under `dir` (recursively) in ascending byte order of the path.
void Walk(std::string_view dir, const std::function<void(const File&)>& visit);

// The same look-ups in another table `files`, sorted like All() (a tree of a part's own, or one
// a test builds).
std::optional<std::string_view> ReadIn(std::span<const File> files, std::string_view path);
bool IsDirIn(std::span<const File> files, std::string_view dir);
std::vector<DirEntry> ReadDirIn(std::span<const File> files, std::string_view dir);

namespace internal {
std::span<const File> Table();
}

}  // namespace vellora::assets
