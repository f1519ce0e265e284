// The completion audit: is the setup-svc live replay goal finished, and if not, what blocks it
// and what is to be run next. Six gates run in a fixed order (parity matrix contract, replay test
// evidence contract, live replay evidence, promotion audit, evidence bundle, matrix status); the
// first gate that fails decides the status. Every catalog domain gets a completion status, the
// failed evidence is gathered with its repair plans, and the status picks fixed next actions and
// copy-ready next commands. The audit writes no file, calls no service and never fails: every
// problem is a gate status and blocking issues. `cwd` is the command's working folder (the
// process's when empty); relative project and manifest paths are read from it.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "livereplay/completion/repair_plan.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/parity_matrix.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/test_evidence.h"
#include "livereplay/evidence/datasource_readiness.h"
#include "livereplay/import/repair_queues.h"

namespace vellora::livereplay::verify {
struct EvidenceResult;
}  // namespace vellora::livereplay::verify

namespace vellora::livereplay::bundle {
struct PromotionResult;
}  // namespace vellora::livereplay::bundle

namespace vellora::livereplay::completion {

inline constexpr std::string_view kCompletionAuditMode =
    contract::ScanWord(contract::Stage::kCompletionAudit);

// The eight status words of the audit.
inline constexpr std::string_view kCompletionPassed = "passed";
inline constexpr std::string_view kCompletionBlockedMatrixContract = "blocked_parity_matrix_contract";
inline constexpr std::string_view kCompletionBlockedTestEvidence = "blocked_test_evidence_contract";
inline constexpr std::string_view kCompletionMissingEvidence = "blocked_missing_live_replay_evidence";
inline constexpr std::string_view kCompletionBlockedEvidence = "blocked_live_replay_evidence";
inline constexpr std::string_view kCompletionBlockedPromotion = "blocked_promotion_audit";
inline constexpr std::string_view kCompletionBlockedBundle = "blocked_evidence_bundle";
inline constexpr std::string_view kCompletionReadyForMatrixUpdate = "ready_for_matrix_status_update";

// JSON, all integers, in this order.
struct CompletionAuditTotals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t matrixVerifiedDomains = 0;
  int64_t matrixCoveredDomains = 0;
  int64_t matrixNonVerifiedDomains = 0;  // "covered" counts here too
  int64_t evidenceVerifiedDomains = 0;
  int64_t evidenceVerifiedOperations = 0;
  int64_t promotableDomains = 0;
  int64_t promotableOperations = 0;
  int64_t completedDomains = 0;
  int64_t completedOperations = 0;
  int64_t blockedDomains = 0;
  int64_t failedEvidenceTotal = 0;
  int64_t repairQueueCount = 0;
};

// A gate's summary: key -> integer or text, printed as a JSON object with its keys ascending.
using CompletionGateSummary = std::map<std::string, std::variant<int64_t, std::string>>;

// JSON, in this order: name, status, blocking, evidence, summary (left out when empty),
// nextAction (left out when empty).
struct CompletionAuditGate {
  std::string name;  // "matrix_contract", "test_evidence_contract", "live_replay_evidence",
                     // "promotion_audit", "evidence_bundle" or "matrix_status"
  std::string status;
  bool blocking = false;
  std::string evidence;
  CompletionGateSummary summary;
  std::string nextAction;
};

// A gate as filed under its name. JSON: status, blocking, evidence and nextAction (both left out
// when empty).
struct CompletionGateStatus {
  std::string status;
  bool blocking = false;
  std::string evidence;
  std::string nextAction;
};

// JSON in field order; verifiedOperations, blockingOperations and failedEvidence left out when
// empty, repairPlan when absent (it is present exactly when failedEvidence is not empty).
struct CompletionAuditDomain {
  std::string domain;
  std::string matrixStatus;
  std::string evidenceStatus;
  std::string recommendedStatus;
  bool canPromote = false;
  std::string completionStatus;  // "complete", "ready_for_matrix_update", "waiting_live_replay_evidence",
                                 // "missing_live_replay_evidence", "matrix_status_<s>" or "blocked_<s>"
  contract::StringList verifiedOperations;
  contract::StringList blockingOperations;
  contract::StringList failedEvidence;  // "<domain>/<operation>: <item>"
  std::optional<CompletionRepairPlan> repairPlan;
};

// JSON in field order; contractVersion, contractFingerprint, gateStatuses, gateSummaries,
// blockingIssues, failedEvidence and nextCommands left out when empty; nextActions always a list.
// Its operatorPacket, printed after gateSummaries, is a digest of the result printed from the
// result's own values (they are not copied), in field order: status, manifestPath, gateStatuses,
// gateSummaries, failedEvidence (the three left out when empty), failedEvidenceTotal,
// repairQueueCount, repairPlan, repairQueues (the failed evidence summary's, left out when empty),
// failedEvidenceSummary, blockingIssues (left out when empty), the ten counts matrixVerifiedDomains,
// matrixCoveredDomains, matrixNonVerifiedDomains, evidenceVerifiedDomains,
// evidenceVerifiedOperations, promotableDomains, promotableOperations, blockedDomains,
// completedDomains and completedOperations, domains, metadataServiceDatasource, nextActions and
// nextCommands (domains and the last two left out when empty).
struct CompletionAuditResult {
  std::string mode{kCompletionAuditMode};
  std::string project;
  bool readOnly = true;
  std::string status{kCompletionPassed};
  std::string manifestPath;
  std::string contractVersion;
  std::string contractFingerprint;
  contract::MatrixContract matrixContract;
  contract::TestEvidence testEvidenceContract;
  CompletionAuditTotals totals;
  std::vector<CompletionAuditGate> gates;
  std::map<std::string, CompletionGateStatus> gateStatuses;
  std::map<std::string, CompletionGateSummary> gateSummaries;
  evidence::DatasourceReadiness metadataServiceDatasource;
  std::vector<CompletionAuditDomain> domains;  // catalog order
  contract::StringList blockingIssues;
  contract::StringList failedEvidence;  // every domain's lines, trimmed, de-duplicated
  int64_t failedEvidenceTotal = 0;
  int64_t repairQueueCount = 0;
  CompletionRepairPlan repairPlan;
  CompletionFailedEvidenceSummary failedEvidenceSummary;
  contract::StringList nextActions;
  contract::StringList nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const CompletionAuditTotals& totals);
nlohmann::ordered_json ToJSON(const CompletionGateSummary& summary);
nlohmann::ordered_json ToJSON(const CompletionAuditGate& gate);
nlohmann::ordered_json ToJSON(const CompletionGateStatus& status);
nlohmann::ordered_json ToJSON(const CompletionAuditDomain& domain);

// Puts the domain record's members, in the order of its JSON form, through `out`, a record writer
// (jsonx/record_tree.h).
template <class Out>
void PutMembers(Out& out, const CompletionAuditDomain& d) {
  out.PutText("domain", d.domain);
  out.PutText("matrixStatus", d.matrixStatus);
  out.PutText("evidenceStatus", d.evidenceStatus);
  out.PutText("recommendedStatus", d.recommendedStatus);
  out.PutBool("canPromote", d.canPromote);
  out.PutText("completionStatus", d.completionStatus);
  if (!d.verifiedOperations.empty()) out.PutTexts("verifiedOperations", d.verifiedOperations);
  if (!d.blockingOperations.empty()) out.PutTexts("blockingOperations", d.blockingOperations);
  if (!d.failedEvidence.empty()) out.PutTexts("failedEvidence", d.failedEvidence);
  if (d.repairPlan) out.PutRecord("repairPlan", [&](auto& plan) { PutMembers(plan, *d.repairPlan); });
}
nlohmann::ordered_json ToJSON(const CompletionAuditResult& result);

// Prints ToJSON(result) in the house form (two-space indentation, a final line feed) without
// building it.
void PrintCompletionAudit(std::ostream& out, const CompletionAuditResult& result);

// The steps of the audit, each usable on its own.

// One record per catalog domain, in catalog order, from the matrix statuses (normalised domain ->
// status) and, when given, the evidence scan and the promotion audit; completion status by the
// first rule that holds: complete, ready_for_matrix_update, waiting_live_replay_evidence (no
// scan), missing_live_replay_evidence (no scan entry), matrix_status_<matrix status>,
// blocked_<evidence status>.
std::vector<CompletionAuditDomain> CompletionDomains(
    const std::vector<contract::Domain>& catalog, const std::map<std::string, std::string>& matrix_statuses,
    const verify::EvidenceResult* evidence, const bundle::PromotionResult* promotion);
// The same records from results the caller gives up: the lists the records file are taken rather
// than copied, and both results are left empty.
std::vector<CompletionAuditDomain> CompletionDomains(
    const std::vector<contract::Domain>& catalog, const std::map<std::string, std::string>& matrix_statuses,
    std::optional<verify::EvidenceResult>&& evidence, std::optional<bundle::PromotionResult>&& promotion);

// Fills the result's failed evidence, its summary, counts and repair plan, and the repair plan of
// every domain record with failed evidence (from that record's own lines, repeats kept).
void CompletionAttachFailedEvidence(CompletionAuditResult& result, std::string_view project,
                                    std::string_view manifest_path);

// The one to three fixed next actions for a status word; none for a word outside the eight.
contract::StringList CompletionNextActions(std::string_view status);

// The copy-ready next commands for the final status: five for blocked_evidence_bundle, four for
// ready_for_matrix_status_update, the evidence-collection commands of a gap report built with no
// options for blocked_live_replay_evidence (none when it fails or finds no manifest), else none.
// With `staleDiffs` (a normalized diff no longer bound to its snapshots) or `imports` (the
// import of changed capture sources, changed_sources.h) and blocked_live_replay_evidence, the
// imports, then the diff's dry run and approved run, the evidence scan, the bundle's approved
// run, the promotion audit and this audit come first: an imported snapshot makes its diff stale.
contract::StringList CompletionNextCommands(std::string_view project, std::string_view manifest_arg,
                                            std::string_view status, const std::string& cwd = "",
                                            bool stale_diffs = false,
                                            const contract::StringList& imports = {});

// The road from a manifest where the workspace lays it out that cannot be read (not JSON, a
// folder, unreadable): the step that moves it aside, then the workspace's road, which lays it out
// again from the evidence that stands. None for a manifest elsewhere.
contract::StringList CompletionUnreadableManifestCommands(std::string_view project,
                                                          std::string_view manifest_arg,
                                                          const std::string& cwd = "");

// True when a failed evidence line names a stale normalized diff.
bool CompletionStaleDiffs(const contract::StringList& failed_evidence);

// Each command trimmed; blank ones and repeats dropped; order kept.
contract::StringList CompletionDedupedCommands(const contract::StringList& commands);

// Files every gate's status record and summary (built from the result's final values) under its
// name.
void CompletionAttachGateSummaries(CompletionAuditResult& result);

// The audit of `project` (as given) with the manifest named by `manifestArg` (the default
// manifest when blank). Never throws for what it finds: a missing or broken matrix, test
// evidence or manifest is a status. Writes nothing.
CompletionAuditResult BuildCompletionAuditResult(std::string_view project, std::string_view manifest_arg,
                                                 const std::string& cwd = "");

}  // namespace vellora::livereplay::completion
