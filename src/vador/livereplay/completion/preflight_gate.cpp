/*
 * Turns one gate into ordered JSON, writing name, status and blocking first and then the optional
 * keys that have a value, so the key order follows the assignments here.
 */
#include "vador/livereplay/completion/preflight_gate.h"

namespace vellora::vador {

nlohmann::ordered_json toJSON(const setupSvcLiveReplayPreflightGate& gate) {
  nlohmann::ordered_json out;
  out["name"] = gate.name;
  out["status"] = gate.status;
  out["blocking"] = gate.blocking;
  if (gate.summary) out["summary"] = *gate.summary;
  if (gate.metadataServiceDatasource)
    out["metadataServiceDatasource"] = toJSON(*gate.metadataServiceDatasource);
  if (!gate.nextAction.empty()) out["nextAction"] = gate.nextAction;
  return out;
}

}  // namespace vellora::vador
