// The dataBulk actions: the simple job actions, the submit command line, the choice between one
// job, chunked jobs and a streamed upload, waiting, the summary and the output files.
#include "data/bulk.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/command.h"
#include "base/files.h"
#include "data/fixture.h"
#include "livereplay/printed_commands.h"
#include "support/child_wait.h"
#include "support/kill_runs.h"
#include "support/refusing_stream.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using data::kSubmitUsage;

// Refusals of submit print this usage text alone, or followed by ": " and a reason. It is a
// std::string so that the expected messages below can be built with +.
const std::string kU = kSubmitUsage;
// A plain C string: joining it to a literal needs std::string(kJobs) first, as the paths below do.
constexpr const char* kJobs = "/metadata/v1/data/bulk/jobs";

// `n` records {"n": 1} ... {"n": n} as JSON text.
std::string Records(int n) {
  // The numbers start at 1, so the value of "n" equals the record's row number in the messages and
  // summaries below. With n = 0 the loop adds nothing and the text is "[]".
  nlohmann::json list = nlohmann::json::array();
  for (int i = 1; i <= n; ++i) list.push_back({{"n", i}});
  return list.dump();
}

// Tests script the fake service mds_ and run commands through Bulk. The members below are the
// memory of the routes that ServeJobs installs: a POST gives out an id and stores its record
// count, and later GETs for that id read the count, the next scripted status and the result rows.
// Tests that replace these routes with their own answers leave that memory unused.
class DataBulkTest : public DataTest {
 protected:
  // A bulk service: each submission becomes job J1, J2, ... with the count of its records; each
  // job reads `statuses[id]` in turn (the last one stays) and has no result rows unless scripted.
  void ServeJobs(std::map<std::string, std::vector<std::string>> statuses = {}) {
    // Only the status script is replaced here. submitted_, counts_ and results_ keep their values,
    // so a test that calls ServeJobs again and expects J1 once more must set submitted_ to 0
    // itself, between two commands.
    statuses_ = std::move(statuses);
    // The id comes from the order of arrival: the first POST after submitted_ is 0 becomes J1, the
    // second J2. Tests rely on this to know which chunk belongs to which job, for example J2 for
    // rows 101-200 in chunks of 100.
    mds_.On("POST", kJobs, [this](const RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mu_);
      // The count is taken from the body as it was sent, so the totals in a summary reflect what
      // arrived and not what the test meant to send.
      size_t count = nlohmann::json::parse(r.body)["records"].size();
      std::string id = "J" + std::to_string(++submitted_);
      counts_[id] = count;
      return FakeResponse::Json(
          nlohmann::json{{"jobId", id}, {"status", "QUEUED"}, {"totalRecords", count}}.dump());
    });
    // One catch-all serves both the status and the results of a job. Tests add narrower GET routes
    // after calling ServeJobs, for the write schema or for an answer that has to fail.
    mds_.On("GET", "*", [this](const RecordedRequest& r) {
      std::lock_guard<std::mutex> lock(mu_);
      std::string prefix = std::string(kJobs) + "/";
      // The write-schema request ends up here in tests that do not script it. The 404 does not
      // stop a submission: the chunk limit falls back to 200 records.
      if (!r.path.starts_with(prefix)) return FakeResponse::Json("{}", 404);
      std::string id = r.path.substr(prefix.size());
      // The results path must be told apart before the id is used. "/results" has 8 characters, so
      // "J1/results" is cut back to "J1", the key that results_ is scripted under.
      if (id.ends_with("/results")) {
        id.resize(id.size() - 8);
        return FakeResponse::Json(results_.count(id) ? results_[id] : "[]");
      }
      // Looking up an id without a script creates an empty list, and such a job reads as SUCCEEDED
      // on its first poll.
      std::vector<std::string>& seq = statuses_[id];
      std::string status = seq.empty() ? "SUCCEEDED" : seq.front();
      // The last status is kept, so polls past the end of the script repeat it. With {"RUNNING",
      // "SUCCEEDED"} the first GET answers RUNNING and later ones SUCCEEDED; with {"RUNNING"}
      // alone the job never finishes, which the signal test needs.
      if (seq.size() > 1) seq.erase(seq.begin());
      // Only the exact text "FAILED" turns the count into failed records. Another status,
      // "partial_success" and "RUNNING" included, reports the full count as successful, which is
      // where the 50 successes of J3 in the chunked CSV test come from.
      size_t count = counts_[id];
      return FakeResponse::Json(nlohmann::json{{"jobId", id},
                                               {"status", status},
                                               {"totalRecords", count},
                                               {"successfulRecords", status == "FAILED" ? 0 : count},
                                               {"failedRecords", status == "FAILED" ? count : 0}}
                                    .dump());
    });
  }

  // Held by both route handlers while they read or change the members below, since a POST and a
  // GET share the same maps. Test bodies set submitted_ and results_ without it, so they must do
  // so while no command is running.
  std::mutex mu_;
  int submitted_ = 0;
  std::map<std::string, size_t> counts_;
  std::map<std::string, std::vector<std::string>> statuses_;
  // Raw JSON text by job id, sent as it stands. An id without an entry answers "[]", and entries
  // stay until the fixture goes.
  std::map<std::string, std::string> results_;
};

// Each verb is one request with an empty body, and the verb decides the method and the path
// suffix. The argument is trimmed and then escaped as a single path segment: " acme/Account "
// becomes acme%2FAccount, while the inner space of "j 1" stays as %20. A word after the argument
// changes nothing.
TEST_F(DataBulkTest, SimpleActionsSendOneRequest) {
  struct Case {
    std::string verb, arg, method, path;
  };
  const std::vector<Case> cases = {
      {"schema", " acme/Account ", "GET", "/metadata/v1/data/objects/acme%2FAccount/write-schema"},
      {"status", "j1", "GET", "/metadata/v1/data/bulk/jobs/j1"},
      {"results", "j1", "GET", "/metadata/v1/data/bulk/jobs/j1/results"},
      {"cancel", "j1", "POST", "/metadata/v1/data/bulk/jobs/j1:cancel"},
      {"resume", "j1", "POST", "/metadata/v1/data/bulk/jobs/j1:resume"},
      {"retry", "j 1", "POST", "/metadata/v1/data/bulk/jobs/j%201:retryFailed"},
  };
  // The keys are deliberately out of alphabetical order. The expected output keeps z before a, so
  // an answer that went through a sorted map on its way to the printout would fail here.
  mds_.On("*", "*", FakeResponse::Json(R"({"z":1,"a":2})"));
  for (const Case& c : cases) {
    // Without this, request(0) and the count of 1 would still refer to the requests of earlier
    // cases.
    mds_.ClearRequests();
    CliResult r = Bulk(c.verb, {c.arg, "ignored"});
    EXPECT_EQ(r.status, 0) << c.verb << r;
    EXPECT_EQ(r.out, "{\n  \"z\": 1,\n  \"a\": 2\n}\n") << c.verb;
    ASSERT_EQ(mds_.request_count(), 1u) << c.verb;
    EXPECT_EQ(mds_.request(0).method + " " + mds_.request(0).path, c.method + " " + c.path) << c.verb;
    EXPECT_EQ(mds_.request(0).body, "") << c.verb;
  }
}

// Many command lines here hold two mistakes, and the message shows which check comes first. The
// option values for chunk size, poll interval and output folder are checked before the input is
// read; unknown words and the external key come after it. So "nope" with --chunk-size 0 reports
// the chunk size, "nope" with --dry-run reports the JSON, and "[1]" with --dry-run reports the
// option.
TEST_F(DataBulkTest, BadCommandLinesFailInTheirOrder) {
  // Both files must exist, so that the cases using them get past opening the file. rows.csv starts
  // with N, the character the JSON reader then complains about, and rows.json holds a valid list,
  // so that only its padded format word is left to refuse.
  project_.Write("rows.csv", "Name\nA\n");
  project_.Write("rows.json", "[1]");
  struct Case {
    std::string name, verb;
    std::vector<std::string> args;
    std::string message;
  };
  // The JSON reader's words depend on where it stops. In "nope" the n starts the literal null, so
  // the o is reported as not being the expected u; in rows.csv the N starts no value at all. The
  // format " json" is compared unpadded, and it fails only after the file was opened, which is why
  // a missing file wins over it.
  const std::vector<Case> cases = {
      {"schema without object", "schema", {}, "vellora schema dataBulk [projectPath] <object>"},
      {"status without id", "status", {" "}, "vellora status dataBulk [projectPath] <jobId>"},
      {"retry without id", "retry", {}, "vellora retry dataBulk [projectPath] <jobId>"},
      {"actions match exactly", "Submit", {}, "unsupported dataBulk Domain action: Submit"},
      {"too few words", "submit", {"A", "insert"}, kU},
      {"blank object", "submit", {" ", "insert", "[1]"}, kU},
      {"upsert needs its suffix", "submit", {"A", "upsert", "[1]"}, kU + ": unsupported operation UPSERT"},
      {"settings before input",
       "submit",
       {"A", "insert", "nope", "--dry-run", "--chunk-size", "0"},
       kU + ": --chunk-size requires a positive integer"},
      {"format without value",
       "submit",
       {"A", "insert", "nope", "--format"},
       kU + ": --format requires json, ndjson, or csv"},
      {"blank output dir",
       "submit",
       {"A", "insert", "nope", "--output-dir", " "},
       kU + ": --output-dir requires a directory"},
      {"interval",
       "submit",
       {"A", "insert", "nope", "--poll-interval-ms", "x"},
       kU + ": --poll-interval-ms requires a positive integer"},
      {"input before unknown words",
       "submit",
       {"A", "insert", "nope", "--dry-run"},
       kU + ": JSON is invalid: invalid character 'o' in literal null (expecting 'u')"},
      {"format never taken from the file name",
       "submit",
       {"A", "insert", "@rows.csv"},
       kU + ": JSON is invalid: invalid character 'N' looking for beginning of value"},
      {"unknown format read as such",
       "submit",
       {"A", "insert", "[1]", "--format", "xml"},
       kU + ": unsupported format xml"},
      {"missing file before a bad format word",
       "submit",
       {"A", "insert", "@none.json", "--format", " json"},
       "open none.json: no such file or directory"},
      {"blank-padded format fails after the file was read",
       "submit",
       {"A", "insert", "@rows.json", "--format", " json"},
       kU + ": --format requires json, ndjson, or csv"},
      {"empty records",
       "submit",
       {"A", "insert", R"({"records": []})"},
       kU + ": records payload must be a non-empty JSON array or an object containing records[]"},
      {"an object is no list",
       "submit",
       {"A", "insert", R"({"a": 1})"},
       kU + ": records payload must be a non-empty JSON array or an object containing records[]"},
      {"unknown word after reading",
       "submit",
       {"A", "insert", "[1]", "--dry-run"},
       kU + ": unsupported option --dry-run"},
      {"blank external key",
       "submit",
       {"A", "insert", "[1]", "--external-key-field", " "},
       kU + ": --external-key-field requires a field API name"},
      {"external key required",
       "submit",
       {"A", "upsert-by-external-key", "[1]"},
       kU + ": --external-key-field is required for UPSERT_BY_EXTERNAL_KEY"},
      {"streamed file needs a path",
       "submit",
       {"A", "insert", "@ ", "--format", "NDJSON"},
       kU + ": @file path is required"},
  };
  for (const Case& c : cases) {
    ExpectRefused(Bulk(c.verb, c.args), c.message, c.name);
  }
}

// The request list shows how the chunk limit is found. Up to 200 records go out as one job without
// asking for the schema. Above that, or with --wait or --output-dir, the write schema is fetched
// for maxInlineRecords. A given --chunk-size is taken as the limit, so the case with 300 records
// and a size of 500 makes no schema request.
TEST_F(DataBulkTest, ChoosesOneJobOrChunks) {
  struct Case {
    std::string name;
    int records;
    std::vector<std::string> options;
    std::string schema;  // the write schema's answer; "" = 500
    std::vector<std::string> calls;
    bool summary;  // a summary is printed rather than the raw answer
  };
  // These strings have the form Calls() returns, the method and then the path. Comparing the whole
  // list also fixes the order: the schema first, then the submissions, then the statuses of the
  // jobs, and their results last.
  const std::string post = std::string("POST ") + kJobs;
  const std::string schema = "GET /metadata/v1/data/objects/A/write-schema";
  const std::vector<Case> cases = {
      {"200 records: one job", 200, {}, "{}", {post}, false},
      {"201 records within the service's limit",
       201,
       {},
       R"({"maxInlineRecords":1000})",
       {schema, post},
       false},
      {"201 records, no limit given: 200 and 1, waited for",
       201,
       {},
       "{}",
       {schema, post, post, std::string("GET ") + kJobs + "/J1", std::string("GET ") + kJobs + "/J2",
        std::string("GET ") + kJobs + "/J1/results", std::string("GET ") + kJobs + "/J2/results"},
       true},
      {"a failed schema fetch falls back to 200",
       201,
       {},
       "",
       {schema, post, post, std::string("GET ") + kJobs + "/J1", std::string("GET ") + kJobs + "/J2",
        std::string("GET ") + kJobs + "/J1/results", std::string("GET ") + kJobs + "/J2/results"},
       true},
      {"a limit given as text", 201, {}, R"({"maxInlineRecords":" 300 "})", {schema, post}, false},
      {"a chunk size covering all", 300, {"--chunk-size", "500"}, "{}", {post}, false},
      {"wait with one job",
       10,
       {"--wait"},
       R"({"maxInlineRecords":50})",
       {schema, post, std::string("GET ") + kJobs + "/J1", std::string("GET ") + kJobs + "/J1/results"},
       true},
      {"an output folder alone does not wait",
       10,
       {"--output-dir", "out"},
       R"({"maxInlineRecords":50})",
       {schema, post},
       true},
  };
  for (const Case& c : cases) {
    // Routes, requests and the id counter are reset together. A leftover request would lengthen
    // Calls(), and a counter that went on would name the jobs J3 and J4 where the case expects J1
    // and J2.
    mds_.ClearRoutes();
    mds_.ClearRequests();
    submitted_ = 0;
    ServeJobs();
    // Added after ServeJobs, whose GET catch-all would otherwise answer 404 for this path and make
    // the cases with a limit look like those without one.
    mds_.On("GET", "/metadata/v1/data/objects/A/write-schema",
            c.schema.empty() ? FakeResponse::Json("{}", 500) : FakeResponse::Json(c.schema));
    std::vector<std::string> args = {"A", "insert", Records(c.records)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliResult r = Bulk("submit", args);
    EXPECT_EQ(r.status, 0) << c.name << r;
    EXPECT_EQ(Calls(), c.calls) << c.name;
    nlohmann::json printed = nlohmann::json::parse(r.out);
    // submittedJobs occurs in the summary but not in the fake's answer to a POST, so its presence
    // tells which of the two was printed.
    EXPECT_EQ(printed.contains("submittedJobs"), c.summary) << c.name << r.out;
    if (!c.summary) {
      // The raw answer is the service's JSON indented by two spaces. Its totalRecords is the
      // fake's own count of the records received, so one job must have carried the whole list.
      EXPECT_EQ(r.out, "{\n  \"jobId\": \"J1\",\n  \"status\": \"QUEUED\",\n  \"totalRecords\": " +
                           std::to_string(c.records) + "\n}\n")
          << c.name;
      // Both sides are parsed so that spacing and key order do not matter. The operation typed as
      // insert is sent in upper case, and no member beyond these three may appear.
      EXPECT_EQ(nlohmann::json::parse(mds_.RequestsTo("POST", kJobs).at(0).body),
                nlohmann::json::parse(R"({"object":"A","operation":"INSERT","records":)" +
                                      Records(c.records) + "}"))
          << c.name;
    }
  }
}

// With --chunk-size a CSV file is read and split here, whereas without it the same kind of file is
// streamed unread. The 250 rows go out as 1-100, 101-200 and 201-250, and the summary must add up
// what the three jobs report.
TEST_F(DataBulkTest, ChunkedCSVSubmissionWaitsAndSummarises) {
  std::string csv = "Name,Code\n";
  for (int i = 1; i <= 250; ++i) csv += "N" + std::to_string(i) + "," + std::to_string(i) + "\n";
  project_.Write("rows.csv", csv);
  // J1 needs a second pass, J2 ends at once, and J3 answers in lower case, so both "running" and
  // "partial_success" must be recognised whatever their case. After the first pass J1 and J3 are
  // unfinished; after the second none is.
  ServeJobs({{"J1", {"RUNNING", "SUCCEEDED"}}, {"J2", {"FAILED"}}, {"J3", {"running", "partial_success"}}});
  // A row number counts within its chunk. The absolute number is chunkFirstRow + rowNumber - 1, so
  // row 5 stays 5 in J1 (1 + 5 - 1) and becomes 205 in J3 (201 + 5 - 1). The "old" jobId in J3's
  // row has to be replaced by the id of its job, and "x" is not an object that could take either
  // member.
  results_["J1"] = R"([{"rowNumber":5,"status":"SUCCEEDED"}])";
  results_["J3"] = R"([{"rowNumber":5,"status":"succeeded","jobId":"old"},"x"])";
  base::MonotonicTime before = base::MonotonicNow();

  CliResult r = Bulk("submit", {"Account", "insert", "@rows.csv", "--format", "csv", "--chunk-size", "100",
                                "--poll-interval-ms", "250", "--output-dir", "out/x"});

  ASSERT_EQ(r.status, 0) << r;
  std::vector<RecordedRequest> posts = mds_.RequestsTo("POST", kJobs);
  ASSERT_EQ(posts.size(), 3u);
  // First and last row of each chunk, counted from 1 with both ends included, so a chunk holds
  // last - first + 1 records. The header line of the CSV is not a row.
  const std::vector<std::pair<int, int>> bounds = {{1, 100}, {101, 200}, {201, 250}};
  for (size_t i = 0; i < 3; ++i) {
    nlohmann::json body = nlohmann::json::parse(posts[i].body);
    ASSERT_EQ(body["records"].size(), static_cast<size_t>(bounds[i].second - bounds[i].first + 1));
    // CSV values stay text: Code is expected as "101" and not as the number 101.
    EXPECT_EQ(body["records"].front(), (nlohmann::json{{"Code", std::to_string(bounds[i].first)},
                                                       {"Name", "N" + std::to_string(bounds[i].first)}}));
    EXPECT_EQ(body["object"], "Account");
    EXPECT_EQ(body["operation"], "INSERT");
  }
  // The first pass sees RUNNING and the second SUCCEEDED. A third request would mean that a
  // finished job is polled again.
  EXPECT_EQ(mds_.RequestsTo("GET", std::string(kJobs) + "/J1").size(), 2u) << "two passes";
  // The comparison is exact, so two passes may cost one pause between them, with none before the
  // first or after the last.
  EXPECT_EQ(base::MonotonicNow() - before, std::chrono::milliseconds(250));

  nlohmann::json job = {
      {"jobId", "J1"},      {"status", "SUCCEEDED"}, {"totalRecords", 100}, {"successfulRecords", 100},
      {"failedRecords", 0}, {"chunkFirstRow", 1},    {"chunkLastRow", 100}};
  // Three copies of J1's entry, of which only the differing members are overwritten. J2 keeps
  // totalRecords 100 from the copy, and J3 keeps failedRecords 0.
  nlohmann::json jobs = nlohmann::json::array({job, job, job});
  jobs[1].update({{"jobId", "J2"},
                  {"status", "FAILED"},
                  {"successfulRecords", 0},
                  {"failedRecords", 100},
                  {"chunkFirstRow", 101},
                  {"chunkLastRow", 200}});
  jobs[2].update({{"jobId", "J3"},
                  {"status", "partial_success"},
                  {"totalRecords", 50},
                  {"successfulRecords", 50},
                  {"chunkFirstRow", 201},
                  {"chunkLastRow", 250}});
  // The totals are sums over the jobs: 100 + 0 + 50 successful and 0 + 100 + 0 failed.
  // resultRecords counts the rows fetched, one from J1 and two from J3, "x" included. The rate is
  // 250 records in 250 ms, or 1000 per second.
  nlohmann::json summary = {{"object", "Account"}, {"operation", "INSERT"},    {"submittedJobs", 3},
                            {"totalRecords", 250}, {"successfulRecords", 150}, {"failedRecords", 100},
                            {"resultRecords", 3},  {"elapsedMs", 250},         {"throughputPerSec", 1000},
                            {"jobs", jobs}};
  EXPECT_EQ(nlohmann::json::parse(r.out), summary);
  EXPECT_TRUE(r.out.ends_with("}\n"));
  EXPECT_EQ(nlohmann::json::parse(project_.Read("out/x/Account_INSERT_summary.json")), summary);
  // Only the row with the exact status "SUCCEEDED" is in the success file. The keys come out
  // sorted, with absoluteRowNumber and jobId added to what the service sent.
  EXPECT_EQ(project_.Read("out/x/Account_INSERT_success.json"),
            "[\n  {\n    \"absoluteRowNumber\": 5,\n    \"jobId\": \"J1\",\n    \"rowNumber\": 5,\n"
            "    \"status\": \"SUCCEEDED\"\n  }\n]\n");
  // The failed file takes the other rows, so it receives the row whose status is in lower case as
  // well as "x", which has no status and is written unchanged.
  EXPECT_EQ(project_.Read("out/x/Account_INSERT_failed.json"),
            "[\n  {\n    \"absoluteRowNumber\": 205,\n    \"jobId\": \"J3\",\n    \"rowNumber\": 5,\n"
            "    \"status\": \"succeeded\"\n  },\n  \"x\"\n]\n");
  // The results are readable and writable by their owner alone.
  for (const char* file : {"summary", "success", "failed"})
    EXPECT_EQ(project_.Mode(std::string("out/x/Account_INSERT_") + file + ".json"), 0600u) << file;
}

// The object name becomes part of a file name, so the slash, the backslash and the colon each turn
// into an underscore: acme/x\y:Account gives acme_x_y_Account. The folder name is trimmed, so "
// out " creates "out". Without rows the two row files hold null, not an empty list.
TEST_F(DataBulkTest, OutputFilesWithoutRowsHoldNullAndNamesAreFlattened) {
  ServeJobs();
  CliResult r = Bulk("submit", {"acme/x\\y:Account", "insert", Records(2), "--output-dir", " out "});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(project_.Names("out"), (std::vector<std::string>{"acme_x_y_Account_INSERT_failed.json",
                                                             "acme_x_y_Account_INSERT_success.json",
                                                             "acme_x_y_Account_INSERT_summary.json"}));
  EXPECT_EQ(project_.Read("out/acme_x_y_Account_INSERT_success.json"), "null\n");
  EXPECT_EQ(project_.Read("out/acme_x_y_Account_INSERT_failed.json"), "null\n");
  // Two records with only --output-dir make one job that is not waited for. The summary therefore
  // repeats the status from the submission and counts no result rows.
  nlohmann::json summary = nlohmann::json::parse(r.out);
  EXPECT_EQ(summary["jobs"][0]["status"], "QUEUED") << "not waited for";
  EXPECT_EQ(summary["resultRecords"], 0);
}

// A load never replaces an earlier load's results: anything at one of its three names (a file, a
// link to a file elsewhere), or another load writing in the same folder, refuses it before anything
// is sent, and leaves what is there as it was. Its own three files appear together.
TEST_F(DataBulkTest, ALoadNeverReplacesAnEarlierLoadsResults) {
  ServeJobs();
  // This first load must succeed and leave its three files behind; they are what the first refused
  // case runs into. The check of the names also shows that no temporary file stays in the folder.
  ASSERT_EQ(Bulk("submit", {"A", "insert", Records(2), "--output-dir", "out"}).status, 0);
  EXPECT_EQ(project_.Names("out"),
            (std::vector<std::string>{"A_INSERT_failed.json", "A_INSERT_success.json", "A_INSERT_summary.json"}));
  // The link's target lies outside the project, so the snapshots of the project do not cover it.
  // It is read separately at the end to show that nothing was written through the link.
  TempDir outside{"bulk-outside-*"};
  outside.Write("victim.json", "keep\n", 0644);
  project_.MakeDir("linked");
  ASSERT_EQ(::symlink(outside.Path("victim.json").c_str(), project_.Path("linked/A_INSERT_failed.json").c_str()),
            0);
  project_.MakeDir("busy");
  struct Case {
    const char* name;
    std::string dir;
    std::string message;
  };
  // The message names the file that was found. All three exist in "out", and the summary is the
  // one reported; in "linked" only the failed file's name is taken, so that one name is enough to
  // refuse the load.
  const Case cases[] = {
      {"an earlier load's files", "out",
       "out/A_INSERT_summary.json already exists: a load never replaces an earlier load's results; pick another "
       "--output-dir"},
      {"a link at one name", "linked",
       "linked/A_INSERT_failed.json already exists: a load never replaces an earlier load's results; pick "
       "another --output-dir"},
      {"another load writing there", "busy",
       "another vellora run is writing in busy; pick another --output-dir or run this command again when it has "
       "finished"},
  };
  // Plays the second run: it claims the folder "busy" before the loop and stays in scope until the
  // loop is over, so the claim is held while the load tries the same folder.
  base::CreationUndo other_load;
  other_load.Claim(project_.Path("busy"));
  for (const Case& c : cases) {
    mds_.ClearRequests();
    // Taken anew for each case and compared after the command, so a refused load may leave no new
    // file or folder and may not change an existing one.
    const std::map<std::string, std::string> before = TreeSnapshot(project_.path());
    CliResult r = Bulk("submit", {"A", "insert", Records(2), "--output-dir", c.dir});
    ExpectRefused(r, c.message, c.name);
    EXPECT_EQ(TreeSnapshot(project_.path()), before) << c.name;
  }
  EXPECT_EQ(outside.Read("victim.json"), "keep\n");
}

// The job of an inline submission is named on standard error before its answer is printed, so a
// print that fails leaves its id there, as for every other way that submits one.
TEST_F(DataBulkTest, AnAcceptedJobIsNamedBeforeItsAnswerIsPrinted) {
  ServeJobs();
  // Index creation, delete approval and the job changes also answer with a job. They are scripted
  // here because the rule for naming a job is checked across those commands too. Their answers
  // carry no row count, so their lines name no rows.
  mds_.On("POST", "/metadata/v1/data/objects/A/indexes",
          FakeResponse::Json(R"({"jobId":"dij-0","status":"QUEUED"})"));
  mds_.On("POST", "/metadata/v1/data/index-delete-plans/dp1:approve",
          FakeResponse::Json(R"({"jobId":"dij-1","status":"RUNNING"})"));
  for (const char* change : {":retryFailed", ":resume", ":cancel"})
    mds_.On("POST", std::string(kJobs) + "/j1" + change,
            FakeResponse::Json(R"({"jobId":"j1","status":"RUNNING"})"));
  // This answer has no jobId. The line on standard error then has to use the id from the command
  // line, trimmed from " j2 " to "j2".
  mds_.On("POST", std::string(kJobs) + "/j2:resume", FakeResponse::Json(R"({"status":"RUNNING"})"));
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string named;
  };
  const Case cases[] = {
      {"inline bulk load",
       {"submit", "dataBulk", project_.path(), "A", "insert", Records(2)},
       "job J1 accepted (rows 1-2): QUEUED\n"},
      {"index create",
       {"create", "dataIndex", project_.path(), "A", "--fields", "code", "--confirm"},
       "job dij-0 accepted: QUEUED\n"},
      {"delete approval",
       {"approve-delete", "dataIndex", project_.path(), "dp1", "--challenge", "c", "--fingerprint", "f"},
       "job dij-1 accepted: RUNNING\n"},
      {"failed rows retried", {"retry", "dataBulk", project_.path(), "j1"}, "job j1 accepted: RUNNING\n"},
      {"job resumed", {"resume", "dataBulk", project_.path(), "j1"}, "job j1 accepted: RUNNING\n"},
      {"job cancelled", {"cancel", "dataBulk", project_.path(), "j1"}, "job j1 accepted: RUNNING\n"},
      {"an answer without the job's id names the one typed",
       {"resume", "dataBulk", project_.path(), " j2 "},
       "job j2 accepted: RUNNING\n"},
  };
  for (const Case& c : cases) {
    // A stream that refuses what is written to it with ENOSPC, as a full disk would. Printing the
    // answer fails, while the separate err stream still works.
    RefusingBuf refusing(ENOSPC);
    std::ostream full(&refusing);
    std::ostringstream err;
    // The command is run through app::Run directly, because the test has to supply the output
    // stream itself. The job was accepted by then, yet the exit status is 1, since its answer
    // could not be printed.
    EXPECT_EQ(app::Run(c.words, full, err, project_.path()), 1) << c.name;
    // Start and end are checked apart to fix the order: the job's line comes first and the write
    // error last.
    EXPECT_TRUE(err.str().starts_with(c.named)) << c.name << ": " << err.str();
    EXPECT_TRUE(err.str().ends_with("write error: no space left on device\n")) << c.name << ": " << err.str();
  }
}

// The service may give the id as a number. It stays a number in the summary, while in the paths it
// must appear as its plain digits, 1234567, and not in an exponent form, or the status and results
// routes would not match.
TEST_F(DataBulkTest, NumericJobIdsKeepTheirDigits) {
  mds_.On("POST", kJobs, FakeResponse::Json(R"({"jobId":1234567,"status":"QUEUED","totalRecords":2})"));
  mds_.On("GET", std::string(kJobs) + "/1234567",
          FakeResponse::Json(R"({"jobId":1234567,"status":"SUCCEEDED","totalRecords":2})"));
  mds_.On("GET", std::string(kJobs) + "/1234567/results", FakeResponse::Json(R"([{"rowNumber":2}])"));
  // The chunk size of 5 covers both records, so there is one job and no schema request, and --wait
  // leads on to the status and the results.
  CliResult r = Bulk("submit", {"A", "insert", Records(2), "--wait", "--chunk-size", "5"});
  ASSERT_EQ(r.status, 0) << r;
  nlohmann::json summary = nlohmann::json::parse(r.out);
  EXPECT_EQ(summary["jobs"][0]["jobId"], 1234567);
  EXPECT_EQ(summary["resultRecords"], 1);
  EXPECT_EQ(mds_.RequestsTo("GET", std::string(kJobs) + "/1234567/results").size(), 1u);
}

// A refused chunk (a 4xx) was not loaded: the error names the jobs accepted before it and the
// rows to load again, its own and every later one.
TEST_F(DataBulkTest, ARefusedChunkNamesTheJobsAlreadyAcceptedAndTheRowsToLoadAgain) {
  // Queued answers are used up in order, one per chunk. Seven records in chunks of two make four
  // chunks: 1-2 and 3-4 are accepted, 5-6 is refused, and 7 is not sent. The rows to load again
  // are therefore 5-7. These answers have no status, so the accepted lines end after the rows.
  mds_.Enqueue("POST", kJobs, FakeResponse::Json(R"({"jobId":"J1"})"));
  mds_.Enqueue("POST", kJobs, FakeResponse::Json(R"({"jobId":22})"));
  mds_.Enqueue("POST", kJobs, FakeResponse::Json("bad rows", 400));
  CliResult r = Bulk("submit", {"A", "insert", Records(7), "--chunk-size", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "job J1 accepted (rows 1-2)\njob 22 accepted (rows 3-4)\n" +
                       Routed("metadata service http 400: bad rows; jobs already accepted: J1 (rows 1-2), 22 (rows "
                              "3-4)\nnot loaded, to load again: rows 5-7 of A INSERT"));
  // A 400 shows that the service turned the chunk down, so its rows belong to the plain list to
  // load again and nothing is left in doubt.
  EXPECT_EQ(r.err.find("outcome unknown"), std::string::npos) << r;

  mds_.ClearRequests();
  // With the first chunk refused there is no accepted job, so the message has no part about
  // accepted jobs. The rows to load again are the whole input, and no second chunk is tried.
  mds_.Enqueue("POST", kJobs, FakeResponse::Json("bad rows", 400));
  r = Bulk("submit", {"A", "insert", Records(5), "--chunk-size", "2"});
  EXPECT_EQ(r.err, Routed("metadata service http 400: bad rows\nnot loaded, to load again: rows 1-5 of A INSERT"))
      << "the first chunk: nothing accepted";
  EXPECT_EQ(mds_.request_count(), 1u);
}

// A chunk whose answer does not show a refusal is not a failed chunk: the service may have
// accepted it, whether the answer was lost, a gateway's 5xx, or no answer the command can read.
// The error names the jobs accepted before it, then that chunk apart with its rows and where to
// look for them, then the rows never sent; neither list holds that chunk's rows.
TEST_F(DataBulkTest, AChunkWhoseOutcomeIsUnknownIsNamedApartFromTheJobsAndTheRowsLeft) {
  // The body stops inside a string. There is no Content-Length, so the end of the connection marks
  // the end of the body: the answer arrives as a normal 200, and only parsing it shows that the
  // job id is missing.
  const std::string cut = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"jobId\":\"J";
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string message;
  };
  // The messages are compared as beginnings. For the dropped connection the text after the URL is
  // left open, and for the HTML page nothing is asked of the reason; what these cases share is the
  // ending checked below.
  const std::vector<Case> cases = {
      {"dropped", FakeResponse::Drop(), "Post \"" + mds_.url() + kJobs + "\": "},
      {"gateway 504", FakeResponse::Text("Gateway Timeout", 504), "metadata service http 504: Gateway Timeout"},
      {"gateway 502", FakeResponse::Text("Bad Gateway", 502), "metadata service http 502: Bad Gateway"},
      {"service 500", FakeResponse::Json("boom", 500), "metadata service http 500: boom"},
      {"cut JSON", FakeResponse::Raw(cut), "unexpected end of JSON input"},
      {"HTML page", FakeResponse::Text("<html>sign in</html>"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mds_.ClearRoutes();
    mds_.ClearRequests();
    // Five records in chunks of two: rows 1-2 become J1, rows 3-4 get the answer under test, and
    // row 5 is not sent. The three parts of the expected message correspond to these three chunks.
    mds_.Enqueue("POST", kJobs, FakeResponse::Json(R"({"jobId":"J1"})"));
    mds_.Enqueue("POST", kJobs, c.answer);
    CliResult r = Bulk("submit", {"A", "insert", Records(5), "--chunk-size", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("job J1 accepted (rows 1-2)\n" + RoutedStart(c.message))) << r;
    EXPECT_TRUE(
        r.err.ends_with("; jobs already accepted: J1 (rows 1-2)\n"
                        "find out with: vellora status dataBulk J1\n"
                        "sent with its outcome unknown: the job of rows 3-4 of A INSERT\n"
                        "its job id never came back: look for rows 3-4 in A before loading them again\n"
                        "not sent, to load again: rows 5-5 of A INSERT\n\n"))
        << r;
    EXPECT_EQ(mds_.request_count(), 2u) << "nothing sent after the chunk whose outcome is unknown";
  }
}

// A command that waits shows each job as the service accepts it and each change of its status, so
// that a wait stopped half-way leaves the ids to look the jobs up with: a split submission waits
// whether or not --wait was typed, and shows it the same way.
TEST_F(DataBulkTest, WaitShowsEachAcceptedJobAndEachChangeOfItsStatus) {
  // J1 reads RUNNING, RUNNING, SUCCEEDED and J2, which has no script, SUCCEEDED at once. The first
  // pass prints both, the second prints nothing because J1 has not changed, and the third prints
  // J1's end. The repeated RUNNING in the script is there to catch a line per poll.
  const std::string shown =
      "job J1 accepted (rows 1-2): QUEUED\njob J2 accepted (rows 3-3): QUEUED\n"
      "job J1: RUNNING\njob J2: SUCCEEDED\njob J1: SUCCEEDED\n";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--chunk-size", "2", "--wait"}, {"--chunk-size", "2"}}) {
    const std::string name = ::testing::PrintToString(options);
    mds_.ClearRoutes();
    submitted_ = 0;
    ServeJobs({{"J1", {"RUNNING", "RUNNING", "SUCCEEDED"}}});
    std::vector<std::string> args = {"A", "insert", Records(3)};
    args.insert(args.end(), options.begin(), options.end());
    CliResult r = Bulk("submit", args);
    ASSERT_EQ(r.status, 0) << name << r;
    EXPECT_EQ(r.err, shown) << name;
    EXPECT_EQ(nlohmann::json::parse(r.out)["submittedJobs"], 2) << name;
  }

  // A streamed upload is one job, shown the same way.
  mds_.ClearRoutes();
  project_.Write("rows.ndjson", "{\"n\":1}\n");
  // The one POST route also answers the stream path. Its totalRecords of 1 is the source of "rows
  // 1-1"; the same file with an answer that lacks the count, further down, gets no rows in its
  // line.
  mds_.On("POST", "*", FakeResponse::Json(R"({"jobId":"S1","status":"QUEUED","totalRecords":1})"));
  mds_.On("GET", std::string(kJobs) + "/S1", FakeResponse::Json(R"({"jobId":"S1","status":"SUCCEEDED"})"));
  mds_.On("GET", std::string(kJobs) + "/S1/results", FakeResponse::Json("[]"));
  CliResult r = Bulk("submit", {"A", "insert", "@rows.ndjson", "--format", "ndjson", "--wait"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "job S1 accepted (rows 1-1): QUEUED\njob S1: SUCCEEDED\n");

  // An answer that does not count the rows names none.
  mds_.ClearRoutes();
  mds_.On("POST", "*", FakeResponse::Json(R"({"jobId":"S2","status":"QUEUED"})"));
  mds_.On("GET", std::string(kJobs) + "/S2", FakeResponse::Json(R"({"jobId":"S2","status":"SUCCEEDED"})"));
  mds_.On("GET", std::string(kJobs) + "/S2/results", FakeResponse::Json("[]"));
  r = Bulk("submit", {"A", "insert", "@rows.ndjson", "--format", "ndjson", "--wait"});
  ASSERT_EQ(r.status, 0) << r;
  EXPECT_EQ(r.err, "job S2 accepted: QUEUED\njob S2: SUCCEEDED\n");
}

// Whatever fails after the service accepted jobs (the wait, the results, the output files), the
// error names every accepted job with its rows: the obvious retry would insert them twice.
TEST_F(DataBulkTest, FailuresAfterAcceptanceNameEveryAcceptedJob) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string failing_get;  // a GET answered 500; "" for none
    std::string err;
  };
  project_.Write("rows.ndjson", "{\"n\":1}\n{\"n\":2}\n");
  // A plain file under the name used as the output folder at the end of the test, so that creating
  // the folder fails.
  project_.Write("taken", "a file where the output folder should be");
  const std::string j1 = std::string(kJobs) + "/J1", j2 = std::string(kJobs) + "/J2";
  const std::string accepted = "job J1 accepted (rows 1-2): QUEUED\njob J2 accepted (rows 3-3): QUEUED\n";
  // Each case breaks a different step after acceptance. Jobs are polled in order, so when J2's
  // poll fails, J1's end has already been shown. When J1's results fail, both jobs have finished,
  // since results are fetched after the wait. The last case has no --wait: a streamed upload with
  // an output folder waits anyway.
  const std::vector<Case> cases = {
      {"split without --wait, a status poll fails",
       {"A", "insert", Records(3), "--chunk-size", "2"},
       j2,
       accepted + "job J1: SUCCEEDED\n" +
           Routed("metadata service http 500: boom; jobs already accepted: J1 (rows 1-2), J2 (rows 3-3)")},
      {"split, a results fetch fails",
       {"A", "insert", Records(3), "--chunk-size", "2"},
       j1 + "/results",
       accepted + "job J1: SUCCEEDED\njob J2: SUCCEEDED\n" +
           Routed("metadata service http 500: boom; jobs already accepted: J1 (rows 1-2), J2 (rows 3-3)")},
      {"streamed upload with only --output-dir, its poll fails",
       {"A", "insert", "@rows.ndjson", "--format", "ndjson", "--output-dir", "out"},
       j1,
       "job J1 accepted (rows 1-2): QUEUED\n" +
           Routed("metadata service http 500: boom; jobs already accepted: J1 (rows 1-2)")},
  };
  for (const Case& c : cases) {
    mds_.ClearRoutes();
    submitted_ = 0;
    ServeJobs();
    // Used by the streamed case alone. It answers with a fixed J1 and a count of 2, the number of
    // lines in rows.ndjson, so the message can name rows 1-2.
    mds_.On("POST", std::string(kJobs) + "/stream/ndjson",
            FakeResponse::Json(R"({"jobId":"J1","status":"QUEUED","totalRecords":2})"));
    // Replaces one GET of the catch-all by a 500, which is why it has to come after ServeJobs; the
    // other requests go on working.
    if (!c.failing_get.empty()) mds_.On("GET", c.failing_get, FakeResponse::Json("boom", 500));
    CliResult r = Bulk("submit", c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }

  // An output folder that cannot be made: refused before anything is sent.
  mds_.ClearRoutes();
  // Starts the count that the last check of this test reads. It has to stay 0 over both refused
  // folders, the one that cannot be made and the one that cannot be written in.
  mds_.ClearRequests();
  submitted_ = 0;
  ServeJobs();
  CliResult r = Bulk("submit", {"A", "insert", Records(1), "--output-dir", "taken"});
  ExpectRefused(r, "mkdir " + project_.Path("taken") + ": not a directory", "a file in the folder's place");

  // A folder no file can be made in, whoever runs the load: refused before anything is sent,
  // naming the folder.
  const std::string system_folder = "/sys/kernel";
  r = Bulk("submit", {"A", "insert", "@rows.ndjson", "--format", "ndjson", "--output-dir", system_folder});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.err.starts_with(RoutedStart("cannot write the results in --output-dir " + system_folder + ": ")))
      << r;
  EXPECT_EQ(mds_.request_count(), 0u);
}

// A signal that stops the wait names every accepted job on standard error before the program ends
// with that signal. The command runs in a forked child; the jobs never finish, so only the signal
// ends it.
TEST_F(DataBulkTest, KilledWaitNamesEveryAcceptedJob) {
  // The HTTP library is loaded on the first request; a child forked from this many-threaded test
  // process must not be the first to load it, as the loader's locks may be held by another thread
  // at the fork.
  ServeJobs();
  Bulk("submit", {"A", "insert", Records(1)});
  std::string printed;
  // The three signals take the same path and differ in the name that is printed. Each round sets
  // up routes, requests and ids afresh, so that the wait below cannot be satisfied by a request
  // from the child before.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string name = ::strsignal(signal_number);
    mds_.ClearRoutes();
    mds_.ClearRequests();
    submitted_ = 0;
    // The single status stays for good, so the child goes on polling both jobs until it is
    // stopped.
    ServeJobs({{"J1", {"RUNNING"}}, {"J2", {"RUNNING"}}});
    // The first function runs in the child, the second in this process with the child's pid. The
    // fake service belongs to this process, so the child's progress can be followed through the
    // requests it makes.
    auto [err, status] = StoppedChild(
        mds_,
        [&] { Bulk("submit", {"A", "insert", Records(3), "--chunk-size", "2", "--poll-interval-ms", "5"}); },
        [&](pid_t pid) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          // A status request for J2 proves that both submissions were answered and that the wait
          // has begun. A signal sent earlier could find a chunk still on its way, which is a
          // different message and has its own test.
          while (mds_.RequestsTo("GET", std::string(kJobs) + "/J2").empty()) {
            if (std::chrono::steady_clock::now() >= deadline) {
              // Where the child waits tells a lock it inherited from a fork apart from a service
              // that never answered.
              ADD_FAILURE() << name << ": the child never asked for J2 (requests: " << mds_.request_count()
                            << "); it waits in " << WhereItWaits(pid);
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          ::kill(pid, signal_number);
        });
    // The child has to end by the signal itself. Catching it, printing and then leaving with an
    // exit code would not satisfy WIFSIGNALED, and a calling shell would not see that the command
    // was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << name << " status " << status;
    const std::string abbrev = signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
    // The lines about accepted jobs are not part of this text, as Bulk returns those in its
    // result. What is compared is the notice written to the child's own standard error, which
    // opens with a line feed.
    EXPECT_EQ(err,
              "\nstopped by " + abbrev +
                  "; jobs already accepted: J1 (rows 1-2), J2 (rows 3-3)\n"
                  "find out with: vellora status dataBulk J1\nfind out with: vellora status dataBulk J2\n")
        << name;
    // The text of the last round is kept for the check below. Its routes are still in place then,
    // so the printed commands find J1 and J2.
    printed = err;
  }
  // Each printed find-out runs as printed and reads its own job.
  std::vector<std::string> read;
  // Each turn finds the next marker, steps over it and takes the rest of that line. Moving `at`
  // past the marker is what lets the search reach the following one and the loop end.
  for (size_t at = 0; (at = printed.find("find out with: ", at)) != std::string::npos;) {
    at += std::string("find out with: ").size();
    const std::string line = printed.substr(at, printed.find('\n', at) - at);
    std::vector<std::string> words;
    // The line is split as a shell would split it, so a command that needed quoting and was
    // printed without it would fail here.
    for (const ShellWord& w : SplitShellWords(line)) words.push_back(w.text);
    ASSERT_EQ(words.front(), "vellora") << line;
    // RunCli takes the words after the program's name.
    words.erase(words.begin());
    mds_.ClearRequests();
    EXPECT_EQ(RunCli(words, project_.path()).status, 0) << line;
    for (const std::string& call : Calls()) read.push_back(call);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"GET " + std::string(kJobs) + "/J1",
                                            "GET " + std::string(kJobs) + "/J2"}));
}

// A stop while a chunk is on its way names the jobs the service accepted and, apart, the chunk
// whose answer never came: the service stops the command as that chunk arrives, then accepts it,
// as a service finishes what it was sent.
TEST_F(DataBulkTest, KilledChunkInFlightIsNamedApartFromTheAcceptedJobs) {
  ServeJobs();
  Bulk("submit", {"A", "insert", Records(1)});  // loads the HTTP library before the fork
  mds_.ClearRoutes();
  // Set by this thread once the fork has returned and read by the service's handler, which may see
  // the second POST first. Until the pid is there the handler waits, because a kill with pid 0
  // would signal this process's own group.
  std::atomic<pid_t> child{0};
  std::atomic<int> posts{0};
  // The second POST carries rows 3-4. The signal goes out before the answer does, so at that
  // moment the command knows J1 but has no id for the chunk it is sending.
  mds_.On("POST", kJobs, [&](const RecordedRequest&) {
    const int n = ++posts;
    if (n == 2) {
      while (child.load() == 0) std::this_thread::yield();
      ::kill(child.load(), SIGTERM);
    }
    return FakeResponse::Json(R"({"jobId":"J)" + std::to_string(n) + R"(","status":"QUEUED"})");
  });
  // The second function only hands over the pid. The signal comes from the handler, which ties it
  // to the arrival of the second chunk and not to a delay.
  auto [err, status] = StoppedChild(
      mds_, [&] { Bulk("submit", {"A", "insert", Records(5), "--chunk-size", "2"}); },
      [&](pid_t pid) { child = pid; });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(
      err,
      "\nstopped by SIGTERM; jobs already accepted: J1 (rows 1-2); sent with its outcome unknown: the job of "
      "rows 3-4 of A INSERT\n"
      "find out with: vellora status dataBulk J1\n"
      "its job id never came back: look for rows 3-4 in A before loading them again\n");
  // Row 5 would have been the third POST, so a count of 2 shows that the command did not go on
  // after the signal.
  EXPECT_EQ(posts.load(), 2) << "nothing sent after the stop";
}

// A list in a file goes out in the same chunks, byte for byte, as the same list typed (whose
// records are read as values and written again): members in key order, texts, numbers and escapes
// as the writer writes them, also for the records it takes the general way (a repeated key, an
// escaped key, a long integer). One that changes while its chunks are sent stops the submission
// with the jobs already accepted named.
TEST_F(DataBulkTest, AListFileIsSentAChunkAtATime) {
  // Ten records, hence bodies of 3, 3, 3 and 1 in chunks of three. They mix objects out of key
  // order, escapes, bare values, an integer too long for 64 bits and a surrogate pair, to bring
  // out differences between the two ways of writing a record.
  const std::string list = R"([{"n":1,"b":"x"},
    {"z":{"y":[1.50,{"d":1,"c":"<&>"}]},"a":"caf\u00e9 \"q\" \\ \/ \n"},
    {"a":1,"a":2}, {"k\"ey":true,"e":-0}, "just text", 42, null,
    [3,{"q":1,"p":2}], {"big":123456789012345678901234567890, "f":1e-7}, {"emoji":"\ud83d\ude00"}])";
  project_.Write("rows.json", "\n" + list + "\n");
  ServeJobs();
  CliResult typed = Bulk("submit", {"A", "insert", list, "--chunk-size", "3"});
  ASSERT_EQ(typed.status, 0) << typed;
  std::vector<std::string> typed_bodies;
  for (const RecordedRequest& q : mds_.RequestsTo("POST", kJobs)) typed_bodies.push_back(q.body);
  ASSERT_EQ(typed_bodies.size(), 4u);
  EXPECT_EQ(typed_bodies[0],
            R"({"object":"A","operation":"INSERT","records":[{"b":"x","n":1},)"
            R"({"a":"café \"q\" \\ / \n","z":{"y":[1.5,{"c":"\u003c\u0026\u003e","d":1}]}},{"a":2}]})");

  mds_.ClearRequests();
  // The ids must start at J1 again, because the printed output and the messages of the two runs
  // are compared as well.
  submitted_ = 0;
  CliResult filed = Bulk("submit", {"A", "insert", "@rows.json", "--chunk-size", "3"});
  ASSERT_EQ(filed.status, 0) << filed;
  std::vector<std::string> filed_bodies;
  for (const RecordedRequest& q : mds_.RequestsTo("POST", kJobs)) filed_bodies.push_back(q.body);
  EXPECT_EQ(filed_bodies, typed_bodies);
  EXPECT_EQ(filed.out, typed.out);
  EXPECT_EQ(filed.err, typed.err);

  // A flawed list is read whole and refused in the reader's words, before anything is sent and so
  // before any job is accepted: a flaw far into a list larger than a chunk included.
  const std::vector<std::pair<std::string, std::string>> flawed = {
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[" + Records(7).substr(1, Records(7).size() - 2) + R"(,{"n":01},{"n":9}])",
       "invalid character '1' after object key:value pair"},
      {"[" + Records(7).substr(1, Records(7).size() - 2) + R"(,{"n":"a)" + std::string(1, '\x01') + R"("}])",
       "invalid character '\\x01' in string literal"},
  };
  // In the longer texts the brackets of Records(7) are cut off and seven good records are followed
  // by a bad one. It is the eighth, so in chunks of two it sits in the fourth, behind three that
  // could have been sent. In {"n":01} the 0 is a complete number, and the 1 after it is reported
  // as out of place.
  for (const auto& [text, reason] : flawed) {
    mds_.ClearRequests();
    project_.Write("bad.json", text);
    ExpectRefused(Bulk("submit", {"A", "insert", "@bad.json", "--chunk-size", "2"}),
                  kU + ": JSON is invalid: " + reason, text);
  }

  mds_.ClearRoutes();
  mds_.ClearRequests();
  submitted_ = 0;
  ServeJobs();
  // The file is rewritten while the first chunk is being answered, that is after its records were
  // counted and rows 1-2 were read, and before the second chunk is taken from it.
  mds_.Enqueue("POST", kJobs, [this](const RecordedRequest&) {
    project_.Write("rows.json", "[{\"n\":9}]");
    return FakeResponse::Json(R"({"jobId":"J1","status":"QUEUED"})");
  });
  CliResult r = Bulk("submit", {"A", "insert", "@rows.json", "--chunk-size", "2"});
  EXPECT_EQ(r.status, 1);
  // The second chunk failed while it was being read and was not sent. Its rows are therefore
  // listed with the later ones as 3-10, and nothing is reported with an unknown outcome.
  EXPECT_EQ(r.err, "job J1 accepted (rows 1-2): QUEUED\n" +
                       Routed("read rows.json: the file changed while its records were sent; jobs already "
                              "accepted: J1 (rows 1-2)\nnot loaded, to load again: rows 3-10 of A INSERT"));
  EXPECT_EQ(mds_.RequestsTo("POST", kJobs).size(), 1u);
}

TEST_F(DataBulkTest, WaitingNeedsAJobId) {
  // An answer without an id is still an acceptance, so both chunks are sent and shown with a
  // placeholder. The error comes when the split submission starts to wait, because it has no id to
  // poll with.
  mds_.On("POST", kJobs, FakeResponse::Json(R"({"status":"QUEUED"})"));
  CliResult r = Bulk("submit", {"A", "insert", Records(3), "--chunk-size", "2"});
  EXPECT_EQ(r.err, "job <no jobId> accepted (rows 1-2): QUEUED\njob <no jobId> accepted (rows 3-3): QUEUED\n" +
                       Routed("Bulk job response did not include jobId; jobs already accepted: <no jobId> (rows "
                              "1-2), <no jobId> (rows 3-3)"));
  EXPECT_EQ(r.out, "");

  // One record with an output folder is not waited for, so no id is needed and the load succeeds,
  // with null in the id's place.
  r = Bulk("submit", {"A", "insert", Records(1), "--output-dir", "o"});
  ASSERT_EQ(r.status, 0) << r << "without waiting the job is listed with no rows";
  EXPECT_EQ(nlohmann::json::parse(r.out)["jobs"][0]["jobId"], nullptr);
}

TEST_F(DataBulkTest, StreamsNDJSONAndCSVFilesUnread) {
  // The second line is no JSON. A file that was read as records would be refused for it, so this
  // upload succeeds only if the bytes are passed on as they are.
  project_.Write("big.ndjson", "{\"a\":1}\nnot even json\n");
  project_.Write("rows.csv", "a\n1\n");
  const std::string stream = std::string(kJobs) + "/stream/";
  mds_.On("POST", stream + "ndjson",
          FakeResponse::Json(R"({"jobId":"S1","status":"QUEUED","totalRecords":2})"));
  mds_.On("POST", stream + "csv", FakeResponse::Json(R"({"jobId":"S2","status":"RUNNING"})"));
  // The queued RUNNING is used once, and CANCELED answers from then on. That gives exactly two
  // status requests and shows that a cancelled job ends the wait.
  mds_.Enqueue("GET", std::string(kJobs) + "/S2", FakeResponse::Json(R"({"jobId":"S2","status":"RUNNING"})"));
  mds_.On("GET", std::string(kJobs) + "/S2", FakeResponse::Json(R"({"jobId":"S2","status":"CANCELED"})"));
  // The results are an object where a list is expected, and the command still has to succeed.
  mds_.On("GET", std::string(kJobs) + "/S2/results", FakeResponse::Json(R"({"not":"a list"})"));

  CliResult r = Bulk("submit", {"Account", "upsert-by-external-key", "@big.ndjson", "--format", "NDJSON",
                                "--external-key-field", " Code "});
  ASSERT_EQ(r.status, 0) << r;
  ASSERT_EQ(mds_.request_count(), 1u) << "no wait, no results for a queued job";
  RecordedRequest q = mds_.request(0);
  EXPECT_EQ(q.path, stream + "ndjson");
  // A stream has no JSON envelope, so the object, the operation and the key field travel in the
  // query, sorted by name. " Code " is trimmed, and the operation's hyphens become underscores in
  // upper case.
  EXPECT_EQ(q.query, "externalKeyField=Code&object=Account&operation=UPSERT_BY_EXTERNAL_KEY");
  EXPECT_EQ(q.Header("Content-Type"), "application/x-ndjson");
  EXPECT_EQ(q.body, "{\"a\":1}\nnot even json\n");
  nlohmann::json summary = nlohmann::json::parse(r.out);
  // The row range is made from the answer's totalRecords, here 2, and starts at 1 because a stream
  // is one job.
  EXPECT_EQ(summary["jobs"][0]["chunkFirstRow"], 1);
  EXPECT_EQ(summary["jobs"][0]["chunkLastRow"], 2);

  mds_.ClearRequests();
  r = Bulk("submit", {"Account", "insert", "@rows.csv", "--format", "csv", "--output-dir", "o"});
  ASSERT_EQ(r.status, 0) << r;
  // Calls() includes the query where there is one. The first poll reads RUNNING and the second
  // CANCELED, and then the results are fetched although the job did not succeed.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{
                "POST " + stream + "csv?object=Account&operation=INSERT", std::string("GET ") + kJobs + "/S2",
                std::string("GET ") + kJobs + "/S2", std::string("GET ") + kJobs + "/S2/results"}))
      << "an output folder makes a streamed upload wait";
  EXPECT_EQ(mds_.request(0).Header("Content-Type"), "text/csv");
  // Neither answer for S2 gives totalRecords, so the last row stays null; the rows of the file are
  // not counted to fill it.
  EXPECT_EQ(nlohmann::json::parse(r.out)["jobs"][0]["chunkLastRow"], nullptr);

  mds_.ClearRequests();
  // The file is opened before the request is made, so a wrong path is reported without contacting
  // the service.
  r = Bulk("submit", {"Account", "insert", "@missing.ndjson", "--format", "ndjson"});
  EXPECT_EQ(r.err, Routed("open missing.ndjson: no such file or directory"));
  EXPECT_EQ(mds_.request_count(), 0u);
}

}  // namespace
}  // namespace vellora::test
