// The copy-ready commands a gap report hands on: the evidence cycle from preparing the workspace
// to the completion audit.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace vellora::livereplay::planning {

// JSON in field order, every text written (empty ones too) but the last, written only when set.
struct GapCommands {
  std::string prepareWorkspace;
  std::string generateDiffs;
  std::string syncManifest;
  std::string verifyEvidence;
  std::string writeBundle;
  std::string promotionAudit;
  std::string completionAudit;
  // The look-up of the applies whose outcome an apply capture run left unknown: their operations
  // wait on it.
  std::string findOutApplyOutcomes;
};

nlohmann::ordered_json ToJSON(const GapCommands& commands);

}  // namespace vellora::livereplay::planning
