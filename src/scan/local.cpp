#include "scan/local.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "metadata/values.h"

namespace vellora::scan {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct Asset {
  std::string name;
  std::string path;  // project-relative
  std::vector<std::string> sourceFiles;
  std::string configPath;
  std::string bundlePath;
  bool publishable = false;
  std::vector<std::string> issues;
  // A page component's decoded config.json, null when none was read. Kept with its own asset:
  // nested folders of one name must not lend each other their configuration.
  json config;
};

struct Domain {
  std::string name;
  std::string path;
  bool exists = false;
  int64_t files = 0;
  std::vector<std::string> issues;
  std::vector<Asset> items;
};

// A structured domain: per-resource folders with sources and a config.json.
struct Structured {
  std::string_view name, dir;
  std::string_view extension;  // lower-case, compared with the lower-cased extension
  std::string_view fileName;   // "" for none; compared without regard to case
};

constexpr Structured kStructured[] = {
    {"classes", "backend/classes", ".java", ""}, {"triggers", "backend/triggers", ".java", ""},
    {"timer", "backend/schedule", ".java", ""},  {"script", "frontend/scripts", ".js", ""},
    {"html", "html", ".html", "index.html"},
};

constexpr std::string_view kPageComponentDir = "frontend/pagecomponents";
constexpr std::string_view kStaticResourceDirs[] = {"staticResource", "staticResources", "static-resources",
                                                    "assets/staticResource"};
constexpr std::string_view kSidecarDirs[] = {"sidecar"};

// The path of `target` relative to `base`, or `target` itself when there is none.
std::string SlashRel(const std::string& base, const std::string& target) {
  try {
    return base::RelPath(base, target);
  } catch (const Error&) {
    return target;
  }
}

// Entries the walk neither counts nor enters. Names are compared exactly.
bool ShouldSkipHighCodePath(const base::DirEntry& entry) {
  const std::string& name = entry.name;
  if (name == ".git" || name == "dist") return true;
  if (entry.IsDir()) return name.starts_with('.');
  return name == ".gitkeep" || name == ".DS_Store";
}

std::string WithoutExtension(const std::string& name) {
  return name.substr(0, name.size() - base::PathExt(name).size());
}

// Walks `root` depth-first in lexical order without following links, calling `visit(dir, name)`
// for every entry that is neither a folder nor skipped. A folder that cannot be read adds
// "walk_error:<reason>" to `issues` and the walk goes on. The walk keeps its own stack, so a
// deep tree costs heap, not call stack.
template <class Visit>
void Walk(const std::string& root, std::vector<std::string>& issues, Visit visit) {
  struct Frame {
    std::string dir;
    std::vector<base::DirEntry> entries;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  auto enter = [&](std::string dir) {
    try {
      std::vector<base::DirEntry> entries = base::ReadDir(dir);
      stack.push_back({std::move(dir), std::move(entries)});
    } catch (const Error& e) {
      issues.push_back(std::string("walk_error:") + e.what());
    }
  };
  enter(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const base::DirEntry& entry = frame.entries[frame.next++];
    if (ShouldSkipHighCodePath(entry)) continue;
    if (entry.IsDir()) {
      enter(frame.dir + "/" + entry.name);  // may reallocate the stack: `frame` is not used after
      continue;
    }
    visit(frame.dir, entry.name);
  }
}

// The assets of one domain walk, keyed by the folder that holds their files.
class AssetIndex {
 public:
  AssetIndex(const std::string& project, const std::string& root) : project_(project), root_(root) {}

  // The asset of the folder `dir`, created by the first file `name` met in it.
  Asset& HighCodeAssetForDir(const std::string& dir, const std::string& name) {
    if (last_ != nullptr && last_dir_ == dir) return *last_;
    auto [it, created] = assets_.try_emplace(dir);
    if (created) {
      it->second.path = SlashRel(project_, dir);
      it->second.name = dir == root_ ? WithoutExtension(name) : base::PathBase(dir);
    }
    last_dir_ = dir;
    last_ = &it->second;
    return *last_;
  }

  // The assets in the order of their folders, sources sorted, without those that have neither
  // a source nor a configuration.
  std::vector<Asset> SortedHighCodeAssets() {
    std::vector<Asset> out;
    for (auto& [dir, asset] : assets_) {
      if (asset.sourceFiles.empty() && asset.configPath.empty()) continue;
      std::sort(asset.sourceFiles.begin(), asset.sourceFiles.end());
      out.push_back(std::move(asset));
    }
    return out;
  }

 private:
  const std::string& project_;
  const std::string& root_;
  std::map<std::string, Asset> assets_;
  std::string last_dir_;
  Asset* last_ = nullptr;
};

bool MatchesHighCodeSource(const std::string& name, const Structured& spec) {
  if (!spec.fileName.empty() && base::EqualFold(name, spec.fileName)) return true;
  return base::ToLower(base::PathExt(name)) == spec.extension;
}

bool IsConfigFile(const std::string& name) { return base::EqualFold(name, "config.json"); }

// The object in the file, or nullopt when it cannot be read or is not one JSON object (null reads
// as an empty object).
std::optional<json> ReadHighCodeJSON(const std::string& path) {
  try {
    json value = jsonx::Parse(base::ReadFile(path));
    if (value.is_null()) return json::object();
    if (value.is_object()) return value;
  } catch (const Error&) {
  }
  return std::nullopt;
}

// The active environment's object of the project's configuration; null on any failure.
json ActiveProjectConfig(const std::string& project) {
  try {
    json root = config::Root(project);
    const json& env = jsonx::Member(root, metadata::StringValue(root, "use"));
    if (env.is_object()) return env;
  } catch (const Error&) {
  }
  return nullptr;
}

// Starts a domain whose single folder is `dir`; false (and "directory_missing") when it is missing.
bool OpenDomain(Domain& d, const std::string& project, std::string_view dir) {
  d.path = std::string(dir);
  d.exists = base::IsDirectory(base::JoinPaths(project, dir));
  if (!d.exists) d.issues.push_back("directory_missing");
  return d.exists;
}

void FinishHighCodeDomain(Domain& d) {
  std::stable_sort(d.items.begin(), d.items.end(),
                   [](const Asset& a, const Asset& b) { return a.path < b.path; });
  if (d.exists && d.items.empty()) d.issues.push_back("empty");
}

Domain ScanStructuredHighCodeDomain(const std::string& project, const Structured& spec) {
  Domain d;
  d.name = spec.name;
  if (!OpenDomain(d, project, spec.dir)) return d;
  std::string root = base::JoinPaths(project, spec.dir);
  AssetIndex index(project, root);
  Walk(root, d.issues, [&](const std::string& dir, const std::string& name) {
    ++d.files;
    Asset& asset = index.HighCodeAssetForDir(dir, name);
    std::string rel = SlashRel(project, dir + "/" + name);
    if (IsConfigFile(name)) {
      asset.configPath = std::move(rel);
    } else if (MatchesHighCodeSource(name, spec)) {
      asset.sourceFiles.push_back(std::move(rel));
    }
  });
  for (Asset& asset : index.SortedHighCodeAssets()) {
    if (asset.sourceFiles.empty()) asset.issues.push_back("source_missing");
    if (asset.configPath.empty()) asset.issues.push_back("config_missing");
    asset.publishable = !asset.sourceFiles.empty() && !asset.configPath.empty();
    d.items.push_back(std::move(asset));
  }
  FinishHighCodeDomain(d);
  return d;
}

// The paths where a page component's prebuilt bundle may stand, in the order they are tried,
// each cleaned and listed once.
std::vector<std::string> PageComponentHighCodeBundleCandidates(const std::string& project,
                                                               const std::string& asset,
                                                               const std::string& component,
                                                               const json& config, const json& env) {
  std::string component_dir = base::JoinPaths(project, "frontend", "pagecomponents", asset);
  std::vector<std::string> out;
  auto add = [&](const std::string& path) {
    std::string clean = base::CleanPath(path);
    if (std::find(out.begin(), out.end(), clean) == out.end()) out.push_back(std::move(clean));
  };
  auto configured = [&](const json& source, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
      std::string value = jsonx::TextOf(source, key);
      if (value.empty()) continue;
      if (base::IsAbsPath(value)) {
        add(value);
      } else {
        add(base::JoinPaths(project, value));
        add(base::JoinPaths(component_dir, value));
      }
    }
  };
  configured(config, {"bundlePath", "prebuiltBundlePath", "prebuiltBundle", "jsBundlePath"});
  configured(env, {"pagecomponentBundlePath", "prebuiltBundlePath"});
  add(base::JoinPaths(project, "frontend", "build", component + ".umd.min.js"));
  add(base::JoinPaths(project, "frontend", "build", component + ".umd.js"));
  add(base::JoinPaths(component_dir, "build", component + ".umd.min.js"));
  add(base::JoinPaths(component_dir, "build", component + ".umd.js"));
  add(base::JoinPaths(component_dir, "build", asset + ".umd.min.js"));
  add(base::JoinPaths(component_dir, "build", asset + ".umd.js"));
  return out;
}

// The first candidate that exists and is not a folder (links followed); "" when none.
std::string FirstExistingHighCodePath(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    try {
      std::optional<base::FileInfo> info = base::StatIfExists(path);
      if (info && !info->IsDir()) return path;
    } catch (const Error&) {
      // A path that cannot be looked at holds no bundle.
    }
  }
  return "";
}

Domain ScanPageComponentHighCodeDomain(const std::string& project) {
  Domain d;
  d.name = "pagecomponent";
  if (!OpenDomain(d, project, kPageComponentDir)) return d;
  json env = ActiveProjectConfig(project);
  std::string root = base::JoinPaths(project, kPageComponentDir);
  AssetIndex index(project, root);
  Walk(root, d.issues, [&](const std::string& dir, const std::string& name) {
    ++d.files;
    Asset& asset = index.HighCodeAssetForDir(dir, name);
    std::string path = dir + "/" + name;
    if (IsConfigFile(name)) {
      asset.configPath = SlashRel(project, path);
      std::optional<json> config = ReadHighCodeJSON(path);
      if (config) {
        asset.config = std::move(*config);
      } else {
        asset.issues.push_back("config_invalid_json");
      }
    } else if (base::ToLower(base::PathExt(name)) == ".vue") {
      asset.sourceFiles.push_back(SlashRel(project, path));
    }
  });
  for (Asset& asset : index.SortedHighCodeAssets()) {
    if (asset.sourceFiles.empty()) asset.issues.push_back("source_missing");
    if (asset.configPath.empty()) asset.issues.push_back("config_missing");
    std::string component =
        metadata::FirstString({metadata::StringValue(asset.config, "component"), "component-" + asset.name});
    std::string bundle = FirstExistingHighCodePath(
        PageComponentHighCodeBundleCandidates(project, asset.name, component, asset.config, env));
    if (bundle.empty()) {
      asset.issues.push_back("prebuilt_bundle_missing");
    } else {
      asset.bundlePath = SlashRel(project, bundle);
    }
    asset.publishable = !asset.sourceFiles.empty() && !asset.configPath.empty() && !bundle.empty();
    d.items.push_back(std::move(asset));
  }
  FinishHighCodeDomain(d);
  return d;
}

Domain ScanFileHighCodeDomain(const std::string& project, std::string_view name,
                              std::span<const std::string_view> dirs, bool publishable) {
  Domain d;
  d.name = name;
  for (std::string_view dir : dirs) {
    if (!d.path.empty()) d.path += ",";
    d.path += dir;
  }
  for (std::string_view dir : dirs) {
    std::string root = base::JoinPaths(project, dir);
    if (!base::IsDirectory(root)) continue;
    d.exists = true;
    d.path = std::string(dir);
    Walk(root, d.issues, [&](const std::string& parent, const std::string& file) {
      ++d.files;
      std::string rel = SlashRel(project, parent + "/" + file);
      Asset& item = d.items.emplace_back();
      item.name = WithoutExtension(file);
      item.path = rel;
      item.sourceFiles = {rel};
      item.publishable = publishable;
    });
  }
  if (!d.exists) {
    d.issues.push_back("directory_missing");
    return d;
  }
  FinishHighCodeDomain(d);
  return d;
}

ordered_json AssetJSON(const Asset& a) {
  ordered_json out = {{"name", a.name}, {"path", a.path}};
  if (!a.sourceFiles.empty()) out["sourceFiles"] = a.sourceFiles;
  if (!a.configPath.empty()) out["configPath"] = a.configPath;
  if (!a.bundlePath.empty()) out["bundlePath"] = a.bundlePath;
  out["publishable"] = a.publishable;
  if (!a.issues.empty()) out["issues"] = a.issues;
  return out;
}

int64_t Count(const std::vector<Asset>& items, bool (*test)(const Asset&)) {
  return std::count_if(items.begin(), items.end(), test);
}

}  // namespace

ordered_json ScanHighCodeProject(const std::string& project, const std::string& cwd) {
  std::string dir = project.empty() ? (cwd.empty() ? base::CurrentDir() : cwd) : project;
  if (!base::IsAbsPath(dir)) dir = base::AbsPath(dir, cwd.empty() ? base::CurrentDir() : cwd);
  dir = base::CleanPath(dir);

  std::vector<Domain> domains;
  for (const Structured& spec : kStructured) domains.push_back(ScanStructuredHighCodeDomain(dir, spec));
  domains.push_back(ScanPageComponentHighCodeDomain(dir));
  domains.push_back(ScanFileHighCodeDomain(dir, "staticResource", kStaticResourceDirs, true));
  domains.push_back(ScanFileHighCodeDomain(dir, "sidecar", kSidecarDirs, false));

  struct {
    int64_t assets = 0, configured = 0, publishable = 0, files = 0, issues = 0, empty = 0, missing = 0;
  } sum;
  ordered_json list = ordered_json::array();
  for (const Domain& d : domains) {
    int64_t configured = Count(d.items, [](const Asset& a) { return !a.configPath.empty(); });
    int64_t publishable = Count(d.items, [](const Asset& a) { return a.publishable; });
    sum.assets += static_cast<int64_t>(d.items.size());
    sum.configured += configured;
    sum.publishable += publishable;
    sum.files += d.files;
    sum.issues += static_cast<int64_t>(d.issues.size());
    for (const Asset& a : d.items) sum.issues += static_cast<int64_t>(a.issues.size());
    if (d.exists && d.items.empty()) ++sum.empty;
    if (!d.exists) ++sum.missing;

    ordered_json entry = {{"domain", d.name},         {"path", d.path},
                          {"exists", d.exists},       {"assets", d.items.size()},
                          {"configured", configured}, {"publishable", publishable},
                          {"files", d.files}};
    if (!d.issues.empty()) entry["issues"] = d.issues;
    if (!d.items.empty()) {
      ordered_json items = ordered_json::array();
      for (const Asset& a : d.items) items.push_back(AssetJSON(a));
      entry["items"] = std::move(items);
    }
    list.push_back(std::move(entry));
  }
  ordered_json totals = {{"domains", domains.size()},    {"assets", sum.assets},
                         {"configured", sum.configured}, {"publishable", sum.publishable},
                         {"files", sum.files},           {"issues", sum.issues},
                         {"emptyDomains", sum.empty},    {"missingDomains", sum.missing}};
  return {{"mode", "kiv-local-highcode-scan"},
          {"source", "project:" + base::PathBase(dir)},
          {"runtime", "kiv"},
          {"projectPath", dir},
          {"totals", std::move(totals)},
          {"domains", std::move(list)}};
}

}  // namespace vellora::scan
