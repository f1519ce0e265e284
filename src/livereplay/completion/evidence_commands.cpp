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

namespace vellora::livereplay {
namespace {

// The four source views the collection commands save worklists and checklists for.
GapOptions SourceView(std::string_view source_status, std::string_view source_readiness,
                      int64_t batch_limit) {
  GapOptions options;
  options.sourceStatus = source_status;
  options.sourceReadiness = source_readiness;
  options.batchLimit = batch_limit;
  return options;
}

void AppendNumber(StringList& out, const char* name, int64_t value) {
  out.insert(out.end(), {name, std::to_string(value)});
}

}  // namespace

StringList PreflightEvidenceCollectionCommands(const GapResult& report, const std::string& cwd) {
  StringList commands = PreflightEvidenceWorklistCommands(report, cwd);
  for (const auto& step : report.collectionPlan.runbook)
    commands = AppendUniqueStrings(std::move(commands), step.commands);
  if (!commands.empty()) return commands;
  const GapCommands& next = report.nextCommands;
  return UniqueCommands({report.collectionPlan.pageCommands.currentPage, next.generateDiffs,
                         next.syncManifest, next.verifyEvidence, next.writeBundle, next.promotionAudit,
                         next.completionAudit});
}

StringList PreflightEvidenceWorklistCommands(const GapResult& report, const std::string& cwd) {
  const std::string& project = report.project;
  const std::string& manifest = report.manifestPath;
  if (base::TrimSpace(project).empty() || base::TrimSpace(manifest).empty()) return {};
  const GapCommands& next = report.nextCommands;
  const auto missing = SourceView("missing", "", 1);
  const auto present = SourceView("present", "", kSetupSvcLiveReplayDefaultBatchLimit);
  const auto incomplete = SourceView("", "incomplete", kSetupSvcLiveReplayDefaultBatchLimit);
  const auto complete = SourceView("", "complete", kSetupSvcLiveReplayDefaultBatchLimit);
  auto worklist = [&](const GapOptions& options) {
    return WorklistOperatorPacketFor(project, manifest, options, next);
  };
  auto checklist = [&](const GapOptions& options) {
    return SourceChecklistOperatorPacketFor(project, manifest, options, next).saveChecklistCommand;
  };

  const CaptureSourceSummary sources =
      CaptureSourceSummaryFor(project, BuildSetupSvcLiveReplayPacket(project, cwd), cwd);
  StringList out;
  if (sources.sourceFilesMissing > 0) {
    out.insert(out.end(),
               {sources.captureSourceWorkspaceDryRunCommand, sources.captureSourceWorkspaceExecuteCommand,
                worklist(missing).saveWorklistCommand, checklist(missing)});
  }
  if (sources.sourceTemplatesMissingGuideFields > 0)
    out.push_back(sources.captureSourceWorkspaceRefreshCommand);
  if (sources.sourceFilesIncomplete > 0) {
    out.insert(out.end(), {worklist(incomplete).saveWorklistCommand, checklist(incomplete)});
    const StringList batches = PreflightSourceBatchCommands(project, manifest, incomplete, cwd);
    out.insert(out.end(), batches.begin(), batches.end());
  }
  if (sources.sourceFilesComplete > 0) {
    const auto packet = worklist(complete);
    out.insert(out.end(), {packet.saveWorklistCommand, checklist(complete), packet.dryRunImportCommand,
                           packet.executeImportCommand});
  }
  const auto present_packet = worklist(present);
  if (sources.sourceFilesPresent > 0)
    out.insert(out.end(), {present_packet.saveWorklistCommand, checklist(present)});
  if (present_packet.postReplacementCommands)
    out.insert(out.end(), present_packet.postReplacementCommands->begin(),
               present_packet.postReplacementCommands->end());
  return UniqueCommands(out);
}

StringList PreflightSourceBatchCommands(std::string_view project, std::string_view manifest_path,
                                        const GapOptions& options, const std::string& cwd) {
  GapOptions first = options;
  if (first.limit == 0) first.limit = kSetupSvcLiveReplayDefaultPageSize;
  first.batchIndex = -1;
  first.batchLimit = 1;
  WorklistResult worklist;
  try {
    worklist = BuildSetupSvcLiveReplayWorklistResult(project, manifest_path, WorklistOptionArgs(first), cwd);
  } catch (const Error&) {
    // Commands are advice: a worklist that cannot be built leaves its batches out.
    return {};
  }
  StringList out;
  for (const auto& queue : worklist.queues) {
    for (const auto& batch : queue.batches)
      out.push_back(metadata::FirstString({batch.saveWorklistCommand, batch.command}));
  }
  return out;
}

StringList WorklistOptionArgs(const GapOptions& options) {
  StringList out;
  const std::pair<const char*, const std::string*> texts[] = {
      {"--domain", &options.domain},
      {"--operation", &options.operation},
      {"--artifact-type", &options.artifactType},
      {"--evidence-section", &options.evidenceSection},
      {"--section-status", &options.sectionStatus},
      {"--source-status", &options.sourceStatus},
      {"--source-readiness", &options.sourceReadiness},
  };
  for (const auto& [name, value] : texts) {
    if (!value->empty()) out.insert(out.end(), {name, *value});
  }
  if (options.offset > 0) AppendNumber(out, "--offset", options.offset);
  if (options.limit > 0) AppendNumber(out, "--limit", options.limit);
  if (options.batchIndex >= 0) {
    AppendNumber(out, "--batch-index", options.batchIndex);
  } else if (options.batchLimit != kSetupSvcLiveReplayDefaultBatchLimit) {
    AppendNumber(out, "--batch-limit", options.batchLimit);
  }
  return out;
}

StringList UniqueCommands(const StringList& commands) { return AppendUniqueStrings({}, commands); }

}  // namespace vellora::livereplay
