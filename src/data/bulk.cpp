#include "data/bulk.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "data/accepted_jobs.h"
#include "data/bulk_records.h"
#include "data/bulk_run.h"
#include "metadata/values.h"

namespace vellora::data {

const char* const kSubmitUsage =
    "vellora submit dataBulk [projectPath] <object> <operation> <recordsJson|@file> [--format "
    "json|ndjson|csv] "
    "[--external-key-field <apiName>] [--chunk-size <n>] [--wait] [--poll-interval-ms <n>] [--output-dir "
    "<dir>]";

namespace {

constexpr std::string_view kJobs = "/metadata/v1/data/bulk/jobs/";
constexpr std::array<std::string_view, 5> kOperations = {"INSERT", "UPDATE_BY_ID", "UPSERT_BY_ID",
                                                         "UPSERT_BY_EXTERNAL_KEY", "DELETE_BY_ID"};

// One request on the trimmed first argument, escaped as a path segment; the answer as received.
void SendOnFirst(Context& ctx, std::string_view what, const std::string& method, std::string_view before,
                 std::string_view after) {
  std::string segment = base::IdSegment(
      FirstArg(ctx.args), fmt::format("vellora {} dataBulk [projectPath] <{}>", ctx.action, what));
  ctx.conn.EnsureVelloraAccessToken();
  ctx.conn.WriteJSON(ctx.out, method, fmt::format("{}{}{}", before, segment, after));
}

void Schema(Context& ctx) {
  SendOnFirst(ctx, "object", "GET", "/metadata/v1/data/objects/", "/write-schema");
}
void Status(Context& ctx) { SendOnFirst(ctx, "jobId", "GET", kJobs, ""); }
void Results(Context& ctx) { SendOnFirst(ctx, "jobId", "GET", kJobs, "/results"); }
// A post that sets a job going again or stops it. The job the service took the request for is
// named on `ctx.err` as accepted before the answer is printed, as a submission names its job, so
// that a print that fails leaves it there: the answer's "jobId", else the one typed.
void JobChange(Context& ctx, std::string_view after) {
  const std::string typed = FirstArg(ctx.args);
  std::string segment =
      base::IdSegment(typed, fmt::format("vellora {} dataBulk [projectPath] <jobId>", ctx.action));
  ctx.conn.EnsureVelloraAccessToken();
  AcceptedJobs accepted(ctx.err, DataCommand(ctx.conn, "status", "dataBulk"));
  ctx.conn.WriteJSON(
      ctx.out, "POST", fmt::format("{}{}{}", kJobs, segment, after), nullptr,
      [&](const nlohmann::json& answer) {
        std::string id = JobIdText(
            answer.is_object() && answer.contains("jobId") ? answer["jobId"] : nlohmann::json(), true);
        std::string status = metadata::StringValue(answer, "status");
        accepted.Add(id.empty() ? typed : id, status.empty() ? "" : ": " + status, "");
      });
}

void Cancel(Context& ctx) { JobChange(ctx, ":cancel"); }
void Resume(Context& ctx) { JobChange(ctx, ":resume"); }
void Retry(Context& ctx) { JobChange(ctx, ":retryFailed"); }

void Submit(Context& ctx) {
  BulkCommand cmd = BulkJobCommandWithMode(ctx.args, ctx.cwd);
  ctx.conn.EnsureVelloraAccessToken();
  if (!cmd.sourcePath.empty()) {
    RunStreamingBulk(ctx.conn, ctx.out, ctx.err, cmd, ctx.cwd);
  } else {
    RunBulk(ctx.conn, ctx.out, ctx.err, cmd, ctx.cwd);
  }
}

// A job's document tells what a post on it did.
std::string JobStatus(const Context& ctx) { return DataCommandOnFirst(ctx, "status", "dataBulk"); }

// A submission whose answer was lost has no job id to look up, and no command of this tool lists
// jobs: its note says where to look instead (RunBulk).
std::string NoFindOut(const Context&) { return ""; }

constexpr std::array kActions = {
    ActionRow{"schema", "", {Schema}},
    ActionRow{"submit", "", {Submit, NoFindOut}},
    ActionRow{"status", "", {Status}},
    ActionRow{"results", "", {Results}},
    ActionRow{"cancel", "", {Cancel, JobStatus}},
    ActionRow{"resume", "", {Resume, JobStatus}},
    ActionRow{"retry", "", {Retry, JobStatus}},
};

[[noreturn]] void Fail(std::string_view detail) { throw Error(fmt::format("{}: {}", kSubmitUsage, detail)); }

// The settings pass: only the options that shape reading and running; other words pass by.
void ReadSettings(const std::vector<std::string>& args, BulkCommand& cmd) {
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--wait") {
      cmd.wait = true;
    } else if (word == "--format") {
      const std::string* value = NextWord(args, i);
      if (value == nullptr) Fail("--format requires json, ndjson, or csv");
      cmd.format = base::ToLower(base::TrimSpace(*value));
    } else if (word == "--chunk-size" || word == "--poll-interval-ms") {
      const std::string* value = NextWord(args, i);
      std::optional<int64_t> n = value == nullptr ? std::nullopt : PositiveInt(*value);
      if (!n) Fail(word + " requires a positive integer");
      if (word == "--chunk-size") {
        cmd.chunkSize = *n;
      } else {
        cmd.pollInterval = std::chrono::milliseconds(*n);
      }
    } else if (word == "--output-dir") {
      const std::string* value = NextWord(args, i);
      if (value == nullptr || base::TrimSpace(*value).empty()) Fail("--output-dir requires a directory");
      cmd.outputDir = base::TrimSpace(*value);
    }
  }
}

// The checking pass over every word, after the records were read.
void CheckWords(const std::vector<std::string>& args, BulkCommand& cmd) {
  for (size_t i = 3; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--wait") continue;
    if (word == "--format") {
      const std::string* value = NextWord(args, i);
      std::string format = value == nullptr ? "" : base::ToLower(*value);
      if (format != "json" && format != "ndjson" && format != "csv")
        Fail("--format requires json, ndjson, or csv");
    } else if (word == "--chunk-size" || word == "--output-dir" || word == "--poll-interval-ms") {
      NextWord(args, i);
    } else if (word == "--external-key-field") {
      const std::string* value = NextWord(args, i);
      if (value == nullptr || base::TrimSpace(*value).empty())
        Fail("--external-key-field requires a field API name");
      cmd.body["externalKeyField"] = base::TrimSpace(*value);
    } else {
      Fail("unsupported option " + word);
    }
  }
}

}  // namespace

std::span<const ActionRow> DataBulkActions() { return kActions; }

BulkCommand BulkJobCommandWithMode(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.size() < 3) throw Error(kSubmitUsage);
  BulkCommand cmd;
  cmd.objectName = base::TrimSpace(args[0]);
  std::string operation = base::TrimSpace(args[1]);
  std::replace(operation.begin(), operation.end(), '-', '_');
  cmd.operation = base::ToUpper(operation);
  if (cmd.objectName.empty() || cmd.operation.empty()) throw Error(kSubmitUsage);
  if (std::find(kOperations.begin(), kOperations.end(), cmd.operation) == kOperations.end())
    Fail("unsupported operation " + cmd.operation);

  ReadSettings(args, cmd);

  std::string records_arg = base::TrimSpace(args[2]);
  bool streamable = cmd.format == "ndjson" || cmd.format == "csv";
  if (records_arg.starts_with('@') && streamable && cmd.chunkSize == 0) {
    cmd.sourcePath = records_arg.substr(1);
    if (base::TrimSpace(cmd.sourcePath).empty()) Fail("@file path is required");
  } else {
    // A list in a file is read as it is sent, a chunk at a time; anything else (and any flaw of
    // a list, which then gets the reader's own words) is read whole.
    std::optional<BulkRecords> listed;
    if (cmd.format == "json" && records_arg.starts_with('@'))
      listed = BulkRecords::FromJSONListFile(base::ResolveTyped(records_arg.substr(1), cwd));
    if (listed) {
      cmd.records = std::move(*listed);
    } else if (cmd.format == "json") {
      nlohmann::json value = ReadBulkValue(records_arg, cmd.format, kSubmitUsage, cwd);
      if (value.is_object() && value.contains("records")) value = std::move(value["records"]);
      if (value.is_array()) cmd.records = BulkRecords(std::move(value));
    } else {
      cmd.records = ReadBulkRecords(records_arg, cmd.format, kSubmitUsage, cwd);
    }
    if (cmd.records.empty())
      Fail("records payload must be a non-empty JSON array or an object containing records[]");
  }
  cmd.body = {{"object", cmd.objectName}, {"operation", cmd.operation}};

  CheckWords(args, cmd);
  if (cmd.operation == "UPSERT_BY_EXTERNAL_KEY" && !cmd.body.contains("externalKeyField"))
    Fail("--external-key-field is required for UPSERT_BY_EXTERNAL_KEY");
  return cmd;
}

}  // namespace vellora::data
