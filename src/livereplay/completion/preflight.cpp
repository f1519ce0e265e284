/*
 * Gathers the state of a live replay and turns it into one report with a status and the commands
 * to run next. BuildPreflightResult collects the inputs: one packet feeds the totals, the
 * capture-source summary and the dry run, and the gap result helps decide whether that summary is
 * refreshed from a source checklist. PreflightFromInputs then derives the gates and blocking
 * issues and hands the partly filled report to Decide, which picks status and commands from it.
 */
#include "livereplay/completion/preflight.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "livereplay/completion/evidence_commands.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/planning/report_cache.h"
#include "livereplay/planning/source_checklist_commands.h"
#include "livereplay/planning/source_paths.h"
#include "livereplay/planning/worklist_json.h"
#include "livereplay/verify/evidence_scan.h"
#include "livereplay/workspace/evidence_workspace.h"

namespace vellora::livereplay::completion {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Status and next commands by the first rule that applies.
void Decide(PreflightResult& r, const PreflightInputs& in, const std::string& cwd) {
  const std::string& audit = in.completionAudit.status;
  // Sets nextCommands only when something is left to run, so an empty list stays absent and is
  // printed as null.
  auto with_source_execution = [&](contract::StringList commands) {
    commands = PreflightAppendSourceExecutionCommands(std::move(commands), r.captureSources);
    if (!commands.empty()) r.nextCommands = std::move(commands);
  };
  // Blocking issues outrank the audit: with one of them present, an audit that says "passed" still
  // gives "blocked_preflight".
  if (!r.blockingIssues.empty()) {
    r.status = "blocked_preflight";
    with_source_execution(PreflightDefaultCommands(r.project));
  } else if (audit == "passed") {
    r.status = "passed";
    r.nextCommands = PreflightDefaultCommands(r.project);
  } else if (audit == "blocked_evidence_bundle" || audit == "ready_for_matrix_status_update") {
    // These two audit statuses pass through under their own names, and their commands get no
    // source execution commands added.
    r.status = audit;
    // The audit's own list, printed [] rather than null when it has none.
    r.nextCommands = in.completionAudit.nextCommands;
  } else if (in.gaps.status == "missing_manifest") {
    // A missing manifest is the expected starting point here, so it leads to the fresh-start
    // commands and not to a blocked status.
    r.status = "ready_for_approved_live_replay";
    r.nextCommands = PreflightDefaultCommands(r.project);
  } else {
    // Whatever matched no rule above lands here, including an audit status that is not named in
    // this function.
    r.status = "evidence_collection_in_progress";
    with_source_execution(PreflightEvidenceCollectionCommands(in.gaps, cwd));
  }
}

}  // namespace

ordered_json ToJSON(const PreflightResult& r) {
  ordered_json gates = ordered_json::array();
  for (const PreflightGate& gate : r.gates) gates.push_back(ToJSON(gate));
  ordered_json out = {{"mode", r.mode},
                      {"project", r.project},
                      {"readOnly", r.readOnly},
                      {"status", r.status},
                      {"manifestPath", r.manifestPath},
                      {"packetPathHint", r.packetPathHint},
                      {"totals", ToJSON(r.totals)},
                      {"gates", std::move(gates)},
                      {"metadataServiceDatasource", ToJSON(r.metadataServiceDatasource)},
                      {"captureSources", ToJSON(r.captureSources)}};
  if (!r.blockingIssues.empty()) out["blockingIssues"] = r.blockingIssues;
  // Both arms are spelled as ordered_json because the conditional needs one common type for the
  // list and for null.
  out["nextCommands"] = r.nextCommands ? ordered_json(*r.nextCommands) : ordered_json(nullptr);
  out["notes"] = r.notes;
  return out;
}

contract::StringList PreflightDefaultCommands(std::string_view project) {
  using contract::Stage;
  // Returns the command line still open, so each use below closes it with Text().
  auto scan = [&](Stage stage) {
    return contract::ShellCommand("vellora").Word("scan").Word("vador").Path(project).Word(
        contract::ScanWord(stage));
  };
  contract::SavedPacketCommands packet = contract::SavePacketAndDryRun(project);
  // The order is the order of running: the packet has to be saved before the workspace command,
  // which names the saved file.
  return {
      std::move(packet.save),
      std::move(packet.dry_run),
      contract::WorkspaceRunCommand(project, contract::kSavedPacketFile),
      scan(Stage::kGaps).Text(),
      scan(Stage::kCompletionAudit).Text(),
  };
}

contract::StringList PreflightAppendSourceExecutionCommands(contract::StringList commands,
                                                            const planning::CaptureSourceSummary& summary) {
  // The count decides, not the texts: with no incomplete source file, save commands held by the
  // summary are not offered.
  if (summary.sourceFilesIncomplete <= 0) return commands;
  // If `commands` already lists the packet save command, only the two script commands are added.
  return contract::AppendUniqueStrings(std::move(commands), {summary.saveSourceExecutionPacketCommand,
                                                             summary.saveSourceExecutionBatchScriptCommand,
                                                             summary.saveSourceExecutionImportScriptCommand});
}

// Replaces only the fields assigned below. Counts such as sourceFilesIncomplete stay as the packet
// gave them, and PreflightAppendSourceExecutionCommands later tests that one.
void PreflightRefreshCaptureSources(planning::CaptureSourceSummary& s, std::string_view project,
                                    const planning::SourceChecklistResult& checklist) {
  s.missingEvidenceSectionCounts = checklist.missingEvidenceSectionCounts;
  s.nextSourceQueueCommands = checklist.nextSourceQueueCommands;
  s.pageWorklistSaveCommands = checklist.pageWorklistSaveCommands;
  s.pageSourceChecklistSaveCommands = checklist.pageSourceChecklistSaveCommands;
  s.pageSaveScript = checklist.pageSaveScript;
  s.pageSaveScriptPath = checklist.pageSaveScriptPath;
  // Has to follow the assignment of pageSaveScriptPath, which it reads back from the summary.
  s.savePageSaveScriptCommand = planning::PreflightSavePageScriptCommand(project, s.pageSaveScriptPath);

  // One options value serves all the paths and commands below, so a suggested file name and the
  // command that fills it describe the same selection of sources.
  planning::GapOptions options;
  options.sourceReadiness = "incomplete";
  options.limit = planning::kDefaultPageSize;
  const std::string& manifest = checklist.manifestPath;
  s.sourceExecutionPacketPath = planning::SourceExecutionPacketSuggestedPath(project, options);
  // Each save command writes to the path set just before it, so the path must be assigned first.
  s.saveSourceExecutionPacketCommand = contract::SaveCommand(
      planning::SourceExecutionCommand(project, manifest, options), s.sourceExecutionPacketPath);
  s.sourceExecutionBatchScriptPath = planning::SourceExecutionScriptSuggestedPath(project, options);
  s.saveSourceExecutionBatchScriptCommand = planning::SourceExecutionSaveBatchScriptCommand(
      project, manifest, s.sourceExecutionBatchScriptPath, options);
  s.sourceExecutionImportScriptPath = planning::SourceExecutionImportScriptSuggestedPath(project, options);
  s.saveSourceExecutionImportScriptCommand = planning::SourceExecutionSaveImportBatchScriptCommand(
      project, manifest, s.sourceExecutionImportScriptPath, options);
}

PreflightResult PreflightFromInputs(std::string_view project, const PreflightInputs& in,
                                    const std::string& cwd) {
  // `in` is expected to be complete and already refreshed, since the gates and the copied summary
  // are taken from it as it stands.
  PreflightResult r;
  r.project = project;
  r.manifestPath = in.manifestPath;
  r.packetPathHint = base::JoinPaths(project, contract::kRoot, "packet.json");
  r.totals = in.packetTotals;
  r.gates = PreflightGates(in);
  r.metadataServiceDatasource = in.datasource;
  r.captureSources = in.captureSources;
  // A single blocking gate is enough for Decide to choose "blocked_preflight"; the gate's status
  // is kept in the text to tell the reason.
  for (const PreflightGate& gate : r.gates)
    if (gate.blocking) r.blockingIssues.push_back(gate.name + ": " + gate.status);
  // A link out of the project is no gap a capture fills: the file is named so that the user
  // looks at the link rather than capture again.
  for (const planning::GapDomain& domain : in.gaps.domains)
    for (const planning::GapOperation& operation : domain.operations)
      for (const std::string& code : operation.failedEvidence)
        if (code.starts_with(verify::kOutsideProjectCode)) r.blockingIssues.push_back("gaps: " + code);
  // Runs after both loops because it tests blockingIssues and captureSources in the report. A code
  // added by the second loop therefore blocks even when no gate does.
  Decide(r, in, cwd);
  r.notes = {"This command is read-only and aggregates the setup-svc live replay preflight gates.",
             "It does not execute setup-svc, MetadataService writes, workspace creation, evidence bundle "
             "writes, promotion, or matrix updates.",
             "A missing manifest is expected before approved live replay evidence collection begins."};
  return r;
}

PreflightResult BuildPreflightResult(std::string_view project, std::string_view base_url,
                                     const std::string& cwd) {
  // The gap report, the audit, the bundle check and the source checklist below read each file
  // once between them: the preflight writes nothing, so a path gives the same answer throughout.
  const contract::CommandReads reads;
  // Set before the first gathering call, so that the limit is in place when the reading starts.
  contract::CommandReads::KeepUpTo(contract::kKeptTreeTextBytes);
  PreflightInputs in;
  in.manifestPath = contract::ManifestPathFor(project, "");
  // Built once and passed on, so the totals, the source summary and the dry run all describe the
  // same packet.
  const packet::Packet packet = packet::BuildPacket(project, cwd);
  in.packetTotals = packet.totals;
  in.captureSources = planning::CaptureSourceSummaryFor(project, packet, cwd);
  in.packetDryRun = packet::PacketApplyResult(project, false, "", packet, cwd);
  in.readiness = evidence::ReadinessResult(project, base_url, cwd);
  in.datasource = evidence::DatasourceReadinessFor();
  in.coverage = evidence::BuildCoverageResult(project, cwd);
  in.gaps = planning::BuildGapResult(project, planning::ParsedGapArgs{}, cwd);
  in.bundle = bundle::BuildEvidenceBundleScanResult(project, "", cwd);
  in.completionAudit = BuildCompletionAuditResult(project, "", cwd);

  // The checklist is worth building only when there is a manifest and at least one incomplete
  // source file; otherwise the packet's summary stands.
  if (in.gaps.status != "missing_manifest" && in.captureSources.sourceFilesIncomplete > 0) {
    planning::ParsedGapArgs incomplete;
    // Must stay equal to the readiness set in PreflightRefreshCaptureSources, or the checklist's
    // fields and the source execution commands would cover different sources.
    incomplete.options.sourceReadiness = "incomplete";
    try {
      // The checklist is built as an argument, before the refresh assigns its first field, so an
      // Error from building it leaves the summary whole and not half replaced.
      PreflightRefreshCaptureSources(in.captureSources, project,
                                     planning::BuildSourceChecklistResult(project, incomplete, cwd));
    } catch (const Error&) {
      // A checklist that cannot be built leaves the summary as the packet gave it.
    }
  }
  return PreflightFromInputs(project, in, cwd);
}

}  // namespace vellora::livereplay::completion
