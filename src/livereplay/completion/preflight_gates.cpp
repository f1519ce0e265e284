// The eight gates of the preflight and their summaries.
#include <nlohmann/json.hpp>

#include "livereplay/completion/preflight.h"
#include "livereplay/planning/worklist_json.h"

namespace vellora::livereplay::completion {
namespace {

using nlohmann::ordered_json;

// A list that prints null when it has no element.
template <typename T>
ordered_json RecordsOrNull(const std::vector<T>& items) {
  // The empty case has to be caught here for the key to hold null, which readers can tell from a
  // list with records.
  if (items.empty()) return nullptr;
  return planning::JSONList(items);
}

// The comparison is exact, with no trimming or case folding. Callers negate the result, so a
// status word that is missing from their list, the empty one included, makes the gate block.
bool OneOf(const std::string& status, std::initializer_list<std::string_view> passing) {
  for (std::string_view word : passing)
    if (status == word) return true;
  return false;
}

// Each inner pair starts with a string, which is what makes nlohmann read the outer braces as an
// object and not as an array. Paths and commands are put in even when they are empty, so the set
// of keys stays the same from run to run.
ordered_json CaptureSourcesSummary(const planning::CaptureSourceSummary& s) {
  return {{"sourceRoot", s.sourceRoot},
          {"captureRoot", s.captureRoot},
          {"artifactFiles", s.artifactFiles},
          {"sourceFiles", s.sourceFiles},
          {"sourceFilesPresent", s.sourceFilesPresent},
          {"sourceFilesMissing", s.sourceFilesMissing},
          {"sourceFilesComplete", s.sourceFilesComplete},
          {"sourceFilesIncomplete", s.sourceFilesIncomplete},
          {"sourceTemplatesMissingGuideFields", s.sourceTemplatesMissingGuideFields},
          {"missingEvidenceSectionCounts", RecordsOrNull(s.missingEvidenceSectionCounts)},
          {"nextSourceQueueCommands", RecordsOrNull(s.nextSourceQueueCommands)},
          {"captureSourceWorkspaceDryRunCommand", s.captureSourceWorkspaceDryRunCommand},
          {"captureSourceWorkspaceExecuteCommand", s.captureSourceWorkspaceExecuteCommand},
          {"captureSourceWorkspaceRefreshCommand", s.captureSourceWorkspaceRefreshCommand},
          {"missingSourceChecklistCommand", s.missingSourceChecklistCommand},
          {"incompleteWorklistCommand", s.incompleteWorklistCommand},
          {"incompleteSourceChecklistCommand", s.incompleteSourceChecklistCommand},
          {"sourceExecutionPacketPath", s.sourceExecutionPacketPath},
          {"saveSourceExecutionPacketCommand", s.saveSourceExecutionPacketCommand},
          {"sourceExecutionBatchScriptPath", s.sourceExecutionBatchScriptPath},
          {"saveSourceExecutionBatchScriptCommand", s.saveSourceExecutionBatchScriptCommand},
          {"sourceExecutionImportScriptPath", s.sourceExecutionImportScriptPath},
          {"saveSourceExecutionImportScriptCommand", s.saveSourceExecutionImportScriptCommand}};
}

// Callers pass their repair text whether or not the gate blocks; it is kept only for a blocking
// gate, and ToJSON leaves out the empty nextAction of the others. The datasource record stays
// unset here and is added by the one gate that has it.
PreflightGate Gate(std::string name, std::string status, bool blocking, ordered_json summary,
                   std::string_view next_action) {
  PreflightGate g;
  g.name = std::move(name);
  g.status = std::move(status);
  g.blocking = blocking;
  g.summary = std::move(summary);
  if (blocking) g.nextAction = next_action;
  return g;
}

}  // namespace

// Each gate takes its status word unchanged from one result in the inputs and derives blocking
// from that word alone, or never blocks. No gate looks at another, so all eight are returned, in
// this order, even when the first one blocks.
std::vector<PreflightGate> PreflightGates(const PreflightInputs& in) {
  std::vector<PreflightGate> gates;
  const std::string& ready = in.readiness.status;
  // A single word passes; any other readiness status blocks and brings the repair text with it.
  // The totals are shown for the reader and play no part in the decision.
  gates.push_back(Gate("readiness", ready, ready != "ready_for_approved_live_replay",
                       {{"domains", in.readiness.totals.domains},
                        {"operations", in.readiness.totals.operations},
                        {"verified", in.readiness.totals.verified}},
                       "Repair config or parity matrix blockers before collecting live replay evidence."));

  // This gate reports but never blocks, whatever the datasource status says, so it has no next
  // action to give.
  PreflightGate datasource = Gate("metadata_service_datasource", in.datasource.status, false,
                                  DatasourceGateSummary(in.datasource), "");
  // The full record travels beside the condensed summary and prints under its own key. It must be
  // set before the gate is moved into the list on the next line.
  datasource.metadataServiceDatasource = in.datasource;
  gates.push_back(std::move(datasource));

  // The passing word is the same literal that ApplyHead::Open sets as a starting status, so a
  // change to either spelling has to consider the other.
  const packet::ApplyResult& dry = in.packetDryRun;
  gates.push_back(Gate("packet_dry_run", dry.status, dry.status != "dry_run_ready",
                       {{"domains", dry.totals.domains},
                        {"operations", dry.totals.operations},
                        {"failedOperations", dry.totals.failedOperations},
                        {"manifestPath", dry.manifestPath}},
                       "Repair packet contract blockers before evidence collection."));

  // Only the overall coverage status decides. The matrix contract and replay test statuses are
  // copied into the summary to show where a failure lies, but are not tested here.
  const evidence::CoverageResult& cov = in.coverage;
  gates.push_back(Gate("coverage", cov.status, cov.status != "passed",
                       {{"domains", cov.totals.domains},
                        {"operations", cov.totals.operations},
                        {"runtimeEffects", cov.totals.runtimeEffects},
                        {"queryReadbackExpectations", cov.totals.queryReadbackExpectations},
                        {"matrixContractStatus", cov.matrixContract.status},
                        {"replayTestEvidenceStatus", cov.testEvidenceContract.status},
                        {"replayTestSourceMethodStatus", cov.testEvidenceContract.testSourceStatus}},
                       "Repair matrix, replay test evidence, or source-method coverage before live replay."));

  const planning::GapResult& gaps = in.gaps;
  // Evidence that is missing or still pending does not block, since collecting it is the work that
  // follows. The counts are not consulted: a status of pending_evidence with failedOperations at 3
  // still passes, while a word outside the four blocks even with every count at 0.
  gates.push_back(Gate(
      "gaps", gaps.status,
      !OneOf(gaps.status, {"missing_manifest", "pending_evidence", "ready_for_normalized_diff", "complete"}),
      {{"missingOperations", gaps.totals.missingOperations},
       {"pendingOperations", gaps.totals.pendingOperations},
       {"failedOperations", gaps.totals.failedOperations},
       {"readyForDiffOperations", gaps.totals.readyForDiffOperations}},
      "Repair failed evidence artifacts before continuing live replay collection."));

  // Capture sources never block either; gaps in them show through the status word and the counts
  // of missing and incomplete files.
  gates.push_back(
      Gate("capture_sources", in.captureSources.status, false, CaptureSourcesSummary(in.captureSources), ""));

  const bundle::EvidenceBundleScanResult& bundle = in.bundle;
  // A bundle that does not exist yet passes like a valid one, so a first run is not held up by it.
  // The test uses the scan's status, not the evidenceStatus stored inside the bundle.
  gates.push_back(Gate("evidence_bundle", bundle.status, !OneOf(bundle.status, {"missing", "passed"}),
                       {{"bundlePath", bundle.bundlePath},
                        {"manifestPath", bundle.manifestPath},
                        {"evidenceStatus", bundle.bundle.evidenceStatus}},
                       "Repair stale or invalid evidence bundle before promotion."));

  const CompletionAuditResult& audit = in.completionAudit;
  // Three of the passing words begin with blocked_: they say that the audit waits for evidence or
  // a bundle, which need not stop the preflight. So blocked_evidence_bundle gives blocking false
  // here, while a blocked_ word not listed gives true and adds the repair text.
  gates.push_back(
      Gate("completion_audit", audit.status,
           !OneOf(audit.status, {"blocked_missing_live_replay_evidence", "blocked_live_replay_evidence",
                                 "blocked_evidence_bundle", "ready_for_matrix_status_update", "passed"}),
           {{"matrixVerifiedDomains", audit.totals.matrixVerifiedDomains},
            {"matrixNonVerifiedDomains", audit.totals.matrixNonVerifiedDomains},
            {"blockedDomains", audit.totals.blockedDomains}},
           "Repair completion audit blockers before collecting or promoting evidence."));
  return gates;
}

}  // namespace vellora::livereplay::completion
