// The commands an operator runs next while live replay evidence is still being collected: prepare
// the mirrored capture sources, save the worklists and source checklists of the missing, present,
// incomplete and complete sources, save the first worklist batch of every incomplete queue,
// dry-run and run the import of the complete sources, then the post-replacement commands; the
// gap report's runbook follows, and when nothing else exists its own commands stand in. Reads the
// project through the planning stages; writes nothing and never fails. Every list is copy-ready:
// trimmed, without blanks, each text once at its first place; an empty list stands for "none".
#pragma once

#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"
#include "livereplay/planning/gap_report.h"
#include "livereplay/planning/options.h"

namespace vellora::livereplay::completion {

// The full list for a gap report: the worklist commands, then each runbook step's commands not
// listed yet; when that is empty, the report's current-page, diff, sync, verify, bundle,
// promotion and completion commands (never its workspace preparation). Files are read against
// `cwd` (the process's folder when empty) when the report's project is relative.
contract::StringList PreflightEvidenceCollectionCommands(const planning::GapResult& report,
                                                         const std::string& cwd = "");

// The commands chosen by the capture-source counts of the report's project (see the file
// comment); none when the report's project or manifest path is blank.
contract::StringList PreflightEvidenceWorklistCommands(const planning::GapResult& report,
                                                       const std::string& cwd = "");

// The save command (else the command) of every batch of the worklist for `options` (stored forms;
// the source system, capture mode and status filters dropped) with the limit 25 when it is 0,
// every batch index and one batch per queue; queue by queue, not de-duplicated. None when the
// worklist cannot be built, a source filter the option parser refuses included.
contract::StringList PreflightSourceBatchCommands(std::string_view project, std::string_view manifest_path,
                                                  const planning::GapOptions& options,
                                                  const std::string& cwd = "");

// Each entry trimmed, blanks dropped, later repeats dropped (exact comparison), order kept.
contract::StringList UniqueCommands(const contract::StringList& commands);

}  // namespace vellora::livereplay::completion
