#include "assets/assets.h"

#include <algorithm>

namespace vellora::assets {
namespace {

// Files under `dir`: the contiguous run of table rows whose path starts with "dir/".
std::span<const File> Under(std::span<const File> all, std::string_view dir) {
  if (dir.empty()) return all;
  std::string prefix(dir);
  prefix += '/';
  auto lo = std::lower_bound(all.begin(), all.end(), prefix,
                             [](const File& f, const std::string& p) { return f.path < p; });
  auto hi = lo;
  while (hi != all.end() && hi->path.starts_with(prefix)) ++hi;
  return {lo, hi};
}

}  // namespace

std::span<const File> All() { return internal::Table(); }

std::optional<std::string_view> Read(std::string_view path) { return ReadIn(All(), path); }

std::optional<std::string_view> ReadIn(std::span<const File> all, std::string_view path) {
  auto it = std::lower_bound(all.begin(), all.end(), path,
                             [](const File& f, std::string_view p) { return f.path < p; });
  if (it == all.end() || it->path != path) return std::nullopt;
  return it->data;
}

bool IsDir(std::string_view dir) { return IsDirIn(All(), dir); }

bool IsDirIn(std::span<const File> files, std::string_view dir) {
  return dir.empty() || !Under(files, dir).empty();
}

bool Exists(std::string_view path) { return Read(path).has_value() || IsDir(path); }

std::vector<DirEntry> ReadDir(std::string_view dir) { return ReadDirIn(All(), dir); }

std::vector<DirEntry> ReadDirIn(std::span<const File> files, std::string_view dir) {
  std::vector<DirEntry> out;
  size_t skip = dir.empty() ? 0 : dir.size() + 1;
  for (const File& f : Under(files, dir)) {
    std::string_view rest = f.path.substr(skip);
    size_t slash = rest.find('/');
    std::string_view name = rest.substr(0, slash);
    bool is_dir = slash != std::string_view::npos;
    if (!out.empty() && out.back().name == name) continue;
    out.push_back({std::string(name), is_dir});
  }
  // A folder "a" sorts after a file "a.b" as a path prefix ("a/" > "a."), so re-sort by name.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const DirEntry& a, const DirEntry& b) { return a.name == b.name; }),
            out.end());
  return out;
}

void Walk(std::string_view dir, const std::function<void(const File&)>& visit) {
  for (const File& f : Under(All(), dir)) visit(f);
}

}  // namespace vellora::assets
