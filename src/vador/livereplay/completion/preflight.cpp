/*
 * Gathers the results of the live replay stages into one report and picks its status and next
 * commands. buildSetupSvcLiveReplayPreflightResult runs the stages and fills an inputs struct;
 * setupSvcLiveReplayPreflightFromInputs turns that into gates and blocking issues and then calls
 * Decide. Decide reads the half-filled result as well as the inputs, so project, capture sources
 * and blocking issues must be set before it runs. The capture source summary may first be
 * refreshed from a source checklist, because its save commands can end up among the next commands.
 */
#include "vador/livereplay/completion/preflight.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "vador/livereplay/completion/evidence_commands.h"
#include "vador/livereplay/contract/command_line.h"
#include "vador/livereplay/contract/layout.h"
#include "vador/livereplay/packet/apply_options.h"
#include "vador/livereplay/planning/shared.h"
#include "vador/livereplay/planning/source_checklist_commands.h"
#include "vador/livereplay/planning/source_paths.h"
#include "vador/livereplay/planning/worklist_json.h"
#include "vador/livereplay/workspace/evidence_workspace.h"

namespace vellora::vador {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Status and next commands by the first rule that applies.
void Decide(setupSvcLiveReplayPreflightResult& r, const setupSvcLiveReplayPreflightInputs& in,
            const std::string& cwd) {
  // The order of the branches is the priority. A blocking gate wins even when the completion audit
  // says "passed", and the audit's own verdicts win over a missing manifest, so moving a branch
  // changes the reported status.
  const std::string& audit = in.completionAudit.status;
  auto withSourceExecution = [&](StringList commands) {
    commands =
        setupSvcLiveReplayPreflightAppendSourceExecutionCommands(std::move(commands), r.captureSources);
    // An empty list leaves nextCommands unset, which toJSON prints as null; assigning it would
    // print [] instead.
    if (!commands.empty()) r.nextCommands = std::move(commands);
  };
  if (!r.blockingIssues.empty()) {
    r.status = "blocked_preflight";
    withSourceExecution(setupSvcLiveReplayPreflightDefaultCommands(r.project));
  } else if (audit == "passed") {
    r.status = "passed";
    // The default commands go out without the source execution ones here, even if the summary
    // still counts incomplete source files.
    r.nextCommands = setupSvcLiveReplayPreflightDefaultCommands(r.project);
  } else if (audit == "blocked_evidence_bundle" || audit == "ready_for_matrix_status_update") {
    r.status = audit;
    // The audit's own list, printed [] rather than null when it has none.
    r.nextCommands = in.completionAudit.nextCommands;
  } else if (in.gaps.status == "missing_manifest") {
    r.status = "ready_for_approved_live_replay";
    r.nextCommands = setupSvcLiveReplayPreflightDefaultCommands(r.project);
  } else {
    // Reached when no gate blocks, the audit has none of the three statuses above and the gap scan
    // found a manifest. The commands then come from the gaps, not from the default list.
    r.status = "evidence_collection_in_progress";
    withSourceExecution(setupSvcLiveReplayPreflightEvidenceCollectionCommands(in.gaps, cwd));
  }
}

}  // namespace

ordered_json toJSON(const setupSvcLiveReplayPreflightResult& r) {
  ordered_json gates = ordered_json::array();
  for (const setupSvcLiveReplayPreflightGate& gate : r.gates) gates.push_back(toJSON(gate));
  ordered_json out = {{"mode", r.mode},
                      {"project", r.project},
                      {"readOnly", r.readOnly},
                      {"status", r.status},
                      {"manifestPath", r.manifestPath},
                      {"packetPathHint", r.packetPathHint},
                      {"totals", toJSON(r.totals)},
                      {"gates", std::move(gates)},
                      {"metadataServiceDatasource", toJSON(r.metadataServiceDatasource)},
                      {"captureSources", toJSON(r.captureSources)}};
  if (!r.blockingIssues.empty()) out["blockingIssues"] = r.blockingIssues;
  // The key is present in either case: null means no list was set, while [] means a list was set
  // and is empty.
  out["nextCommands"] = r.nextCommands ? ordered_json(*r.nextCommands) : ordered_json(nullptr);
  out["notes"] = r.notes;
  return out;
}

StringList setupSvcLiveReplayPreflightDefaultCommands(std::string_view project) {
  const std::string p = shellPath(project);
  // The order matters to someone running these in turn. The first command saves the packet to a
  // file in the shell's current directory, the next two read that same file through @, and the
  // last two scan what the workspace step and later evidence work have left.
  return {
      "vellora scan vador " + p + " setup-svc-live-replay-packet > setup-svc-live-replay-packet.json",
      "vellora apply vador " + p +
          " setup-svc-live-replay-packet @setup-svc-live-replay-packet.json --dry-run",
      "vellora apply vador " + p + " " + std::string(kSetupSvcLiveReplayWorkspaceMode) +
          " @setup-svc-live-replay-packet.json --execute --approval " +
          std::string(kSetupSvcLiveReplayWorkspaceApprovalPhrase),
      "vellora scan vador " + p + " setup-svc-live-replay-gaps",
      "vellora scan vador " + p + " setup-svc-live-replay-completion-audit",
  };
}

StringList setupSvcLiveReplayPreflightAppendSourceExecutionCommands(
    StringList commands, const setupSvcLiveReplayCaptureSourceSummary& summary) {
  // With no incomplete source file the list comes back unchanged, so an empty input stays empty
  // and Decide leaves nextCommands unset. With one or more, the packet, batch script and import
  // script commands are added after the existing ones.
  if (summary.sourceFilesIncomplete <= 0) return commands;
  return setupSvcLiveReplayAppendUniqueStrings(
      std::move(commands),
      {summary.saveSourceExecutionPacketCommand, summary.saveSourceExecutionBatchScriptCommand,
       summary.saveSourceExecutionImportScriptCommand});
}

void setupSvcLiveReplayPreflightRefreshCaptureSources(
    setupSvcLiveReplayCaptureSourceSummary& s, std::string_view project,
    const setupSvcLiveReplaySourceChecklistResult& checklist) {
  // Replaces the fields that depend on the checklist and leaves the rest of the summary alone.
  // sourceFilesIncomplete is among those left, so the count tested later is still the packet's.
  s.missingEvidenceSectionCounts = checklist.missingEvidenceSectionCounts;
  s.nextSourceQueueCommands = checklist.nextSourceQueueCommands;
  s.pageWorklistSaveCommands = checklist.pageWorklistSaveCommands;
  s.pageSourceChecklistSaveCommands = checklist.pageSourceChecklistSaveCommands;
  s.pageSaveScript = checklist.pageSaveScript;
  s.pageSaveScriptPath = checklist.pageSaveScriptPath;
  // Built from the path assigned just above, so it has to follow that assignment.
  s.savePageSaveScriptCommand =
      setupSvcLiveReplayPreflightSavePageScriptCommand(project, s.pageSaveScriptPath);

  setupSvcLiveReplayGapOptions options;
  // The same "incomplete" filter that the caller uses for the checklist. Paths and commands below
  // share these options, and each path is set before the command that writes to it; different
  // options for the two would make the file name disagree with its content.
  options.sourceReadiness = "incomplete";
  options.limit = kSetupSvcLiveReplayDefaultPageSize;
  const std::string& manifest = checklist.manifestPath;
  s.sourceExecutionPacketPath = setupSvcLiveReplaySourceExecutionPacketSuggestedPath(project, options);
  s.saveSourceExecutionPacketCommand = setupSvcLiveReplaySaveCommand(
      setupSvcLiveReplaySourceExecutionCommand(project, manifest, options), s.sourceExecutionPacketPath);
  s.sourceExecutionBatchScriptPath = setupSvcLiveReplaySourceExecutionScriptSuggestedPath(project, options);
  s.saveSourceExecutionBatchScriptCommand = setupSvcLiveReplaySourceExecutionSaveBatchScriptCommand(
      project, manifest, s.sourceExecutionBatchScriptPath, options);
  s.sourceExecutionImportScriptPath =
      setupSvcLiveReplaySourceExecutionImportScriptSuggestedPath(project, options);
  s.saveSourceExecutionImportScriptCommand = setupSvcLiveReplaySourceExecutionSaveImportBatchScriptCommand(
      project, manifest, s.sourceExecutionImportScriptPath, options);
}

setupSvcLiveReplayPreflightResult setupSvcLiveReplayPreflightFromInputs(
    std::string_view project, const setupSvcLiveReplayPreflightInputs& in, const std::string& cwd) {
  setupSvcLiveReplayPreflightResult r;
  r.project = project;
  r.manifestPath = in.manifestPath;
  r.packetPathHint = base::JoinPaths(project, kSetupSvcLiveReplayRoot, "packet.json");
  r.totals = in.packetTotals;
  r.gates = setupSvcLiveReplayPreflightGates(in);
  r.metadataServiceDatasource = in.datasource;
  r.captureSources = in.captureSources;
  // A blocking gate named x with status y becomes the issue "x: y". One such entry is enough for
  // Decide to report "blocked_preflight".
  for (const setupSvcLiveReplayPreflightGate& gate : r.gates)
    if (gate.blocking) r.blockingIssues.push_back(gate.name + ": " + gate.status);
  Decide(r, in, cwd);
  r.notes = {"This command is read-only and aggregates the setup-svc live replay preflight gates.",
             "It does not execute setup-svc, MetadataService writes, workspace creation, evidence bundle "
             "writes, promotion, or matrix updates.",
             "A missing manifest is expected before approved live replay evidence collection begins."};
  return r;
}

setupSvcLiveReplayPreflightResult buildSetupSvcLiveReplayPreflightResult(std::string_view project,
                                                                         std::string_view baseURL,
                                                                         const std::string& cwd) {
  setupSvcLiveReplayPreflightInputs in;
  in.manifestPath = setupSvcLiveReplayManifestPath(project, "");
  // One packet serves the totals, the capture source summary and the dry run, so these three
  // describe the same data.
  const setupSvcLiveReplayPacket packet = buildSetupSvcLiveReplayPacket(project, cwd);
  in.packetTotals = packet.totals;
  in.captureSources = setupSvcLiveReplayCaptureSourceSummaryFor(project, packet, cwd);
  // The false argument keeps execute off, so the packet stage is asked for its dry-run result.
  in.packetDryRun = setupSvcLiveReplayPacketApplyResult(project, false, "", packet);
  in.readiness = setupSvcLiveReplayReadinessResult(project, baseURL, cwd);
  in.datasource = setupSvcLiveReplayDatasourceReadinessFor();
  in.coverage = buildSetupSvcLiveReplayCoverageResult(project, cwd);
  in.gaps = buildSetupSvcLiveReplayGapResult(project, "", {}, cwd);
  in.bundle = buildSetupSvcLiveReplayEvidenceBundleScanResult(project, "", cwd);
  in.completionAudit = buildSetupSvcLiveReplayCompletionAuditResult(project, "", cwd);

  // The refresh needs a manifest to build the checklist from, and it is worth doing only when some
  // source file is incomplete. Otherwise the summary made from the packet stands.
  if (in.gaps.status != "missing_manifest" && in.captureSources.sourceFilesIncomplete > 0) {
    try {
      // The checklist is an argument of this call, so it is built before any field of the summary
      // changes. A failure in building it therefore cannot leave old and new values mixed.
      setupSvcLiveReplayPreflightRefreshCaptureSources(
          in.captureSources, project,
          buildSetupSvcLiveReplaySourceChecklistResult(project, "", {"--source-readiness", "incomplete"},
                                                       cwd));
    } catch (const Error&) {
      // A checklist that cannot be built leaves the summary as the packet gave it.
    }
  }
  return setupSvcLiveReplayPreflightFromInputs(project, in, cwd);
}

}  // namespace vellora::vador
