/*
 * Runs the live replay scan words: each stage passes the connection's project path and working
 * directory to a builder, turns the result into JSON and writes it to the call's output. The
 * stages keep no state and differ mainly in what they do with the words left in `rest`: ignore
 * them, take the first as the manifest, or hand all of them to the planning options. Building and
 * conversion happen while the arguments of the write are evaluated, so a builder that throws
 * leaves nothing written by its stage. The error passes through to the caller, as no stage catches
 * it.
 */
#include "vador/livereplay/scan_stages.h"

#include <nlohmann/json.hpp>

#include "vador/livereplay/bundle/evidence_bundle.h"
#include "vador/livereplay/bundle/promotion.h"
#include "vador/livereplay/completion/audit.h"
#include "vador/livereplay/completion/preflight.h"
#include "vador/livereplay/environment/environment.h"
#include "vador/livereplay/evidence/coverage.h"
#include "vador/livereplay/evidence/readiness.h"
#include "vador/livereplay/packet/apply_entries.h"
#include "vador/livereplay/packet/packet.h"
#include "vador/livereplay/planning/capture_plan.h"
#include "vador/livereplay/planning/gap_report.h"
#include "vador/livereplay/planning/options.h"
#include "vador/livereplay/planning/query_readback_plan.h"
#include "vador/livereplay/planning/source_checklist.h"
#include "vador/livereplay/planning/source_execution_packet.h"
#include "vador/livereplay/planning/source_health.h"
#include "vador/livereplay/planning/source_validate.h"
#include "vador/livereplay/planning/worklist.h"
#include "vador/livereplay/verify/evidence_scan.h"
#include "vador/values.h"

namespace vellora::vador {

void scanLiveReplayReadiness(const ScanCall& call) {
  // Besides the path, this audit needs the connection's base URL. Words in `rest` are not looked
  // at, so extra ones raise no error in this stage.
  writePrettyJSON(call.out,
                  toJSON(setupSvcLiveReplayReadinessResult(call.c.projectPath, call.c.baseURL, call.c.cwd)));
}

void scanLiveReplayCoverage(const ScanCall& call) {
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayCoverageResult(call.c.projectPath, call.c.cwd)));
}

void scanLiveReplayPacket(const ScanCall& call) {
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayPacket(call.c.projectPath, call.c.cwd)));
}

void scanSetupSvcLiveReplayEnvironment(const ScanCall& call) {
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayEnvironmentResult(call.c.projectPath,
                                                                            call.c.baseURL, call.c.cwd)));
}

void scanLiveReplayEvidence(const ScanCall& call) {
  // The emptiness test must come first, because indexing an empty vector is undefined. An empty
  // string stands for the default manifest. The word is not inspected, so "--limit" would be taken
  // as a manifest name.
  std::string manifestArg = call.rest.empty() ? "" : call.rest[0];
  writePrettyJSON(call.out,
                  toJSON(buildSetupSvcLiveReplayEvidenceResult(call.c.projectPath, manifestArg, call.c.cwd)));
}

void scanSetupSvcLiveReplayEvidenceBundle(const ScanCall& call) {
  // Unlike the evidence scan, this one goes through a helper that passes over a first word
  // beginning with "--". With "--limit 5" the default manifest is used, and neither word has an
  // effect.
  std::string manifestArg = setupSvcLiveReplayOptionalFirstArgument(call.rest);
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayEvidenceBundleScanResult(call.c.projectPath,
                                                                                   manifestArg, call.c.cwd)));
}

void scanSetupSvcLiveReplayPromotion(const ScanCall& call) {
  // As in the evidence scan, the first word is taken literally, even if it looks like an option,
  // and any further words are dropped.
  std::string manifestArg = call.rest.empty() ? "" : call.rest[0];
  writePrettyJSON(
      call.out, toJSON(buildSetupSvcLiveReplayPromotionResult(call.c.projectPath, manifestArg, call.c.cwd)));
}

void scanSetupSvcLiveReplayCompletionAudit(const ScanCall& call) {
  std::string manifestArg = call.rest.empty() ? "" : call.rest[0];
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayCompletionAuditResult(call.c.projectPath,
                                                                                manifestArg, call.c.cwd)));
}

void scanSetupSvcLiveReplayGaps(const ScanCall& call) {
  // The manifest path is left empty on purpose: the words in `rest` hold both the path and the
  // options, and the option parser sorts them out. The planning stages below follow the same
  // pattern, so a word means the same in each.
  writePrettyJSON(call.out,
                  toJSON(buildSetupSvcLiveReplayGapResult(call.c.projectPath, "", call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplayCapturePlan(const ScanCall& call) {
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayCapturePlanResult(call.c.projectPath, "", call.rest,
                                                                            call.c.cwd)));
}

void scanSetupSvcLiveReplayWorklist(const ScanCall& call) {
  writePrettyJSON(
      call.out, toJSON(buildSetupSvcLiveReplayWorklistResult(call.c.projectPath, "", call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplaySourceChecklist(const ScanCall& call) {
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplaySourceChecklistResult(call.c.projectPath, "",
                                                                                call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplaySourceExecutionPacket(const ScanCall& call) {
  // Takes the same words as the source checklist, so a set of filters tried there can be reused
  // here unchanged.
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplaySourceExecutionPacketResult(
                                call.c.projectPath, "", call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplaySourceHealth(const ScanCall& call) {
  // Errors from the option parser and from the checklist beneath the report come through
  // unchanged, before any JSON is written.
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplaySourceHealthResult(call.c.projectPath, "",
                                                                             call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplaySourceValidate(const ScanCall& call) {
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplaySourceValidateResult(call.c.projectPath, "",
                                                                               call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplayQueryReadbackCapturePlan(const ScanCall& call) {
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayQueryReadbackCapturePlanResult(
                                call.c.projectPath, "", call.rest, call.c.cwd)));
}

void scanSetupSvcLiveReplayPreflight(const ScanCall& call) {
  // Takes the base URL like the readiness and environment stages, but no words: a manifest named
  // on the command line does not change the result.
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayPreflightResult(call.c.projectPath, call.c.baseURL,
                                                                          call.c.cwd)));
}

void checkSetupSvcLiveReplayPlanningArgs(const std::vector<std::string>& rest) {
  // The parsed options are dropped, as the call is made only for the error it throws on bad words.
  // The empty first argument matches the manifest path that the planning stages pass to their
  // builders.
  setupSvcLiveReplayParseGapArgs("", rest);
}

}  // namespace vellora::vador
