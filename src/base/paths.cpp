/*
 * Cleans, joins, splits and relates paths as plain text. CleanPath holds the normalising rules,
 * and JoinPath, PathDir, RelPath and AbsPath get their results through it. PlainlyClean is a quick
 * scan that spares already clean paths the rebuild. PathBase, PathExt and SplitPath only cut the
 * text they are given, so "." and ".." are ordinary names to them.
 */
#include "base/paths.h"

#include <algorithm>

#include "base/error.h"

namespace vellora::base {

namespace {

// True when `path` is certainly its own clean form: names joined by single slashes, with an
// optional leading slash, no "." or ".." element and no trailing slash. false says nothing.
bool PlainlyClean(std::string_view path) {
  if (path.empty()) return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  std::size_t start = path[0] == '/' ? 1 : 0;
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view element = path.substr(start, end - start);
    // An empty element means a doubled slash: "a//b" yields one at index 2.
    if (element.empty() || element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string CleanPath(std::string_view path) {
  if (PlainlyClean(path)) return std::string(path);
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const std::size_t n = path.size();
  std::string out;
  out.reserve(n);
  std::size_t r = 0;
  std::size_t dotdot = 0;  // length of `out` that a ".." may not remove
  if (rooted) {
    out.push_back('/');
    r = 1;
    // The root slash counts as protected, so a ".." directly under the root finds nothing to
    // remove and is dropped.
    dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        // Cuts `out` back to before its last element, slash included: for "a/b/../c", "a/b"
        // shrinks to "a" and then "/c" is added.
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out += "..";
        // A kept ".." must not be removed by a later one: "../.." stays whole, while "../a/.."
        // goes back to "..".
        dotdot = out.size();
      }
    } else {
      // The slash is written only ahead of a following element, so none is doubled or left
      // trailing. A rooted `out` of size 1 already ends in its slash.
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
      const std::size_t next = std::min(path.find('/', r), n);
      out.append(path.substr(r, next - r));
      r = next;
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string JoinPath(const std::vector<std::string_view>& elements) {
  // Leading empty elements are skipped, as {"", "a"} would otherwise join to the rooted "/a".
  // Later ones only double a slash, which CleanPath removes.
  auto first = std::find_if(elements.begin(), elements.end(), [](std::string_view e) { return !e.empty(); });
  if (first == elements.end()) return "";
  std::size_t size = 0;
  for (auto it = first; it != elements.end(); ++it) size += it->size() + 1;
  std::string joined;
  joined.reserve(size);
  for (auto it = first; it != elements.end(); ++it) {
    if (it != first) joined.push_back('/');
    joined += *it;
  }
  if (PlainlyClean(joined)) return joined;
  return CleanPath(joined);
}

std::string PathBase(std::string_view path) {
  // Checked before stripping, because an empty path after stripping means it was all slashes.
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (std::size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (path.empty()) return "/";
  return std::string(path);
}

// A trailing slash counts as ending the directory: "a/b/" gives "a/b", not "a".
std::string PathDir(std::string_view path) { return CleanPath(SplitPath(path).first); }

std::string PathExt(std::string_view path) {
  for (std::size_t i = path.size(); i > 0 && path[i - 1] != '/'; --i) {
    if (path[i - 1] == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

std::pair<std::string, std::string> SplitPath(std::string_view path) {
  std::size_t cut = path.rfind('/');
  cut = cut == std::string_view::npos ? 0 : cut + 1;
  return {std::string(path.substr(0, cut)), std::string(path.substr(cut))};
}

bool IsAbsPath(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string RelPath(std::string_view base_path, std::string_view target_path) {
  auto fail = [&]() -> Error {
    return Error("Rel: can't make " + std::string(target_path) + " relative to " + std::string(base_path));
  };
  std::string base = CleanPath(base_path);
  std::string targ = CleanPath(target_path);
  // The loop below also relies on this: it ends only at a difference, which two unequal clean
  // paths must have.
  if (targ == base) return ".";
  if (base == ".") base.clear();
  const bool base_slashed = !base.empty() && base[0] == '/';
  const bool targ_slashed = !targ.empty() && targ[0] == '/';
  if (base_slashed != targ_slashed) throw fail();
  // Position base[b0:bi] and targ[t0:ti] at the first differing elements.
  const std::size_t bl = base.size(), tl = targ.size();
  std::size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  while (true) {
    while (bi < bl && base[bi] != '/') ++bi;
    while (ti < tl && targ[ti] != '/') ++ti;
    // Compares whole elements, so "a" does not match the start of "ab".
    if (targ.compare(t0, ti - t0, base, b0, bi - b0) != 0) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  // The name of the folder that this ".." left is unknown, so there is no way back down: base
  // "../a" with target "b" fails.
  if (base.compare(b0, bi - b0, "..") == 0) throw fail();
  if (b0 == bl) return targ.substr(t0);
  // Base elements left: go up past each of them before going down.
  std::string rel = "..";
  // One ".." is already there for the first element; each slash adds another. From "a/b/c" to
  // "a/d", "b/c" is left, giving "../../d".
  for (std::size_t i = b0; i < bl; ++i) {
    if (base[i] == '/') rel += "/..";
  }
  if (t0 != tl) rel += "/" + targ.substr(t0);
  return rel;
}

std::string AbsPath(std::string_view path, std::string_view cwd) {
  if (IsAbsPath(path)) return CleanPath(path);
  // An empty `path` gives the cleaned `cwd`: "/w" and "" join to "/w/", which cleans to "/w".
  return JoinPaths(cwd, path);
}

std::string PathFromCwd(std::string_view path, std::string_view cwd) {
  if (cwd.empty() || IsAbsPath(path)) return std::string(path);
  return JoinPaths(cwd, path);
}

}  // namespace vellora::base
