#include "data/bulk_run.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/temp_guard.h"
#include "base/unicode.h"
#include "base/url.h"
#include "data/accepted_jobs.h"
#include "httpclient/transport.h"
#include "jsonx/number.h"
#include "jsonx/request.h"
#include "jsonx/writer.h"
#include "metadata/values.h"

namespace vellora::data {
namespace {

constexpr const char* kJobsPath = "/metadata/v1/data/bulk/jobs";
constexpr int64_t kDefaultInlineRecords = 200;

const nlohmann::json& Member(const nlohmann::json& object, const char* key) {
  static const nlohmann::json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string JobPath(const std::string& id) { return fmt::format("{}/{}", kJobsPath, base::PathEscape(id)); }

// The body of one inline job with the records [first, last).
nlohmann::json JobBody(const BulkCommand& cmd, size_t first, size_t last) {
  nlohmann::json body = cmd.body;
  cmd.records.AppendTo(body["records"] = nlohmann::json::array(), first, last);
  return body;
}

// The same body as request text in `text` (its room kept from chunk to chunk), for records that
// can be taken that way (a list file): no value is built per record. The body's other keys all
// sort before "records", so the records close the object where the writer would put them. Only
// those keys can carry a command-line word's bad bytes (jsonx/request.h), and MarshalRequest
// looks for them there: the records' texts come from a file, their bad bytes read as U+FFFD.
const std::string& JobBodyText(const BulkCommand& cmd, size_t first, size_t last, std::string& text) {
  text.clear();
  text += jsonx::MarshalRequest(cmd.body);
  text.pop_back();
  text += R"(,"records":[)";
  cmd.records.AppendWireTo(text, first, last);
  text += "]}";
  return text;
}

// The chunk size: --chunk-size, else the service's inline limit, else 200. The write schema is
// read at most once, and a failure to read it leaves the default.
int64_t ChunkSize(metadata::Client& conn, const BulkCommand& cmd) {
  if (cmd.chunkSize > 0) return cmd.chunkSize;
  int64_t n = 0;
  try {
    nlohmann::json schema = conn.RequestJSONMap(
        "GET", fmt::format("/metadata/v1/data/objects/{}/write-schema", base::PathEscape(cmd.objectName)));
    n = jsonx::LenientWholeNumber(Member(schema, "maxInlineRecords")).value_or(0);
  } catch (const Error&) {
  }
  return n > 0 ? n : kDefaultInlineRecords;
}

// Names the job on standard error as accepted, with its rows and its first status, and lists it
// with its rows for any later failure: "job 11 accepted (rows 1-100): QUEUED", "11 (rows 1-100)".
void Accept(AcceptedJobs& accepted, const nlohmann::json& entry) {
  std::string status = StringFromAny(Member(entry, "status"));
  const int64_t first = jsonx::LenientWholeNumber(Member(entry, "chunkFirstRow")).value_or(0);
  const int64_t last = jsonx::LenientWholeNumber(Member(entry, "chunkLastRow")).value_or(0);
  // A streamed upload learns its rows from the answer: one without a count has no rows to name.
  const std::string rows = last >= first ? fmt::format(" (rows {}-{})", first, last) : "";
  accepted.Add(StringFromAny(Member(entry, "jobId")), rows + (status.empty() ? "" : ": " + status), rows);
}

// The rows a request carries, for a note: "rows 3-4 of Account INSERT".
std::string RowsOf(const BulkCommand& cmd, size_t first, size_t last) {
  return fmt::format("rows {}-{} of {} {}", first, last, cmd.objectName, cmd.operation);
}

// While it lives, a submission of `conn` whose answer is lost, or that a stop finds in flight, is
// named as `what` (its rows): the service may have accepted a job whose id never came back, and
// only the rows themselves can tell.
class JobInFlight {
 public:
  JobInFlight(metadata::Client& conn, const BulkCommand& cmd, std::string what, std::string rows = "those rows")
      : conn_(conn) {
    conn_.writeNote.what = std::move(what);
    conn_.writeNote.more = fmt::format("its job id never came back: look for {} in {} before loading them again",
                                       rows, cmd.objectName);
  }
  ~JobInFlight() { conn_.writeNote = {}; }
  JobInFlight(const JobInFlight&) = delete;
  JobInFlight& operator=(const JobInFlight&) = delete;

 private:
  metadata::Client& conn_;
};

// Runs the submission of rows `first`+1..`last` of `total`; its failure ends with the rows known
// not loaded, the only ones to load again: those of a refused job and every later one, or after a
// job whose outcome is unknown (named apart, with where to look) only the later ones.
template <class Step>
nlohmann::json RowsLeftNamed(const BulkCommand& cmd, size_t first, size_t last, size_t total, Step&& step) {
  try {
    return step();
  } catch (const httpclient::OutcomeUnknownError& e) {
    if (last >= total) throw;
    throw httpclient::OutcomeUnknownError(
        fmt::format("{}\nnot sent, to load again: {}", e.what(), RowsOf(cmd, last + 1, total)),
        std::current_exception());
  } catch (const Error& e) {
    throw Error(fmt::format("{}\nnot loaded, to load again: {}", e.what(), RowsOf(cmd, first + 1, total)),
                std::current_exception());
  }
}

// The names of the three result files in the output folder.
std::vector<std::string> OutputNames(const BulkCommand& cmd) {
  std::string name = cmd.objectName + "_" + cmd.operation;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; }, '_');
  return {name + "_summary.json", name + "_success.json", name + "_failed.json"};
}

// The name of the file that tries the output folder before anything is sent.
constexpr std::string_view kOutputTempPattern = ".tmp-bulk-*";

// The output folder of one load, claimed for it before anything is sent: another load into the
// same folder is refused until this one ends, and one whose result files are there already is
// refused at once, since a load never replaces an earlier load's results. The three files
// appear together at the end or not at all; a folder this load made stays only with them.
class OutputFolder {
 public:
  OutputFolder(const BulkCommand& cmd, const std::string& cwd) : shown_(base::TrimSpace(cmd.outputDir)) {
    if (shown_.empty()) return;
    dir_ = LocalPath(shown_, cwd);
    try {
      undo_.Claim(dir_);
    } catch (const base::ClaimedElsewhereError&) {
      throw Error(
          fmt::format("another vellora run is writing in {}; pick another --output-dir or run this "
                      "command again when it has finished",
                      shown_));
    }
    base::RemoveLeftoverTemps(dir_, kOutputTempPattern);
    for (const std::string& name : OutputNames(cmd)) {
      if (base::PathExists(dir_ + "/" + name)) Taken(name);
    }
    CheckWritable();
  }

  // Writes each file whole under its own name, which must still be free; the set is undone when
  // one fails. Nothing when no folder was given.
  void Write(const BulkCommand& cmd, const nlohmann::json& summary, const nlohmann::json& rows) {
    if (shown_.empty()) return;
    nlohmann::json success = nlohmann::json::array(), failure = nlohmann::json::array();
    for (const nlohmann::json& row : rows) {
      const nlohmann::json& status = Member(row, "status");
      bool ok = row.is_object() && status.is_string() && status.get_ref<const std::string&>() == "SUCCEEDED";
      (ok ? success : failure).push_back(row);
    }
    // A file with no rows holds null rather than an empty list.
    auto or_null = [](const nlohmann::json& list) { return list.empty() ? nlohmann::json() : list; };
    const nlohmann::json values[] = {summary, or_null(success), or_null(failure)};
    const std::vector<std::string> names = OutputNames(cmd);
    for (size_t i = 0; i < names.size(); ++i) {
      try {
        base::WriteNewFile(dir_ + "/" + names[i], jsonx::Marshal(values[i], jsonx::kIndented), 0600, &undo_);
      } catch (const base::PathError& e) {
        if (e.code() == EEXIST) Taken(names[i]);
        throw;
      }
    }
    undo_.Keep();
  }

 private:
  [[noreturn]] void Taken(const std::string& name) const {
    throw Error(fmt::format(
        "{} already exists: a load never replaces an earlier load's results; pick another --output-dir",
        base::JoinPaths(shown_, name)));
  }

  // A folder the results cannot be written in is refused before the rows are loaded: a file is
  // made there and taken away again. The file system says no where permission bits would not
  // stop the super-user (a read-only mount, a system folder).
  void CheckWritable() const {
    const base::HeldSignals hold;
    try {
      ::unlink(base::MakeTempFile(dir_, base::PatternOfThisProcess(kOutputTempPattern)).c_str());
    } catch (const base::PathError& e) {
      throw Error(fmt::format("cannot write the results in --output-dir {}: {}", shown_, e.reason()));
    }
  }

  std::string shown_;
  std::string dir_;
  base::CreationUndo undo_;
};

// Waits for the jobs when `wait`, then collects their results, writes the output files and prints
// the summary. A failure on the way names every accepted job after its own text.
void Finish(metadata::Client& conn, std::ostream& out, std::ostream& err, const BulkCommand& cmd,
            const nlohmann::json& entries, bool wait, AcceptedJobs& accepted, base::MonotonicTime start,
            OutputFolder& output) {
  nlohmann::json summary = accepted.Guard([&] {
    nlohmann::json jobs = wait ? WaitBulkJobs(conn, entries, cmd.pollInterval, &err) : entries;
    auto [summary, rows] = BulkSummary(conn, cmd, jobs, start);
    output.Write(cmd, summary, rows);
    return summary;
  });
  jsonx::Print(out, summary, jsonx::kIndented);
}

}  // namespace

bool BulkTerminalStatus(std::string_view status) {
  std::string s = base::ToUpper(base::TrimSpace(status));
  return s == "FAILED" || s == "CANCELED" || s == "SUCCEEDED" || s == "PARTIAL_SUCCESS";
}

std::string StringFromAny(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return JobIdText(value, false);
}

void RunBulk(metadata::Client& conn, std::ostream& out, std::ostream& err, const BulkCommand& cmd,
             const std::string& cwd) {
  OutputFolder output(cmd, cwd);
  const size_t total = cmd.records.size();
  const bool single_by_default = cmd.chunkSize == 0 && !cmd.wait && cmd.outputDir.empty() &&
                                 total <= static_cast<size_t>(kDefaultInlineRecords);
  int64_t n = single_by_default ? 0 : ChunkSize(conn, cmd);
  AcceptedJobs accepted(err, DataCommand(conn, "status", "dataBulk"));
  if (single_by_default || (static_cast<uint64_t>(n) >= total && !cmd.wait && cmd.outputDir.empty())) {
    nlohmann::json body = JobBody(cmd, 0, total);
    const JobInFlight flight(conn, cmd, "the job of " + RowsOf(cmd, 1, total), fmt::format("rows 1-{}", total));
    // The job is named before its answer is printed: a print that fails must not take its id along.
    conn.WriteJSON(out, "POST", kJobsPath, &body, [&](const nlohmann::json& answer) {
      nlohmann::json entry = answer.is_object() ? answer : nlohmann::json::object();
      entry["chunkFirstRow"] = 1;
      entry["chunkLastRow"] = total;
      Accept(accepted, entry);
    });
    return;
  }
  const size_t chunk = static_cast<size_t>(n);
  const bool wait = cmd.wait || chunk < total;

  base::MonotonicTime start = base::MonotonicNow();
  nlohmann::json entries = nlohmann::json::array();
  std::string body_text;
  for (size_t c = 0; c < total; c += chunk) {
    size_t last = std::min(c + chunk, total);
    nlohmann::json entry = RowsLeftNamed(cmd, c, last, total, [&] {
      return accepted.Guard([&] {
        const JobInFlight flight(conn, cmd, "the job of " + RowsOf(cmd, c + 1, last),
                                 fmt::format("rows {}-{}", c + 1, last));
        if (cmd.records.HasWireForm())
          return conn.RequestJSONMapEncoded("POST", kJobsPath, JobBodyText(cmd, c, last, body_text));
        nlohmann::json body = JobBody(cmd, c, last);
        return conn.RequestJSONMap("POST", kJobsPath, &body);
      });
    });
    entry["chunkFirstRow"] = c + 1;
    entry["chunkLastRow"] = last;
    Accept(accepted, entry);
    entries.push_back(std::move(entry));
  }
  Finish(conn, out, err, cmd, entries, wait, accepted, start, output);
}

void RunStreamingBulk(metadata::Client& conn, std::ostream& out, std::ostream& err, const BulkCommand& cmd,
                      const std::string& cwd) {
  OutputFolder output(cmd, cwd);
  base::MonotonicTime start = base::MonotonicNow();
  const bool csv = cmd.format == "csv";
  std::map<std::string, std::vector<std::string>> query = {
      {"object", {StringFromAny(Member(cmd.body, "object"))}},
      {"operation", {StringFromAny(Member(cmd.body, "operation"))}}};
  std::string key = StringFromAny(Member(cmd.body, "externalKeyField"));
  if (!base::TrimSpace(key).empty()) query["externalKeyField"] = {key};
  std::string path =
      fmt::format("{}/stream/{}?{}", kJobsPath, csv ? "csv" : "ndjson", base::EncodeForm(query));
  nlohmann::json entry;
  {
    const JobInFlight flight(
        conn, cmd, fmt::format("the upload of {} into {} {}", cmd.sourcePath, cmd.objectName, cmd.operation));
    entry = conn.RequestFileJSONMap("POST", path, base::ResolveTyped(cmd.sourcePath, cwd),
                                    csv ? "text/csv" : "application/x-ndjson");
  }
  entry["chunkFirstRow"] = 1;
  entry["chunkLastRow"] = Member(entry, "totalRecords");
  AcceptedJobs accepted(err, DataCommand(conn, "status", "dataBulk"));
  Accept(accepted, entry);
  nlohmann::json entries = nlohmann::json::array({std::move(entry)});
  bool wait = cmd.wait || !cmd.outputDir.empty();
  Finish(conn, out, err, cmd, entries, wait, accepted, start, output);
}

nlohmann::json WaitBulkJobs(metadata::Client& conn, const nlohmann::json& entries,
                            std::chrono::milliseconds interval, std::ostream* progress) {
  if (interval <= std::chrono::milliseconds::zero()) interval = kDefaultPollInterval;
  std::vector<std::string> last_status;
  for (const nlohmann::json& entry : entries) last_status.push_back(StringFromAny(Member(entry, "status")));
  for (;;) {
    nlohmann::json docs = nlohmann::json::array();
    bool all_terminal = true;
    for (size_t i = 0; i < entries.size(); ++i) {
      const nlohmann::json& entry = entries[i];
      std::string id = StringFromAny(Member(entry, "jobId"));
      if (id.empty()) throw Error("Bulk job response did not include jobId");
      nlohmann::json doc = conn.RequestJSONMap("GET", JobPath(id));
      doc["chunkFirstRow"] = Member(entry, "chunkFirstRow");
      doc["chunkLastRow"] = Member(entry, "chunkLastRow");
      std::string status = StringFromAny(Member(doc, "status"));
      if (progress != nullptr && status != last_status[i]) {
        *progress << fmt::format("job {}: {}\n", id, status.empty() ? "<no status>" : status);
        progress->flush();
      }
      last_status[i] = status;
      all_terminal = all_terminal && BulkTerminalStatus(status);
      docs.push_back(std::move(doc));
    }
    if (all_terminal) return docs;
    base::SleepFor(interval);
  }
}

std::pair<nlohmann::json, nlohmann::json> BulkSummary(metadata::Client& conn, const BulkCommand& cmd,
                                                      const nlohmann::json& jobs, base::MonotonicTime start) {
  static constexpr const char* kJobKeys[] = {
      "jobId",         "status",        "totalRecords", "successfulRecords",
      "failedRecords", "chunkFirstRow", "chunkLastRow"};
  nlohmann::json summaries = nlohmann::json::array();
  nlohmann::json rows = nlohmann::json::array();
  int64_t total = 0, succeeded = 0, failed = 0;
  for (const nlohmann::json& job : jobs) {
    nlohmann::json summary = nlohmann::json::object();
    for (const char* key : kJobKeys) summary[key] = Member(job, key);
    summaries.push_back(std::move(summary));
    total += jsonx::LenientWholeNumber(Member(job, "totalRecords")).value_or(0);
    succeeded += jsonx::LenientWholeNumber(Member(job, "successfulRecords")).value_or(0);
    failed += jsonx::LenientWholeNumber(Member(job, "failedRecords")).value_or(0);

    std::string id = StringFromAny(Member(job, "jobId"));
    if (id.empty() || !BulkTerminalStatus(StringFromAny(Member(job, "status")))) continue;
    nlohmann::json results = conn.RequestJSONValue("GET", JobPath(id) + "/results");
    if (!results.is_array()) continue;
    int64_t first_row = jsonx::LenientWholeNumber(Member(job, "chunkFirstRow")).value_or(0);
    for (nlohmann::json& row : results) {
      if (row.is_object()) {
        row["jobId"] = id;
        row["absoluteRowNumber"] =
            first_row + jsonx::LenientWholeNumber(Member(row, "rowNumber")).value_or(0) - 1;
      }
      rows.push_back(std::move(row));
    }
  }
  auto elapsed = base::MonotonicNow() - start;
  double seconds = std::chrono::duration<double>(elapsed).count();
  nlohmann::json summary = {
      {"object", cmd.objectName},
      {"operation", cmd.operation},
      {"submittedJobs", jobs.size()},
      {"totalRecords", total},
      {"successfulRecords", succeeded},
      {"failedRecords", failed},
      {"resultRecords", rows.size()},
      {"elapsedMs", std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()},
      {"throughputPerSec", seconds > 0 ? static_cast<double>(total) / seconds : 0.0},
      {"jobs", std::move(summaries)},
  };
  return {std::move(summary), std::move(rows)};
}


}  // namespace vellora::data
