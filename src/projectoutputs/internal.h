// What the outputs doctor's steps share while one report is built.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "projectoutputs/projectoutputs.h"

namespace vellora::projectoutputs {

inline constexpr std::string_view kManifestPath = "outputs/output-manifest.json";

struct ReleaseArtifact {
  static constexpr std::string_view kTypeName = "ReleaseArtifact";
  std::string path;
  std::string sha256;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("path", r.path);
    v("sha256", r.sha256);
  }
};

struct OutputEntry {
  static constexpr std::string_view kTypeName = "OutputEntry";
  std::string outputId, kind, title, status, ownerRole, requirementSource;
  std::vector<std::string> audience, formats, workingPaths;
  std::vector<ReleaseArtifact> releaseArtifacts;
  std::vector<std::string> snapshotPaths, evidenceRefs, externalRefs;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("outputId", r.outputId);
    v("kind", r.kind);
    v("title", r.title);
    v("status", r.status);
    v("ownerRole", r.ownerRole);
    v("requirementSource", r.requirementSource);
    v("audience", r.audience);
    v("formats", r.formats);
    v("workingPaths", r.workingPaths);
    v("releaseArtifacts", r.releaseArtifacts);
    v("snapshotPaths", r.snapshotPaths);
    v("evidenceRefs", r.evidenceRefs);
    v("externalRefs", r.externalRefs);
  }
};

struct Manifest {
  static constexpr std::string_view kTypeName = "Manifest";
  std::string schemaVersion;
  std::string projectCode;
  std::vector<OutputEntry> outputs;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("schemaVersion", r.schemaVersion);
    v("projectCode", r.projectCode);
    v("outputs", r.outputs);
  }
};

struct DoctorRun {
  std::string root;  // the absolute project directory
  DoctorReport report;

  void Add(bool is_error, std::string_view code, std::string path, std::string_view message) {
    auto& list = is_error ? report.errors : report.warnings;
    list.push_back({std::string(code), std::move(path), std::string(message)});
  }
};

// Reads and checks outputs/output-manifest.json. Throws Error with the read, decode or rule
// failure's text.
Manifest ReadManifest(const std::string& root);

// Adds the issues of every manifest entry and counts outputs and artifacts.
void ValidateManifest(DoctorRun& run, const Manifest& manifest);

// Checks one local reference of an entry whose status is `status`; false (with its issue) when
// it is refused.
bool ValidateReferencePath(DoctorRun& run, std::string_view reference, std::string_view status,
                           const std::string& label);

// Adds an error for each credential-like file and each JSON file holding a secret-like value
// under outputs/.
void ScanSensitiveOutputs(DoctorRun& run);

// Trimmed and lower-cased.
std::string Normalized(std::string_view text);

}  // namespace vellora::projectoutputs
