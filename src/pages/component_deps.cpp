/*
 * Gathers a page component's source files by following imports, and finds its prebuilt bundle
 * among candidate paths. Collection works through a stack: each file is read, its specifiers are
 * extracted by extension, and those that resolve to existing files are pushed in turn, with the
 * visited set stopping cycles. Collection may reach files outside the component folder, so its
 * result has to go through SafePageComponentDependencies, which keeps only entries that belong to
 * the component and are not sensitive. The bundle search is separate: it builds an ordered list
 * without duplicates and takes the first path that is an existing file. The last two functions
 * turn paths into their display form.
 */
#include "pages/component_deps.h"

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/member.h"
#include "modules/request.h"
#include "pages/component_files.h"
#include "pages/component_regex.h"

namespace vellora::pages {
namespace {

using nlohmann::json;

// Order decides which file wins. The empty suffix comes first so that a specifier with its
// extension written out matches exactly; "./a" beside both a.js and a.ts gives a.js.
constexpr std::string_view kFileSuffixes[] = {"",     ".vue", ".js",   ".jsx",  ".ts",
                                              ".tsx", ".css", ".scss", ".sass", ".less"};
constexpr std::string_view kIndexSuffixes[] = {".vue", ".js", ".jsx", ".ts", ".tsx"};
constexpr std::string_view kCSSExtensions[] = {".css", ".less", ".sass", ".scss"};
// Tried in this order, ahead of the environment's keys and the default build locations.
constexpr std::string_view kConfigBundleKeys[] = {"bundlePath", "prebuiltBundlePath", "prebuiltBundle",
                                                  "jsBundlePath"};
constexpr std::string_view kEnvironmentBundleKeys[] = {"pagecomponentBundlePath", "prebuiltBundlePath"};

// A view without a copy: the text must outlive the piece and whatever is matched out of it.
re2::StringPiece Piece(std::string_view s) { return {s.data(), s.size()}; }

// Group 1 of every match of `re` in `text`, appended to `out` in order.
void AppendGroups(std::string_view text, const RE2& re, std::vector<std::string>& out) {
  // FindAndConsume moves input past each match, which is what ends the loop. A pattern passed here
  // must therefore match at least one character, since an empty match would not advance.
  re2::StringPiece input = Piece(text);
  std::string group;
  while (RE2::FindAndConsume(&input, re, &group)) out.push_back(group);
}

bool IsExistingFile(const std::string& path) {
  try {
    std::optional<base::FileInfo> info = base::StatIfExists(path);
    return info && !info->IsDir();
  } catch (const Error&) {
    // A path that cannot be examined counts as absent, so the search goes on with the next
    // candidate.
    return false;
  }
}

std::string Slashed(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// True when the real path of `path` lies strictly inside the real folder `real_dir`.
bool RealPathInside(const std::string& path, const std::string& real_dir) {
  // The added "/" keeps a sibling out: /p/foo-bar/x.js begins with /p/foo but not with /p/foo/. It
  // also excludes the folder itself.
  try {
    return base::Realpath(path).starts_with(real_dir + "/");
  } catch (const Error&) {
    // A path that cannot be resolved counts as outside, so its file is dropped.
    return false;
  }
}

void AddCandidate(std::vector<std::string>& list, std::string path) {
  // Cleaned before comparing, so that two spellings such as build/./a.js and build/a.js make one
  // entry, at its first position.
  path = base::CleanPath(path);
  for (const std::string& seen : list) {
    if (seen == path) return;
  }
  list.push_back(std::move(path));
}

// A relative value "dist/x.js" adds <project>/dist/x.js and then <dir>/dist/x.js; an absolute one
// adds only itself.
void AddConfigured(std::vector<std::string>& list, const json& value, const std::string& project,
                   const std::string& dir) {
  const std::string text = modules::AnyString(value);
  if (text.empty()) return;
  if (base::IsAbsPath(text)) return AddCandidate(list, text);
  AddCandidate(list, base::JoinPaths(project, text));
  AddCandidate(list, base::JoinPaths(dir, text));
}

}  // namespace

void CollectPageComponentDependency(const std::string& file, const std::string& project,
                                    std::set<std::string>& visited, PageComponentFiles& files) {
  // An explicit stack instead of recursion: an import chain of any length cannot exhaust the call
  // stack. Children are pushed in reverse so that they are taken in their order.
  std::vector<std::string> pending = {file};
  while (!pending.empty()) {
    // Takes the newest entry, which makes the walk depth first. If a imports b and c, c is pushed
    // before b, so b and everything it imports are handled before c.
    std::string path = std::move(pending.back());
    pending.pop_back();
    if (path.empty()) continue;
    std::string abs = base::IsAbsPath(path) ? base::CleanPath(path) : base::AbsPath(path, base::CurrentDir());
    // Marked before reading, so import cycles end here and an unreadable file is not tried again
    // through another importer.
    if (!visited.insert(abs).second) continue;
    std::string text;
    std::string rel;
    try {
      // Only regular files: a device or a pipe reached through an import would never end.
      if (!base::Stat(abs).IsRegular()) continue;
      text = base::ReadFile(abs);
      rel = base::RelPath(project, abs);
    } catch (const Error&) {
      continue;
    }
    // Parsed before text is moved into the map on the next line. The specifiers are strings of
    // their own, so they stay valid afterwards.
    const std::vector<std::string> specifiers =
        ParsePageComponentDependencies(text, base::ToLower(base::PathExt(abs)));
    files[Slashed(rel)] = std::move(text);
    for (auto it = specifiers.rbegin(); it != specifiers.rend(); ++it) {
      // Package names such as "vue" are skipped; the "." test covers both "./" and "../".
      if (!it->starts_with(".") && !it->starts_with("/")) continue;
      std::string target = ResolvePageComponentDependency(*it, abs);
      if (!target.empty()) pending.push_back(std::move(target));
    }
  }
}

std::vector<std::string> ParsePageComponentDependencies(std::string_view text, std::string_view ext) {
  // In (?is), i ignores letter case and s lets the dot cross line ends. The lazy .*? stops at the
  // first closing tag, so two blocks are not joined into one. Being static, the pattern is
  // compiled once, on the first call.
  static const RE2& script = CompilePageComponentPattern(R"((?is)<script[^>]*>(.*?)</script>)");
  static const RE2& style = CompilePageComponentPattern(R"((?is)<style[^>]*>(.*?)</style>)");
  if (ext == ".vue") {
    std::vector<std::string> out;
    re2::StringPiece body;
    // A single PartialMatch, so only the first script block is read, whereas the loop below goes
    // through all style blocks.
    if (RE2::PartialMatch(Piece(text), script, &body)) {
      out = ParseJSImportDependencies(std::string_view(body.data(), body.size()));
    }
    re2::StringPiece input = Piece(text);
    while (RE2::FindAndConsume(&input, style, &body)) {
      for (std::string& s : ParseCSSImportDependencies(std::string_view(body.data(), body.size()))) {
        out.push_back(std::move(s));
      }
    }
    return out;
  }
  for (std::string_view css : kCSSExtensions) {
    if (ext == css) return ParseCSSImportDependencies(text);
  }
  // Every extension not handled above, including none at all, is read as JavaScript.
  return ParseJSImportDependencies(text);
}

std::vector<std::string> ParseJSImportDependencies(std::string_view text) {
  // The part up to "from" is optional, so import "./a.css" is matched as well as import { x } from
  // "./x.js". A braced list may span lines, since [^}]* also matches line ends.
  static const RE2& import = CompilePageComponentPattern(
      R"((?m)import\s+(?:(?:\{[^}]*\}|\*\s+as\s+\w+|\w+)\s+from\s+)?["']([^"']+)["'])");
  static const RE2& require = CompilePageComponentPattern(R"(require\s*\(\s*["']([^"']+)["']\s*\))");
  std::vector<std::string> out;
  AppendGroups(text, import, out);
  AppendGroups(text, require, out);
  return out;
}

std::vector<std::string> ParseCSSImportDependencies(std::string_view text) {
  static const RE2& import = CompilePageComponentPattern(R"(@import\s+["']([^"']+)["'])");
  std::vector<std::string> out;
  AppendGroups(text, import, out);
  return out;
}

std::string ResolvePageComponentDependency(std::string_view specifier, std::string_view importer) {
  // For the importer /p/a/Main.vue, "/lib/u" becomes "./lib/u" and is looked for at /p/a/lib/u,
  // then /p/a/lib/u.vue and so on.
  const std::string spec = specifier.starts_with("/") ? "." + std::string(specifier) : std::string(specifier);
  const std::string base = base::PathDir(importer);
  for (std::string_view suffix : kFileSuffixes) {
    std::string path = base::JoinPaths(base, spec + std::string(suffix));
    if (IsExistingFile(path)) return path;
  }
  const std::string dir = base::JoinPaths(base, spec);
  // Reached only when no file matched, so with both foo.js and foo/index.js present, "./foo" gives
  // foo.js.
  if (!base::IsDirectory(dir)) return "";
  for (std::string_view suffix : kIndexSuffixes) {
    std::string path = base::JoinPaths(dir, "index" + std::string(suffix));
    if (IsExistingFile(path)) return path;
  }
  return "";
}

PageComponentFiles SafePageComponentDependencies(const std::string& project, std::string_view folder,
                                                 const PageComponentFiles& files) {
  // The closing "/" stops the folder vl-chart from also accepting files of vl-chart-old.
  const std::string prefix = std::string(kPageComponentRoot) + "/" + std::string(folder) + "/";
  std::string real_dir;
  try {
    // Resolved because the files are compared by their real paths: if the project itself is
    // reached through a link, an unresolved folder would match none of them. When it cannot be
    // resolved, nothing is kept.
    real_dir = base::Realpath(PageComponentPath(project, folder, ""));
  } catch (const Error&) {
    return {};
  }
  PageComponentFiles kept;
  for (const auto& [path, text] : files) {
    std::string key =
        Slashed(path.starts_with("./") ? std::string_view(path).substr(2) : std::string_view(path));
    if (!key.starts_with(prefix) || IsUnsafePageComponentDependency(key)) continue;
    // The prefix test only sees text; a key with ".." in it or a link can pass it and still lead
    // out of the folder.
    if (!RealPathInside(base::JoinPaths(project, key), real_dir)) continue;
    kept[key] = text;
  }
  return kept;
}

bool IsUnsafePageComponentDependency(std::string_view path) {
  // The whole path is lowered and searched, not just the base name, so a folder called Token-List
  // makes every file below it sensitive.
  const std::string lowered = base::ToLower(Slashed(path));
  const std::string name = base::PathBase(lowered);
  return name == "vellora-cli.config.json" || name == "vellora-cli.config.js" || name.ends_with(".env") ||
         lowered.find("token") != std::string::npos || lowered.find("secret") != std::string::npos;
}

std::vector<std::string> PageComponentPrebuiltBundleCandidates(const std::string& project,
                                                               std::string_view folder,
                                                               const json& component_config,
                                                               const json& environment,
                                                               std::string_view element) {
  const std::string dir = PageComponentDir(project, folder);
  std::vector<std::string> list;
  for (std::string_view key : kConfigBundleKeys)
    AddConfigured(list, jsonx::Member(component_config, key), project, dir);
  for (std::string_view key : kEnvironmentBundleKeys)
    AddConfigured(list, jsonx::Member(environment, key), project, dir);
  const std::string el(element);
  const std::string fo(folder);
  // The defaults come after all configured paths: the project's build folder before the
  // component's, the element name before the folder name, and the minified file before the plain
  // one.
  AddCandidate(list, base::JoinPaths(project, "frontend/build", el + ".umd.min.js"));
  AddCandidate(list, base::JoinPaths(project, "frontend/build", el + ".umd.js"));
  AddCandidate(list, base::JoinPaths(dir, "build", el + ".umd.min.js"));
  AddCandidate(list, base::JoinPaths(dir, "build", el + ".umd.js"));
  AddCandidate(list, base::JoinPaths(dir, "build", fo + ".umd.min.js"));
  AddCandidate(list, base::JoinPaths(dir, "build", fo + ".umd.js"));
  return list;
}

ComponentBundle PageComponentPrebuiltBundlePath(const std::string& project, std::string_view folder,
                                                const json& component_config, const json& environment,
                                                std::string_view element) {
  ComponentBundle bundle;
  bundle.candidates =
      PageComponentPrebuiltBundleCandidates(project, folder, component_config, environment, element);
  // If no candidate exists the path stays "", and the full list is still returned so that the
  // caller can show where it looked.
  for (const std::string& path : bundle.candidates) {
    if (IsExistingFile(path)) {
      bundle.path = path;
      break;
    }
  }
  return bundle;
}

std::string SlashRelOrAbs(const std::string& project, const std::string& path) {
  if (path.empty()) return "";
  try {
    std::string rel = base::RelPath(project, path);
    // A leading ".." means the path lies outside the project, where the full path is clearer to
    // show.
    if (!rel.starts_with("..")) return rel;
  } catch (const Error&) {
    // Not expressible relative to the project: shown as it is.
  }
  return path;
}

std::vector<std::string> SlashRelList(const std::string& project, const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) out.push_back(SlashRelOrAbs(project, path));
  return out;
}

}  // namespace vellora::pages
