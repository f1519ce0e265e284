// The entries of the live replay apply modes (`vellora apply vador [project] <mode word> ...`).
// An entry takes the mode's first argument (a replay packet or worklist, or a manifest path) from
// the words after the mode word (`call.words`), parses the shared options, hands both to its stage
// and prints the stage's result once as two-space-indented JSON and a line feed; on any error it
// prints nothing and throws.
//
// Required first argument (packet, evidence import, query-scan capture, apply capture, snapshot
// from changes): missing or blank fails with the mode's usage text naming its phrase; it is read
// by ParseObject under the label "vellora apply vador <mode>". Optional first argument (the other
// modes): taken only when, trimmed, it does not begin with "--"; for the workspace it is a packet
// (read and decoded as above), for the others the manifest argument, passed on untrimmed.
#pragma once

#include <string>
#include <vector>

#include "livereplay/stage_call.h"

namespace vellora::livereplay {

// The manifest argument of an optional first argument: `args[0]` untrimmed when it exists and,
// trimmed, does not begin with "--"; otherwise "".
std::string OptionalFirstArgument(const std::vector<std::string>& args);

void ApplyPacket(const StageCall& call);
void ApplyWorkspace(const StageCall& call);
void ApplyCaptureSourceWorkspace(const StageCall& call);
void ApplyNormalizedDiff(const StageCall& call);
void ApplyManifestSync(const StageCall& call);
void ApplyEvidenceBundle(const StageCall& call);
void ApplyEvidenceImport(const StageCall& call);
void ApplyQueryReadbackCapture(const StageCall& call);
void ApplyMetadataServiceQueryScanCapture(const StageCall& call);
void ApplyMetadataServiceApplyCapture(const StageCall& call);
void ApplySnapshotFromChanges(const StageCall& call);
void ApplyMatrixPromotion(const StageCall& call);

}  // namespace vellora::livereplay
