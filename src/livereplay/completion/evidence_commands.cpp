/*
 * Builds the ordered commands that move evidence collection on, from a gap report and counts of
 * the project's capture sources. The collection function takes the worklist function's list first,
 * merges the runbook's steps behind it, and turns to the report's own next commands only when both
 * gave nothing. The worklist function chooses by count, one source view after another, and calls
 * the batch function for the incomplete view alone. Nothing is kept here between calls.
 */
#include "livereplay/completion/evidence_commands.h"

#include <algorithm>

#include "base/error.h"
#include "base/unicode.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/packet/packet.h"
#include "livereplay/planning/capture_source.h"
#include "livereplay/planning/source_checklist.h"
#include "livereplay/planning/worklist.h"
#include "livereplay/planning/worklist_paths.h"
#include "metadata/values.h"

namespace vellora::livereplay::completion {
namespace {

// The four source views the collection commands save worklists and checklists for.
planning::GapOptions SourceView(std::string_view source_status, std::string_view source_readiness,
                                int64_t batch_limit) {
  planning::GapOptions options;
  options.sourceStatus = source_status;
  options.sourceReadiness = source_readiness;
  options.batchLimit = batch_limit;
  return options;
}

}  // namespace

contract::StringList PreflightEvidenceCollectionCommands(const planning::GapResult& report,
                                                         const std::string& cwd) {
  contract::StringList commands = PreflightEvidenceWorklistCommands(report, cwd);
  for (const auto& step : report.collectionPlan.runbook)
    commands = contract::AppendUniqueStrings(std::move(commands), step.commands);
  // The fallback is all or nothing: a single worklist or runbook command is enough to keep the
  // report's own commands out of the list.
  if (!commands.empty()) return commands;
  const planning::GapCommands& next = report.nextCommands;
  return UniqueCommands({report.collectionPlan.pageCommands.currentPage, next.generateDiffs,
                         next.syncManifest, next.verifyEvidence, next.writeBundle, next.promotionAudit,
                         next.completionAudit});
}

contract::StringList PreflightEvidenceWorklistCommands(const planning::GapResult& report,
                                                       const std::string& cwd) {
  const std::string& project = report.project;
  const std::string& manifest = report.manifestPath;
  // Checked before the packet is built, so a report with a blank project or manifest path costs no
  // read of the project.
  if (base::TrimSpace(project).empty() || base::TrimSpace(manifest).empty()) return {};
  const planning::GapCommands& next = report.nextCommands;
  // The missing view asks for one batch, the other three for the default number.
  const auto missing = SourceView("missing", "", 1);
  const auto present = SourceView("present", "", planning::kDefaultBatchLimit);
  const auto incomplete = SourceView("", "incomplete", planning::kDefaultBatchLimit);
  const auto complete = SourceView("", "complete", planning::kDefaultBatchLimit);
  // Both lambdas hold references to this call's locals and to the report, so they must not outlive
  // the call.
  auto worklist = [&](const planning::GapOptions& options) {
    return planning::WorklistOperatorPacketFor(project, manifest, options, next);
  };
  auto checklist = [&](const planning::GapOptions& options) {
    return planning::SourceChecklistOperatorPacketFor(project, manifest, options, next).saveChecklistCommand;
  };

  const planning::CaptureSourceSummary sources =
      planning::CaptureSourceSummaryFor(project, packet::BuildPacket(project, cwd), cwd);
  contract::StringList out;
  // The tests from here on are independent, not alternatives: a project with both missing and
  // complete sources gets the commands of both. Within a block the order is the order of running,
  // so the dry run stands before the execution and the workspace is prepared before its worklist
  // is saved.
  if (sources.sourceFilesMissing > 0) {
    out.insert(out.end(),
               {sources.captureSourceWorkspaceDryRunCommand, sources.captureSourceWorkspaceExecuteCommand,
                worklist(missing).saveWorklistCommand, checklist(missing)});
  }
  if (sources.sourceTemplatesMissingGuideFields > 0)
    out.push_back(sources.captureSourceWorkspaceRefreshCommand);
  if (sources.sourceFilesIncomplete > 0) {
    out.insert(out.end(), {worklist(incomplete).saveWorklistCommand, checklist(incomplete)});
    // Only this view adds per-batch commands. They may repeat the worklist command saved just
    // above; the final UniqueCommands keeps the first of each.
    const contract::StringList batches = PreflightSourceBatchCommands(project, manifest, incomplete, cwd);
    out.insert(out.end(), batches.begin(), batches.end());
  }
  // One packet supplies the save, dry-run and execute commands, so all three are for the same
  // complete view.
  if (sources.sourceFilesComplete > 0) {
    const auto packet = worklist(complete);
    out.insert(out.end(), {packet.saveWorklistCommand, checklist(complete), packet.dryRunImportCommand,
                           packet.executeImportCommand});
  }
  // Built even when no source is present, because its post-replacement commands are added whatever
  // the counts say; only the save and checklist commands depend on the count.
  const auto present_packet = worklist(present);
  if (sources.sourceFilesPresent > 0)
    out.insert(out.end(), {present_packet.saveWorklistCommand, checklist(present)});
  if (present_packet.postReplacementCommands)
    out.insert(out.end(), present_packet.postReplacementCommands->begin(),
               present_packet.postReplacementCommands->end());
  return UniqueCommands(out);
}

contract::StringList PreflightSourceBatchCommands(std::string_view project, std::string_view manifest_path,
                                                  const planning::GapOptions& options,
                                                  const std::string& cwd) {
  // A copy of the caller's options, so the changes below stay in this call.
  planning::ParsedGapArgs first{options, base::TrimSpace(manifest_path)};
  if (first.options.limit == 0) first.options.limit = planning::kDefaultPageSize;
  // Replaces the caller's batch limit too: the incomplete view arrives with the default limit but
  // gets one batch per queue here.
  first.options.batchIndex = -1;
  first.options.batchLimit = 1;
  // The batches are per source view: the source system, capture mode and status filters are not
  // the worklist's to narrow them by.
  first.options.sourceSystem.clear();
  first.options.captureMode.clear();
  first.options.status.clear();
  planning::WorklistResult worklist;
  try {
    worklist = planning::BuildWorklistResult(project, first, cwd);
  } catch (const Error&) {
    // Commands are advice: a worklist that cannot be built leaves its batches out.
    return {};
  }
  contract::StringList out;
  // Walks the queues in worklist order, adding one entry per batch; repeats are left for the
  // caller to drop.
  for (const auto& queue : worklist.queues) {
    for (const auto& batch : queue.batches)
      out.push_back(metadata::FirstString({batch.saveWorklistCommand, batch.command}));
  }
  return out;
}

// Starting the append from an empty list applies its trimming and duplicate check to every entry,
// the first included.
contract::StringList UniqueCommands(const contract::StringList& commands) {
  return contract::AppendUniqueStrings({}, commands);
}

}  // namespace vellora::livereplay::completion
