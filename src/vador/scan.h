// The read-only inspection verb of the MetadataService target: `vellora scan vador [project]
// <word> ...`. One word picks one of three kinds of work: a MetadataService scan request (summary,
// compare, standard catalog, project scan, field map) whose answer is printed as received; the
// local or online high-code scan, whose report is printed as two-space-indented JSON; or one of
// the live replay audits and plans.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vador/connection.h"

namespace vellora::vador {

// The error of a word that selects nothing (fixed, whatever the word).
inline constexpr const char* kScanUsage =
    "vellora scan vador "
    "[summary|standard-catalog|project|field-map|highcode|online-highcode|setup-svc-live-replay-readiness|"
    "setup-svc-live-replay-environment|setup-svc-live-replay-packet|setup-svc-live-replay-coverage|"
    "setup-svc-live-replay-preflight|setup-svc-live-replay-evidence|setup-svc-live-replay-gaps|"
    "setup-svc-live-replay-capture-plan|setup-svc-live-replay-worklist|setup-svc-live-replay-source-"
    "checklist|"
    "setup-svc-live-replay-source-health|setup-svc-live-replay-source-validate|"
    "setup-svc-live-replay-source-execution-packet|setup-svc-live-replay-query-readback-capture-plan|"
    "setup-svc-live-replay-evidence-bundle|setup-svc-live-replay-promotion|"
    "setup-svc-live-replay-completion-audit|local|@compareRequest.json]";

// What a scan word hands to the stage it selects: the connection, the writer, the words after
// the scan word (`rest`) and the project path as typed on the command line (`projectArg`, which
// the MetadataService requests name; the connection's project path when none was typed).
struct ScanCall {
  client& c;
  std::ostream& out;
  const std::vector<std::string>& rest;
  const std::string& projectArg;
};

// Runs one scan. `words` are the words after the optional project path. On success exactly one
// document and a line feed are written to `out`; on failure nothing is, and the error is thrown:
// kScanUsage for a word that selects nothing, the decoding error of a compare argument (labelled
// "vellora scan vador" or "vellora scan vador compare"), the build error of a project or field-map
// request, the request layer's errors, the high-code scans' errors, or a live replay stage's own
// errors (most live replay reports never fail: their problems are statuses).
void scan(client& c, std::ostream& out, const std::vector<std::string>& words, const std::string& projectArg);

}  // namespace vellora::vador
