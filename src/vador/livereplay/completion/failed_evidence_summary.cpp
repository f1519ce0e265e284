#include "vador/livereplay/completion/failed_evidence_summary.h"

#include <nlohmann/json.hpp>

namespace vellora::vador {

nlohmann::ordered_json toJSON(const setupSvcLiveReplayCompletionDomainOperationCount&) {
  return nlohmann::ordered_json::object();
}
nlohmann::ordered_json toJSON(const setupSvcLiveReplayCompletionFailedEvidenceSummary&) {
  return nlohmann::ordered_json::object();
}
setupSvcLiveReplayCompletionFailedEvidenceLineParts setupSvcLiveReplayCompletionFailedEvidenceParts(
    std::string_view) {
  return {};
}
std::string setupSvcLiveReplayCompletionFailedEvidenceArtifactPath(std::string_view) { return {}; }
std::string setupSvcLiveReplayCompletionFailedEvidenceArtifactType(std::string_view) { return {}; }
std::vector<std::pair<std::string, std::string>> setupSvcLiveReplayCompletionRepairQueueKeys(
    std::string_view) {
  return {};
}
std::vector<setupSvcLiveReplayCompletionDomainOperationCount>
setupSvcLiveReplayCompletionSortedDomainOperationCounts(const setupSvcLiveReplayRepairPairCounts&) {
  return {};
}
setupSvcLiveReplayCompletionFailedEvidenceSummary buildSetupSvcLiveReplayCompletionFailedEvidenceSummary(
    std::string_view, std::string_view, const StringList& lines) {
  setupSvcLiveReplayCompletionFailedEvidenceSummary out;
  out.total = static_cast<int64_t>(lines.size());
  return out;
}

}  // namespace vellora::vador
