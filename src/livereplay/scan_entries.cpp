/*
 * Connects each live replay scan word to the code that does its work: an entry takes the project,
 * working folder and, where needed, the service address or words from the StageCall, passes them
 * to one builder, and prints what comes back to the call's output. Entries share no state apart
 * from the process heap, which the heavier ones prepare first. Functions of the same names taking
 * scan::Call exist in scan_stages.cpp, so the parameter type decides which overload runs.
 */
#include "livereplay/scan_entries.h"

#include <nlohmann/json.hpp>

#include "base/heap.h"
#include "livereplay/apply_entries.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/completion/audit.h"
#include "livereplay/completion/preflight.h"
#include "livereplay/environment/environment.h"
#include "livereplay/evidence/coverage.h"
#include "livereplay/evidence/readiness.h"
#include "livereplay/packet/packet.h"
#include "livereplay/planning/capture_plan.h"
#include "livereplay/planning/gap_report.h"
#include "livereplay/planning/query_readback_plan.h"
#include "livereplay/planning/source_checklist.h"
#include "livereplay/planning/source_execution_packet.h"
#include "livereplay/planning/source_health.h"
#include "livereplay/planning/source_validate.h"
#include "livereplay/planning/worklist.h"
#include "livereplay/verify/evidence_scan.h"

namespace vellora::livereplay {
namespace {

// The planning and verification stages build and free records for every artifact of the catalog
// or every operation of the manifest, hundreds of thousands of small blocks: their heap is made
// ready in large pages (base/heap.h).
void PlanningHeap() { base::ReserveHeapInLargePages(size_t{256} << 20); }

}  // namespace

void ScanReadiness(const StageCall& call) {
  PrintResult(call, evidence::ReadinessResult(call.project, call.serviceAddress, call.cwd));
}

void ScanCoverage(const StageCall& call) {
  PrintResult(call, evidence::BuildCoverageResult(call.project, call.cwd));
}

void ScanPacket(const StageCall& call) {
  PrintResult(call, packet::BuildPacket(call.project, call.cwd));
}

void ScanEnvironment(const StageCall& call) {
  PrintResult(call, environment::BuildEnvironmentResult(call.project, call.serviceAddress, call.cwd));
}

// PlanningHeap comes first because the builder's allocations are what it prepares for; called
// afterwards it would be of no use to them. It asks for 256 << 20 bytes, that is 256 MiB.
void ScanEvidence(const StageCall& call) {
  PlanningHeap();
  // The emptiness test guards the index, since element 0 of an empty list may not be read.
  std::string manifest_arg = call.words.empty() ? "" : call.words[0];
  PrintResult(call, verify::BuildEvidenceResult(call.project, manifest_arg, call.cwd));
}

// Differs from the evidence and promotion scans in going through OptionalFirstArgument: a first
// word such as "--x" is not taken as a manifest here, while those two would pass it on as the
// path.
void ScanEvidenceBundle(const StageCall& call) {
  std::string manifest_arg = OptionalFirstArgument(call.words);
  PrintResult(call, bundle::BuildEvidenceBundleScanResult(call.project, manifest_arg, call.cwd));
}

void ScanPromotion(const StageCall& call) {
  std::string manifest_arg = call.words.empty() ? "" : call.words[0];
  PrintResult(call, bundle::BuildPromotionResult(call.project, manifest_arg, call.cwd));
}

// Prints through the completion module's own printer instead of PrintResult, so a change to
// PrintResult alone may not reach this output.
void ScanCompletionAudit(const StageCall& call) {
  PlanningHeap();
  std::string manifest_arg = call.words.empty() ? "" : call.words[0];
  completion::PrintCompletionAudit(
      call.out, completion::BuildCompletionAuditResult(call.project, manifest_arg, call.cwd));
}

// The manifest slot gets a fixed empty string and the words go along whole, because they mix the
// manifest path with planning options and the builder has to sort them out. The other planning
// entries below follow the same pattern.
void ScanGaps(const StageCall& call) {
  PlanningHeap();
  PrintResult(call, planning::BuildGapResult(call.project, "", call.words, call.cwd));
}

void ScanCapturePlan(const StageCall& call) {
  PlanningHeap();
  PrintResult(call, planning::BuildCapturePlanResult(call.project, "", call.words, call.cwd));
}

// No result passes through here: PrintWorklist receives both the output and the inputs, and does
// the building as well as the printing.
void ScanWorklist(const StageCall& call) {
  PlanningHeap();
  planning::PrintWorklist(call.out, call.project, "", call.words, call.cwd);
}

void ScanSourceChecklist(const StageCall& call) {
  PlanningHeap();
  planning::PrintSourceChecklist(
      call.out, planning::BuildSourceChecklistResult(call.project, "", call.words, call.cwd));
}

// Takes its words as the other planning entries do, and hands the result to a printer of its own.
void ScanSourceExecutionPacket(const StageCall& call) {
  PlanningHeap();
  planning::PrintSourceExecutionPacket(
      call.out, planning::BuildSourceExecutionPacketResult(call.project, "", call.words, call.cwd));
}

void ScanSourceHealth(const StageCall& call) {
  PlanningHeap();
  PrintResult(call, planning::BuildSourceHealthResult(call.project, "", call.words, call.cwd));
}

// Runs without PlanningHeap, unlike the source health report above, though both take the same
// arguments.
void ScanSourceValidate(const StageCall& call) {
  PrintResult(call, planning::BuildSourceValidateResult(call.project, "", call.words, call.cwd));
}

void ScanQueryReadbackCapturePlan(const StageCall& call) {
  PrintResult(call, planning::BuildQueryReadbackCapturePlanResult(call.project, "", call.words, call.cwd));
}

// Passes no words on, so anything typed after the scan word has no effect; the service address is
// needed here, as in the readiness and environment scans.
void ScanPreflight(const StageCall& call) {
  PrintResult(call, completion::BuildPreflightResult(call.project, call.serviceAddress, call.cwd));
}

}  // namespace vellora::livereplay
