// The completion audit's fixed next actions and copy-ready next commands, chosen by its status.
#include <array>
#include <string_view>

#include "base/error.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/completion/audit.h"
#include "livereplay/completion/evidence_commands.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/planning/gap_report.h"

namespace vellora::livereplay {
namespace {

struct NextActionRow {
  std::string_view status;
  std::array<std::string_view, 3> actions;  // unused places left empty
};

constexpr NextActionRow kNextActions[] = {
    {kSetupSvcLiveReplayCompletionPassed,
     {"Completion audit passed; preserve the evidence manifest, test report, release artifacts, and verified "
      "parity matrix."}},
    {kSetupSvcLiveReplayCompletionBlockedMatrixContract,
     {"Repair parity matrix references, queryIncluded flags, operations, and requiredTables before "
      "collecting "
      "or promoting evidence."}},
    {kSetupSvcLiveReplayCompletionBlockedTestEvidence,
     {"Repair replay test evidence coverage or declared parity replay test source methods.",
      "Rerun setup-svc-live-replay-coverage and setup-svc-live-replay-completion-audit."}},
    {kSetupSvcLiveReplayCompletionMissingEvidence,
     {"Run setup-svc-live-replay-readiness and setup-svc-live-replay-packet.",
      "Collect approved setup-svc, MetadataService, query/readback, normalized diff, and cleanup JSON "
      "evidence.",
      "Run setup-svc-live-replay-evidence and setup-svc-live-replay-completion-audit."}},
    {kSetupSvcLiveReplayCompletionBlockedEvidence,
     {"Repair failed or missing live replay evidence artifacts, then rerun setup-svc-live-replay-evidence."}},
    {kSetupSvcLiveReplayCompletionBlockedPromotion,
     {"Resolve promotion blockers before changing matrix statuses."}},
    {kSetupSvcLiveReplayCompletionBlockedBundle,
     {"Run setup-svc-live-replay-evidence-bundle with approval after evidence verification passes.",
      "Rerun setup-svc-live-replay-completion-audit before matrix promotion."}},
    {kSetupSvcLiveReplayCompletionReadyForMatrixUpdate,
     {"Record the approved live replay evidence in .quorl/test-report.md.",
      "Apply the read-only promotion candidates to the parity matrix statuses.",
      "Rebuild and rerun setup-svc-live-replay-completion-audit before closing the goal."}},
};

std::string DryRunCommand(std::string_view project, std::string_view mode, std::string_view manifest) {
  return ShellCommand("vellora apply vador").Path(project).Word(mode).Path(manifest).Word("--dry-run").Text();
}

// The stage's read-only scan, its dry run and its approved run.
StringList StageCommands(std::string_view project, std::string_view manifest, std::string_view mode,
                         std::string_view phrase) {
  return {ManifestScanCommand(project, mode, manifest), DryRunCommand(project, mode, manifest),
          ManifestApplyCommand(project, mode, manifest, phrase)};
}

}  // namespace

StringList CompletionNextActions(std::string_view status) {
  for (const NextActionRow& row : kNextActions) {
    if (row.status != status) continue;
    StringList actions;
    for (std::string_view action : row.actions)
      if (!action.empty()) actions.emplace_back(action);
    return actions;
  }
  return {};
}

StringList CompletionDedupedCommands(const StringList& commands) { return AppendUniqueStrings({}, commands); }

StringList CompletionNextCommands(std::string_view project, std::string_view manifest_arg,
                                  std::string_view status, const std::string& cwd) {
  const std::string manifest = SetupSvcLiveReplayManifestPath(project, manifest_arg);
  const std::string audit = ManifestScanCommand(project, kSetupSvcLiveReplayCompletionAuditMode, manifest);
  if (status == kSetupSvcLiveReplayCompletionBlockedBundle) {
    StringList commands = StageCommands(project, manifest, kSetupSvcLiveReplayEvidenceBundleMode,
                                        kSetupSvcLiveReplayEvidenceBundleApprovalPhrase);
    commands.push_back(ManifestScanCommand(project, kSetupSvcLiveReplayPromotionMode, manifest));
    commands.push_back(audit);
    return CompletionDedupedCommands(commands);
  }
  if (status == kSetupSvcLiveReplayCompletionReadyForMatrixUpdate) {
    StringList commands = StageCommands(project, manifest, kSetupSvcLiveReplayPromotionMode,
                                        kSetupSvcLiveReplayMatrixPromotionApprovalPhrase);
    commands.push_back(audit);
    return CompletionDedupedCommands(commands);
  }
  if (status != kSetupSvcLiveReplayCompletionBlockedEvidence) return {};
  try {
    GapResult gaps = BuildSetupSvcLiveReplayGapResult(project, manifest_arg, {}, cwd);
    if (gaps.status == "missing_manifest") return {};
    return PreflightEvidenceCollectionCommands(gaps, cwd);
  } catch (const Error&) {
    return {};
  }
}

}  // namespace vellora::livereplay
