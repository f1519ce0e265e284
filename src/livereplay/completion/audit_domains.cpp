// The completion audit's domain records and the failed evidence gathered from them.
#include <algorithm>
#include <array>

#include "base/unicode.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/completion/audit.h"
#include "livereplay/completion/failed_evidence_lines.h"
#include "livereplay/verify/evidence_scan.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::completion {
namespace {

// The entries of `items` filed under their normalised domain; a later entry replaces an earlier one.
template <class Items>
auto ByDomain(Items& items) {
  std::map<std::string, decltype(&items.front())> out;
  for (auto& item : items) out[metadata::NormalizeDomain(item.domain)] = &item;
  return out;
}

template <class Map>
typename Map::mapped_type Find(const Map& items, const std::string& key) {
  auto it = items.find(key);
  return it == items.end() ? nullptr : it->second;
}

// `list` itself when it may be taken (`take`, and the list is not const), else a copy.
template <class List>
contract::StringList Handed(List& list, bool take) {
  if constexpr (!std::is_const_v<List>) {
    if (take) return std::move(list);
  }
  return list;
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
      d.verifiedOperations.size() == row.operations.size()) {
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

// The records of CompletionDomains; the lists of `evidence` and `promotion` are taken where they
// are not const and no later catalog row files the same entry.
template <class Evidence, class Promotion>
std::vector<CompletionAuditDomain> BuildCompletionDomains(
    const std::vector<contract::Domain>& catalog, const std::map<std::string, std::string>& matrix_statuses,
    Evidence* evidence, Promotion* promotion) {
  using EvidenceEntries = decltype(ByDomain(evidence->domains));
  using PromotionEntries = decltype(ByDomain(promotion->domains));
  EvidenceEntries evidence_domains;
  if (evidence != nullptr) evidence_domains = ByDomain(evidence->domains);
  PromotionEntries promotion_domains;
  if (promotion != nullptr) promotion_domains = ByDomain(promotion->domains);
  std::map<std::string, size_t> last_row;
  for (size_t i = 0; i < catalog.size(); ++i) last_row[metadata::NormalizeDomain(catalog[i].domain)] = i;

  std::vector<CompletionAuditDomain> out;
  out.reserve(catalog.size());
  for (size_t i = 0; i < catalog.size(); ++i) {
    const contract::Domain& row = catalog[i];
    const std::string key = metadata::NormalizeDomain(row.domain);
    const bool take = last_row[key] == i;
    auto* e = Find(evidence_domains, key);
    auto* p = Find(promotion_domains, key);
    CompletionAuditDomain d;
    d.domain = row.domain;
    auto status = matrix_statuses.find(key);
    d.matrixStatus = status == matrix_statuses.end() ? "covered" : status->second;
    d.evidenceStatus = metadata::FirstString({e == nullptr ? "" : e->status, "missing"});
    d.recommendedStatus = metadata::FirstString({p == nullptr ? "" : p->recommendedStatus, d.matrixStatus});
    if (p != nullptr) {
      d.canPromote = p->canPromote;
      d.blockingOperations = Handed(p->blockingOperations, take);
      d.failedEvidence = Handed(p->failedEvidence, take);
    }
    if (e != nullptr) {
      d.verifiedOperations = Handed(e->verifiedOperations, take);
      if (d.failedEvidence.empty()) d.failedEvidence = EvidenceLines(*e);
    }
    SetCompletionStatus(d, row, e, evidence != nullptr);
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace

std::vector<CompletionAuditDomain> CompletionDomains(
    const std::vector<contract::Domain>& catalog, const std::map<std::string, std::string>& matrix_statuses,
    const verify::EvidenceResult* evidence, const bundle::PromotionResult* promotion) {
  return BuildCompletionDomains(catalog, matrix_statuses, evidence, promotion);
}

std::vector<CompletionAuditDomain> CompletionDomains(
    const std::vector<contract::Domain>& catalog, const std::map<std::string, std::string>& matrix_statuses,
    std::optional<verify::EvidenceResult>&& evidence, std::optional<bundle::PromotionResult>&& promotion) {
  std::vector<CompletionAuditDomain> out = BuildCompletionDomains(
      catalog, matrix_statuses, evidence ? &*evidence : nullptr, promotion ? &*promotion : nullptr);
  evidence.reset();
  promotion.reset();
  return out;
}

void CompletionAttachFailedEvidence(CompletionAuditResult& r, std::string_view project,
                                    std::string_view manifest_path) {
  size_t count = 0;
  for (const auto& d : r.domains) count += d.failedEvidence.size();
  std::vector<CompletionRepairPlanDomainOperation> domain_operations;
  {
    // Each line is read once and counted twice: for the whole audit when its text is new, and for
    // its domain, whose plan counts what the domain reported, repeats kept.
    CompletionRepairQueueKeyTable keys;
    CompletionDistinctLines distinct(count);
    CompletionFailedEvidenceTally whole(keys, count);
    for (auto& d : r.domains) {
      if (d.failedEvidence.empty()) continue;
      CompletionFailedEvidenceTally own(keys, d.failedEvidence.size());
      // Lines are read a few at a time, and what they will be looked up in asked for ahead: the
      // texts lie apart from their list, and the whole audit's tables are larger than the cache.
      const contract::StringList& texts = d.failedEvidence;
      constexpr size_t kBatch = 16;
      std::array<CompletionFailedEvidenceLine, kBatch> batch;
      for (size_t start = 0; start < texts.size(); start += kBatch) {
        const size_t size = std::min(kBatch, texts.size() - start);
        for (size_t i = 0; i < size; ++i) {
          if (start + kBatch + i < texts.size()) __builtin_prefetch(texts[start + kBatch + i].data());
          batch[i] = ReadCompletionFailedEvidence(texts[start + i], keys);
          distinct.Prefetch(batch[i]);
          whole.Prefetch(batch[i]);
        }
        for (size_t i = 0; i < size; ++i) {
          own.Add(batch[i]);
          if (distinct.Add(batch[i])) whole.Add(batch[i]);
        }
      }
      d.repairPlan = CompletionRepairPlanFor(
          project, manifest_path, d.domain,
          import::EvidenceImportRepairQueues(project, manifest_path, own.QueueFiles()),
          CompletionRepairPlanDomainOperationsOf(own, own.Groups()));
    }
    r.failedEvidence = distinct.Take();
    domain_operations = CompletionRepairPlanDomainOperationsOf(whole, whole.Groups());
    r.failedEvidenceSummary = CompletionFailedEvidenceSummaryOf(whole, {}, project, manifest_path);
  }
  // The summary counts the same groups as the plan, in the same order; copied once the tallies are
  // gone, so that the copy can take their room.
  auto& counts = r.failedEvidenceSummary.domainOperationCounts;
  counts.reserve(domain_operations.size());
  for (const auto& o : domain_operations) counts.push_back({o.domain, o.operation, o.failedEvidenceCount});
  r.failedEvidenceTotal = r.totals.failedEvidenceTotal = r.failedEvidenceSummary.total;
  r.repairQueueCount = r.totals.repairQueueCount = r.failedEvidenceSummary.repairQueueCount;
  r.repairPlan = CompletionRepairPlanFor(project, manifest_path, "", r.failedEvidenceSummary.repairQueues,
                                         std::move(domain_operations));
}

}  // namespace vellora::livereplay::completion
