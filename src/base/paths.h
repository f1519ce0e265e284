// Lexical path helpers for a system whose separator is "/": each works on the text of the path
// alone and none of them touches the file system.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::base {

// The shortest equivalent path: repeated slashes become one,
// "." elements go, ".." removes the element before it, ".." at the start of a rooted path
// goes, trailing slashes go (except for "/"). An empty result is ".".
std::string CleanPath(std::string_view path);

// The non-empty elements joined with "/" and cleaned; "" when all are empty.
// A later absolute element does not replace the earlier ones: JoinPath({"a", "/b"}) == "a/b".
std::string JoinPath(const std::vector<std::string_view>& elements);
template <class... Parts>
std::string JoinPaths(const Parts&... parts) {
  return JoinPath({std::string_view(parts)...});
}

// The last element, trailing slashes ignored; "" gives ".", only slashes "/".
std::string PathBase(std::string_view path);

// Everything but the last element, cleaned; "" and "file" give ".".
std::string PathDir(std::string_view path);

// The suffix from the last "." in the last element ("" when there is none);
// PathExt(".env") == ".env", PathExt("a.b/c") == "".
std::string PathExt(std::string_view path);

// `path` cut after its last "/": {directory with that slash, file}; their concatenation is `path`.
std::pair<std::string, std::string> SplitPath(std::string_view path);

// True when the path begins with "/".
bool IsAbsPath(std::string_view path);

// A relative path that joined to `base` gives `target`, both cleaned first.
// Throws vellora::Error("Rel: can't make <target> relative to <base>") (the arguments as
// given) when one is absolute and the other not, or when `base` would need a ".." that cannot
// be undone.
std::string RelPath(std::string_view base, std::string_view target);

// `path` cleaned when absolute, else joined to
// `cwd` (which must be absolute) and cleaned.
std::string AbsPath(std::string_view path, std::string_view cwd);

// `path` as a run whose working folder is `cwd` reads it: a relative path joined to `cwd` and
// cleaned; an absolute path, or any path when `cwd` is empty (the process's own folder), as it
// is, so that messages can still name it as it was typed.
std::string PathFromCwd(std::string_view path, std::string_view cwd);

}  // namespace vellora::base
