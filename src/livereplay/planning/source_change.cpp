#include "livereplay/planning/source_change.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/evidence/judged_read.h"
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

// `text` read to be judged, when it holds an object.
std::optional<nlohmann::json> JudgedObject(std::string_view text) {
  try {
    nlohmann::json source = evidence::ParseJudged(text);
    if (source.is_object()) return source;
  } catch (const Error&) {
  }
  return std::nullopt;
}

// The source's object as read to be judged; nothing when it lies outside the project, cannot be
// read or holds no object.
std::optional<nlohmann::json> SoundSourceObject(const std::string& source_path, const std::string& abs_project) {
  if (!base::StaysInside(abs_project, source_path)) return std::nullopt;
  const contract::FileRead file = contract::ReadFileOnce(source_path);
  if (file.error) return std::nullopt;
  return JudgedObject(*file.text);
}

// Whether the source holds other bytes than the import took, by the record the evidence carries:
// a source whose size and time are still those recorded was not written since (nothing is read);
// any other is hashed (a clone or a copy touches every time, and leaves identical bytes).
// Returns the source's parsed object when it changed and is one, else nothing.
std::optional<nlohmann::json> ChangedSinceTaken(const verify::ImportedSource& taken,
                                                const base::FileInfo& info, const std::string& source_path,
                                                const std::string& abs_project) {
  if (taken.size == info.size && taken.modifiedNs == info.mtime_ns) return std::nullopt;
  if (!base::StaysInside(abs_project, source_path)) return std::nullopt;
  const contract::FileRead file = contract::DigestOnce(source_path);
  if (file.error || file.sha256 == taken.digest) return std::nullopt;
  return JudgedObject(*file.text);
}

bool Changed(std::string_view project, std::string_view path, std::string_view operation,
             const contract::Domain& row, const std::string& cwd) {
  const std::string abs_project =
      base::AbsPath(project.empty() ? "." : project, cwd.empty() ? base::CurrentDir() : cwd);
  const std::string source_path = base::JoinPaths(abs_project, contract::WorklistSuggestedSourcePath(path));
  const std::string evidence_path = contract::ResolveEvidenceFile(abs_project, path);
  std::optional<base::FileInfo> source_info = base::StatIfExists(source_path);
  if (!source_info || !source_info->IsRegular()) return false;
  // The evidence's record is read with its other facts (the gap report has them already).
  const EvidenceFacts facts = CachedEvidenceFacts(
      evidence_path, [&] { return EvidenceFactsOf(ReadEvidenceToJudge(evidence_path, abs_project)); });
  if (facts.state == EvidenceRead::State::kOutsideRoot) return false;
  if (facts.importedSource) {
    // Evidence edited since its import is restored from its source as it stands, however the
    // source compares with what was taken.
    std::optional<nlohmann::json> source =
        facts.editedSinceImport ? SoundSourceObject(source_path, abs_project)
                                : ChangedSinceTaken(*facts.importedSource, *source_info, source_path, abs_project);
    return source && verify::VerifyEvidenceArtifact(project, path, operation, *source, row, cwd).empty();
  }
  // Evidence imported before imports recorded their sources: a source written after it that holds
  // other content. Both are read whole, so that a change to any member counts.
  if (source_info->mtime_ns <= WrittenAt(evidence_path)) return false;
  const EvidenceRead source = ReadEvidence(source_path, abs_project);
  if (source.state != EvidenceRead::State::kParsed || !source.document->is_object()) return false;
  const EvidenceRead evidence = ReadEvidence(evidence_path, abs_project);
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
