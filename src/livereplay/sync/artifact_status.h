// How the manifest sync judges one operation of the evidence manifest: the status of each
// evidence file the contract asks for ("passed", "pending" or "failed", decided by the strict
// artifact verifier), the setup-svc / MetadataService table-set cross-check, and the five status
// fields of the manifest's operation entry brought in line with those statuses. Evidence files
// are only read, and only inside the project; a file that cannot be read never throws here.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/verify/evidence_scan.h"

namespace vellora::livereplay::sync {

// JSON in field order; `issues` left out when empty.
struct ManifestSyncArtifactStatus {
  std::string artifactType;
  std::string field;
  std::string file;
  std::string status;  // "passed", "pending" or "failed"
  contract::StringList issues;
};

// JSON in field order; `artifactStatuses` null when the manifest has no entry for the operation,
// `issues` left out when empty.
struct ManifestSyncOperation {
  std::string operation;
  std::string status;  // "passed", "pending" or "failed"
  bool updated = false;
  std::optional<std::vector<ManifestSyncArtifactStatus>> artifactStatuses;
  contract::StringList issues;
};

nlohmann::ordered_json ToJSON(const ManifestSyncArtifactStatus& status);
nlohmann::ordered_json ToJSON(const ManifestSyncOperation& operation);

// The manifest operation field carrying an artifact type's status: setupSvcEvidenceStatus,
// metadataServiceEvidenceStatus, queryEvidenceStatus, normalizedDiffStatus, cleanupStatus for the
// five types (compared normalised); any other type as given followed by "Status".
std::string ManifestSyncArtifactField(std::string_view artifact_type);

// The status of the contract file `contractFile` of `operation`. `entries` maps contract paths to
// the manifest's listed entries (EvidenceFileMap of the absolute project). Not
// listed: "pending", "missing evidenceFiles entry"; no file: "pending", "missing artifact file";
// any other read failure (a folder, no permission, a path leading out of the project): "failed",
// "unreadable artifact file"; not JSON: "failed", "invalid JSON"; an object whose first text of
// status/evidenceStatus is "pending" in any letter case: "pending", "artifact status pending";
// otherwise the scan's verdict through `judge` (the operation's judge, given the operation's
// files in the contract's order): its codes ("failed"), a normalized diff's staleness included,
// or "passed". The snapshot tables of a file that passed are stored in `tables` when given.
// Relative paths are taken from `cwd` (the process's folder when empty).
ManifestSyncArtifactStatus ManifestSyncArtifactStatusForFile(verify::OperationJudge& judge, std::string_view project,
                                                             std::string_view contract_file,
                                                             const std::map<std::string, std::string>& entries,
                                                             verify::TableSet* tables = nullptr,
                                                             const std::string& cwd = "");

// The record of catalog operation `operation` of catalog domain `domain`, with `manifestOperation`
// the manifest's entry for it (null when there is none: "failed", "missing manifest operation").
// Sets each status field of the entry whose trimmed, lower-cased text differs from its
// artifact's status to that status (`updated` then true); touches nothing else.
ManifestSyncOperation BuildManifestSyncOperation(std::string_view project, std::string_view operation,
                                                 nlohmann::json* manifest_operation,
                                                 const contract::Domain& domain, const std::string& cwd = "");

}  // namespace vellora::livereplay::sync
