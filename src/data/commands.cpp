/*
 * Takes a dataIndex or dataBulk invocation from the typed words to the one table row that answers
 * its action. The connection is built from the words after the domain, the words left over become
 * the action's arguments, and the row's handler runs while its find-out is in scope. The helpers
 * further down read arguments, job ids and paths for the actions, and build the command line that
 * finds out what a write did.
 */
#include "data/commands.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "console/request_note.h"
#include "data/bulk.h"
#include "data/commands_internal.h"
#include "data/index.h"
#include "httpclient/transport.h"
#include "jsonx/writer.h"
#include "metadata/values.h"

namespace vellora::data {
bool IsDataIndexDomain(std::string_view word) { return base::EqualFold(base::TrimSpace(word), "dataIndex"); }

bool IsDataBulkDomain(std::string_view word) { return base::EqualFold(base::TrimSpace(word), "dataBulk"); }

namespace {

// Builds the connection before the action is looked at, so configuration errors come first.
void RunDomain(const cli::Invocation& inv, std::span<const data::ActionRow> rows, std::string_view subject) {
  auto [conn, args] = metadata::NewClient(inv.rest, inv.cwd, inv.err);
  // The context only refers to `conn` and `args`, which are locals here, so no handler may keep it
  // past this call.
  data::Context ctx{conn, args, inv.out, inv.err, inv.verb, inv.cwd};
  if (!data::RunAction(rows, ctx)) cli::UnsupportedAction(subject, inv.verb);
}

}  // namespace

void HandleDataIndexDomain(const cli::Invocation& inv) {
  RunDomain(inv, data::DataIndexActions(), "dataIndex domain");
}

void HandleDataBulkDomain(const cli::Invocation& inv) {
  RunDomain(inv, data::DataBulkActions(), "dataBulk Domain");
}

bool RunAction(std::span<const ActionRow> rows, Context& ctx) {
  const ActionRow* row = cli::Find(rows, ctx.action, "");
  if (row == nullptr) return false;
  // Must come before the handler runs, so that even the POST of a read-only row such as `plan`
  // goes out marked as a read. A row with a find-out leaves the effect as the connection has it.
  if (row->handler.find_out == nullptr) ctx.conn.effect = httpclient::Effect::kReads;
  // The lambda holds `row` and `ctx` by reference; the guard stays in scope until the handler has
  // returned or thrown.
  const httpclient::ScopedFindOut find_out(
      [&]() -> std::string { return row->handler.find_out != nullptr ? row->handler.find_out(ctx) : ""; });
  row->handler.run(ctx);
  return true;
}

std::string DataCommandOnFirst(const Context& ctx, std::string_view verb, std::string_view domain) {
  return DataCommand(ctx.conn, verb, domain) + " " + console::ShellWord(FirstArg(ctx.args));
}

std::string FirstArg(const std::vector<std::string>& args) {
  return args.empty() ? "" : base::TrimSpace(args.front());
}

const std::string* NextWord(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) return nullptr;
  // Moving `i` makes the caller's own ++i step over the value: with --fields at 1 this returns
  // args[2] and leaves `i` at 2.
  return &args[++i];
}

std::optional<int64_t> PositiveInt(std::string_view text) {
  try {
    int64_t n = base::ParseInt(base::TrimSpace(text));
    // Zero and negative numbers parse without an error, then fall through to the same nullopt as
    // text that is no number.
    if (n > 0) return n;
  } catch (const base::NumError&) {
  }
  return std::nullopt;
}

std::string LocalPath(const std::string& path, const std::string& cwd) {
  if (base::IsAbsPath(path)) return path;
  return base::AbsPath(path, cwd.empty() ? base::CurrentDir() : cwd);
}

std::string DataCommand(const metadata::Client& conn, std::string_view verb, std::string_view domain) {
  std::string line = fmt::format("vellora {} {}", verb, domain);
  if (conn.projectPath != conn.cwd) line += " " + console::ShellWord(conn.projectPath);
  return line;
}

std::string JobIdText(const nlohmann::json& value, bool trim) {
  // A numeric id of a million or more would otherwise read 1e+06 and name another job.
  if (value.is_number_integer()) return jsonx::Marshal(value);
  if (value.is_string())
    return trim ? base::TrimSpace(value.get_ref<const std::string&>()) : value.get<std::string>();
  return metadata::StringValue(value);
}

}  // namespace vellora::data
