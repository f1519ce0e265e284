// The completion audit's fixed next actions and copy-ready next commands, chosen by its status.
#include "base/error.h"
#include "vador/livereplay/bundle/evidence_bundle.h"
#include "vador/livereplay/bundle/promotion.h"
#include "vador/livereplay/completion/audit.h"
#include "vador/livereplay/completion/evidence_commands.h"
#include "vador/livereplay/contract/command_line.h"
#include "vador/livereplay/contract/layout.h"
#include "vador/livereplay/packet/apply_options.h"
#include "vador/livereplay/planning/gap_report.h"
#include "vador/livereplay/planning/shared.h"

namespace vellora::vador {
namespace {

// The views own no text, so a row may refer only to strings that live as long as the table, such
// as literals.
struct NextActionRow {
  std::string_view status;
  std::vector<std::string_view> actions;
};

// Looked up by exact status. A status without a row yields no actions, so a new status needs its
// own row here; the actions are returned in the order written.
const NextActionRow kNextActions[] = {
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

// The rehearsal of a stage: the same mode and manifest as its approved run, but with --dry-run and
// no approval phrase.
std::string DryRunCommand(std::string_view project, std::string_view mode, std::string_view manifest) {
  return ShellCommand("vellora apply vador").Path(project).Word(mode).Path(manifest).Word("--dry-run").Text();
}

// The stage's read-only scan, its dry run and its approved run.
StringList StageCommands(std::string_view project, std::string_view manifest, std::string_view mode,
                         std::string_view phrase) {
  return {setupSvcLiveReplayManifestScanCommand(project, mode, manifest),
          DryRunCommand(project, mode, manifest),
          setupSvcLiveReplayManifestApplyCommand(project, mode, manifest, phrase)};
}

}  // namespace

StringList setupSvcLiveReplayCompletionNextActions(std::string_view status) {
  for (const NextActionRow& row : kNextActions) {
    // Copies the views into strings that the caller owns.
    if (row.status == status) return StringList(row.actions.begin(), row.actions.end());
  }
  return {};
}

// Appending to an empty list makes the unique append drop repeats within `commands` itself.
StringList setupSvcLiveReplayCompletionDedupedCommands(const StringList& commands) {
  return setupSvcLiveReplayAppendUniqueStrings({}, commands);
}

// Handles three statuses: a blocked bundle, readiness for the matrix update, and blocked evidence.
// Any other status, including a passed audit or missing evidence, gets an empty list, though
// setupSvcLiveReplayCompletionNextActions may still have advice for it.
StringList setupSvcLiveReplayCompletionNextCommands(std::string_view project, std::string_view manifestArg,
                                                    std::string_view status, const std::string& cwd) {
  // The commands name this resolved path, while the gap builder further down receives the argument
  // as it came in.
  const std::string manifest = setupSvcLiveReplayManifestPath(project, manifestArg);
  const std::string audit =
      setupSvcLiveReplayManifestScanCommand(project, kSetupSvcLiveReplayCompletionAuditMode, manifest);
  // Gives up to five commands: the bundle's scan, dry run and approved run, then the promotion
  // scan, then the audit. The promotion scan follows the bundle because promotion is the next
  // stage once the bundle is in place.
  if (status == kSetupSvcLiveReplayCompletionBlockedBundle) {
    StringList commands = StageCommands(project, manifest, kSetupSvcLiveReplayEvidenceBundleMode,
                                        kSetupSvcLiveReplayEvidenceBundleApprovalPhrase);
    commands.push_back(
        setupSvcLiveReplayManifestScanCommand(project, kSetupSvcLiveReplayPromotionMode, manifest));
    commands.push_back(audit);
    return setupSvcLiveReplayCompletionDedupedCommands(commands);
  }
  // Here the promotion's own three commands come first, and the audit closes the list so that it
  // sees the matrix after the approved run.
  if (status == kSetupSvcLiveReplayCompletionReadyForMatrixUpdate) {
    StringList commands = StageCommands(project, manifest, kSetupSvcLiveReplayPromotionMode,
                                        kSetupSvcLiveReplayMatrixPromotionApprovalPhrase);
    commands.push_back(audit);
    return setupSvcLiveReplayCompletionDedupedCommands(commands);
  }
  // Both bundle and promotion have returned by now, so only blocked evidence goes on to the gap
  // report, which is the costlier way to find commands.
  if (status != kSetupSvcLiveReplayCompletionBlockedEvidence) return {};
  // The commands are only suggestions, so an Error while the gaps are worked out gives an empty
  // list instead of failing the audit. Exceptions of other kinds still reach the caller.
  try {
    setupSvcLiveReplayGapResult gaps = buildSetupSvcLiveReplayGapResult(project, manifestArg, {}, cwd);
    // Without a manifest there are no recorded gaps to collect evidence for.
    if (gaps.status == "missing_manifest") return {};
    return setupSvcLiveReplayPreflightEvidenceCollectionCommands(gaps, cwd);
  } catch (const Error&) {
    return {};
  }
}

}  // namespace vellora::vador
