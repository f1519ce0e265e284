/*
 * Copies the pieces of a failed evidence line into owned strings and builds the JSON summary of
 * many lines. An issue leads to a file path, the path to a file name, the name to an artifact
 * type, and only a non-empty type leads on to repair queue keys. The summary draws on a tally for
 * totals, families and queue files, and on groups chosen by the caller for the domain counts.
 */
#include "livereplay/completion/failed_evidence_summary.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "jsonx/jsonx.h"
#include "jsonx/record_tree.h"
#include "livereplay/contract/layout.h"

namespace vellora::livereplay::completion {

nlohmann::ordered_json ToJSON(const CompletionDomainOperationCount& count) {
  return {{"domain", count.domain}, {"operation", count.operation}, {"count", count.count}};
}

nlohmann::ordered_json ToJSON(const CompletionFailedEvidenceSummary& summary) {
  // PutMembers settles the key order and which empty lists are left out, so a change of the JSON
  // form belongs there.
  return jsonx::MakeRecord([&](auto& out) { PutMembers(out, summary); });
}

CompletionFailedEvidenceLineParts CompletionFailedEvidenceParts(std::string_view line) {
  const CompletionFailedEvidenceLine cut = CutCompletionFailedEvidence(line);
  return {std::string(cut.domain), std::string(cut.operation), std::string(cut.issue)};
}

std::string CompletionFailedEvidenceArtifactPath(std::string_view issue) {
  return std::string(CompletionFailedEvidenceArtifactPathView(issue));
}

std::string CompletionFailedEvidenceArtifactType(std::string_view issue) {
  const std::string_view path = CompletionFailedEvidenceArtifactPathView(issue);
  // The empty type also stops CompletionRepairQueueKeys, so no key is made with a blank type.
  if (path.empty()) return "";
  return contract::NormalizeArtifactType(CompletionEvidenceFileName(path));
}

std::vector<std::pair<std::string, std::string>> CompletionRepairQueueKeys(std::string_view issue) {
  const std::string type = CompletionFailedEvidenceArtifactType(issue);
  if (type.empty()) return {};
  return CompletionRepairQueueKeysOf(type, issue);
}

// `tally` and `groups` must come from the same lines, since the total is taken from one and the
// domain counts from the other without comparing them.
CompletionFailedEvidenceSummary CompletionFailedEvidenceSummaryOf(
    const CompletionFailedEvidenceTally& tally,
    const std::vector<const CompletionFailedEvidenceGroup*>& groups, std::string_view project_path,
    std::string_view manifest_path) {
  CompletionFailedEvidenceSummary out;
  out.total = tally.total();
  out.issueCounts = import::EvidenceImportSortedIssueCounts(tally.Families());
  out.domainOperationCounts.reserve(groups.size());
  // Entries keep the caller's order, and none of the pointers may be null.
  for (const CompletionFailedEvidenceGroup* group : groups)
    out.domainOperationCounts.push_back(
        {std::string(group->domain), std::string(group->operation), group->count});
  out.repairQueues = import::EvidenceImportRepairQueues(project_path, manifest_path, tally.QueueFiles());
  // Taken from the finished list, so the count is 0 exactly when the JSON leaves repairQueues out.
  out.repairQueueCount = static_cast<int64_t>(out.repairQueues.size());
  return out;
}

}  // namespace vellora::livereplay::completion
