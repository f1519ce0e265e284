#include "livereplay/apply_modes.h"

#include <algorithm>

#include "livereplay/apply_entries.h"
#include "livereplay/contract/apply_options.h"

namespace vellora::livereplay {
namespace {

// The order in which a word is offered to the modes: the first that accepts it wins.
constexpr ApplyMode kApplyModes[] = {
    {"setup-svc-live-replay-packet", contract::IsPacketMode, ApplyPacket},
    {"setup-svc-live-replay-workspace", contract::IsWorkspaceMode, ApplyWorkspace},
    {"setup-svc-live-replay-capture-source-workspace", contract::IsCaptureSourceWorkspaceMode,
     ApplyCaptureSourceWorkspace},
    {"setup-svc-live-replay-normalized-diff", contract::IsNormalizedDiffMode, ApplyNormalizedDiff},
    {"setup-svc-live-replay-manifest-sync", contract::IsManifestSyncMode, ApplyManifestSync},
    {"setup-svc-live-replay-evidence-bundle", contract::IsEvidenceBundleMode, ApplyEvidenceBundle},
    {"setup-svc-live-replay-evidence-import", contract::IsEvidenceImportMode, ApplyEvidenceImport},
    {"setup-svc-live-replay-query-readback-capture", contract::IsQueryReadbackCaptureMode,
     ApplyQueryReadbackCapture},
    {"setup-svc-live-replay-metadata-service-query-scan-capture",
     contract::IsMetadataServiceQueryScanCaptureMode, ApplyMetadataServiceQueryScanCapture},
    {"setup-svc-live-replay-metadata-service-apply-capture", contract::IsMetadataServiceApplyCaptureMode,
     ApplyMetadataServiceApplyCapture},
    {"setup-svc-live-replay-snapshot-from-changes", contract::IsSnapshotFromChangesMode,
     ApplySnapshotFromChanges},
    {"setup-svc-live-replay-matrix-promotion", contract::IsMatrixPromotionMode, ApplyMatrixPromotion},
};

// The dispatcher calls the entry of the mode a word names without looking: every row has one.
static_assert(std::ranges::all_of(kApplyModes, [](const ApplyMode& mode) { return mode.entry != nullptr; }));

}  // namespace

const ApplyMode* FindApplyMode(std::string_view word) {
  for (const ApplyMode& mode : kApplyModes) {
    if (mode.accepts(word)) return &mode;
  }
  return nullptr;
}

}  // namespace vellora::livereplay
