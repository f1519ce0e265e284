#include "livereplay/planning/source_change.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/files.h"
#include "base/paths.h"
#include "livereplay/contract/layout.h"
#include "livereplay/planning/report_cache.h"
#include "livereplay/verify/artifact.h"

namespace vellora::livereplay::planning {
namespace {

// A file inside the project, by its absolute path: when it was last written (0 when it is not a
// file there).
int64_t WrittenAt(const std::string& path) {
  std::optional<base::FileInfo> info = base::StatIfExists(path);
  return info && info->IsRegular() ? info->mtime_ns : 0;
}

bool Changed(std::string_view project, std::string_view path, std::string_view operation,
             const contract::Domain& row, const std::string& cwd) {
  const std::string abs_project =
      base::AbsPath(project.empty() ? "." : project, cwd.empty() ? base::CurrentDir() : cwd);
  const std::string source_path = base::JoinPaths(abs_project, contract::WorklistSuggestedSourcePath(path));
  const std::string evidence_path = base::JoinPaths(abs_project, path);
  // The times come first: most evidence has no source, and in a tree whose sources are older than
  // their evidence (every imported tree) nothing is read.
  const int64_t source_written = WrittenAt(source_path);
  if (source_written == 0 || source_written <= WrittenAt(evidence_path)) return false;
  const EvidenceRead source = ReadEvidence(source_path, abs_project);
  if (source.state != EvidenceRead::State::kParsed || !source.document->is_object()) return false;
  const EvidenceRead evidence = ReadEvidence(evidence_path, abs_project);
  if (evidence.state == EvidenceRead::State::kOutsideRoot) return false;
  if (evidence.state == EvidenceRead::State::kParsed && *evidence.document == *source.document) return false;
  return verify::VerifyEvidenceArtifact(project, path, operation, *source.document, row, cwd).empty();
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
