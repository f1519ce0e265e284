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
