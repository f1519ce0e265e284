// From a module word to a module of the tree: the walk, the catalog step and the fixed aliases.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "docs/docs.h"
#include "docs/internal.h"
#include "domaincatalog/domaincatalog.h"

namespace vellora::docs {
namespace {

// The folder of the embedded tree that is the doc tree's root.
constexpr std::string_view kShippedRoot = "docs/";

struct Alias {
  std::string_view words;  // space-separated
  std::string_view module;
  bool exact = false;  // compared as typed; otherwise case is ignored
};

// Tried in order before the tree; the first match wins.
constexpr Alias kAliases[] = {
    {"fieldDependency field-dependency field-dependencies", "platform/fieldDependency"},
    {"lookupFilter lookup-filter lookup-filters", "platform/lookupFilter"},
    {"searchLayout search-layout search-layouts", "platform/searchLayout"},
    {"fieldTracking fieldTrack field-tracking", "platform/fieldTracking"},
    {"vlchat vlChat vlchatSetting vlchatFeedTracking feedTracking", "platform/vlchat"},
    {"detailPageReport detailPageChart detail-page-report detail-page-reports", "platform/detailPageReport"},
    {"report", "platform/report", true},
    {"dashboard", "platform/dashboard", true},
    {"dataIndex", "platform/dataIndex"},
    {"dataBulk", "platform/dataBulk"},
    {"domains", "platform/domains"},
    {"platform/plugin", "platform/pagecomponent", true},
};

// One table entry packs several spellings into a string, which is split again on each call.
// "Report" does not match the exact alias "report" and goes on to the tree, where case is ignored.
bool AliasMatches(const Alias& alias, std::string_view word) {
  for (const std::string& candidate : base::Fields(alias.words)) {
    if (alias.exact ? candidate == word : base::EqualFold(candidate, word)) return true;
  }
  return false;
}

// Judges the word before CleanPath rewrites it, so "a/../b" is refused for its "/../" instead of
// being reduced to another path. Expects backslashes already turned into slashes.
bool IsUnsafe(std::string_view word) {
  return word.empty() || base::CleanPath(word) == "." || word.starts_with("/") || word.starts_with("../") ||
         word.find("/../") != std::string_view::npos || word.ends_with("/..");
}

// The third word of a documentation command ("vellora doc <module> [kind]"), or "".
std::string ModuleWordOf(std::string_view command) {
  std::vector<std::string> words = base::Fields(command);
  return words.size() >= 3 ? words[2] : "";
}

// The catalog's module word for a resource or Domain named `word`; `word` itself when the catalog
// names none. A resource found with a short command ends the step: Domains are not consulted.
std::string CatalogWord(const std::string& word) {
  if (auto resource = domaincatalog::FindResource(word)) {
    std::string found = ModuleWordOf(resource->documentation.introduction);
    return found.empty() ? word : found;
  }
  if (auto domain = domaincatalog::Find(word)) {
    std::string found = ModuleWordOf(domain->documentation_command);
    return found.empty() ? word : found;
  }
  return word;
}

std::string LastSegment(std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); }

// Depth-first walk that appends to one shared list, so modules come out in the order ReadDirIn
// gives the entries of each level.
void AppendModules(std::string_view folder, Tree tree, std::vector<std::string>& out) {
  if (!assets::IsDirIn(tree, folder)) {
    throw Error(fmt::format("cannot read doc folder {}: no such folder", base::Quote(folder)));
  }
  for (const assets::DirEntry& entry : assets::ReadDirIn(tree, folder)) {
    if (!entry.is_dir) continue;
    // The root is the empty string; joining it like the others would put a slash in front of the
    // path.
    std::string sub = folder.empty() ? entry.name : fmt::format("{}/{}", folder, entry.name);
    bool is_module = false;
    for (const assets::DirEntry& child : assets::ReadDirIn(tree, sub)) {
      if (!child.is_dir && child.name.ends_with(".md")) is_module = true;
    }
    // A module ends the descent: with "a/x.md" and "a/b/y.md" only "a" is listed.
    if (is_module) {
      out.push_back(sub);
    } else {
      AppendModules(sub, tree, out);
    }
  }
}

const Tree* overridden = nullptr;

}  // namespace

ScopedTreeOverride::ScopedTreeOverride(Tree tree) : tree_(tree), previous_(overridden) {
  // Points at this object's own member, so a copy could not stand in for it. previous_ was saved
  // before this line, which lets overrides nest, but they must end in reverse order of creation or
  // an outdated pointer is put back.
  overridden = &tree_;
}

ScopedTreeOverride::~ScopedTreeOverride() { overridden = previous_; }

Tree Shipped() {
  if (overridden != nullptr) return *overridden;
  // Built on the first call without an override and kept until the process ends, since the
  // returned span only refers to it. Cutting the same prefix from each path leaves their order
  // unchanged.
  static const std::vector<assets::File> kFiles = [] {
    std::vector<assets::File> out;
    for (const assets::File& f : assets::All()) {
      if (f.path.starts_with(kShippedRoot)) out.push_back({f.path.substr(kShippedRoot.size()), f.data});
    }
    return out;
  }();
  return kFiles;
}

std::vector<std::string> ModulesUnder(std::string_view folder, Tree tree) {
  std::vector<std::string> out;
  AppendModules(folder, tree, out);
  return out;
}

std::string NormalizeKind(std::string_view word) {
  std::string kind = base::ToLower(base::TrimSpace(word));
  // A word of white space alone also becomes "devguide", since trimming comes first.
  return kind.empty() ? "devguide" : kind;
}

// Asks the catalog, then the aliases, then the tree. An alias returns its module without checking
// that the tree has it; Read reports a missing folder.
std::string NormalizeModule(std::string_view typed, Tree tree) {
  std::string word(typed);
  for (char& c : word) {
    if (c == '\\') c = '/';
  }
  word = base::TrimSpace(word);
  if (IsUnsafe(word))
    throw Error(fmt::format("invalid doc module {}; use vellora doc list", base::Quote(word)));
  word = base::CleanPath(word);
  const bool is_path = word.find('/') != std::string::npos;
  // Only a bare word is looked up in the catalog. The answer may be a path, so short_name below is
  // worked out afresh instead of reusing is_path.
  if (!is_path) word = CatalogWord(word);
  for (const Alias& alias : kAliases) {
    if (AliasMatches(alias, word)) return std::string(alias.module);
  }
  const bool short_name = word.find('/') == std::string::npos;
  std::string found;
  int matches = 0;
  for (const std::string& module : ModulesUnder("", tree)) {
    // "fields" matches "platform/fields" by its last segment, while a word with a slash must match
    // the whole path. The walk does not stop at the first hit, so a short name found in two areas
    // is counted twice and refused.
    if (base::EqualFold(module, word) || (short_name && base::EqualFold(LastSegment(module), word))) {
      found = module;
      ++matches;
    }
  }
  if (matches > 1) {
    throw Error(
        fmt::format("ambiguous doc module {}; use a full path from vellora doc list", base::Quote(word)));
  }
  if (matches == 0) throw Error(fmt::format("unsupported doc module: {}; use vellora doc list", word));
  return found;
}

namespace internal {

std::string PagePath(std::string_view module, std::string_view kind) {
  return fmt::format("{}/{}.md", module, kind);
}

}  // namespace internal
}  // namespace vellora::docs
