// What the dataIndex and dataBulk command files share: the context an action runs in, the
// action tables, and the readings of arguments and job ids they have in common.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"
#include "metadata/connection.h"

namespace vellora::data {

// One data action: the connection (already built), the words after the project path, where the
// answer is printed, the action as typed and the working directory for relative file paths; `err`
// takes the progress of a long wait.
struct Context {
  metadata::Client& conn;
  const std::vector<std::string>& args;
  std::ostream& out;
  std::ostream& err;
  const std::string& action;
  const std::string& cwd;
};

// What an action runs, and what its requests do to the tenant. An action that may change the
// tenant names the command of this tool that finds out what it did (console::ShellWord words, the
// project as typed; "" when no command can tell); one without only reads, whatever its methods.
struct DataAction {
  void (*run)(Context&);
  std::string (*find_out)(const Context&) = nullptr;
};

// An action's row: its verbs are the action words, matched as typed.
using ActionRow = cli::BasicRow<DataAction>;

// Runs the first row whose verbs hold `ctx.action`, its requests marked as the row says; false
// when there is none.
bool RunAction(std::span<const ActionRow> rows, Context& ctx);

// DataCommand of `verb` on `domain` followed by the trimmed first argument as one shell word: the
// find-out of an action whose first argument names what it changed.
std::string DataCommandOnFirst(const Context& ctx, std::string_view verb, std::string_view domain);

// The first argument trimmed ("" when there is none).
std::string FirstArg(const std::vector<std::string>& args);

// The word after args[i], which the option at `i` consumes (i moves on to it); nullptr when there
// is none.
const std::string* NextWord(const std::vector<std::string>& args, size_t& i);

// `text` trimmed read as a whole decimal number greater than 0; nullopt otherwise.
std::optional<int64_t> PositiveInt(std::string_view text);

// The text of a job id for a URL: a JSON integer as its exact digits; otherwise the text form of
// StringValue, trimmed when `trim` (a null or absent id gives "").
std::string JobIdText(const nlohmann::json& value, bool trim);

// `path` taken from `cwd` when relative (the process's directory when `cwd` is empty).
std::string LocalPath(const std::string& path, const std::string& cwd);

// "vellora <verb> <domain>" and the project path as typed, when one was: a command line that
// finds out about a job.
std::string DataCommand(const metadata::Client& conn, std::string_view verb, std::string_view domain);

// The poll interval of --poll-interval-ms; 1 s when not given.
inline constexpr std::chrono::milliseconds kDefaultPollInterval{1000};

}  // namespace vellora::data
