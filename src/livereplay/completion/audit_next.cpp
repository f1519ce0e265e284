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

namespace vellora::livereplay::completion {
namespace {

struct NextActionRow {
  std::string_view status;
  std::array<std::string_view, 3> actions;  // unused places left empty
};

constexpr NextActionRow kNextActions[] = {
    {kCompletionPassed,
     {"Completion audit passed; preserve the evidence manifest, test report, release artifacts, and verified "
      "parity matrix."}},
    {kCompletionBlockedMatrixContract,
     {"Repair parity matrix references, queryIncluded flags, operations, and requiredTables before "
      "collecting "
      "or promoting evidence."}},
    {kCompletionBlockedTestEvidence,
     {"Repair replay test evidence coverage or declared parity replay test source methods.",
      "Rerun setup-svc-live-replay-coverage and setup-svc-live-replay-completion-audit."}},
    {kCompletionMissingEvidence,
     {"Run setup-svc-live-replay-readiness and setup-svc-live-replay-packet.",
      "Collect approved setup-svc, MetadataService, query/readback, normalized diff, and cleanup JSON "
      "evidence.",
      "Run setup-svc-live-replay-evidence and setup-svc-live-replay-completion-audit."}},
    {kCompletionBlockedEvidence,
     {"Repair failed or missing live replay evidence artifacts, then rerun setup-svc-live-replay-evidence."}},
    {kCompletionBlockedPromotion, {"Resolve promotion blockers before changing matrix statuses."}},
    {kCompletionBlockedBundle,
     {"Run setup-svc-live-replay-evidence-bundle with approval after evidence verification passes.",
      "Rerun setup-svc-live-replay-completion-audit before matrix promotion."}},
    {kCompletionReadyForMatrixUpdate,
     {"Record the approved live replay evidence in .quorl/test-report.md.",
      "Apply the read-only promotion candidates to the parity matrix statuses.",
      "Rebuild and rerun setup-svc-live-replay-completion-audit before closing the goal."}},
};

std::string DryRunCommand(std::string_view project, std::string_view mode, std::string_view manifest) {
  return contract::ShellCommand("vellora apply vador")
      .Path(project)
      .Word(mode)
      .Path(manifest)
      .Word("--dry-run")
      .Text();
}

// The stage's read-only scan, its dry run and its approved run.
contract::StringList StageCommands(std::string_view project, std::string_view manifest, std::string_view mode,
                                   std::string_view phrase) {
  return {contract::ManifestScanCommand(project, mode, manifest), DryRunCommand(project, mode, manifest),
          contract::ManifestApplyCommand(project, mode, manifest, phrase)};
}

}  // namespace

contract::StringList CompletionNextActions(std::string_view status) {
  for (const NextActionRow& row : kNextActions) {
    if (row.status != status) continue;
    contract::StringList actions;
    for (std::string_view action : row.actions)
      if (!action.empty()) actions.emplace_back(action);
    return actions;
  }
  return {};
}

contract::StringList CompletionDedupedCommands(const contract::StringList& commands) {
  return contract::AppendUniqueStrings({}, commands);
}

contract::StringList CompletionNextCommands(std::string_view project, std::string_view manifest_arg,
                                            std::string_view status, const std::string& cwd) {
  const std::string manifest = contract::ManifestPathFor(project, manifest_arg);
  const std::string audit = contract::ManifestScanCommand(project, kCompletionAuditMode, manifest);
  if (status == kCompletionBlockedBundle) {
    contract::StringList commands = StageCommands(project, manifest, bundle::kEvidenceBundleMode,
                                                  contract::kEvidenceBundleApprovalPhrase);
    commands.push_back(contract::ManifestScanCommand(project, bundle::kPromotionMode, manifest));
    commands.push_back(audit);
    return CompletionDedupedCommands(commands);
  }
  if (status == kCompletionReadyForMatrixUpdate) {
    contract::StringList commands =
        StageCommands(project, manifest, contract::ApplyWord(contract::Stage::kPromotion),
                      contract::kMatrixPromotionApprovalPhrase);
    commands.push_back(audit);
    return CompletionDedupedCommands(commands);
  }
  if (status != kCompletionBlockedEvidence) return {};
  try {
    planning::GapResult gaps = planning::BuildGapResult(project, manifest_arg, {}, cwd);
    if (gaps.status == "missing_manifest") return {};
    return PreflightEvidenceCollectionCommands(gaps, cwd);
  } catch (const Error&) {
    return {};
  }
}

}  // namespace vellora::livereplay::completion
