// pull pagecomponent: a platform record written into the project's component folder. Every target
// is decided and checked first, so a refused pull leaves the project exactly as it was.
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
#include "modules/request.h"
#include "pages/component.h"
#include "pages/component_files.h"
#include "pages/component_query.h"
#include "projectlayout/projectlayout.h"
#include "secrets/secrets.h"

namespace vellora::pages {
namespace {

using jsonx::Member;
using nlohmann::json;

constexpr std::string_view kPullUsage = "vellora pull pagecomponent <nameOrId> [projectPath]";
constexpr std::string_view kComponentPrefix = "component-";
// Prefixes of a key are dropped at most this often, so a hostile key cannot keep the loop busy.
constexpr int kMaxPrefixDrops = 64;
constexpr std::string_view kSkippedNames[] = {"package.json", "vellora-cli.config.js",
                                              "vellora-cli.config.json"};
constexpr std::string_view kProjectAreas[] = {"frontend/", "backend/", "sidecar/"};
constexpr PageComponentSourceMember kSourceMembers[] = {{"compContentVue", true}, {"source", false}};

std::string KeyForm(std::string_view key) {
  if (key.starts_with("./")) key.remove_prefix(2);
  std::string out(key);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool DropPrefix(std::string& key, std::string_view name) {
  if (name.empty() || !key.starts_with(std::string(name) + "/")) return false;
  key.erase(0, name.size() + 1);
  return true;
}

bool HasDotDotPart(std::string_view key) {
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('/', start);
    if (end == std::string_view::npos) end = key.size();
    if (key.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// One file the pull writes.
struct PulledFile {
  std::string target;
  std::string text;
};

class PullPlan {
 public:
  PullPlan(std::string dir, std::string shown_dir) : dir_(std::move(dir)), shown_dir_(std::move(shown_dir)) {}

  // Adds `text` for `target`, the key `key` naming it in a refusal. Every file the pull writes
  // passes here, and its text through the server-text door: whatever member it came from, it was
  // decoded out of the answer, and the escapes it holds are read only now.
  void Add(std::string_view key, const std::string& target, std::string text) {
    const std::string clean = base::CleanPath(target);
    const std::string form = KeyForm(key);
    if (form.starts_with("/") || HasDotDotPart(form) || !clean.starts_with(dir_ + "/") ||
        !base::StaysInside(dir_, clean)) {
      throw Error(
          fmt::format("pull refused: pagecomponent file {} would be written outside {}; nothing was written",
                      base::Quote(key), shown_dir_));
    }
    files_.push_back({clean, secrets::ServerText(std::move(text))});
  }

  void Write() const {
    base::MakeDirs(dir_);
    for (const PulledFile& file : files_) {
      base::MakeDirs(base::PathDir(file.target));
      base::WriteFileAtomic(file.target, file.text, 0644, true);
    }
  }

 private:
  std::string dir_;
  std::string shown_dir_;
  std::vector<PulledFile> files_;
};

// The id to pull for `given`: the one the project's own folder of that name stands for, else
// `given` itself.
std::string PullID(const base::TypedPath& project, const std::string& given) {
  std::string local = LocalPageComponentID(project, given);
  return local.empty() ? given : local;
}

// The pulled config.json: the record's settings and the id used for the pull.
json PulledConfig(const std::string& project, const json& record, const std::string& folder,
                  const std::string& id) {
  json config = {
      {"component", modules::FirstAnyString({Member(record, "compUniName"), Member(record, "component"),
                                             json(std::string(kComponentPrefix) + folder)})},
      {"compName",
       modules::FirstAny({Member(record, "compLabel"), Member(record, "compName"), json(folder)})},
      {"compDesc", modules::FirstAny({Member(record, "compDesc")})},
      {"bizType", modules::FirstAny({Member(record, "bizType")})},
      {"category", modules::FirstAny({Member(record, "category")})},
      {"loadModel", modules::FirstAny({Member(record, "loadModel"), json("lazy")})},
  };
  SetPageComponentConfigID(project, config, id);
  return config;
}

// compContentVue as an object of texts (a JSON object, or a text holding one), or nullopt when
// it is not one.
std::optional<json> FileObject(const json& content) {
  json value = content;
  if (content.is_string()) {
    try {
      value = jsonx::ParseHeldText(content.get_ref<const std::string&>());
    } catch (const Error&) {
      return std::nullopt;
    }
  }
  if (!value.is_object()) return std::nullopt;
  for (const auto& [key, text] : value.items()) {
    if (!text.is_string()) return std::nullopt;
  }
  return value;
}

}  // namespace

std::span<const PageComponentSourceMember> PageComponentSourceMembers() { return kSourceMembers; }

bool ShouldSkipPulledPageComponentFile(std::string_view key) {
  const std::string name = base::PathBase(KeyForm(key));
  for (std::string_view skipped : kSkippedNames) {
    if (name == skipped) return true;
  }
  return false;
}

std::string ResolvePulledPageComponentFile(std::string_view key, const std::string& project,
                                           const std::string& component_dir, std::string_view folder,
                                           std::string_view server_name) {
  std::string rest = KeyForm(key);
  if (rest.starts_with("../")) {
    rest.erase(0, std::min(rest.find_first_not_of('/', 3), rest.size()));
    return base::JoinPaths(project, rest);
  }
  const std::string root = std::string(kPageComponentRoot) + "/";
  if (!rest.starts_with(root)) {
    for (std::string_view area : kProjectAreas) {
      if (rest.starts_with(area)) return base::JoinPaths(project, rest);
    }
  } else {
    rest.erase(0, root.size());
  }
  for (int i = 0; i < kMaxPrefixDrops && (DropPrefix(rest, folder) || DropPrefix(rest, server_name)); ++i) {
  }
  const std::string folder_token = NormalizePageComponentToken(folder);
  const std::string server_token = NormalizePageComponentToken(server_name);
  for (int i = 0; i < kMaxPrefixDrops; ++i) {
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) break;
    const std::string token = NormalizePageComponentToken(std::string_view(rest).substr(0, slash));
    if (token.empty() || (token != folder_token && token != server_token)) break;
    rest.erase(0, slash + 1);
  }
  if (rest.empty() || rest == ".") return component_dir;
  return base::JoinPaths(component_dir, rest);
}

void PageComponentPull(const std::vector<std::string>& args, std::ostream& err, const std::string& cwd) {
  const std::string given = base::TrimSpace(args.empty() ? "" : args[0]);
  if (given.empty()) throw Error(std::string(kPullUsage));
  const ComponentProject project = PageComponentProjectFrom(args.size() > 1 ? args[1] : "", true, cwd);
  const std::string id = PullID(project.Typed(), given);
  const json record = PageComponentDetailByID(project.Typed(), id);

  const std::string server_name = modules::FirstAnyString(
      {Member(record, "compUniName"), Member(record, "name"), Member(record, "component")});
  if (server_name.empty()) throw Error("cannot determine pagecomponent name from server data");
  const std::string folder =
      server_name.starts_with(kComponentPrefix) ? server_name.substr(kComponentPrefix.size()) : server_name;
  if (!IsPlainPageComponentName(folder)) {
    throw Error(fmt::format(
        "pull refused: the server's pagecomponent name {} is not one folder name; nothing was written",
        base::Quote(server_name)));
  }
  const std::string dir = PageComponentDir(project.real, folder);
  projectlayout::SafePath(project.real, std::string(kPageComponentRoot) + "/" + folder);
  const std::string shown_dir = PageComponentDir(project.shown, folder);
  PullPlan plan(dir, shown_dir);

  const std::string main_file = PageComponentMainFile(project.real, folder);
  for (const PageComponentSourceMember& member : kSourceMembers) {
    const json& value = Member(record, member.name);
    // An object is the file map itself, never its text form; one that is not a map of texts, like
    // a list, counts as no content. A text that is no map of texts is written as it stands.
    if (member.file_map) {
      if (const std::optional<json> files = FileObject(value)) {
        for (const auto& [key, text] : files->items()) {
          if (ShouldSkipPulledPageComponentFile(key)) continue;
          plan.Add(key, ResolvePulledPageComponentFile(key, project.real, dir, folder, server_name),
                   text.get<std::string>());
        }
        break;
      }
    }
    if (modules::AnyString(value).empty()) continue;
    plan.Add(folder + ".vue", main_file,
             member.file_map ? modules::AnyString(value) : jsonx::TextOf(value, modules::kAnyText));
    break;
  }
  const json config = PulledConfig(project.real, record, folder, id);
  plan.Add("config.json", base::JoinPaths(dir, "config.json"), jsonx::Marshal(config, jsonx::kIndented));
  plan.Write();
  err << "Success! PageComponent " << base::Quote(folder) << " (ID: " << id << ") pulled to " << shown_dir
      << "\n";
  console::CheckWritten(err);
}

}  // namespace vellora::pages
