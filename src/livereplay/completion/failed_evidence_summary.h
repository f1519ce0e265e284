// The completion audit's failed evidence, read from lines "domain/operation: item" (an item is a
// failure code, often followed by ":" and the evidence file, or a manifest status field, alone or
// with "=" and its value): the parts of a line, the evidence file and artifact type an item names,
// the repair queue keys it asks for, and the summary of a list of lines (issue families, lines per
// domain and operation, repair queues counting distinct evidence files). Pure: nothing here reads
// or writes a file or throws.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "livereplay/completion/failed_evidence_lines.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/import/repair_queues.h"

namespace vellora::livereplay::completion {

// JSON: domain, operation, count.
struct CompletionDomainOperationCount {
  std::string domain;
  std::string operation;
  int64_t count = 0;
};

// JSON: total, issueCounts (left out when empty), domainOperationCounts (left out when empty),
// repairQueueCount, repairQueues (left out when empty).
struct CompletionFailedEvidenceSummary {
  int64_t total = 0;
  std::vector<import::EvidenceImportIssueCount> issueCounts;
  std::vector<CompletionDomainOperationCount> domainOperationCounts;
  int64_t repairQueueCount = 0;
  std::vector<import::EvidenceImportRepairQueue> repairQueues;
};

nlohmann::ordered_json ToJSON(const CompletionDomainOperationCount& count);
nlohmann::ordered_json ToJSON(const CompletionFailedEvidenceSummary& summary);

// Puts the summary's members, in the order of its JSON form, through `out`, a record writer
// (jsonx/record_tree.h).
template <class Out>
void PutMembers(Out& out, const CompletionFailedEvidenceSummary& summary) {
  out.PutInt("total", summary.total);
  if (!summary.issueCounts.empty()) {
    nlohmann::ordered_json counts = nlohmann::ordered_json::array();
    for (const auto& count : summary.issueCounts) counts.push_back(ToJSON(count));
    out.PutValue("issueCounts", counts);
  }
  if (!summary.domainOperationCounts.empty()) {
    out.PutRecords("domainOperationCounts", summary.domainOperationCounts,
                   [](auto& record, const CompletionDomainOperationCount& count) {
                     record.PutText("domain", count.domain);
                     record.PutText("operation", count.operation);
                     record.PutInt("count", count.count);
                   });
  }
  out.PutInt("repairQueueCount", summary.repairQueueCount);
  if (!summary.repairQueues.empty()) {
    nlohmann::ordered_json queues = nlohmann::ordered_json::array();
    for (const auto& queue : summary.repairQueues) queues.push_back(ToJSON(queue));
    out.PutValue("repairQueues", queues);
  }
}

// The pieces of one line, each trimmed.
struct CompletionFailedEvidenceLineParts {
  std::string domain;
  std::string operation;
  std::string issue;

  bool operator==(const CompletionFailedEvidenceLineParts&) const = default;
};

// The line trimmed and cut at its first ": ", the head cut at its first "/": domain and operation
// are the two sides of that "/". Without ": " or without "/" in the head, domain and operation
// are empty; without ": " the issue is the whole trimmed line.
CompletionFailedEvidenceLineParts CompletionFailedEvidenceParts(std::string_view line);

// The last ":"-separated part of the trimmed issue that, trimmed, ends in ".json"; "" when none.
std::string CompletionFailedEvidenceArtifactPath(std::string_view issue);

// The normalised artifact type named by the issue's evidence file (its last path element without
// ".json"); "" when the issue names no file.
std::string CompletionFailedEvidenceArtifactType(std::string_view issue);

// (artifact type, section) for each section the issue's family asks to repair, trimmed, in the
// family table's order; blank and identity sections skipped; none without an artifact type.
std::vector<std::pair<std::string, std::string>> CompletionRepairQueueKeys(std::string_view issue);

// The summary of the lines `tally` counted: total lines, lines per issue family, lines per domain
// and operation (one per group of `groups`), and the repair queues for the project and manifest,
// each counting the distinct evidence files that ask for its type and section.
CompletionFailedEvidenceSummary CompletionFailedEvidenceSummaryOf(
    const CompletionFailedEvidenceTally& tally,
    const std::vector<const CompletionFailedEvidenceGroup*>& groups, std::string_view project_path,
    std::string_view manifest_path);

}  // namespace vellora::livereplay::completion
