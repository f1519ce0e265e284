/*
 * Renders a completion audit result as a JSON object of its mode, project, read-only flag and
 * status.
 */
#include <nlohmann/json.hpp>

#include "vador/livereplay/completion/audit.h"

namespace vellora::vador {

using nlohmann::ordered_json;

ordered_json toJSON(const setupSvcLiveReplayCompletionAuditResult& r) {
  return {{"mode", r.mode}, {"project", r.project}, {"readOnly", r.readOnly}, {"status", r.status}};
}

}  // namespace vellora::vador
