#include "livereplay/apply_modes.h"

#include "livereplay/apply_entries.h"
#include "livereplay/contract/apply_options.h"

namespace vellora::livereplay {
namespace {

// The order in which a word is offered to the modes: the first that accepts it wins.
constexpr ApplyMode kApplyModes[] = {
    {"setup-svc-live-replay-packet", isSetupSvcLiveReplayPacketMode, applySetupSvcLiveReplayPacket},
    {"setup-svc-live-replay-workspace", isSetupSvcLiveReplayWorkspaceMode, applySetupSvcLiveReplayWorkspace},
    {"setup-svc-live-replay-capture-source-workspace", isSetupSvcLiveReplayCaptureSourceWorkspaceMode,
     applySetupSvcLiveReplayCaptureSourceWorkspace},
    {"setup-svc-live-replay-normalized-diff", isSetupSvcLiveReplayNormalizedDiffMode,
     applySetupSvcLiveReplayNormalizedDiff},
    {"setup-svc-live-replay-manifest-sync", isSetupSvcLiveReplayManifestSyncMode,
     applySetupSvcLiveReplayManifestSync},
    {"setup-svc-live-replay-evidence-bundle", isSetupSvcLiveReplayEvidenceBundleMode,
     applySetupSvcLiveReplayEvidenceBundle},
    {"setup-svc-live-replay-evidence-import", isSetupSvcLiveReplayEvidenceImportMode,
     applySetupSvcLiveReplayEvidenceImport},
    {"setup-svc-live-replay-query-readback-capture", isSetupSvcLiveReplayQueryReadbackCaptureMode,
     applySetupSvcLiveReplayQueryReadbackCapture},
    {"setup-svc-live-replay-metadata-service-query-scan-capture",
     isSetupSvcLiveReplayMetadataServiceQueryScanCaptureMode,
     applySetupSvcLiveReplayMetadataServiceQueryScanCapture},
    {"setup-svc-live-replay-metadata-service-apply-capture",
     isSetupSvcLiveReplayMetadataServiceApplyCaptureMode, applySetupSvcLiveReplayMetadataServiceApplyCapture},
    {"setup-svc-live-replay-snapshot-from-changes", isSetupSvcLiveReplaySnapshotFromChangesMode,
     applySetupSvcLiveReplaySnapshotFromChanges},
    {"setup-svc-live-replay-matrix-promotion", isSetupSvcLiveReplayMatrixPromotionMode,
     applySetupSvcLiveReplayMatrixPromotion},
};

}  // namespace

const ApplyMode* FindApplyMode(std::string_view word) {
  for (const ApplyMode& mode : kApplyModes) {
    if (mode.accepts(word)) return &mode;
  }
  return nullptr;
}

}  // namespace vellora::livereplay
