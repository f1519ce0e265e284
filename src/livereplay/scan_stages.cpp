/*
 * Runs the live replay stages from a scan::Call: the connection part, call.c, supplies the project
 * path, base URL and working folder, and call.rest supplies the words after the scan word. Most
 * entries have a builder compute a result, turn it into JSON with the ToJSON overload for its
 * type, and write it indented to call.out; a few use a printer from their own module. Each call
 * stands alone, except that the heavier stages first reserve heap for the process.
 */
#include "livereplay/scan_stages.h"

#include <nlohmann/json.hpp>

#include "base/heap.h"
#include "jsonx/writer.h"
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
#include "metadata/values.h"

namespace vellora::livereplay {
namespace {

// The planning and verification stages build and free records for every artifact of the catalog
// or every operation of the manifest, hundreds of thousands of small blocks: their heap is made
// ready in large pages (base/heap.h).
void PlanningHeap() { base::ReserveHeapInLargePages(size_t{256} << 20); }

}  // namespace

// The base URL goes in as the service address, between the project path and the working folder;
// all are strings in meaning, so keep the order when editing.
void ScanLiveReplayReadiness(const scan::Call& call) {
  jsonx::Print(call.out, ToJSON(evidence::ReadinessResult(call.c.projectPath, call.c.baseURL, call.c.cwd)),
               jsonx::kIndented);
}

void ScanLiveReplayCoverage(const scan::Call& call) {
  jsonx::Print(call.out, ToJSON(evidence::BuildCoverageResult(call.c.projectPath, call.c.cwd)),
               jsonx::kIndented);
}

void ScanLiveReplayPacket(const scan::Call& call) {
  jsonx::Print(call.out, ToJSON(packet::BuildPacket(call.c.projectPath, call.c.cwd)), jsonx::kIndented);
}

void ScanEnvironment(const scan::Call& call) {
  jsonx::Print(call.out,
               ToJSON(environment::BuildEnvironmentResult(call.c.projectPath, call.c.baseURL, call.c.cwd)),
               jsonx::kIndented);
}

// The reservation has to precede the builder, whose many small records are meant to land in it.
// The size is 256 << 20 bytes, or 256 MiB.
void ScanLiveReplayEvidence(const scan::Call& call) {
  PlanningHeap();
  // Only the first word is used, and it is taken as it stands: "--x" would be passed on as the
  // manifest path. The test for emptiness must stay ahead of the index.
  std::string manifest_arg = call.rest.empty() ? "" : call.rest[0];
  jsonx::Print(call.out, ToJSON(verify::BuildEvidenceResult(call.c.projectPath, manifest_arg, call.c.cwd)),
               jsonx::kIndented);
}

// OptionalFirstArgument stands in for the plain first-word rule of the neighbouring scans, so that
// an option-like first word leaves the default manifest in force instead of being opened as a file
// name.
void ScanEvidenceBundle(const scan::Call& call) {
  std::string manifest_arg = OptionalFirstArgument(call.rest);
  jsonx::Print(call.out,
               ToJSON(bundle::BuildEvidenceBundleScanResult(call.c.projectPath, manifest_arg, call.c.cwd)),
               jsonx::kIndented);
}

// Uses the first word unfiltered, like the evidence scan, but does not reserve the planning heap.
void ScanPromotion(const scan::Call& call) {
  std::string manifest_arg = call.rest.empty() ? "" : call.rest[0];
  jsonx::Print(call.out, ToJSON(bundle::BuildPromotionResult(call.c.projectPath, manifest_arg, call.c.cwd)),
               jsonx::kIndented);
}

// The result is not turned into JSON here; PrintCompletionAudit takes it directly and owns the
// layout, so the kIndented setting used by the neighbours does not apply at this point.
void ScanCompletionAudit(const scan::Call& call) {
  PlanningHeap();
  std::string manifest_arg = call.rest.empty() ? "" : call.rest[0];
  completion::PrintCompletionAudit(
      call.out, completion::BuildCompletionAuditResult(call.c.projectPath, manifest_arg, call.c.cwd));
}

// All of call.rest is handed over, since the manifest path and the options arrive mixed in it. The
// empty string fills the separate manifest parameter, which the evidence and promotion scans fill
// from the first word; the planning stages below do the same.
void ScanGaps(const scan::Call& call) {
  PlanningHeap();
  jsonx::Print(call.out, ToJSON(planning::BuildGapResult(call.c.projectPath, "", call.rest, call.c.cwd)),
               jsonx::kIndented);
}

void ScanCapturePlan(const scan::Call& call) {
  PlanningHeap();
  jsonx::Print(call.out,
               ToJSON(planning::BuildCapturePlanResult(call.c.projectPath, "", call.rest, call.c.cwd)),
               jsonx::kIndented);
}

// Building and printing happen in one call, so the heap must be reserved before PrintWorklist, not
// between two steps.
void ScanWorklist(const scan::Call& call) {
  PlanningHeap();
  planning::PrintWorklist(call.out, call.c.projectPath, "", call.rest, call.c.cwd);
}

// The builder runs as an argument of the printer, so its result is complete before
// PrintSourceChecklist writes anything.
void ScanSourceChecklist(const scan::Call& call) {
  PlanningHeap();
  planning::PrintSourceChecklist(
      call.out, planning::BuildSourceChecklistResult(call.c.projectPath, "", call.rest, call.c.cwd));
}

void ScanSourceExecutionPacket(const scan::Call& call) {
  PlanningHeap();
  planning::PrintSourceExecutionPacket(
      call.out, planning::BuildSourceExecutionPacketResult(call.c.projectPath, "", call.rest, call.c.cwd));
}

void ScanSourceHealth(const scan::Call& call) {
  PlanningHeap();
  jsonx::Print(call.out,
               ToJSON(planning::BuildSourceHealthResult(call.c.projectPath, "", call.rest, call.c.cwd)),
               jsonx::kIndented);
}

// Skips the heap reservation that the health report makes, while reading its words in the same
// way.
void ScanSourceValidate(const scan::Call& call) {
  jsonx::Print(call.out,
               ToJSON(planning::BuildSourceValidateResult(call.c.projectPath, "", call.rest, call.c.cwd)),
               jsonx::kIndented);
}

void ScanQueryReadbackCapturePlan(const scan::Call& call) {
  jsonx::Print(
      call.out,
      ToJSON(planning::BuildQueryReadbackCapturePlanResult(call.c.projectPath, "", call.rest, call.c.cwd)),
      jsonx::kIndented);
}

// call.rest is left out on purpose of the stage's contract: extra words change nothing, and only
// the connection decides the result.
void ScanPreflight(const scan::Call& call) {
  jsonx::Print(call.out,
               ToJSON(completion::BuildPreflightResult(call.c.projectPath, call.c.baseURL, call.c.cwd)),
               jsonx::kIndented);
}

}  // namespace vellora::livereplay
