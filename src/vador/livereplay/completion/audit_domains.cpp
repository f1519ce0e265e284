// The completion audit's domain records and the failed evidence gathered from them.
#include "base/unicode.h"
#include "vador/domain_vocabulary.h"
#include "vador/livereplay/bundle/promotion.h"
#include "vador/livereplay/completion/audit.h"
#include "vador/livereplay/planning/shared.h"
#include "vador/livereplay/verify/evidence_scan.h"
#include "vador/values.h"

namespace vellora::vador {
namespace {

// The entries of `items` filed under their normalised domain; a later entry replaces an earlier one.
template <class Item>
std::map<std::string, const Item*> ByDomain(const std::vector<Item>& items) {
  // The map points into `items`, so the vector must outlive it and must not grow or be reordered
  // in the meantime.
  std::map<std::string, const Item*> out;
  for (const Item& item : items) out[normalizeDomain(item.domain)] = &item;
  return out;
}

template <class Item>
const Item* Find(const std::map<std::string, const Item*>& items, const std::string& key) {
  auto it = items.find(key);
  return it == items.end() ? nullptr : it->second;
}

// "<domain>/<operation>: <item>" for every missing, then failed, item of each failed operation.
StringList EvidenceLines(const setupSvcLiveReplayEvidenceDomain& domain) {
  StringList lines;
  for (const auto& op : domain.failedOperations) {
    for (const StringList* items : {&op.missingEvidence, &op.failedEvidence}) {
      for (const std::string& item : *items)
        lines.push_back(domain.domain + "/" + op.operation + ": " + item);
    }
  }
  return lines;
}

// Picks the completion status by the first branch that fits, so their order matters. It reads
// matrixStatus, canPromote and blockingOperations, which must be filled beforehand. The two
// favourable branches leave the blocking operations as they are; the others make sure that the
// list is filled from the row or the evidence where it would be empty.
void SetCompletionStatus(setupSvcLiveReplayCompletionAuditDomain& d, const setupSvcLiveReplayDomain& row,
                         const setupSvcLiveReplayEvidenceDomain* evidence, bool scanned) {
  // No evidence entry reads as an empty status. The branches that dereference `evidence` first
  // require a "verified" or non-blank status, which proves the pointer is not null.
  const std::string status = evidence == nullptr ? "" : evidence->status;
  // Both sides saying "verified" is not enough: with 4 operations in the row and 3 verified, the
  // domain is not complete. If it cannot be promoted either, it ends as "matrix_status_verified".
  if (d.matrixStatus == "verified" && status == "verified" &&
      evidence->verifiedOperations.size() == row.operations.size()) {
    d.completionStatus = "complete";
  } else if (status == "verified" && d.canPromote) {
    d.completionStatus = "ready_for_matrix_update";
  } else if (!scanned) {
    // Without a scan nothing is known about any operation, so the whole row replaces the
    // promotion's list.
    d.completionStatus = "waiting_live_replay_evidence";
    d.blockingOperations = row.operations;
  } else if (base::TrimSpace(status).empty()) {
    // A scan took place but has no entry, or a blank status, for this domain.
    d.completionStatus = "missing_live_replay_evidence";
    d.blockingOperations = row.operations;
  } else if (status == "verified") {
    d.completionStatus = "matrix_status_" + d.matrixStatus;
    if (d.blockingOperations.empty()) d.blockingOperations = row.operations;
  } else {
    // An evidence status of "partial" would give "blocked_partial". Operations named by the
    // promotion take precedence over those derived from the evidence.
    d.completionStatus = "blocked_" + status;
    if (d.blockingOperations.empty()) d.blockingOperations = setupSvcLiveReplayBlockingOperations(*evidence);
  }
}

}  // namespace

// Gives one audit domain per catalog row, in catalog order. Either pointer may be null: null
// evidence means that no scan was made, null promotion that there are no promotion results. The
// keys of `matrixStatuses` must be normalised domains, since they are looked up in that form.
std::vector<setupSvcLiveReplayCompletionAuditDomain> setupSvcLiveReplayCompletionDomains(
    const std::vector<setupSvcLiveReplayDomain>& catalog,
    const std::map<std::string, std::string>& matrixStatuses,
    const setupSvcLiveReplayEvidenceResult* evidence, const setupSvcLiveReplayPromotionResult* promotion) {
  std::map<std::string, const setupSvcLiveReplayEvidenceDomain*> evidenceDomains;
  if (evidence != nullptr) evidenceDomains = ByDomain(evidence->domains);
  std::map<std::string, const setupSvcLiveReplayPromotionDomain*> promotionDomains;
  if (promotion != nullptr) promotionDomains = ByDomain(promotion->domains);

  std::vector<setupSvcLiveReplayCompletionAuditDomain> out;
  out.reserve(catalog.size());
  for (const setupSvcLiveReplayDomain& row : catalog) {
    const std::string key = normalizeDomain(row.domain);
    const setupSvcLiveReplayEvidenceDomain* e = Find(evidenceDomains, key);
    const setupSvcLiveReplayPromotionDomain* p = Find(promotionDomains, key);
    setupSvcLiveReplayCompletionAuditDomain d;
    d.domain = row.domain;
    auto status = matrixStatuses.find(key);
    // A domain that the matrix does not list counts as "covered", not as verified, so it cannot
    // come out as complete.
    d.matrixStatus = status == matrixStatuses.end() ? "covered" : status->second;
    d.evidenceStatus = firstString({e == nullptr ? "" : e->status, "missing"});
    d.recommendedStatus = firstString({p == nullptr ? "" : p->recommendedStatus, d.matrixStatus});
    if (p != nullptr) {
      d.canPromote = p->canPromote;
      d.blockingOperations = p->blockingOperations;
      d.failedEvidence = p->failedEvidence;
    }
    if (e != nullptr) {
      d.verifiedOperations = e->verifiedOperations;
      // The evidence's own lines are used only when the promotion gave none, so the two sources
      // are not mixed.
      if (d.failedEvidence.empty()) d.failedEvidence = EvidenceLines(*e);
    }
    // Comes last because it reads the fields set above. The scan flag is passed separately, as a
    // null entry alone cannot tell "not scanned" from "scanned, but absent".
    SetCompletionStatus(d, row, e, evidence != nullptr);
    out.push_back(std::move(d));
  }
  return out;
}

StringList setupSvcLiveReplayCompletionFailedEvidence(
    const std::vector<setupSvcLiveReplayCompletionAuditDomain>& domains) {
  StringList lines;
  // A line reported by two domains is kept once.
  for (const auto& d : domains)
    lines = setupSvcLiveReplayAppendUniqueStrings(std::move(lines), d.failedEvidence);
  return lines;
}

// Needs r.domains to be complete, as the lines, the summary, the counters and the plans are all
// derived from them in that order.
void setupSvcLiveReplayCompletionAttachFailedEvidence(setupSvcLiveReplayCompletionAuditResult& r,
                                                      std::string_view project,
                                                      std::string_view manifestPath) {
  r.failedEvidence = setupSvcLiveReplayCompletionFailedEvidence(r.domains);
  r.failedEvidenceSummary =
      buildSetupSvcLiveReplayCompletionFailedEvidenceSummary(project, manifestPath, r.failedEvidence);
  // The top-level counters and their copies in `totals` are assigned together so that they stay
  // equal.
  r.failedEvidenceTotal = r.totals.failedEvidenceTotal = r.failedEvidenceSummary.total;
  r.repairQueueCount = r.totals.repairQueueCount = r.failedEvidenceSummary.repairQueueCount;
  // The empty domain makes this the plan for the whole audit; the loop below names a domain
  // instead.
  r.repairPlan = buildSetupSvcLiveReplayCompletionRepairPlan(
      project, manifestPath, "", r.failedEvidenceSummary.repairQueues, r.failedEvidence);
  // Domains without failed evidence keep their default plan. A domain that lists one line twice
  // counts 2 in its own summary but 1 in the overall total, so the domain figures need not add up
  // to it.
  for (auto& d : r.domains) {
    if (d.failedEvidence.empty()) continue;
    // A domain's own lines, repeats kept: its plan counts what the domain reported.
    setupSvcLiveReplayCompletionFailedEvidenceSummary summary =
        buildSetupSvcLiveReplayCompletionFailedEvidenceSummary(project, manifestPath, d.failedEvidence);
    d.repairPlan = buildSetupSvcLiveReplayCompletionRepairPlan(project, manifestPath, d.domain,
                                                               summary.repairQueues, d.failedEvidence);
  }
}

}  // namespace vellora::vador
