#include "livereplay/scan_stages.h"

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
#include "livereplay/planning/options.h"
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

void scanLiveReplayReadiness(const scan::Call& call) {
  metadata::writePrettyJSON(call.out,
                            toJSON(ReadinessResult(call.c.projectPath, call.c.baseURL, call.c.cwd)));
}

void scanLiveReplayCoverage(const scan::Call& call) {
  metadata::writePrettyJSON(call.out,
                            toJSON(buildSetupSvcLiveReplayCoverageResult(call.c.projectPath, call.c.cwd)));
}

void scanLiveReplayPacket(const scan::Call& call) {
  metadata::writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayPacket(call.c.projectPath, call.c.cwd)));
}

void scanSetupSvcLiveReplayEnvironment(const scan::Call& call) {
  metadata::writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayEnvironmentResult(
                                          call.c.projectPath, call.c.baseURL, call.c.cwd)));
}

void scanLiveReplayEvidence(const scan::Call& call) {
  PlanningHeap();
  std::string manifestArg = call.rest.empty() ? "" : call.rest[0];
  metadata::writePrettyJSON(
      call.out, toJSON(buildSetupSvcLiveReplayEvidenceResult(call.c.projectPath, manifestArg, call.c.cwd)));
}

void scanSetupSvcLiveReplayEvidenceBundle(const scan::Call& call) {
  std::string manifestArg = OptionalFirstArgument(call.rest);
  metadata::writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayEvidenceBundleScanResult(
                                          call.c.projectPath, manifestArg, call.c.cwd)));
}

void scanSetupSvcLiveReplayPromotion(const scan::Call& call) {
  std::string manifestArg = call.rest.empty() ? "" : call.rest[0];
  metadata::writePrettyJSON(
      call.out, toJSON(buildSetupSvcLiveReplayPromotionResult(call.c.projectPath, manifestArg, call.c.cwd)));
}

void scanSetupSvcLiveReplayCompletionAudit(const scan::Call& call) {
  PlanningHeap();
  std::string manifestArg = call.rest.empty() ? "" : call.rest[0];
  PrintSetupSvcLiveReplayCompletionAudit(
      call.out, buildSetupSvcLiveReplayCompletionAuditResult(call.c.projectPath, manifestArg, call.c.cwd));
}

void scanSetupSvcLiveReplayGaps(const scan::Call& call) {
  PlanningHeap();
  metadata::writePrettyJSON(
      call.out, toJSON(buildSetupSvcLiveReplayGapResult(call.c.projectPath, "", call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplayCapturePlan(const scan::Call& call) {
  PlanningHeap();
  metadata::writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayCapturePlanResult(
                                          call.c.projectPath, "", call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplayWorklist(const scan::Call& call) {
  PlanningHeap();
  PrintSetupSvcLiveReplayWorklist(call.out, call.c.projectPath, "", call.rest, call.c.cwd);
}

void scanSetupSvcLiveReplaySourceChecklist(const scan::Call& call) {
  PlanningHeap();
  PrintSetupSvcLiveReplaySourceChecklist(
      call.out, buildSetupSvcLiveReplaySourceChecklistResult(call.c.projectPath, "", call.rest, call.c.cwd));
}

void scanSetupSvcLiveReplaySourceExecutionPacket(const scan::Call& call) {
  PlanningHeap();
  PrintSetupSvcLiveReplaySourceExecutionPacket(call.out, buildSetupSvcLiveReplaySourceExecutionPacketResult(
                                                             call.c.projectPath, "", call.rest, call.c.cwd));
}

void scanSetupSvcLiveReplaySourceHealth(const scan::Call& call) {
  PlanningHeap();
  metadata::writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplaySourceHealthResult(
                                          call.c.projectPath, "", call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplaySourceValidate(const scan::Call& call) {
  metadata::writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplaySourceValidateResult(
                                          call.c.projectPath, "", call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplayQueryReadbackCapturePlan(const scan::Call& call) {
  metadata::writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayQueryReadbackCapturePlanResult(
                                          call.c.projectPath, "", call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplayPreflight(const scan::Call& call) {
  metadata::writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayPreflightResult(
                                          call.c.projectPath, call.c.baseURL, call.c.cwd)));
}

void checkSetupSvcLiveReplayPlanningArgs(const std::vector<std::string>& rest) { ParseGapArgs("", rest); }

}  // namespace vellora::livereplay
