#include "livereplay/planning/source_change.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/planning/report_cache.h"
#include "livereplay/verify/artifact.h"

namespace vellora::livereplay::planning {
namespace {

using nlohmann::json;

// A file inside the project, by its absolute path: when it was last written (0 when it is not a
// file there).
int64_t WrittenAt(const std::string& path) {
  std::optional<base::FileInfo> info = base::StatIfExists(path);
  return info && info->IsRegular() ? info->mtime_ns : 0;
}

// Its JSON object, or null when it cannot be read or is not one.
json ReadObject(const std::string& path) {
  try {
    json value = jsonx::Parse(base::ReadFile(path));
    if (value.is_object()) return value;
  } catch (const Error&) {
  }
  return json();
}

bool Changed(std::string_view project, std::string_view path, std::string_view operation,
             const contract::Domain& row, const std::string& cwd) {
  const std::string abs_project =
      base::AbsPath(project.empty() ? "." : project, cwd.empty() ? base::CurrentDir() : cwd);
  const std::string source_path = base::JoinPaths(abs_project, contract::WorklistSuggestedSourcePath(path));
  // The source's time comes first, as it stands: most evidence has no source, and in a tree whose
  // sources are older than their evidence (every imported tree) nothing is resolved or read.
  const int64_t source_written = WrittenAt(source_path);
  if (source_written == 0) return false;
  std::string source_file, evidence_file;
  try {
    source_file = contract::ContainedPath(abs_project, source_path, "read", cwd);
    evidence_file = contract::ContainedPath(abs_project, base::JoinPaths(abs_project, path), "read", cwd);
  } catch (const Error&) {
    return false;
  }
  if (source_written <= WrittenAt(evidence_file)) return false;
  const json captured = ReadObject(source_file);
  if (captured.is_null() || captured == ReadObject(evidence_file)) return false;
  return verify::VerifyEvidenceArtifact(project, path, operation, captured, row, cwd).empty();
}

}  // namespace

bool SourceChangedSinceImport(std::string_view project, std::string_view path, std::string_view operation,
                              const contract::Domain& row, const std::string& cwd) {
  if (contract::ArtifactType(path) == "normalized-diff") return false;
  std::string key = "source-change\n";
  key.append(cwd).append("\n").append(project).append("\n").append(path).append("\n").append(operation);
  return !CachedCodes(key, [&]() -> contract::StringList {
            if (Changed(project, path, operation, row, cwd)) return {"changed"};
            return {};
          }).empty();
}

}  // namespace vellora::livereplay::planning
