// Whether a manifest that reads well still fits the evidence tree it stands in. It does not when
// the evidence standing in the tree was written for another tree (every file there that records
// an identity records one and the same, and not the manifest's: another tree's manifest copied
// over), or when captured evidence (not a pending placeholder) stands where an entry the manifest
// lacks would list it (a domain, an operation or a listed file taken out by hand). Such a manifest
// takes the road of a deleted one: it is set aside and laid out again from the evidence that
// stands. Only an evidence scan that did not pass is looked into; the files are read inside the
// project, through the command's reads (contract/command_reads.h). Writes nothing, never fails.
#pragma once

#include <string>
#include <string_view>

#include "livereplay/verify/evidence_scan.h"

namespace vellora::livereplay::completion {

// Why the project's own manifest, as `scan` read it, does not fit its tree; "" when it fits (or
// the scan passed).
std::string ManifestMisfit(std::string_view project, const verify::EvidenceResult& scan,
                           const std::string& cwd = "");

}  // namespace vellora::livereplay::completion
