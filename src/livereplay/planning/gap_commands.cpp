#include "livereplay/planning/gap_commands.h"

#include <nlohmann/json.hpp>

namespace vellora::livereplay::planning {

nlohmann::ordered_json ToJSON(const GapCommands& c) {
  return nlohmann::ordered_json{
      {"prepareWorkspace", c.prepareWorkspace}, {"generateDiffs", c.generateDiffs},
      {"syncManifest", c.syncManifest},         {"verifyEvidence", c.verifyEvidence},
      {"writeBundle", c.writeBundle},           {"promotionAudit", c.promotionAudit},
      {"completionAudit", c.completionAudit}};
}

}  // namespace vellora::livereplay::planning
