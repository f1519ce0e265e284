// Whether an evidence file and its mirrored capture source (captures/<evidence path>) have parted
// since the import, so that the source, which passes the strict judge under the evidence path, is
// to be imported again: the source holds other bytes than the import took (the digest the
// evidence records, verify/source_record.h), or the evidence file no longer holds what the import
// wrote. The first is a source captured again after its evidence was imported (a wrong capture
// fixed at its source, or a capture redone after the operation passed); the second is evidence
// edited after its import (its size and time kept or not), which its import restores. Either file
// may pass on its own meanwhile. A copied or cloned tree, whose sources are all newer than their
// evidence and identical, holds no change. Evidence imported before imports recorded their
// sources keeps the older rule: a source written after the evidence file that holds other content.
// Reads the two files inside the project through the command's reads (contract/command_reads.h),
// so a file a report has read is not read again; writes nothing and never fails (an unreadable
// file holds no change). Remembered while the command's reads are open.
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
