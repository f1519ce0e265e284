/*
 * Reports entries directly under the outputs folder that the output manifest does not mention. The
 * manifest is decoded into small records, its paths are flattened into one list, and each folder
 * entry is matched against that list. Findings go to the caller's sink; a manifest that cannot be
 * read as a file ends the check silently, while one that cannot be decoded gives a single finding.
 */
#include <string>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "jsonx/jsonx.h"
#include "jsonx/record_codec.h"
#include "projectlayout/doctor.h"

namespace vellora::projectlayout {
namespace {

constexpr std::string_view kManifest = "outputs/output-manifest.json";
// Names that need no registration, compared exactly, including the manifest itself.
constexpr std::string_view kFixedNames[] = {"README.md", "00-output-index.md", "output-manifest.json",
                                            ".DS_Store"};

// The parts of the output manifest that reference paths. Every list reads every spelling of its
// key, so that each path a hand-edited manifest names counts as registered.
struct ManifestArtifact {
  static constexpr std::string_view kTypeName = "releaseArtifact";
  std::string path;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("path", r.path);
  }
};

struct ManifestOutput {
  static constexpr std::string_view kTypeName = "outputEntry";
  std::vector<std::string> workingPaths;
  std::vector<std::string> snapshotPaths;
  std::vector<ManifestArtifact> releaseArtifacts;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("workingPaths", r.workingPaths, jsonx::kAppend);
    v("snapshotPaths", r.snapshotPaths, jsonx::kAppend);
    v("releaseArtifacts", r.releaseArtifacts, jsonx::kAppend);
  }
};

struct OutputManifest {
  static constexpr std::string_view kTypeName = "outputManifest";
  std::vector<ManifestOutput> outputs;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("outputs", r.outputs, jsonx::kAppend);
  }
};

// Every path the manifest references: the working and snapshot paths and the release artifacts'
// paths. Throws Error for text that is not JSON or values of other shapes.
std::vector<std::string> References(std::string_view text) {
  // The three kinds of path are merged because the check only asks whether a path is mentioned,
  // not where. An artifact without a path adds an empty text, which matches no entry.
  OutputManifest manifest;
  jsonx::DecodeRecord(jsonx::ParseInDocumentOrder(text), manifest,
                      {.naming = jsonx::Naming::kRecordMembersArrays});
  std::vector<std::string> refs;
  for (const ManifestOutput& output : manifest.outputs) {
    refs.insert(refs.end(), output.workingPaths.begin(), output.workingPaths.end());
    refs.insert(refs.end(), output.snapshotPaths.begin(), output.snapshotPaths.end());
    for (const ManifestArtifact& artifact : output.releaseArtifacts) refs.push_back(artifact.path);
  }
  return refs;
}

// A reference covers an entry when it names it or something below it. For the entry "outputs/app",
// both "outputs/app/" and "outputs/app/v1.zip" count, but "outputs/app2" does not, because the
// character after the prefix must be a slash. The size test keeps that index in range.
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
    // Without a readable manifest there is nothing to compare with, so no entry is reported.
    return;
  }
  std::vector<std::string> refs;
  try {
    refs = References(text);
  } catch (const Error&) {
    sink(false, "output_manifest_unreadable", std::string(kManifest),
         "Run doctor project-outputs for full manifest validation");
    // Stops here, since an empty reference list would report every entry that is not a fixed name.
    return;
  }
  for (const base::DirEntry& e : base::ReadDirOrError(base::PathDir(manifest)).entries) {
    if (std::find(std::begin(kFixedNames), std::end(kFixedNames), e.name) != std::end(kFixedNames)) continue;
    // Manifest paths are project-relative, so the bare folder name needs the prefix before
    // comparing.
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
