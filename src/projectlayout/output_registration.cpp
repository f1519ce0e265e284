#include <array>

#include "base/files.h"
#include "base/paths.h"
#include "projectlayout/doctor.h"
#include "projectlayout/jsonstruct.h"

namespace vellora::projectlayout {
namespace {

namespace js = jsonstruct;

constexpr std::string_view kManifest = "outputs/output-manifest.json";
constexpr std::array<std::string_view, 1> kManifestFields = {"outputs"};
constexpr std::array<std::string_view, 3> kOutputFields = {"workingPaths", "snapshotPaths",
                                                           "releaseArtifacts"};
constexpr std::array<std::string_view, 1> kArtifactFields = {"path"};
constexpr std::string_view kFixedNames[] = {"README.md", "00-output-index.md", "output-manifest.json",
                                            ".DS_Store"};

// Every path the manifest references: the working and snapshot paths and the release artifacts'
// paths. Throws Error for text that is not JSON or values of other shapes.
std::vector<std::string> References(std::string_view text) {
  std::vector<std::string> refs;
  auto artifact = [&](const js::Value& v, const js::Where& where) {
    std::string path;
    js::DecodeObject(v, where, "releaseArtifact", "releaseArtifact", kArtifactFields, false,
                     [&](int, const js::Value& value, const js::Where& at) { js::Decode(value, at, path); });
    refs.push_back(std::move(path));
  };
  auto output = [&](const js::Value& v, const js::Where& where) {
    js::DecodeObject(v, where, "outputEntry", "outputEntry", kOutputFields, false,
                     [&](int field, const js::Value& value, const js::Where& at) {
                       if (field == 2) return js::DecodeList(value, at, "[]releaseArtifact", artifact);
                       std::vector<std::string> paths;
                       js::Decode(value, at, paths);
                       refs.insert(refs.end(), paths.begin(), paths.end());
                     });
  };
  js::DecodeObject(js::Parse(text), {}, "outputManifest", "outputManifest", kManifestFields, false,
                   [&](int, const js::Value& value, const js::Where& at) {
                     js::DecodeList(value, at, "[]outputEntry", output);
                   });
  return refs;
}

bool Registers(std::string_view ref, std::string_view rel) {
  if (ref.ends_with('/')) ref.remove_suffix(1);
  return ref == rel || (ref.size() > rel.size() && ref.starts_with(rel) && ref[rel.size()] == '/');
}

}  // namespace

void CheckOutputRegistration(const std::string& root, const IssueSink& sink) {
  std::string manifest;
  std::string text;
  try {
    manifest = SafePath(root, kManifest);
    text = base::ReadFile(manifest);
  } catch (const Error&) {
    return;
  }
  std::vector<std::string> refs;
  try {
    refs = References(text);
  } catch (const Error&) {
    sink(false, "output_manifest_unreadable", std::string(kManifest),
         "Run doctor project-outputs for full manifest validation");
    return;
  }
  for (const base::DirEntry& e : base::ReadDirOrError(base::PathDir(manifest)).entries) {
    if (std::find(std::begin(kFixedNames), std::end(kFixedNames), e.name) != std::end(kFixedNames)) continue;
    std::string rel = "outputs/" + e.name;
    bool registered =
        std::any_of(refs.begin(), refs.end(), [&](const std::string& r) { return Registers(r, rel); });
    if (!registered) {
      sink(false, "output_entry_unregistered", rel,
           "Top-level output is not referenced by workingPaths, snapshotPaths or releaseArtifacts; classify "
           "historical material before delivery");
    }
  }
}

}  // namespace vellora::projectlayout
