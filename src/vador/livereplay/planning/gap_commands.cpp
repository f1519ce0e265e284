/*
 * Renders the follow-up commands of a live-replay gap report as an ordered JSON object, so the
 * keys come out in the order they are listed here.
 */
#include "vador/livereplay/planning/gap_commands.h"

#include <nlohmann/json.hpp>

namespace vellora::vador {

nlohmann::ordered_json toJSON(const setupSvcLiveReplayGapCommands& c) {
  return nlohmann::ordered_json{
      {"prepareWorkspace", c.prepareWorkspace}, {"generateDiffs", c.generateDiffs},
      {"syncManifest", c.syncManifest},         {"verifyEvidence", c.verifyEvidence},
      {"writeBundle", c.writeBundle},           {"promotionAudit", c.promotionAudit},
      {"completionAudit", c.completionAudit}};
}

}  // namespace vellora::vador
