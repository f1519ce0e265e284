#include "livereplay/apply_modes.h"

#include <algorithm>

#include "cli/invocation.h"
#include "livereplay/apply_entries.h"
#include "livereplay/contract/apply_options.h"

namespace vellora::livereplay {
namespace {

// The order in which a word is offered to the modes: the first whose words hold it, trimmed and
// lower-cased, wins.
constexpr cli::BasicRow<ApplyMode> kApplyModes[] = {
    {.verbs = contract::kPacketModeWords,
     .handler = {"setup-svc-live-replay-packet", ApplyPacket},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "parity-live-replay-workspace setup-svc-live-replay-workspace "
              "setup-svc-parity-replay-workspace setup-svc-live-replay-evidence-workspace",
     .handler = {"setup-svc-live-replay-workspace", ApplyWorkspace},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-source-workspace setup-svc-live-replay-capture-workspace "
              "parity-live-replay-capture-source-workspace setup-svc-live-replay-capture-source-workspace "
              "setup-svc-parity-replay-capture-source-workspace",
     .handler = {"setup-svc-live-replay-capture-source-workspace", ApplyCaptureSourceWorkspace},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "parity-live-replay-diff setup-svc-live-replay-diff setup-svc-live-replay-normalized-diff "
              "setup-svc-parity-replay-normalized-diff",
     .handler = {"setup-svc-live-replay-normalized-diff", ApplyNormalizedDiff},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "setup-svc-live-replay-sync parity-live-replay-manifest-sync setup-svc-live-replay-evidence-sync "
         "setup-svc-live-replay-manifest-sync setup-svc-parity-replay-manifest-sync",
     .handler = {"setup-svc-live-replay-manifest-sync", ApplyManifestSync},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "setup-svc-live-replay-bundle setup-svc-live-replay-checksum parity-live-replay-evidence-bundle "
         "setup-svc-live-replay-evidence-bundle setup-svc-parity-replay-evidence-bundle",
     .handler = {"setup-svc-live-replay-evidence-bundle", ApplyEvidenceBundle},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-import parity-live-replay-evidence-import "
              "setup-svc-live-replay-evidence-import setup-svc-parity-replay-evidence-import",
     .handler = {"setup-svc-live-replay-evidence-import", ApplyEvidenceImport},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-query-capture parity-live-replay-query-readback-capture "
              "setup-svc-live-replay-query-readback-capture setup-svc-parity-replay-query-readback-capture",
     .handler = {"setup-svc-live-replay-query-readback-capture", ApplyQueryReadbackCapture},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-query-scan-capture setup-svc-live-replay-vador-query-scan-capture "
              "setup-svc-live-replay-metadata-service-scan-capture "
              "parity-live-replay-metadata-service-query-scan-capture "
              "setup-svc-live-replay-metadata-service-query-scan-capture "
              "setup-svc-parity-replay-metadata-service-query-scan-capture",
     .handler = {"setup-svc-live-replay-metadata-service-query-scan-capture",
                 ApplyMetadataServiceQueryScanCapture},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-apply-capture setup-svc-live-replay-vador-apply-capture "
              "parity-live-replay-metadata-service-apply-capture "
              "setup-svc-live-replay-metadata-service-apply-capture "
              "setup-svc-parity-replay-metadata-service-apply-capture",
     .handler = {"setup-svc-live-replay-metadata-service-apply-capture", ApplyMetadataServiceApplyCapture},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs = "setup-svc-live-replay-changes-snapshot setup-svc-live-replay-snapshot-capture "
              "parity-live-replay-snapshot-from-changes setup-svc-live-replay-snapshot-from-changes "
              "setup-svc-parity-replay-snapshot-from-changes",
     .handler = {"setup-svc-live-replay-snapshot-from-changes", ApplySnapshotFromChanges},
     .match = cli::Match::kTrimmedLowerCase},
    {.verbs =
         "parity-live-replay-promotion setup-svc-live-replay-promotion setup-svc-parity-replay-promotion "
         "setup-svc-live-replay-promote-matrix setup-svc-live-replay-matrix-promotion",
     .handler = {"setup-svc-live-replay-matrix-promotion", ApplyMatrixPromotion},
     .match = cli::Match::kTrimmedLowerCase},
};

// The dispatcher calls the entry of the mode a word names without looking: every row has one.
static_assert(std::ranges::all_of(kApplyModes, [](const auto& row) { return row.handler.entry != nullptr; }));

}  // namespace

const ApplyMode* FindApplyMode(std::string_view word) {
  const auto* row = cli::Find(kApplyModes, word, "");
  return row == nullptr ? nullptr : &row->handler;
}

}  // namespace vellora::livereplay
