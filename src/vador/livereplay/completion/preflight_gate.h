// One gate of the environment audit and of the preflight: its name, status word, whether it
// blocks, a summary object and, on the datasource gate, the datasource readiness record.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "vador/livereplay/evidence/datasource_readiness.h"

namespace vellora::vador {

// JSON (toJSON), in this order: name, status, blocking, summary (keys ascending; left out when
// absent), metadataServiceDatasource (left out when absent), nextAction (left out when empty).
struct setupSvcLiveReplayPreflightGate {
  std::string name;
  std::string status;
  bool blocking = false;
  std::optional<nlohmann::json> summary;  // an object; nlohmann::json keeps its keys sorted
  std::optional<setupSvcLiveReplayDatasourceReadiness> metadataServiceDatasource;
  std::string nextAction;
};

nlohmann::ordered_json toJSON(const setupSvcLiveReplayPreflightGate& gate);

}  // namespace vellora::vador
