// One gate of the environment audit and of the preflight: its name, status word, whether it
// blocks, a summary object and, on the datasource gate, the datasource readiness record.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "livereplay/evidence/datasource_readiness.h"

namespace vellora::livereplay::completion {

// JSON (ToJSON), in this order: name, status, blocking, summary (left out when absent; its own keys
// ascending, the values inside it as they stand), metadataServiceDatasource (left out when absent),
// nextAction (left out when empty).
struct PreflightGate {
  std::string name;
  std::string status;
  bool blocking = false;
  std::optional<nlohmann::ordered_json> summary;  // an object, keys in any order
  std::optional<evidence::DatasourceReadiness> metadataServiceDatasource;
  std::string nextAction;
};

nlohmann::ordered_json ToJSON(const PreflightGate& gate);

// The datasource gate's summary: the readiness record's values without its status, start hint and
// redaction note (sixteen keys), missing and warnings null when empty.
nlohmann::ordered_json DatasourceGateSummary(const evidence::DatasourceReadiness& d);

}  // namespace vellora::livereplay::completion
