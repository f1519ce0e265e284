// What every live replay apply mode shares: its confirmation phrase and the parser of the options
// that choose between a dry run and an execute run. Every stage is a dry run unless "--execute"
// is given, and an execute run also needs "--approval" with the stage's exact phrase.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/stages.h"

namespace vellora::livereplay::contract {

// The confirmation phrases, one per apply mode, as the stage table holds them.
inline constexpr std::string_view kPacketApprovalPhrase = ApprovalPhrase(Stage::kPacket);
inline constexpr std::string_view kWorkspaceApprovalPhrase = ApprovalPhrase(Stage::kWorkspace);
inline constexpr std::string_view kCaptureSourceWorkspaceApprovalPhrase =
    ApprovalPhrase(Stage::kCaptureSourceWorkspace);
inline constexpr std::string_view kNormalizedDiffApprovalPhrase = ApprovalPhrase(Stage::kNormalizedDiff);
inline constexpr std::string_view kManifestSyncApprovalPhrase = ApprovalPhrase(Stage::kManifestSync);
inline constexpr std::string_view kEvidenceBundleApprovalPhrase = ApprovalPhrase(Stage::kEvidenceBundle);
inline constexpr std::string_view kEvidenceImportApprovalPhrase = ApprovalPhrase(Stage::kEvidenceImport);
inline constexpr std::string_view kQueryReadbackCaptureApprovalPhrase =
    ApprovalPhrase(Stage::kQueryReadbackCapture);
inline constexpr std::string_view kMetadataServiceQueryScanCaptureApprovalPhrase =
    ApprovalPhrase(Stage::kQueryScanCapture);
inline constexpr std::string_view kMetadataServiceApplyCaptureApprovalPhrase =
    ApprovalPhrase(Stage::kApplyCapture);
inline constexpr std::string_view kSnapshotFromChangesApprovalPhrase =
    ApprovalPhrase(Stage::kSnapshotFromChanges);
inline constexpr std::string_view kMatrixPromotionApprovalPhrase = ApprovalPhrase(Stage::kPromotion);

// The words that name the packet apply mode, read trimmed and lower-cased: the apply-mode table's
// packet row and the packet's own "mode" member both hold one of them.
inline constexpr std::string_view kPacketModeWords = StageOf(Stage::kPacket).apply;

struct ApplyOptions {
  bool execute = false;  // false: a dry run
  std::string approval;
};

// The options among `args`, each trimmed and compared case-sensitively, left to right:
// "--execute" sets and "--dry-run" clears execute (the last wins); "--approval" takes the next
// argument, whatever it is, trimmed, as the approval ("--approval" last is ignored);
// "--approval=<text>" takes the trimmed text (possibly empty); a later approval replaces an
// earlier one. Every other argument is ignored. Never fails.
ApplyOptions ValidationRuleApplyOptions(const std::vector<std::string>& args);

}  // namespace vellora::livereplay::contract
