// What the outputs doctor's steps share while one report is built.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "projectoutputs/projectoutputs.h"

namespace vellora::projectoutputs {

inline constexpr std::string_view kManifestPath = "outputs/output-manifest.json";

struct ReleaseArtifact {
  std::string path;
  std::string sha256;
};

struct OutputEntry {
  std::string outputId, kind, title, status, ownerRole, requirementSource;
  std::vector<std::string> audience, formats, workingPaths;
  std::vector<ReleaseArtifact> releaseArtifacts;
  std::vector<std::string> snapshotPaths, evidenceRefs, externalRefs;
};

struct Manifest {
  std::string schemaVersion;
  std::string projectCode;
  std::vector<OutputEntry> outputs;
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
std::string normalized(std::string_view text);

}  // namespace vellora::projectoutputs
