// Carrying out a parsed dataBulk submission: one inline job, inline jobs of a chunk size each, or
// a streamed NDJSON/CSV upload; waiting for the jobs, their row results, the summary and the
// output files.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <utility>

#include "base/clock.h"
#include "data/bulk.h"

namespace vellora::data {

// Submits `cmd`. A single job (no chunk size, no waiting, no output folder and at most 200
// records, or a chunk size covering every record) prints the answer as received. Otherwise the
// records go in chunks, in order, waited for when asked or when split, and the summary is printed
// after the output files were written. Each job the service accepts is shown on `err` as it is
// accepted ("job <id> accepted (rows <first>-<last>): <status>"), and each change of its status
// while the command waits ("job <id>: <status>"). Throws the first failure; one that comes after a
// job was accepted (a later chunk, the wait, the results, the output files) names every accepted
// job and its rows after the failure's own text, as does a signal that stops the command.
void RunBulk(metadata::Client& conn, std::ostream& out, std::ostream& err, const BulkCommand& cmd,
             const std::string& cwd);

// Streams the source file as the body of one upload; waits when asked or when an output folder is
// given; prints the summary. The job is shown and named as RunBulk shows and names its jobs.
void RunStreamingBulk(metadata::Client& conn, std::ostream& out, std::ostream& err, const BulkCommand& cmd,
                      const std::string& cwd);

// Polls every job until all are terminal, sleeping `interval` (1 s when not positive) between
// passes; the first pass runs at once. Returns the job documents with the entries' row bounds.
// With `progress`, each status that differs from the job's last one (the entry's own first) is
// printed there as it is seen. Throws "Bulk job response did not include jobId" for an entry
// without an id, and the first failed fetch.
nlohmann::json WaitBulkJobs(metadata::Client& conn, const nlohmann::json& entries,
                            std::chrono::milliseconds interval, std::ostream* progress = nullptr);

// The summary of `jobs` and the row results of the finished ones.
std::pair<nlohmann::json, nlohmann::json> BulkSummary(metadata::Client& conn, const BulkCommand& cmd,
                                                      const nlohmann::json& jobs, base::MonotonicTime start);

// FAILED, CANCELED, SUCCEEDED or PARTIAL_SUCCESS after trimming and upper-casing.
bool BulkTerminalStatus(std::string_view status);

// "" for absent or null, a text untrimmed, any other value its text form (integers exact).
std::string StringFromAny(const nlohmann::json& value);

}  // namespace vellora::data
