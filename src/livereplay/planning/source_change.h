// Whether an evidence file's mirrored capture source holds newer evidence than the file: the
// source (captures/<evidence path>) was written after the evidence file (or there is none), holds
// other content, and passes the strict judge under the evidence path. That is a source captured
// again after its evidence was imported (a wrong capture fixed at its source, or a capture redone
// after the operation passed): its evidence file may pass on its own while no longer being what
// was last captured. Evidence edited after its import is not such a change (the source is older):
// it is what the audits go on refusing. Reads the two files inside the project; writes nothing
// and never fails (an unreadable file holds no change). Remembered while a report cache scope is
// open.
#pragma once

#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::planning {

// `path` is the evidence file, project-relative; `row` the operation's catalog domain. A
// normalized diff has no capture source and never changes this way.
bool SourceChangedSinceImport(std::string_view project, std::string_view path, std::string_view operation,
                              const contract::Domain& row, const std::string& cwd = "");

}  // namespace vellora::livereplay::planning
