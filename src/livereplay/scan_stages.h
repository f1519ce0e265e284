// The live replay stages run by `vellora scan vador [project] <word> ...` (the words are in the
// scan table). Each prints its result as two-space-indented JSON and a line feed, and reads no
// word after the scan word unless its declaration says so: the audits take nothing but the
// connection.
#pragma once

#include "scan/call.h"

namespace vellora::livereplay {

void ScanLiveReplayReadiness(const scan::Call& call);
void ScanLiveReplayCoverage(const scan::Call& call);
void ScanLiveReplayPacket(const scan::Call& call);

// The environment audit of the project with the connection's MetadataService address.
void ScanEnvironment(const scan::Call& call);

// The evidence scan; the first word after the scan word, whatever it looks like, names the
// manifest (the default manifest when there is none).
void ScanLiveReplayEvidence(const scan::Call& call);

// The evidence-bundle scan; the first word after the scan word names the manifest unless,
// trimmed, it begins with "--" (then, as with no word, the default manifest). Other words are
// ignored.
void ScanEvidenceBundle(const scan::Call& call);

// The promotion audit; the first word after the scan word, whatever it looks like, names the
// manifest (the default manifest when there is none).
void ScanPromotion(const scan::Call& call);

// The completion audit; the first word after the scan word, whatever it looks like, names the
// manifest (the default manifest when there is none).
void ScanCompletionAudit(const scan::Call& call);

// The gap report; the words after the scan word are the manifest path and the planning options.
void ScanGaps(const scan::Call& call);

// The capture plan; the words after the scan word are the manifest path and the planning options.
void ScanCapturePlan(const scan::Call& call);

// The worklist; the words after the scan word are the manifest path and the planning options.
void ScanWorklist(const scan::Call& call);

// The source checklist; the words after the scan word are the manifest path and the planning
// options.
void ScanSourceChecklist(const scan::Call& call);
void ScanSourceExecutionPacket(const scan::Call& call);

// The source health report; the words after the scan word are the manifest path and the planning
// options.
void ScanSourceHealth(const scan::Call& call);

// The source validator; the words after the scan word are the manifest path and the planning
// options.
void ScanSourceValidate(const scan::Call& call);

// The query-readback capture plan; the words after the scan word are the manifest path and the
// planning options.
void ScanQueryReadbackCapturePlan(const scan::Call& call);

// The preflight; the words after the scan word are not read (it always works on the default
// manifest).
void ScanPreflight(const scan::Call& call);

}  // namespace vellora::livereplay
