#include "livereplay/apply_modes.h"

#include "livereplay/apply_entries.h"
#include "livereplay/contract/apply_options.h"

namespace vellora::livereplay {
namespace {

// The order in which a word is offered to the modes: the first that accepts it wins.
constexpr ApplyMode kApplyModes[] = {
    {"setup-svc-live-replay-packet", IsSetupSvcLiveReplayPacketMode, ApplySetupSvcLiveReplayPacket},
    {"setup-svc-live-replay-workspace", IsSetupSvcLiveReplayWorkspaceMode, ApplySetupSvcLiveReplayWorkspace},
    {"setup-svc-live-replay-capture-source-workspace", IsSetupSvcLiveReplayCaptureSourceWorkspaceMode,
     ApplySetupSvcLiveReplayCaptureSourceWorkspace},
    {"setup-svc-live-replay-normalized-diff", IsSetupSvcLiveReplayNormalizedDiffMode,
     ApplySetupSvcLiveReplayNormalizedDiff},
    {"setup-svc-live-replay-manifest-sync", IsSetupSvcLiveReplayManifestSyncMode,
     ApplySetupSvcLiveReplayManifestSync},
    {"setup-svc-live-replay-evidence-bundle", IsSetupSvcLiveReplayEvidenceBundleMode,
     ApplySetupSvcLiveReplayEvidenceBundle},
    {"setup-svc-live-replay-evidence-import", IsSetupSvcLiveReplayEvidenceImportMode,
     ApplySetupSvcLiveReplayEvidenceImport},
    {"setup-svc-live-replay-query-readback-capture", IsSetupSvcLiveReplayQueryReadbackCaptureMode,
     ApplySetupSvcLiveReplayQueryReadbackCapture},
    {"setup-svc-live-replay-metadata-service-query-scan-capture",
     IsSetupSvcLiveReplayMetadataServiceQueryScanCaptureMode,
     ApplySetupSvcLiveReplayMetadataServiceQueryScanCapture},
    {"setup-svc-live-replay-metadata-service-apply-capture",
     IsSetupSvcLiveReplayMetadataServiceApplyCaptureMode, ApplySetupSvcLiveReplayMetadataServiceApplyCapture},
    {"setup-svc-live-replay-snapshot-from-changes", IsSetupSvcLiveReplaySnapshotFromChangesMode,
     ApplySetupSvcLiveReplaySnapshotFromChanges},
    {"setup-svc-live-replay-matrix-promotion", IsSetupSvcLiveReplayMatrixPromotionMode,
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
