#include "vador/livereplay/scan_stages.h"

#include <nlohmann/json.hpp>

#include "vador/livereplay/evidence/coverage.h"
#include "vador/livereplay/evidence/readiness.h"
#include "vador/livereplay/verify/evidence_scan.h"
#include "vador/values.h"

namespace vellora::vador {

void scanLiveReplayReadiness(const ScanCall& call) {
  writePrettyJSON(call.out,
                  toJSON(setupSvcLiveReplayReadinessResult(call.c.projectPath, call.c.baseURL, call.c.cwd)));
}

void scanLiveReplayCoverage(const ScanCall& call) {
  writePrettyJSON(call.out, toJSON(buildSetupSvcLiveReplayCoverageResult(call.c.projectPath, call.c.cwd)));
}

void scanLiveReplayEvidence(const ScanCall& call) {
  std::string manifestArg = call.rest.empty() ? "" : call.rest[0];
  writePrettyJSON(call.out,
                  toJSON(buildSetupSvcLiveReplayEvidenceResult(call.c.projectPath, manifestArg, call.c.cwd)));
}

}  // namespace vellora::vador
