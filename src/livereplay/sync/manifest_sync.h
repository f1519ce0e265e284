// The manifest-sync stage (`vellora apply vador [project] setup-svc-live-replay-manifest-sync
// [manifest] [--dry-run|--execute --approval <phrase>]`): derives the five status fields of every
// catalog operation of the evidence manifest, and the manifest's top-level `status`, from the
// evidence files themselves, so the strict evidence verification can run without hand edits. A
// dry run only reports; an approved execute rewrites manifest.json (atomically, through the
// shared manifest writer) when the manifest itself is valid. Evidence files are only read.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/sync/artifact_status.h"

namespace vellora::livereplay::sync {

inline constexpr std::string_view kManifestSyncMode = contract::ApplyWord(contract::Stage::kManifestSync);

struct ManifestSyncTotals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t artifactFiles = 0;
  int64_t passedArtifacts = 0;
  int64_t pendingArtifacts = 0;
  int64_t failedArtifacts = 0;
  int64_t passedOperations = 0;
  int64_t pendingOperations = 0;
  int64_t failedOperations = 0;
  int64_t updatedOperations = 0;
  int64_t writtenFiles = 0;
};

struct ManifestSyncDomain {
  std::string domain;
  std::string status;  // the worst of its operations: "failed", "pending", "passed"
  std::vector<ManifestSyncOperation> operations;
};

// JSON: syncManifest, then the three audits.
struct ManifestSyncCommands : contract::ManifestAuditCommands {
  std::string syncManifest;
};

// JSON in field order: the head, `totals`, the nine counters again at the top level, `domains`,
// `blockingIssues` and `warnings` (left out when empty), `nextCommands`, `notes`.
// status: blocked_invalid_manifest, failed_evidence, pending_evidence, passed, blocked_manifest_write
struct ManifestSyncApplyResult : contract::ApplyHead {
  ManifestSyncTotals totals;
  std::vector<ManifestSyncDomain> domains;
  contract::StringList blockingIssues;
  contract::StringList warnings;
  ManifestSyncCommands nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const ManifestSyncApplyResult& result);

// The stage. Throws only "refusing to sync setup-svc live replay manifest without --approval
// <phrase>" (executing without the exact phrase, before anything is read) and the manifest's read
// error (missing, unreadable, not JSON, not an object; a manifest holding null reads as {}).
// Manifest problems are blocking issues ("blocked_invalid_manifest", nothing written); a failed
// rewrite is "blocked_manifest_write" with the error's text, the old manifest left as it was.
// Relative paths are taken from `cwd` (the process's folder when empty).
ManifestSyncApplyResult BuildManifestSyncApplyResult(std::string_view project, std::string_view manifest_arg,
                                                     bool execute, std::string_view approval,
                                                     const std::string& cwd = "");

}  // namespace vellora::livereplay::sync
