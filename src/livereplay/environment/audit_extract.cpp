// The environment audit's extract of the completion audit, kept apart so that only this file
// depends on the completion audit's record.
#include "livereplay/completion/audit.h"
#include "livereplay/environment/environment.h"

namespace vellora::livereplay::environment {

EnvironmentAudit EnvironmentAuditFor(std::string_view project, const std::string& cwd) {
  completion::CompletionAuditResult audit = completion::BuildCompletionAuditResult(project, "", cwd);
  EnvironmentAudit out;
  out.status = audit.status;
  out.manifestPath = audit.manifestPath;
  out.matrixContractStatus = audit.matrixContract.status;
  out.matrixVerifiedDomains = audit.totals.matrixVerifiedDomains;
  out.matrixNonVerifiedDomains = audit.totals.matrixNonVerifiedDomains;
  out.evidenceVerifiedOperations = audit.totals.evidenceVerifiedOperations;
  out.completedOperations = audit.totals.completedOperations;
  out.failedEvidenceTotal = audit.failedEvidenceSummary.total;
  out.repairQueues = std::move(audit.failedEvidenceSummary.repairQueues);
  out.repairQueueCount = static_cast<int64_t>(out.repairQueues.size());
  return out;
}

}  // namespace vellora::livereplay::environment
