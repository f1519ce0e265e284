// What a page component publish takes from the project besides its settings: the source files
// reached by relative imports from the main .vue file (kept only when they lie inside the
// component folder and are not sensitive), and the prebuilt UMD bundle, found by trying an
// ordered list of candidate paths. Nothing here starts a build tool.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::pages {

// Project-relative path with "/" separators -> the file's whole text, in ascending path order.
using PageComponentFiles = std::map<std::string, std::string>;

// Reads `file` and, depth first, every file its relative imports ("." or "/" specifiers) resolve
// to, each at most once (`visited` holds absolute paths), storing each regular file that can be
// read under its path relative to `project` (which may begin with ".."). Files that cannot be
// read, are not regular files, or whose specifiers resolve to nothing are left out; never throws
// for them.
void CollectPageComponentDependency(const std::string& file, const std::string& project,
                                    std::set<std::string>& visited, PageComponentFiles& files);

// The import specifiers of a file's text by its lower-cased extension (with its dot): for ".vue"
// the first script block's JavaScript specifiers then every style block's CSS specifiers; for
// ".css", ".less", ".sass", ".scss" the CSS specifiers; otherwise the JavaScript specifiers.
std::vector<std::string> ParsePageComponentDependencies(std::string_view text, std::string_view ext);

// The specifiers of import statements (bare, default, namespace or braced named imports; not a
// default import combined with named ones), then those of require("...") calls, each in order.
std::vector<std::string> ParseJSImportDependencies(std::string_view text);

// The specifiers of @import "..." rules, in order (url() forms are not read).
std::vector<std::string> ParseCSSImportDependencies(std::string_view text);

// The existing file a specifier names from the importing file `importer`: a leading "/" is
// relative to the importer's folder; the specifier with no suffix, then ".vue", ".js", ".jsx",
// ".ts", ".tsx", ".css", ".scss", ".sass", ".less"; then, for a folder, its index with ".vue",
// ".js", ".jsx", ".ts", ".tsx". The first existing entry that is not a folder wins; "" when none.
std::string ResolvePageComponentDependency(std::string_view specifier, std::string_view importer);

// The entries of `files` that belong to the component `folder` of `project`: the key (one leading
// "./" dropped, "\" read as "/") begins with "frontend/pagecomponents/<folder>/" byte for byte,
// the file is not sensitive, and its real path lies inside the real component folder (a link to
// a file outside is left out).
PageComponentFiles SafePageComponentDependencies(const std::string& project, std::string_view folder,
                                                 const PageComponentFiles& files);

// True for a sensitive file: a base name (lower-cased) "vellora-cli.config.json",
// "vellora-cli.config.js" or ending ".env", or a path whose lower-cased text holds "token" or
// "secret". "\" is read as "/".
bool IsUnsafePageComponentDependency(std::string_view path);

// The absolute, cleaned places where the prebuilt bundle may lie, each once, in order: the
// component config's bundlePath, prebuiltBundlePath, prebuiltBundle, jsBundlePath, then the
// environment's pagecomponentBundlePath, prebuiltBundlePath (blank values skipped; a relative one
// gives the project's and then the component folder's path), then frontend/build/<element>.umd.min.js
// and .umd.js of the project, and build/<element>.umd.min.js, build/<element>.umd.js,
// build/<folder>.umd.min.js, build/<folder>.umd.js of the component folder. `project` is absolute.
std::vector<std::string> PageComponentPrebuiltBundleCandidates(const std::string& project,
                                                               std::string_view folder,
                                                               const nlohmann::json& component_config,
                                                               const nlohmann::json& environment,
                                                               std::string_view element);

// The chosen bundle: the first candidate that exists (links followed) and is not a folder, ""
// when none; with every candidate for reporting.
struct ComponentBundle {
  std::string path;
  std::vector<std::string> candidates;
};
ComponentBundle PageComponentPrebuiltBundlePath(const std::string& project, std::string_view folder,
                                                const nlohmann::json& component_config,
                                                const nlohmann::json& environment, std::string_view element);

// The display form of a path: "" for "", the path relative to `project` when that does not begin
// with "..", else the path itself.
std::string SlashRelOrAbs(const std::string& project, const std::string& path);
std::vector<std::string> SlashRelList(const std::string& project, const std::vector<std::string>& paths);

}  // namespace vellora::pages
