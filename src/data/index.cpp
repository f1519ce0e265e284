/*
 * Checks the words of a dataIndex action, turns them into one request under the data path and
 * prints the answer. Arguments are checked before the access token is ensured, so a usage error
 * costs no request of the action's own. Plain reads share one sender; plan and create share one
 * parser; create and approve-delete hand their answer to a common follower that names the job and,
 * when asked, polls it to a terminal status. The table at the end ties each action word to its
 * handler and, for writes, to the command that shows what the write did.
 */
#include "data/index.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/clock.h"
#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "data/accepted_jobs.h"
#include "jsonx/writer.h"
#include "metadata/values.h"

namespace vellora::data {
namespace {

constexpr std::string_view kData = "/metadata/v1/data/";

// The trimmed first argument escaped as one path segment; throws `usage` when it is blank, "."
// or "..".
std::string Segment(const Context& ctx, const std::string& usage) {
  return base::IdSegment(FirstArg(ctx.args), usage);
}

// For "get" and "object" this gives `vellora get dataIndex [projectPath] <object>`.
std::string SimpleUsage(std::string_view action, std::string_view what) {
  return fmt::format("vellora {} dataIndex [projectPath] <{}>", action, what);
}

// Splits at commas, trims each piece and drops the empty ones, appending to `into`.
void AppendList(std::vector<std::string>& into, std::string_view value) {
  size_t start = 0;
  for (;;) {
    // For " a,,b " the pieces are " a", "" and "b ", so "a" and "b" are appended. When no comma is
    // left, npos serves as the length and takes the rest of the text.
    size_t comma = value.find(',', start);
    std::string piece =
        base::TrimSpace(value.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (!piece.empty()) into.push_back(std::move(piece));
    if (comma == std::string_view::npos) return;
    // After a trailing comma `start` equals the size of the text; substr still accepts that and
    // gives an empty piece, which is dropped.
    start = comma + 1;
  }
}

// The job that a creation or approval answer started.
struct JobFollow {
  // Compared with the upper-cased status, so the words must be written in capitals. The list does
  // not own its elements: a JobFollow is for use within the call that spells it out, not for
  // keeping.
  std::initializer_list<std::string_view> terminal;
  std::string_view documents;  // the folder of the job documents under /metadata/v1/data/
  // The error text when the answer holds no usable job id; it matters only to a wait, which has to
  // build the job's path.
  std::string_view missing_id;
};

// Names the job an answer started on `ctx.err` as accepted before anything else is printed, so
// that a print that fails leaves its id there. With `wait`, prints the first document whose status
// is terminal, polling the job every `interval` (the first answer is tested before any wait, so a
// finished job prints at once), and names the job again after the text of a failed poll or on a
// signal that stops the wait; without, prints the answer.
void AcceptedJob(Context& ctx, nlohmann::json doc, const JobFollow& job, bool wait,
                 std::chrono::milliseconds interval) {
  // An answer that is no object, or has no jobId, becomes a null and so an empty id. Without a
  // wait that is no error: the answer is still printed, and no job is named.
  std::string id =
      JobIdText(doc.is_object() && doc.contains("jobId") ? doc["jobId"] : nlohmann::json(), true);
  // A wait needs the id before anything else; an answer without one has no job to name.
  const std::string path =
      wait ? fmt::format("{}{}/{}", kData, job.documents, base::IdSegment(id, job.missing_id)) : "";
  AcceptedJobs accepted(ctx.err, DataCommand(ctx.conn, "status", "dataIndex"));
  std::string first_status = metadata::StringValue(doc, "status");
  // The colon travels with the status, so an answer without one leaves no dangling ": " after the
  // id.
  if (!id.empty()) accepted.Add(id, first_status.empty() ? "" : ": " + first_status, "");
  if (!wait) {
    jsonx::Print(ctx.out, doc, jsonx::kIndented);
    return;
  }
  // Reads `doc` by reference, so each call judges the latest document. A status of "succeeded"
  // matches "SUCCEEDED"; an absent one matches nothing, and the job is polled.
  auto terminal = [&] {
    std::string status = base::ToUpper(metadata::StringValue(doc, "status"));
    return std::ranges::find(job.terminal, status) != job.terminal.end();
  };
  accepted.Guard([&] {
    // The loop has no pass limit of its own: it goes on until a terminal status is seen, or until
    // a failed poll or a signal ends it.
    while (!terminal()) {
      base::SleepFor(interval);
      // Replaces the first answer, so what is printed after the wait is the last document fetched,
      // not the one that started the job.
      doc = ctx.conn.RequestJSONMap("GET", path);
    }
  });
  jsonx::Print(ctx.out, doc, jsonx::kIndented);
}

// get, list, status, optimization-plan, delete-plan, delete-events and analyze: one request, the
// answer printed as received.
void SendSimple(Context& ctx, const std::string& method, std::string_view usage_action, std::string_view what,
                std::string_view before, std::string_view after, const nlohmann::json* body = nullptr) {
  // Done before the token is ensured, so a blank id fails with the usage text first. The segment
  // comes back escaped and goes into the path as it is; escaping it again would change an id
  // holding a "%".
  std::string segment = Segment(ctx, SimpleUsage(usage_action, what));
  ctx.conn.EnsureVelloraAccessToken();
  ctx.conn.WriteJSON(ctx.out, method, fmt::format("{}{}{}{}", kData, before, segment, after), body);
}

// Serves both the get and the list rows, so a missing object shows the usage of `get` for either
// word.
void Get(Context& ctx) { SendSimple(ctx, "GET", "get", "object", "objects/", "/indexes"); }

void IndexStatus(Context& ctx) {
  // Lower-cased for choosing the folder only; SendSimple reads the argument afresh and keeps its
  // case. "DIO12" is thus asked for as index-optimization-jobs/DIO12, while an id with neither
  // prefix goes to index-jobs/. A blank id also falls to the last folder, but SendSimple then
  // throws the usage before any request.
  std::string lower = base::ToLower(FirstArg(ctx.args));
  std::string_view folder = lower.starts_with("dio")   ? "index-optimization-jobs/"
                            : lower.starts_with("dij") ? "index-delete-jobs/"
                                                       : "index-jobs/";
  SendSimple(ctx, "GET", "status", "jobId", folder, "");
}

void Analyze(Context& ctx) {
  // Passes an empty object as the body, where the GET actions leave the pointer null. It must live
  // until SendSimple returns, which only borrows it.
  const nlohmann::json empty = nlohmann::json::object();
  SendSimple(ctx, "POST", "analyze", "object", "objects/", "/indexes:analyze", &empty);
}

void OptimizationPlan(Context& ctx) {
  SendSimple(ctx, "GET", "optimization-plan", "planId", "index-optimization-plans/", "");
}

void DeletePlan(Context& ctx) { SendSimple(ctx, "GET", "delete-plan", "planId", "index-delete-plans/", ""); }

void DeleteEvents(Context& ctx) {
  SendSimple(ctx, "GET", "delete-events", "planId", "index-delete-plans/", "/events");
}

// Sends nothing. Its row in the table makes the word `optimize` end in this advice instead of the
// general unsupported-action error.
void Optimize(Context&) {
  throw Error(
      "vellora optimize dataIndex no longer deletes indexes; use plan-delete, review the plan, then "
      "approve-delete with a human approval credential");
}

// The parsed plan or create command.
struct IndexCommand {
  // Trimmed but not escaped, unlike the result of Segment: whoever puts it into a path has to
  // escape it, as Plan and Create do.
  std::string object;
  std::vector<std::string> fields;
  nlohmann::json body;
  bool wait = false;
  std::chrono::milliseconds pollInterval = kDefaultPollInterval;
};

// Parses for both plan and create, told apart by the action word, and returns the request body
// ready to send. Options may come in any order after the object, so the rules that concern several
// of them, or their absence, are tested only once all words are read.
IndexCommand DataIndexCommand(const Context& ctx) {
  bool create = ctx.action == "create";
  std::string usage =
      fmt::format("vellora {} dataIndex <object> --fields <field1,field2> [--name <name>]", ctx.action);
  if (create) usage += " --confirm [--wait] [--poll-interval-ms <n>]";
  IndexCommand cmd;
  cmd.object = FirstArg(ctx.args);
  if (!base::IsIdSegment(cmd.object)) throw Error(usage);
  std::vector<std::string> fields;
  std::string name;
  bool confirm = false;
  const std::vector<std::string>& args = ctx.args;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--fields") {
      const std::string* value = NextWord(args, i);
      if (value == nullptr) throw Error(usage + ": --fields requires a comma-separated field list");
      // A repeated --fields adds to the list, so `--fields a,b --fields c` gives three fields; a
      // repeated --name replaces the earlier one.
      AppendList(fields, *value);
    } else if (word == "--name") {
      const std::string* value = NextWord(args, i);
      if (value == nullptr || base::TrimSpace(*value).empty())
        throw Error(usage + ": --name requires an index name");
      name = base::TrimSpace(*value);
    } else if (word == "--confirm") {
      confirm = true;
    } else if (word == "--wait") {
      cmd.wait = true;
    } else if (word == "--poll-interval-ms") {
      const std::string* value = NextWord(args, i);
      // A missing word and a word that is no positive number both end as nullopt and share one
      // error.
      std::optional<int64_t> ms = value == nullptr ? std::nullopt : PositiveInt(*value);
      if (!ms) throw Error(usage + ": --poll-interval-ms requires a positive integer");
      cmd.pollInterval = std::chrono::milliseconds(*ms);
    } else {
      throw Error(fmt::format("{}: unsupported option {}", usage, word));
    }
  }
  // Counts the pieces over all --fields options, without removing duplicates: "a,a" is two fields,
  // and "," is none and refused.
  if (fields.empty() || fields.size() > 4) throw Error(usage + ": --fields requires one to four fields");
  if (create && !confirm)
    throw Error(usage + ": --confirm is required because index creation changes the tenant database schema");
  // Refused rather than ignored, so nobody takes a `plan` for a run that creates or waits for
  // something.
  if (!create && (confirm || cmd.wait))
    throw Error(usage + ": --confirm and --wait apply only to create dataIndex");
  // `unique` is always sent as false, since no option sets it; `name` is sent only when one was
  // given.
  cmd.body = {{"fields", fields}, {"unique", false}};
  cmd.fields = fields;
  if (!name.empty()) cmd.body["name"] = name;
  return cmd;
}

void Plan(Context& ctx) {
  IndexCommand cmd = DataIndexCommand(ctx);
  ctx.conn.EnsureVelloraAccessToken();
  ctx.conn.WriteJSON(ctx.out, "POST",
                     fmt::format("{}objects/{}/indexes:plan", kData, base::PathEscape(cmd.object)),
                     &cmd.body);
}

void Create(Context& ctx) {
  IndexCommand cmd = DataIndexCommand(ctx);
  ctx.conn.EnsureVelloraAccessToken();
  // Fetched as a document rather than written straight out as Plan does, because the job id and
  // status must be read from it first.
  nlohmann::json answer = ctx.conn.RequestJSONMap(
      "POST", fmt::format("{}objects/{}/indexes", kData, base::PathEscape(cmd.object)), &cmd.body);
  AcceptedJob(ctx, std::move(answer),
              {{"SUCCEEDED", "FAILED"}, "index-jobs", "business data index response did not include jobId"},
              cmd.wait, cmd.pollInterval);
}

void PlanDelete(Context& ctx) {
  const std::string usage =
      "vellora plan-delete dataIndex [projectPath] <object> --indexes <indexRef,...> --reason <text> "
      "[--ticket <id>]";
  // Already escaped, so it goes into the path below without a further PathEscape.
  std::string object = Segment(ctx, usage);
  std::vector<std::string> refs;
  std::string reason, ticket;
  const std::vector<std::string>& args = ctx.args;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Every option of this action takes a value, so the next word is consumed before the option is
    // recognised. For an unknown word this does no harm, as the last branch throws anyway.
    const std::string* value = NextWord(args, i);
    std::string trimmed = value == nullptr ? "" : base::TrimSpace(*value);
    if (word == "--indexes") {
      // Only a missing word is caught here; a value such as "," passes, adds no reference and is
      // refused after the loop.
      if (value == nullptr) throw Error(usage + ": --indexes requires comma-separated indexRef values");
      AppendList(refs, *value);
    } else if (word == "--reason") {
      if (trimmed.empty()) throw Error(usage + ": --reason is required");
      reason = trimmed;
    } else if (word == "--ticket") {
      if (trimmed.empty()) throw Error(usage + ": --ticket requires a value");
      ticket = trimmed;
    } else {
      throw Error(fmt::format("{}: unsupported option {}", usage, word));
    }
  }
  if (refs.empty() || reason.empty()) throw Error(usage + ": --indexes and --reason are required");
  nlohmann::json body = {{"indexRefs", refs}, {"reason", reason}};
  if (!ticket.empty()) body["ticketId"] = ticket;
  ctx.conn.EnsureVelloraAccessToken();
  // Set before the POST so that the note is in place should that request fail.
  ctx.conn.writeNote.more =
      "the service may hold a new delete plan: nothing is deleted until a plan is approved, so "
      "filing it again deletes nothing";
  ctx.conn.WriteJSON(ctx.out, "POST", fmt::format("{}objects/{}/indexes:delete-plan", kData, object), &body);
}

void ApproveDelete(Context& ctx) {
  const std::string usage =
      "vellora approve-delete dataIndex [projectPath] <planId> --challenge <value> --fingerprint <value> "
      "[--wait] "
      "[--poll-interval-ms <n>]";
  std::string plan = Segment(ctx, usage);
  std::string challenge, fingerprint;
  bool wait = false;
  std::chrono::milliseconds interval = kDefaultPollInterval;
  const std::vector<std::string>& args = ctx.args;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Handled before NextWord because it takes no value: in `--wait --challenge x` the word
    // --challenge would otherwise be swallowed as the value of --wait.
    if (word == "--wait") {
      wait = true;
      continue;
    }
    // Tested before a value is taken, so a mistyped last option is reported as unsupported, not as
    // lacking its value.
    bool known = word == "--challenge" || word == "--fingerprint" || word == "--poll-interval-ms";
    if (!known) throw Error(fmt::format("{}: unsupported option {}", usage, word));
    const std::string* value = NextWord(args, i);
    std::string trimmed = value == nullptr ? "" : base::TrimSpace(*value);
    if (word == "--poll-interval-ms") {
      // A missing value arrives here as "" and gets the same error as zero or a word.
      std::optional<int64_t> ms = PositiveInt(trimmed);
      if (!ms) throw Error(usage + ": --poll-interval-ms requires a positive integer");
      interval = std::chrono::milliseconds(*ms);
    } else if (trimmed.empty()) {
      throw Error(fmt::format("{}: {} is required", usage, word));
    } else {
      (word == "--challenge" ? challenge : fingerprint) = trimmed;
    }
  }
  // Catches options that were never given; one given with a blank value has already thrown in the
  // loop.
  if (challenge.empty() || fingerprint.empty())
    throw Error(usage + ": --challenge and --fingerprint are required after human review");
  // `confirmed` is a constant: the challenge and the fingerprint, both required above, are what
  // the caller supplies as approval.
  nlohmann::json body = {
      {"approvalChallenge", challenge}, {"expectedFingerprint", fingerprint}, {"confirmed", true}};
  ctx.conn.EnsureVelloraAccessToken();
  nlohmann::json answer =
      ctx.conn.RequestJSONMap("POST", fmt::format("{}index-delete-plans/{}:approve", kData, plan), &body);
  // PARTIAL ends this wait too, which it does not for an index creation. The status is compared as
  // a whole word, so any other status keeps the polling going.
  AcceptedJob(ctx, std::move(answer),
              {{"VERIFIED", "PARTIAL", "FAILED"},
               "index-delete-jobs",
               "dataIndex delete approval response did not include jobId"},
              wait, interval);
}

// The find-outs of the writes: an object's indexes show what an index job made and the indexes a
// delete plan would take; a delete plan's events show what its approval started.
std::string ObjectIndexes(const Context& ctx) { return DataCommandOnFirst(ctx, "get", "dataIndex"); }
// For a plan "p1" this gives `vellora delete-events dataIndex p1`, with the project path before
// the id when it differs from the working directory.
std::string PlanEvents(const Context& ctx) { return DataCommandOnFirst(ctx, "delete-events", "dataIndex"); }

// A row without a find-out only reads: `plan` and `analyze` post to have the service check or
// weigh the indexes, and change none of them.
constexpr std::array kIndexActions = {
    ActionRow{"get", "", {Get}},
    ActionRow{"list", "", {Get}},
    ActionRow{"plan", "", {Plan}},
    ActionRow{"create", "", {Create, ObjectIndexes}},
    ActionRow{"status", "", {IndexStatus}},
    ActionRow{"analyze", "", {Analyze}},
    ActionRow{"optimization-plan", "", {OptimizationPlan}},
    ActionRow{"optimize", "", {Optimize}},
    ActionRow{"plan-delete", "", {PlanDelete, ObjectIndexes}},
    ActionRow{"delete-plan", "", {DeletePlan}},
    ActionRow{"delete-events", "", {DeleteEvents}},
    ActionRow{"approve-delete", "", {ApproveDelete, PlanEvents}},
};

}  // namespace

// The span views a constant with static storage, so callers may hold it, and pointers to its rows,
// for the whole run.
std::span<const ActionRow> DataIndexActions() { return kIndexActions; }

}  // namespace vellora::data
