/*
 * Starts a completion audit result that carries the given project and leaves the other fields at
 * their defaults.
 */
#include "vador/livereplay/completion/audit.h"

namespace vellora::vador {

setupSvcLiveReplayCompletionAuditResult buildSetupSvcLiveReplayCompletionAuditResult(
    std::string_view project, std::string_view manifestArg, const std::string& cwd) {
  (void)manifestArg;
  (void)cwd;
  setupSvcLiveReplayCompletionAuditResult r;
  r.project = std::string(project);
  return r;
}

}  // namespace vellora::vador
