// What `vellora scan vador [project] <word> ...` hands to the stage a word selects: a
// MetadataService scan request (summary, compare, standard catalog, project scan, field map) whose
// answer is printed as received; the local or online high-code scan, whose report is printed as
// two-space-indented JSON; or one of the live replay audits and plans.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "metadata/connection.h"

namespace vellora::scan {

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
struct Call {
  metadata::Client& c;
  std::ostream& out;
  const std::vector<std::string>& rest;
  const std::string& projectArg;
};

}  // namespace vellora::scan
