#include "livereplay/apply_modes.h"

#include <algorithm>

#include "cli/invocation.h"
#include "livereplay/apply_entries.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay {
namespace {

using contract::Stage;

// An apply row: the stage's apply words from the stage table, its main word as the mode's name.
constexpr cli::BasicRow<ApplyMode> Mode(Stage stage, StageEntry entry) {
  return {.verbs = contract::StageOf(stage).apply,
          .handler = {contract::ApplyWord(stage), entry},
          .match = cli::Match::kTrimmedLowerCase};
}

// The stage table's apply words are disjoint, so the order of the rows never decides a route.
constexpr cli::BasicRow<ApplyMode> kApplyModes[] = {
    Mode(Stage::kPacket, ApplyPacket),
    Mode(Stage::kWorkspace, ApplyWorkspace),
    Mode(Stage::kCaptureSourceWorkspace, ApplyCaptureSourceWorkspace),
    Mode(Stage::kNormalizedDiff, ApplyNormalizedDiff),
    Mode(Stage::kManifestSync, ApplyManifestSync),
    Mode(Stage::kEvidenceBundle, ApplyEvidenceBundle),
    Mode(Stage::kEvidenceImport, ApplyEvidenceImport),
    Mode(Stage::kQueryReadbackCapture, ApplyQueryReadbackCapture),
    Mode(Stage::kQueryScanCapture, ApplyMetadataServiceQueryScanCapture),
    Mode(Stage::kApplyCapture, ApplyMetadataServiceApplyCapture),
    Mode(Stage::kSnapshotFromChanges, ApplySnapshotFromChanges),
    Mode(Stage::kPromotion, ApplyMatrixPromotion),
};

// Every stage with apply words has exactly one row here, so a word the table routes always runs.
constexpr bool EveryApplyStageHasOneRow() {
  for (const contract::StageRow& stage : contract::kStages) {
    size_t rows = 0;
    for (const auto& row : kApplyModes) rows += row.verbs == stage.apply && !stage.apply.empty() ? 1 : 0;
    if (rows != (stage.apply.empty() ? 0 : 1)) return false;
  }
  return true;
}
static_assert(EveryApplyStageHasOneRow());

// The dispatcher calls the entry of the mode a word names without looking: every row has one.
static_assert(std::ranges::all_of(kApplyModes, [](const auto& row) { return row.handler.entry != nullptr; }));

}  // namespace

const ApplyMode* FindApplyMode(std::string_view word) {
  const auto* row = cli::Find(kApplyModes, word, "");
  return row == nullptr ? nullptr : &row->handler;
}

}  // namespace vellora::livereplay
