/*
 * Turns the commands into JSON whose keys keep the order they are inserted in; the outcome look-up
 * is appended last and only when non-empty, so a missing key means there is nothing to look up.
 */
#include "livereplay/planning/gap_commands.h"

#include <nlohmann/json.hpp>

namespace vellora::livereplay::planning {

nlohmann::ordered_json ToJSON(const GapCommands& c) {
  nlohmann::ordered_json out{
      {"prepareWorkspace", c.prepareWorkspace}, {"generateDiffs", c.generateDiffs},
      {"syncManifest", c.syncManifest},         {"verifyEvidence", c.verifyEvidence},
      {"writeBundle", c.writeBundle},           {"promotionAudit", c.promotionAudit},
      {"completionAudit", c.completionAudit}};
  if (!c.findOutApplyOutcomes.empty()) out["findOutApplyOutcomes"] = c.findOutApplyOutcomes;
  return out;
}

}  // namespace vellora::livereplay::planning
