// The entries of the live replay apply modes (`vellora apply vador [project] <mode word> ...`).
// An entry takes the mode's first argument (a replay packet
// or worklist, or a manifest path), parses the shared options, hands both to its stage and prints
// the stage's result once as two-space-indented JSON and a line feed; on any error it prints
// nothing and throws. `args` are the words after the mode word.
//
// Required first argument (packet, evidence import, query-scan capture, apply capture, snapshot
// from changes): missing or blank fails with the mode's usage text naming its phrase; it is read
// by ParseObject under the label "vellora apply vador <mode>". Optional first argument (the other
// modes): taken only when, trimmed, it does not begin with "--"; for the workspace it is a packet
// (read and decoded as above), for the others the manifest argument, passed on untrimmed. A stage
// not part of this build fails with the not-built error once the arguments have been read.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/connection.h"

namespace vellora::livereplay {

// The manifest argument of an optional first argument: `args[0]` untrimmed when it exists and,
// trimmed, does not begin with "--"; otherwise "".
std::string OptionalFirstArgument(const std::vector<std::string>& args);

void ApplyPacket(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);
void ApplyWorkspace(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);
void ApplyCaptureSourceWorkspace(metadata::Client& c, std::ostream& out,
                                 const std::vector<std::string>& args);
void ApplyNormalizedDiff(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);
void ApplyManifestSync(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);
void ApplyEvidenceBundle(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);
void ApplyEvidenceImport(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);
void ApplyQueryReadbackCapture(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);
void ApplyMetadataServiceQueryScanCapture(metadata::Client& c, std::ostream& out,
                                          const std::vector<std::string>& args);
void ApplyMetadataServiceApplyCapture(metadata::Client& c, std::ostream& out,
                                      const std::vector<std::string>& args);
void ApplySnapshotFromChanges(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);
void ApplyMatrixPromotion(metadata::Client& c, std::ostream& out, const std::vector<std::string>& args);

}  // namespace vellora::livereplay
