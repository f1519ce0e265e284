/*
 * Turns run names into numbers and uses them to pick, from one folder, the file of the highest run
 * with a given suffix. A folder that cannot be resolved inside the project gives the same "" as
 * one without a match.
 */
#include "livereplay/contract/apply_runs.h"

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"

namespace vellora::livereplay::contract {

uint64_t ApplyRunNumber(std::string_view name) {
  if (!name.starts_with(kApplyRunFolderPrefix)) return 0;
  name.remove_prefix(kApplyRunFolderPrefix.size());
  // Eighteen digits stay below 10^18, which fits in 64 bits, so the sum below cannot overflow.
  if (name.empty() || name.size() > 18) return 0;
  uint64_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

std::string LatestApplyRunFile(std::string_view project, std::string_view directory, std::string_view suffix,
                               const std::string& cwd) {
  std::string folder;
  try {
    folder = ContainedPath(std::string(project), ResolveEvidenceFile(project, directory), "read", cwd);
  } catch (const Error&) {
    return "";
  }
  uint64_t latest = 0;
  std::string name;
  for (const base::DirEntry& entry : base::ReadDirOrError(folder).entries) {
    if (entry.type != base::DirEntry::Type::kRegular || !entry.name.ends_with(suffix)) continue;
    const uint64_t n = ApplyRunNumber(std::string_view(entry.name).substr(0, entry.name.size() - suffix.size()));
    // Compared as numbers, so run-10 beats run-9. Starting from 0, the strict test also passes
    // over names that ApplyRunNumber rejects.
    if (n > latest) {
      latest = n;
      name = entry.name;
    }
  }
  return name.empty() ? "" : base::JoinPaths(directory, name);
}

std::string LatestApplyHydratePacket(std::string_view project, std::string_view directory, const std::string& cwd) {
  return LatestApplyRunFile(project, directory, kApplyHydrateSuffix, cwd);
}

}  // namespace vellora::livereplay::contract
