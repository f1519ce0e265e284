// The normalized-diff stage (`vellora apply vador [project] setup-svc-live-replay-normalized-diff
// [manifest] [--dry-run|--execute --approval <phrase>]`): for every operation of the evidence
// manifest, verifies its setup-svc and MetadataService snapshots, compares them table by table
// and, when executing with the phrase, writes the operation's normalized-diff.json, sets its
// manifest `normalizedDiffStatus` and rewrites the manifest when nothing blocks. Each diff written
// records the digests of the snapshot bytes it compared ("snapshotDigests"), which binds it to them. It works on the
// project's files only. Evidence entries are read and written only inside the project. The two
// snapshots of an operation are read one after the other, each reduced to the canonical row
// texts of its required tables (compare.h) before the next is read.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/diff/compare.h"

namespace vellora::livereplay::diff {

inline constexpr std::string_view kNormalizedDiffMode = contract::ApplyWord(contract::Stage::kNormalizedDiff);

struct NormalizedDiffOperation {
  std::string operation;
  std::string status;  // "clean", "dirty" or "blocked"
  std::string diffFile;
  int64_t differences = 0;
  contract::StringList blockingIssues;  // left out when empty
};

struct NormalizedDiffDomain {
  std::string domain;
  std::string status;
  std::vector<NormalizedDiffOperation> operations;  // null when empty
};

struct NormalizedDiffTotals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t diffFiles = 0;
  int64_t writtenFiles = 0;
  int64_t cleanOperations = 0;
  int64_t dirtyOperations = 0;
  int64_t blockedOperations = 0;
};

// JSON: generateDiffs, then the three audits.
struct NormalizedDiffCommands : contract::ManifestAuditCommands {
  std::string generateDiffs;
};

struct NormalizedDiffApplyResult : contract::ApplyHead {
  NormalizedDiffTotals totals;
  std::optional<std::vector<NormalizedDiffDomain>> domains;  // null when none
  contract::StringList blockingIssues;
  contract::StringList warnings;
  NormalizedDiffCommands nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const NormalizedDiffApplyResult& result);

// The diff of one manifest operation and its result entry; no artifact when it is blocked.
struct OperationDiff {
  std::optional<DiffArtifact> artifact;
  NormalizedDiffOperation entry;
};

// Writes the artifact to the `diffFile` entry resolved against the project, inside the project.
void WriteDiffArtifact(const contract::TreeWriter& writer, std::string_view project, std::string_view diff_file,
                       const DiffArtifact& artifact);

// The stage. Throws only "refusing to write setup-svc normalized diff evidence without --approval
// <phrase>" (executing without the exact phrase, before anything is read) and the manifest's read
// error; every other problem is a blocking issue of the result.
NormalizedDiffApplyResult BuildNormalizedDiffApplyResult(std::string_view project,
                                                         std::string_view manifest_arg, bool execute,
                                                         std::string_view approval,
                                                         const std::string& cwd = "");

}  // namespace vellora::livereplay::diff
