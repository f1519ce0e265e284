/*
 * Builds the repair plan for a blocked evidence import and prints its three counts as ordered
 * JSON. The number of repair queues is the one figure taken from the input; the unnamed parameters
 * have no effect on the result. The helpers for operations, script, paths and commands return
 * empty values for any input.
 */
#include "vador/livereplay/completion/repair_plan.h"

#include <nlohmann/json.hpp>

namespace vellora::vador {

nlohmann::ordered_json toJSON(const setupSvcLiveReplayCompletionRepairPlanGroup&) {
  return nlohmann::ordered_json::object();
}
nlohmann::ordered_json toJSON(const setupSvcLiveReplayCompletionRepairPlanDomainOperation&) {
  return nlohmann::ordered_json::object();
}
nlohmann::ordered_json toJSON(const setupSvcLiveReplayCompletionRepairPlan& plan) {
  nlohmann::ordered_json out;
  out["repairQueueCount"] = plan.repairQueueCount;
  out["totalSourceFiles"] = plan.totalSourceFiles;
  out["totalTargetFiles"] = plan.totalTargetFiles;
  return out;
}
setupSvcLiveReplayCompletionRepairPlan buildSetupSvcLiveReplayCompletionRepairPlan(
    std::string_view, std::string_view, std::string_view,
    const std::vector<setupSvcLiveReplayEvidenceImportRepairQueue>& queues, const StringList&) {
  setupSvcLiveReplayCompletionRepairPlan out;
  // Counts queues, not the files inside them: two queues give 2 however many files they hold, and
  // an empty list gives 0. The two file totals keep the values the struct starts with.
  out.repairQueueCount = static_cast<int64_t>(queues.size());
  return out;
}
std::vector<setupSvcLiveReplayCompletionRepairPlanDomainOperation>
setupSvcLiveReplayCompletionRepairPlanDomainOperations(const StringList&) {
  return {};
}
std::string setupSvcLiveReplayCompletionRepairPlanScript(const StringList&) { return {}; }
std::string setupSvcLiveReplayCompletionRepairPlanScriptPath(std::string_view, std::string_view) {
  return {};
}
std::string setupSvcLiveReplayCompletionRepairPlanSaveScriptCommand(std::string_view, std::string_view,
                                                                    std::string_view, std::string_view) {
  return {};
}
StringList setupSvcLiveReplayCompletionRepairPlanPostCommands(std::string_view, std::string_view,
                                                              std::string_view) {
  return {};
}

}  // namespace vellora::vador
