// The completion audit's domain records and the failed evidence gathered from them.
#include "base/unicode.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/completion/audit.h"
#include "livereplay/completion/failed_evidence_lines.h"
#include "livereplay/verify/evidence_scan.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay {
namespace {

// The entries of `items` filed under their normalised domain; a later entry replaces an earlier one.
template <class Item>
std::map<std::string, const Item*> ByDomain(const std::vector<Item>& items) {
  std::map<std::string, const Item*> out;
  for (const Item& item : items) out[metadata::normalizeDomain(item.domain)] = &item;
  return out;
}

template <class Item>
const Item* Find(const std::map<std::string, const Item*>& items, const std::string& key) {
  auto it = items.find(key);
  return it == items.end() ? nullptr : it->second;
}

// "<domain>/<operation>: <item>" for every missing, then failed, item of each failed operation.
StringList EvidenceLines(const EvidenceDomain& domain) {
  StringList lines;
  for (const auto& op : domain.failedOperations) {
    for (const StringList* items : {&op.missingEvidence, &op.failedEvidence}) {
      for (const std::string& item : *items)
        lines.push_back(domain.domain + "/" + op.operation + ": " + item);
    }
  }
  return lines;
}

void SetCompletionStatus(CompletionAuditDomain& d, const Domain& row, const EvidenceDomain* evidence,
                         bool scanned) {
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
    if (d.blockingOperations.empty()) d.blockingOperations = BlockingOperations(*evidence);
  }
}

}  // namespace

std::vector<CompletionAuditDomain> CompletionDomains(const std::vector<Domain>& catalog,
                                                     const std::map<std::string, std::string>& matrixStatuses,
                                                     const EvidenceResult* evidence,
                                                     const PromotionResult* promotion) {
  std::map<std::string, const EvidenceDomain*> evidenceDomains;
  if (evidence != nullptr) evidenceDomains = ByDomain(evidence->domains);
  std::map<std::string, const PromotionDomain*> promotionDomains;
  if (promotion != nullptr) promotionDomains = ByDomain(promotion->domains);

  std::vector<CompletionAuditDomain> out;
  out.reserve(catalog.size());
  for (const Domain& row : catalog) {
    const std::string key = metadata::normalizeDomain(row.domain);
    const EvidenceDomain* e = Find(evidenceDomains, key);
    const PromotionDomain* p = Find(promotionDomains, key);
    CompletionAuditDomain d;
    d.domain = row.domain;
    auto status = matrixStatuses.find(key);
    d.matrixStatus = status == matrixStatuses.end() ? "covered" : status->second;
    d.evidenceStatus = metadata::firstString({e == nullptr ? "" : e->status, "missing"});
    d.recommendedStatus = metadata::firstString({p == nullptr ? "" : p->recommendedStatus, d.matrixStatus});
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

StringList CompletionFailedEvidence(const std::vector<CompletionAuditDomain>& domains) {
  size_t count = 0;
  for (const auto& d : domains) count += d.failedEvidence.size();
  CompletionDistinctLines lines(count);
  for (const auto& d : domains) {
    for (const std::string& line : d.failedEvidence) lines.Add(line);
  }
  return lines.Take();
}

void CompletionAttachFailedEvidence(CompletionAuditResult& r, std::string_view project,
                                    std::string_view manifestPath) {
  size_t count = 0;
  for (const auto& d : r.domains) count += d.failedEvidence.size();
  // Each line is read once and counted twice: for the whole audit when its text is new, and for
  // its domain, whose plan counts what the domain reported, repeats kept.
  CompletionRepairQueueKeyTable keys;
  CompletionDistinctLines distinct(count);
  CompletionFailedEvidenceTally whole(keys, count);
  for (auto& d : r.domains) {
    if (d.failedEvidence.empty()) continue;
    CompletionFailedEvidenceTally own(keys, d.failedEvidence.size());
    for (const std::string& text : d.failedEvidence) {
      const CompletionFailedEvidenceLine line = ReadCompletionFailedEvidence(text, keys);
      own.Add(line);
      if (distinct.Add(line.text)) whole.Add(line);
    }
    d.repairPlan = CompletionRepairPlanFor(
        project, manifestPath, d.domain, EvidenceImportRepairQueues(project, manifestPath, own.QueueFiles()),
        CompletionRepairPlanDomainOperationsOf(keys, own.Groups()));
  }
  r.failedEvidence = distinct.Take();
  const auto groups = whole.Groups();
  r.failedEvidenceSummary = CompletionFailedEvidenceSummaryOf(whole, groups, project, manifestPath);
  r.failedEvidenceTotal = r.totals.failedEvidenceTotal = r.failedEvidenceSummary.total;
  r.repairQueueCount = r.totals.repairQueueCount = r.failedEvidenceSummary.repairQueueCount;
  r.repairPlan = CompletionRepairPlanFor(project, manifestPath, "", r.failedEvidenceSummary.repairQueues,
                                         CompletionRepairPlanDomainOperationsOf(keys, groups));
}

}  // namespace vellora::livereplay
