// Failed-evidence lines counted as the completion audit counts them, and the summary and repair
// plan the audit's own functions make of that count: what the summary and plan tests check, and
// what an audit is compared with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "livereplay/completion/failed_evidence_lines.h"
#include "livereplay/completion/failed_evidence_summary.h"
#include "livereplay/completion/repair_plan.h"

namespace vellora::test {

class FailedEvidenceCount {
 public:
  explicit FailedEvidenceCount(const livereplay::contract::StringList& lines) : tally_(keys_, lines.size()) {
    for (const std::string& line : lines)
      tally_.Add(livereplay::completion::ReadCompletionFailedEvidence(line, keys_));
    groups_ = tally_.Groups();
  }

  livereplay::completion::CompletionFailedEvidenceSummary Summary(std::string_view project,
                                                                  std::string_view manifest) const {
    return livereplay::completion::CompletionFailedEvidenceSummaryOf(tally_, groups_, project, manifest);
  }

  // The plan for `queues` (the whole audit's when `domain` is ""), with the count's operations.
  livereplay::completion::CompletionRepairPlan Plan(
      std::string_view project, std::string_view manifest, std::string_view domain,
      const std::vector<livereplay::import::EvidenceImportRepairQueue>& queues) const {
    return livereplay::completion::CompletionRepairPlanFor(
        project, manifest, domain, queues,
        livereplay::completion::CompletionRepairPlanDomainOperationsOf(tally_, groups_));
  }

 private:
  livereplay::completion::CompletionRepairQueueKeyTable keys_;
  livereplay::completion::CompletionFailedEvidenceTally tally_;
  std::vector<const livereplay::completion::CompletionFailedEvidenceGroup*> groups_;
};

}  // namespace vellora::test
