// The evidence bundle: outputs/setup-svc-live-replay/evidence-bundle.json freezes the SHA-256 digest
// and size of the manifest and of every evidence file a passed evidence scan accepted, so that a
// later matrix promotion can prove the evidence has not changed since. Three operations: the
// approval-gated apply stage that computes (and on an approved execute writes) the bundle, the
// read-only verification that recomputes it and compares it with the stored file, and the scan
// that reports the verification with copy-ready next commands. `cwd` is the command's working
// folder (the process's when empty); relative project and manifest paths are read from it.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::verify {
struct EvidenceResult;
}  // namespace vellora::livereplay::verify

namespace vellora::livereplay::bundle {

inline constexpr std::string_view kEvidenceBundleMode = contract::ScanWord(contract::Stage::kEvidenceBundle);

// One hashed file. JSON in field order; "domain" and "operation" left out when empty.
struct EvidenceBundleFile {
  std::string path;          // contract form of the file as listed
  std::string artifactType;  // "manifest", or the normalised artifact type of the file name
  std::string domain;        // catalog name; empty for the manifest
  std::string operation;     // trimmed, lower-cased; empty for the manifest
  std::string sha256;        // "sha256:" + 64 lower-case hex digits
  int64_t bytes = 0;
};

struct EvidenceBundleTotals {
  int64_t manifestFiles = 0;
  int64_t artifactFiles = 0;
  int64_t evidenceFiles = 0;
  int64_t verifiedDomains = 0;
  int64_t verifiedOperations = 0;
  int64_t totalBytes = 0;
  int64_t writtenFiles = 0;
};

// JSON: writeBundle, then the three audits.
struct EvidenceBundleCommands : contract::ManifestAuditCommands {
  std::string writeBundle;
};

// The apply stage's result and the content of a written bundle. JSON in field order; "files",
// "blockingIssues" and "warnings" left out when empty.
struct EvidenceBundleApplyResult : contract::ApplyHead {
  std::string bundlePath;
  std::string contractVersion;
  std::string contractFingerprint;
  std::string evidenceTreeId;  // the project's evidence tree identity; left out when it has none
  std::string evidenceStatus;
  EvidenceBundleTotals totals;
  std::vector<EvidenceBundleFile> files;
  contract::StringList blockingIssues;
  contract::StringList warnings;
  EvidenceBundleCommands nextCommands;
  contract::StringList notes;
};

// JSON: "status", "bundlePath", "manifestPath", "evidenceStatus" and "issues" (both left out
// when empty).
struct EvidenceBundleVerification {
  std::string status;  // "passed", "missing", "blocked" or "stale"
  std::string bundlePath;
  std::string manifestPath;
  std::string evidenceStatus;
  contract::StringList issues;
};

// JSON in field order; "blockingIssues" left out when empty.
struct EvidenceBundleScanResult {
  std::string mode{kEvidenceBundleMode};
  std::string project;
  bool readOnly = true;
  std::string status;
  std::string manifestPath;
  std::string bundlePath;
  EvidenceBundleVerification bundle;
  contract::StringList blockingIssues;
  EvidenceBundleCommands nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const EvidenceBundleFile& file);
nlohmann::ordered_json ToJSON(const EvidenceBundleTotals& totals);
nlohmann::ordered_json ToJSON(const EvidenceBundleCommands& commands);
nlohmann::ordered_json ToJSON(const EvidenceBundleApplyResult& result);
nlohmann::ordered_json ToJSON(const EvidenceBundleVerification& verification);
nlohmann::ordered_json ToJSON(const EvidenceBundleScanResult& result);

// A stored bundle decoded into its record: unknown keys ignored, absent or null ones left empty.
// Throws Error "<key>: expected <type>, found <kind>" for a value of the wrong JSON type.
EvidenceBundleApplyResult DecodeEvidenceBundle(const nlohmann::json& value);

// <project>/outputs/setup-svc-live-replay/evidence-bundle.json (joined and cleaned).
std::string EvidenceBundlePath(std::string_view project);

// The four next commands for project path `project` and manifest path `manifestPath`.
EvidenceBundleCommands EvidenceBundleNextCommands(std::string_view project, std::string_view manifest_path);

// One entry: the file at `readPath` hashed while it streams (memory flat in its size). Throws
// Error "cannot read bundle file <listed>: <system error>".
EvidenceBundleFile BuildEvidenceBundleFile(std::string_view project, const std::string& read_path,
                                           std::string_view listed, std::string_view artifact_type,
                                           std::string_view domain, std::string_view operation);

// The apply stage. Throws the approval refusal (nothing read), the evidence scan's error, or the
// manifest reader's error; every other outcome is a status of the result. Writes the bundle
// (atomically, inside the project) only on an approved execute with passed, readable evidence.
EvidenceBundleApplyResult BuildEvidenceBundleApplyResult(std::string_view project,
                                                         std::string_view manifest_arg, bool execute,
                                                         std::string_view approval,
                                                         const std::string& cwd = "");

// The apply stage over `evidence`, an evidence scan of the same project and manifest made in the
// same command; otherwise as above (the scan's error cannot arise).
EvidenceBundleApplyResult BuildEvidenceBundleApplyResult(std::string_view project,
                                                         std::string_view manifest_arg, bool execute,
                                                         std::string_view approval,
                                                         const verify::EvidenceResult& evidence,
                                                         const std::string& cwd = "");

// The stored bundle against a recomputed dry run. Never throws; writes nothing.
EvidenceBundleVerification VerifyEvidenceBundle(std::string_view project, std::string_view manifest_arg,
                                                const std::string& cwd = "");

// The same, the dry run computed from `evidence`, an evidence scan of the same project and manifest
// made in the same command, instead of a fresh scan.
EvidenceBundleVerification VerifyEvidenceBundle(std::string_view project, std::string_view manifest_arg,
                                                const verify::EvidenceResult& evidence,
                                                const std::string& cwd = "");

EvidenceBundleScanResult BuildEvidenceBundleScanResult(std::string_view project,
                                                       std::string_view manifest_arg,
                                                       const std::string& cwd = "");

}  // namespace vellora::livereplay::bundle
