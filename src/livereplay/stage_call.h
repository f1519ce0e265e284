// What `vellora scan vador` and `vellora apply vador` hand to the live replay stage their word
// selects: one record for every scan and apply stage, built by the dispatcher once the connection
// is made.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "jsonx/writer.h"
#include "livereplay/contract/command_reads.h"
#include "metadata/connection.h"

namespace vellora::livereplay {

// One call of a live replay stage. Most stages work on local files and read only the project,
// the working folder and the address; the few that send requests (query-readback capture, the
// MetadataService query-scan and apply captures, snapshot from changes) are given the connection.
struct StageCall {
  std::string project;             // as typed on the command line; the working folder when none was
  std::string cwd;                 // the command's working folder: relative paths are read from it
  std::string serviceAddress;      // the configured MetadataService address, no trailing "/"; "" when none
  std::vector<std::string> words;  // the words after the stage word
  std::ostream& out;               // where the stage prints its one result
  std::ostream* err = nullptr;     // standard error: what must be said beside the result
  metadata::Client& connection;    // only for the stages that send requests
};

// A scan or apply stage: prints its result once on `call.out` as two-space-indented JSON and a
// line feed; on an error it prints nothing and throws.
using StageEntry = void (*)(const StageCall& call);

// Runs `entry` as one command: each file it reads is read once (contract/command_reads.h), and
// nothing it read is kept for the next command.
inline void RunStage(StageEntry entry, const StageCall& call) {
  const contract::CommandReads reads;
  entry(call);
}

// Prints a stage's result as every stage prints it: its JSON (the result type's ToJSON), indented,
// and a line feed.
template <typename Result>
void PrintResult(const StageCall& call, const Result& result) {
  jsonx::Print(call.out, ToJSON(result), jsonx::kIndented);
}

// The call of a stage run through the connection `c` (made, not yet used), printing on `out`.
inline StageCall StageCallOf(metadata::Client& c, std::ostream& out, std::vector<std::string> words,
                             std::ostream* err = nullptr) {
  return {.project = c.projectPath,
          .cwd = c.cwd,
          .serviceAddress = c.baseURL,
          .words = std::move(words),
          .out = out,
          .err = err,
          .connection = c};
}

}  // namespace vellora::livereplay
