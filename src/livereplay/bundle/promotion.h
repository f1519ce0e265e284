// The move of parity matrix domains from "covered" to "verified". The promotion audit is a
// read-only scan: from the evidence scan and the matrix statuses it decides, per catalog domain,
// whether the domain can be promoted and lists the matrix updates. The matrix promotion is an
// approval-gated apply stage that passes the matrix contract, the audit and the evidence bundle
// verification as gates, in that order, and on an approved execute rewrites the matrix through
// ApplyMatrixUpdates. `cwd` is the command's working folder (the process's
// when empty).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/parity_matrix.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::verify {
struct EvidenceResult;
}  // namespace vellora::livereplay::verify

namespace vellora::livereplay::bundle {

inline constexpr std::string_view kPromotionMode = contract::ScanWord(contract::Stage::kPromotion);
inline constexpr std::string_view kMatrixPromotionMode = "setup-svc-live-replay-matrix-promotion-apply";

// JSON: "domain", "fromStatus", "toStatus", "reason".
struct MatrixUpdate {
  std::string domain;
  std::string fromStatus;
  std::string toStatus;
  std::string reason;
};

// JSON in field order; "verifiedOperations" always a list; "blockingOperations" and
// "failedEvidence" left out when empty.
struct PromotionDomain {
  std::string domain;
  std::string currentMatrixStatus;
  std::string evidenceStatus;
  std::string recommendedStatus;
  bool canPromote = false;
  contract::StringList verifiedOperations;
  contract::StringList blockingOperations;
  contract::StringList failedEvidence;
};

struct PromotionTotals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t promotableDomains = 0;
  int64_t promotableOperations = 0;
  int64_t blockedDomains = 0;
  int64_t blockedOperations = 0;
  int64_t missingDomains = 0;
  int64_t missingOperations = 0;
  int64_t failedOperations = 0;
};

// JSON in field order; "matrixUpdates" null when none; "blockingIssues" left out when empty.
struct PromotionResult {
  std::string mode{kPromotionMode};
  std::string project;
  bool readOnly = true;
  std::string status;  // "passed", "partial" or "blocked"
  std::string manifestPath;
  PromotionTotals totals;
  std::vector<PromotionDomain> domains;
  std::vector<MatrixUpdate> matrixUpdates;
  contract::StringList blockingIssues;
  contract::StringList notes;
};

struct MatrixPromotionTotals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t candidateUpdates = 0;
  int64_t appliedUpdates = 0;
  int64_t blockedUpdates = 0;
};

// JSON in field order; "matrixUpdates", "updatedDomains", "blockingIssues" and "warnings" left
// out when empty.
struct MatrixPromotionApplyResult : contract::ApplyHead {
  std::string matrixPath;
  contract::MatrixContract matrixContract;
  MatrixPromotionTotals totals;
  std::vector<MatrixUpdate> matrixUpdates;
  contract::StringList updatedDomains;
  contract::StringList blockingIssues;
  contract::StringList warnings;
  contract::StringList nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const MatrixUpdate& update);
nlohmann::ordered_json ToJSON(const PromotionDomain& domain);
nlohmann::ordered_json ToJSON(const PromotionResult& result);
nlohmann::ordered_json ToJSON(const MatrixPromotionApplyResult& result);

// The promotion audit. Throws the evidence scan's error (an unreadable or invalid manifest).
PromotionResult BuildPromotionResult(std::string_view project, std::string_view manifest_arg,
                                     const std::string& cwd = "");

// The promotion audit over `evidence`, an evidence scan of the same project and manifest made in
// the same command (so a caller that already holds one does not read the tree again). Never throws.
PromotionResult BuildPromotionResult(std::string_view project, const verify::EvidenceResult& evidence,
                                     const std::string& cwd = "");

// The matrix promotion. Throws only the approval refusal (after the matrix contract was read,
// before any gate); every other outcome is a status with its blocking issues.
MatrixPromotionApplyResult BuildMatrixPromotionApplyResult(std::string_view project,
                                                           std::string_view manifest_arg, bool execute,
                                                           std::string_view approval,
                                                           const std::string& cwd = "");

// Sets "status" to "verified" in the matrix at `path` for every update (indexed by normalised
// domain, the later of two winning), checking each domain's current status (status, else
// currentStatus, trimmed and lower-cased) against the update's fromStatus first. Other keys,
// elements of "domains" that are not objects and exact integers are kept; the keys come out
// sorted. The file is replaced atomically (mode kept) only when every update applies, and never
// through a symbolic link or outside `root` (the project when the matrix lies in it, else the
// matrix's folder). Returns the updated domains in file order. Throws Error "cannot read <path>:
// ...", "invalid JSON in <path>: ...", "missing domains in <path>", "<domain>: current status
// <s|(missing)> does not match expected <from>", "<domain>: unsupported promotion target <to>",
// "missing domains for matrix updates: <a,b>", "refusing to write <path>: ..." or "cannot write
// <path>: ...", having changed nothing.
contract::StringList ApplyMatrixUpdates(const contract::TreeWriter& writer, const std::string& path,
                                        const std::vector<MatrixUpdate>& updates, const std::string& root);

}  // namespace vellora::livereplay::bundle
