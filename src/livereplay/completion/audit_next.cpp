// The completion audit's fixed next actions and copy-ready next commands, chosen by its status.
#include <algorithm>
#include <array>
#include <string_view>

#include "base/error.h"
#include "base/unicode.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/completion/audit.h"
#include "livereplay/completion/evidence_commands.h"
#include "livereplay/completion/preflight.h"
#include "livereplay/contract/apply_journal.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/diff/normalized_diff.h"
#include "livereplay/planning/gap_report.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/evidence_scan.h"

namespace vellora::livereplay::completion {
namespace {

// The views do not own their text, so a row may only refer to strings that outlive it, such as
// literals. An action list longer than three needs a larger array.
struct NextActionRow {
  std::string_view status;
  std::array<std::string_view, 3> actions;  // unused places left empty
};

// Adjacent literals without a comma between them join into one action: the matrix contract row has
// three literals but a single action, and the missing evidence row has four literals and three
// actions. A comma added or lost there changes the advice without a compile error as long as three
// places suffice.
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

// Takes the mode as a word so that it serves both the stages and the normalized diff. The command
// carries no approval phrase, unlike the approved run that ManifestApplyCommand builds.
std::string DryRunCommand(std::string_view project, std::string_view mode, std::string_view manifest) {
  return contract::ShellCommand("vellora apply vador")
      .Path(project)
      .Word(mode)
      .Path(manifest)
      .Word("--dry-run")
      .Text();
}

// The stage's read-only scan, its dry run and its approved run.
contract::StringList StageCommands(std::string_view project, std::string_view manifest,
                                   contract::Stage stage) {
  // One apply word feeds both the dry run and the approved run, so the rehearsed mode is the one
  // that is then run. The scan has a word of its own.
  const std::string_view apply = contract::ApplyWord(stage);
  return {contract::ManifestScanCommand(project, contract::ScanWord(stage), manifest),
          DryRunCommand(project, apply, manifest),
          contract::ManifestApplyCommand(project, apply, manifest, contract::ApprovalPhrase(stage))};
}

}  // namespace

// A status without a row in the table, such as one newly added, gets an empty list rather than an
// error.
contract::StringList CompletionNextActions(std::string_view status) {
  for (const NextActionRow& row : kNextActions) {
    if (row.status != status) continue;
    contract::StringList actions;
    // Skips the unused places of the array, so a row with one action gives a list of one and not
    // of three.
    for (std::string_view action : row.actions)
      if (!action.empty()) actions.emplace_back(action);
    return actions;
  }
  return {};
}

// Appending to an empty list means the commands are compared only with one another.
contract::StringList CompletionDedupedCommands(const contract::StringList& commands) {
  return contract::AppendUniqueStrings({}, commands);
}

bool CompletionStaleDiffs(const contract::StringList& failed_evidence) {
  // The colon is part of what is searched for, so a longer code that merely begins with this one
  // does not count as stale. The match may stand anywhere in the line, since a
  // "<domain>/<operation>: " head usually comes before the code.
  const std::string code = std::string(verify::kDiffStaleCode) + ":";
  return std::any_of(failed_evidence.begin(), failed_evidence.end(),
                     [&](const std::string& line) { return line.find(code) != std::string::npos; });
}

contract::StringList CompletionUnreadableManifestCommands(std::string_view project,
                                                          std::string_view manifest_arg,
                                                          const std::string& cwd) {
  const std::string manifest = contract::ManifestPathFor(project, manifest_arg);
  // Compares resolved paths rather than looking for an empty argument, so a manifest given
  // explicitly at the default place still counts as the default. For a manifest elsewhere nothing
  // is suggested, as the default road would not lay it out there.
  if (manifest != contract::ManifestPathFor(project, "")) return {};
  // The unreadable file has to leave its place before the road's commands run, so this step comes
  // first.
  contract::StringList commands = {contract::MoveAsideCommand(manifest, cwd)};
  const contract::StringList road = PreflightDefaultCommands(project);
  commands.insert(commands.end(), road.begin(), road.end());
  return commands;
}

// The status decides which list is built: missing evidence, a blocked bundle and a matrix update
// return early, blocked evidence may collect from several sources in turn, and any other status
// gives an empty list. The imports and stale_diffs arguments matter only for blocked evidence.
contract::StringList CompletionNextCommands(std::string_view project, std::string_view manifest_arg,
                                            std::string_view status, const std::string& cwd, bool stale_diffs,
                                            const contract::StringList& imports) {
  const std::string manifest = contract::ManifestPathFor(project, manifest_arg);
  const std::string audit = contract::ManifestScanCommand(project, kCompletionAuditMode, manifest);
  contract::StringList commands;
  // No manifest where the workspace lays it out: the road lays it out (a tree whose evidence still
  // stands gets its manifest back over that evidence).
  if (status == kCompletionMissingEvidence)
    return manifest == contract::ManifestPathFor(project, "") ? PreflightDefaultCommands(project)
                                                              : contract::StringList{};
  // Pending imports count as well as stale diffs, because newly imported evidence also needs its
  // diff run again.
  if (status == kCompletionBlockedEvidence && (stale_diffs || !imports.empty())) {
    // A snapshot changed after its diff: the diff is run again first, and the bundle is sealed
    // again only over the evidence that diff leaves (its approved run is refused while the
    // evidence does not pass). Re-sealing alone would bind the bundle to a diff of other rows.
    commands = imports;
    // Six commands follow the imports, so two imports make eight in all. There is no return here:
    // control runs on to the steps at the end, which add to this list.
    commands.insert(
        commands.end(),
        {DryRunCommand(project, diff::kNormalizedDiffMode, manifest),
         contract::ManifestApplyCommand(project, diff::kNormalizedDiffMode, manifest,
                                        contract::ApprovalPhrase(contract::Stage::kNormalizedDiff)),
         contract::ManifestScanCommand(project, verify::kEvidenceMode, manifest),
         contract::ManifestApplyCommand(project, contract::ApplyWord(contract::Stage::kEvidenceBundle),
                                        manifest, contract::ApprovalPhrase(contract::Stage::kEvidenceBundle)),
         contract::ManifestScanCommand(project, bundle::kPromotionMode, manifest), audit});
  }
  if (status == kCompletionBlockedBundle) {
    // Gives the scan, dry run and approved run of the bundle, then the promotion scan and the
    // audit: five commands before repeats are dropped.
    commands = StageCommands(project, manifest, contract::Stage::kEvidenceBundle);
    commands.push_back(contract::ManifestScanCommand(project, bundle::kPromotionMode, manifest));
    commands.push_back(audit);
    return CompletionDedupedCommands(commands);
  }
  if (status == kCompletionReadyForMatrixUpdate) {
    // The three commands of the promotion stage come before the audit, so that the audit judges
    // the matrix after the update.
    commands = StageCommands(project, manifest, contract::Stage::kPromotion);
    commands.push_back(audit);
    return CompletionDedupedCommands(commands);
  }
  // Past this point only blocked evidence remains, possibly with the import and diff commands
  // already in the list.
  if (status != kCompletionBlockedEvidence) return {};
  // An apply whose outcome is unknown holds its operation's evidence back until it is looked up.
  if (std::string find_out = contract::ApplyOutcomesFindOutCommand(project, cwd); !find_out.empty())
    commands.insert(commands.begin(), std::move(find_out));
  // Building the gap report may throw, and by then the list may already hold useful commands;
  // catching the error here keeps them.
  try {
    planning::ParsedGapArgs parsed;
    // Passes on the trimmed argument and not the resolved path, so a blank argument reaches the
    // gap report as empty.
    parsed.manifestPath = base::TrimSpace(manifest_arg);
    planning::GapResult gaps = planning::BuildGapResult(project, parsed, cwd);
    // Without a manifest there are no gaps to draw collection commands from, so what has been
    // gathered so far is the whole answer.
    if (gaps.status == "missing_manifest") return CompletionDedupedCommands(commands);
    const contract::StringList collection = PreflightEvidenceCollectionCommands(gaps, cwd);
    // Collection goes last: the lookup of unknown outcomes stays at the front, followed by the
    // imports and the diff steps.
    commands.insert(commands.end(), collection.begin(), collection.end());
  } catch (const Error&) {
    // Commands are advice: without a gap report only the diff's are given.
  }
  // The list is joined from separately built parts that may name the same command, which is why
  // repeats are dropped only at the end.
  return CompletionDedupedCommands(commands);
}

}  // namespace vellora::livereplay::completion
