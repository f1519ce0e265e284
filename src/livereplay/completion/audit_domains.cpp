// The completion audit's domain records and the failed evidence gathered from them.
#include "base/unicode.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/completion/audit.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/verify/evidence_scan.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::completion {
namespace {

// The entries of `items` filed under their normalised domain; a later entry replaces an earlier one.
template <class Item>
std::map<std::string, const Item*> ByDomain(const std::vector<Item>& items) {
  std::map<std::string, const Item*> out;
  for (const Item& item : items) out[metadata::NormalizeDomain(item.domain)] = &item;
  return out;
}

template <class Item>
const Item* Find(const std::map<std::string, const Item*>& items, const std::string& key) {
  auto it = items.find(key);
  return it == items.end() ? nullptr : it->second;
}

// "<domain>/<operation>: <item>" for every missing, then failed, item of each failed operation.
contract::StringList EvidenceLines(const verify::EvidenceDomain& domain) {
  contract::StringList lines;
  for (const auto& op : domain.failedOperations) {
    for (const contract::StringList* items : {&op.missingEvidence, &op.failedEvidence}) {
      for (const std::string& item : *items)
        lines.push_back(domain.domain + "/" + op.operation + ": " + item);
    }
  }
  return lines;
}

void SetCompletionStatus(CompletionAuditDomain& d, const contract::Domain& row,
                         const verify::EvidenceDomain* evidence, bool scanned) {
  const std::string status = evidence == nullptr ? "" : evidence->status;
  if (d.matrixStatus == "verified" && status == "verified" &&
      evidence->verifiedOperations.size() == row.operations.size()) {
    d.completionStatus = "complete";
  } else if (status == "verified" && d.canPromote) {
    d.completionStatus = "ready_for_matrix_update";
  } else if (!scanned) {
    d.completionStatus = "waiting_live_replay_evidence";
    d.blockingOperations = row.operations;
  } else if (base::TrimSpace(status).empty()) {
    d.completionStatus = "missing_live_replay_evidence";
    d.blockingOperations = row.operations;
  } else if (status == "verified") {
    d.completionStatus = "matrix_status_" + d.matrixStatus;
    if (d.blockingOperations.empty()) d.blockingOperations = row.operations;
  } else {
    d.completionStatus = "blocked_" + status;
    if (d.blockingOperations.empty()) d.blockingOperations = verify::BlockingOperations(*evidence);
  }
}

}  // namespace

std::vector<CompletionAuditDomain> CompletionDomains(
    const std::vector<contract::Domain>& catalog, const std::map<std::string, std::string>& matrix_statuses,
    const verify::EvidenceResult* evidence, const bundle::PromotionResult* promotion) {
  std::map<std::string, const verify::EvidenceDomain*> evidence_domains;
  if (evidence != nullptr) evidence_domains = ByDomain(evidence->domains);
  std::map<std::string, const bundle::PromotionDomain*> promotion_domains;
  if (promotion != nullptr) promotion_domains = ByDomain(promotion->domains);

  std::vector<CompletionAuditDomain> out;
  out.reserve(catalog.size());
  for (const contract::Domain& row : catalog) {
    const std::string key = metadata::NormalizeDomain(row.domain);
    const verify::EvidenceDomain* e = Find(evidence_domains, key);
    const bundle::PromotionDomain* p = Find(promotion_domains, key);
    CompletionAuditDomain d;
    d.domain = row.domain;
    auto status = matrix_statuses.find(key);
    d.matrixStatus = status == matrix_statuses.end() ? "covered" : status->second;
    d.evidenceStatus = metadata::FirstString({e == nullptr ? "" : e->status, "missing"});
    d.recommendedStatus = metadata::FirstString({p == nullptr ? "" : p->recommendedStatus, d.matrixStatus});
    if (p != nullptr) {
      d.canPromote = p->canPromote;
      d.blockingOperations = p->blockingOperations;
      d.failedEvidence = p->failedEvidence;
    }
    if (e != nullptr) {
      d.verifiedOperations = e->verifiedOperations;
      if (d.failedEvidence.empty()) d.failedEvidence = EvidenceLines(*e);
    }
    SetCompletionStatus(d, row, e, evidence != nullptr);
    out.push_back(std::move(d));
  }
  return out;
}

contract::StringList CompletionFailedEvidence(const std::vector<CompletionAuditDomain>& domains) {
  contract::UniqueStringList lines;
  for (const auto& d : domains) lines.Append(d.failedEvidence);
  return lines.Take();
}

void CompletionAttachFailedEvidence(CompletionAuditResult& r, std::string_view project,
                                    std::string_view manifest_path) {
  r.failedEvidence = CompletionFailedEvidence(r.domains);
  r.failedEvidenceSummary = BuildCompletionFailedEvidenceSummary(project, manifest_path, r.failedEvidence);
  r.failedEvidenceTotal = r.totals.failedEvidenceTotal = r.failedEvidenceSummary.total;
  r.repairQueueCount = r.totals.repairQueueCount = r.failedEvidenceSummary.repairQueueCount;
  r.repairPlan = BuildCompletionRepairPlan(project, manifest_path, "", r.failedEvidenceSummary.repairQueues,
                                           r.failedEvidence);
  for (auto& d : r.domains) {
    if (d.failedEvidence.empty()) continue;
    // A domain's own lines, repeats kept: its plan counts what the domain reported.
    CompletionFailedEvidenceSummary summary =
        BuildCompletionFailedEvidenceSummary(project, manifest_path, d.failedEvidence);
    d.repairPlan =
        BuildCompletionRepairPlan(project, manifest_path, d.domain, summary.repairQueues, d.failedEvidence);
  }
}

}  // namespace vellora::livereplay::completion
