// The entries of the live replay stages run by `vellora scan vador [project] <word> ...` (their
// words are in the stage table, contract/stages.h). Each prints its result as two-space-indented
// JSON and a line feed, and reads no word after the scan word unless its declaration says so: the
// audits read nothing but the project, the working folder and the address.
#pragma once

#include "livereplay/stage_call.h"

namespace vellora::livereplay {

void ScanReadiness(const StageCall& call);
void ScanCoverage(const StageCall& call);
void ScanPacket(const StageCall& call);

// The environment audit of the project with the configured MetadataService address.
void ScanEnvironment(const StageCall& call);

// The evidence scan; the first word after the scan word, whatever it looks like, names the
// manifest (the default manifest when there is none).
void ScanEvidence(const StageCall& call);

// The evidence-bundle scan; the first word after the scan word names the manifest unless,
// trimmed, it begins with "--" (then, as with no word, the default manifest). Other words are
// ignored.
void ScanEvidenceBundle(const StageCall& call);

// The promotion audit; the first word after the scan word, whatever it looks like, names the
// manifest (the default manifest when there is none).
void ScanPromotion(const StageCall& call);

// The completion audit; the first word after the scan word, whatever it looks like, names the
// manifest (the default manifest when there is none).
void ScanCompletionAudit(const StageCall& call);

// The gap report; the words after the scan word are the manifest path and the planning options.
void ScanGaps(const StageCall& call);

// The capture plan; the words after the scan word are the manifest path and the planning options.
void ScanCapturePlan(const StageCall& call);

// The worklist; the words after the scan word are the manifest path and the planning options.
void ScanWorklist(const StageCall& call);

// The source checklist; the words after the scan word are the manifest path and the planning
// options.
void ScanSourceChecklist(const StageCall& call);
void ScanSourceExecutionPacket(const StageCall& call);

// The source health report; the words after the scan word are the manifest path and the planning
// options.
void ScanSourceHealth(const StageCall& call);

// The source validator; the words after the scan word are the manifest path and the planning
// options.
void ScanSourceValidate(const StageCall& call);

// The query-readback capture plan; the words after the scan word are the manifest path and the
// planning options.
void ScanQueryReadbackCapturePlan(const StageCall& call);

// The preflight; the words after the scan word are not read (it always works on the default
// manifest).
void ScanPreflight(const StageCall& call);

}  // namespace vellora::livereplay
