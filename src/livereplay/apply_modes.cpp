#include "livereplay/apply_modes.h"

#include "livereplay/apply_entries.h"
#include "livereplay/contract/apply_options.h"

namespace vellora::livereplay {
namespace {

// The order in which a word is offered to the modes: the first that accepts it wins.
constexpr ApplyMode kApplyModes[] = {
    {"setup-svc-live-replay-packet", contract::IsPacketMode, ApplySetupSvcLiveReplayPacket},
    {"setup-svc-live-replay-workspace", contract::IsWorkspaceMode, ApplySetupSvcLiveReplayWorkspace},
    {"setup-svc-live-replay-capture-source-workspace", contract::IsCaptureSourceWorkspaceMode,
     ApplySetupSvcLiveReplayCaptureSourceWorkspace},
    {"setup-svc-live-replay-normalized-diff", contract::IsNormalizedDiffMode,
     ApplySetupSvcLiveReplayNormalizedDiff},
    {"setup-svc-live-replay-manifest-sync", contract::IsManifestSyncMode,
     ApplySetupSvcLiveReplayManifestSync},
    {"setup-svc-live-replay-evidence-bundle", contract::IsEvidenceBundleMode,
     ApplySetupSvcLiveReplayEvidenceBundle},
    {"setup-svc-live-replay-evidence-import", contract::IsEvidenceImportMode,
     ApplySetupSvcLiveReplayEvidenceImport},
    {"setup-svc-live-replay-query-readback-capture", contract::IsQueryReadbackCaptureMode,
     ApplySetupSvcLiveReplayQueryReadbackCapture},
    {"setup-svc-live-replay-metadata-service-query-scan-capture",
     contract::IsMetadataServiceQueryScanCaptureMode, ApplySetupSvcLiveReplayMetadataServiceQueryScanCapture},
    {"setup-svc-live-replay-metadata-service-apply-capture", contract::IsMetadataServiceApplyCaptureMode,
     ApplySetupSvcLiveReplayMetadataServiceApplyCapture},
    {"setup-svc-live-replay-snapshot-from-changes", contract::IsSnapshotFromChangesMode,
     ApplySetupSvcLiveReplaySnapshotFromChanges},
    {"setup-svc-live-replay-matrix-promotion", contract::IsMatrixPromotionMode,
     ApplySetupSvcLiveReplayMatrixPromotion},
};

}  // namespace

const ApplyMode* FindApplyMode(std::string_view word) {
  for (const ApplyMode& mode : kApplyModes) {
    if (mode.accepts(word)) return &mode;
  }
  return nullptr;
}

}  // namespace vellora::livereplay
