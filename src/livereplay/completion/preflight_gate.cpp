/*
 * Prints one gate as JSON and condenses a datasource readiness record into a gate summary.
 * PreflightGates stores the result of DatasourceGateSummary in a gate, and ToJSON later prints
 * that summary with its keys sorted, so the order in which the summary was built does not reach
 * the printed gate.
 */
#include "livereplay/completion/preflight_gate.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vellora::livereplay::completion {

nlohmann::ordered_json ToJSON(const PreflightGate& gate) {
  nlohmann::ordered_json out;
  out["name"] = gate.name;
  out["status"] = gate.status;
  out["blocking"] = gate.blocking;
  if (gate.summary) {
    // A summary is a map: its keys print in ascending order, while the records inside it keep
    // their own field order.
    std::vector<std::string> keys;
    // An ordered_json walks its members in insertion order, so the keys are collected and sorted
    // before copying. A summary built as domains, operations, failedOperations, manifestPath
    // prints as domains, failedOperations, manifestPath, operations.
    for (const auto& [key, value] : gate.summary->items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    for (const std::string& key : keys) summary[key] = gate.summary->at(key);
    out["summary"] = std::move(summary);
  }
  if (gate.metadataServiceDatasource)
    out["metadataServiceDatasource"] = ToJSON(*gate.metadataServiceDatasource);
  if (!gate.nextAction.empty()) out["nextAction"] = gate.nextAction;
  return out;
}

nlohmann::ordered_json DatasourceGateSummary(const evidence::DatasourceReadiness& d) {
  // Both branches build an ordered_json because the conditional needs one common type; an empty
  // list then prints null instead of [].
  auto null_when_empty = [](const contract::StringList& list) {
    return list.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(list);
  };
  return {{"runtimeMode", d.runtimeMode},
          {"runtimeModeSource", d.runtimeModeSource},
          {"serverPort", d.serverPort},
          {"serverPortSource", d.serverPortSource},
          {"jdbcUrlConfigured", d.jdbcUrlConfigured},
          {"jdbcUrlSource", d.jdbcUrlSource},
          {"jdbcUrlLooksDefaultH2", d.jdbcUrlLooksDefaultH2},
          {"usernameConfigured", d.usernameConfigured},
          {"usernameSource", d.usernameSource},
          {"passwordConfigured", d.passwordConfigured},
          {"passwordSource", d.passwordSource},
          {"driverConfigured", d.driverConfigured},
          {"driverSource", d.driverSource},
          {"readyForRealDatasource", d.readyForRealDatasource},
          {"missing", null_when_empty(d.missing)},
          {"warnings", null_when_empty(d.warnings)}};
}

}  // namespace vellora::livereplay::completion
