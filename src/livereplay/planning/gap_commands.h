// The copy-ready commands a gap report hands on: the evidence cycle from preparing the workspace
// to the completion audit.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace vellora::livereplay::planning {

// JSON in field order, every text written (empty ones too).
struct GapCommands {
  std::string prepareWorkspace;
  std::string generateDiffs;
  std::string syncManifest;
  std::string verifyEvidence;
  std::string writeBundle;
  std::string promotionAudit;
  std::string completionAudit;
};

nlohmann::ordered_json ToJSON(const GapCommands& commands);

}  // namespace vellora::livereplay::planning
