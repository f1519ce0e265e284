// The live replay stages run by `vellora scan vador [project] <word> ...` (the words are in the
// scan table). Each prints its result as two-space-indented JSON and a line feed, and reads no
// word after the scan word unless its declaration says so: the audits take nothing but the
// connection.
#pragma once

#include "vador/scan.h"

namespace vellora::vador {

void scanLiveReplayReadiness(const ScanCall& call);
void scanLiveReplayCoverage(const ScanCall& call);
void scanLiveReplayPacket(const ScanCall& call);

// The environment audit of the project with the connection's MetadataService address.
void scanSetupSvcLiveReplayEnvironment(const ScanCall& call);

// The evidence scan; the first word after the scan word, whatever it looks like, names the
// manifest (the default manifest when there is none).
void scanLiveReplayEvidence(const ScanCall& call);

// The evidence-bundle scan; the first word after the scan word names the manifest unless,
// trimmed, it begins with "--" (then, as with no word, the default manifest). Other words are
// ignored.
void scanSetupSvcLiveReplayEvidenceBundle(const ScanCall& call);

// The promotion audit; the first word after the scan word, whatever it looks like, names the
// manifest (the default manifest when there is none).
void scanSetupSvcLiveReplayPromotion(const ScanCall& call);

// The completion audit; the first word after the scan word, whatever it looks like, names the
// manifest (the default manifest when there is none).
void scanSetupSvcLiveReplayCompletionAudit(const ScanCall& call);

// The gap report; the words after the scan word are the manifest path and the planning options.
void scanSetupSvcLiveReplayGaps(const ScanCall& call);

// The capture plan; the words after the scan word are the manifest path and the planning options.
void scanSetupSvcLiveReplayCapturePlan(const ScanCall& call);

// The worklist; the words after the scan word are the manifest path and the planning options.
void scanSetupSvcLiveReplayWorklist(const ScanCall& call);

// The source checklist; the words after the scan word are the manifest path and the planning
// options.
void scanSetupSvcLiveReplaySourceChecklist(const ScanCall& call);
void scanSetupSvcLiveReplaySourceExecutionPacket(const ScanCall& call);

// The source health report; the words after the scan word are the manifest path and the planning
// options.
void scanSetupSvcLiveReplaySourceHealth(const ScanCall& call);

// The source validator; the words after the scan word are the manifest path and the planning
// options.
void scanSetupSvcLiveReplaySourceValidate(const ScanCall& call);

// The query-readback capture plan; the words after the scan word are the manifest path and the
// planning options.
void scanSetupSvcLiveReplayQueryReadbackCapturePlan(const ScanCall& call);

// The preflight; the words after the scan word are not read (it always works on the default
// manifest).
void scanSetupSvcLiveReplayPreflight(const ScanCall& call);

// Reads the words after a planning scan word (gaps, capture plan, worklist, source checklist,
// health, validate and execution packet, query-readback capture plan) with the planning option
// parser; throws its error. For the planning words whose stage is not in this build.
void checkSetupSvcLiveReplayPlanningArgs(const std::vector<std::string>& rest);

}  // namespace vellora::vador
