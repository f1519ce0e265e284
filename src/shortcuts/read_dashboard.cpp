// The dashboard reads: one dashboard, the dashboards a user may see at run time, and the list.
#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "base/url.h"
#include "cli/invocation.h"
#include "metadata/values.h"
#include "shortcuts/plan.h"
#include "shortcuts/read.h"
#include "shortcuts/read_support.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

// Turns a dashboard read into one GET path and sends it. The trimmed verb picks the form: detail
// and editInfo put an id into the path, runtime asks for what a user may see, and other verbs
// list. The last two take either plain words or a JSON document, of which only the keys in these
// tables reach the query. The order of this table also gives each positional runtime word its key,
// so reordering it changes what the command line means.
constexpr std::array<std::string_view, 5> kRuntimeKeys = {"userId", "roleId", "profileId", "folderId",
                                                          "filter"};
constexpr std::array<std::string_view, 4> kListKeys = {"filter", "selector", "folderId", "solvane"};

// Copies each of `keys` whose text form in `spec` is set. Whole numbers keep their digits.
template <size_t N>
void CopyKeys(Query& query, const nlohmann::json& spec, const std::array<std::string_view, N>& keys) {
  // Keys of the document that are not in the table are dropped without an error.
  for (std::string_view key : keys) {
    std::string value = metadata::FirstShortcutValue(spec, {std::string(key)});
    if (!value.empty()) query[std::string(key)] = std::move(value);
  }
}

std::string RuntimePath(const ShortcutCall& call, const ReadArgs& args) {
  Query query;
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    CopyKeys(query, ReadShortcutSpec(args[0], "vellora runtime dashboard", call.cwd), kRuntimeKeys);
  } else {
    if (args.size() > kRuntimeKeys.size()) {
      ShortcutReadUsage(
          "vellora runtime dashboard <projectPath> [userId] [roleId] [profileId] [folderId] [filter]");
    }
    // Word i goes out under key i, and a blank word holds the place of a filter that is left out:
    // the words "" and "r1" send only roleId=r1.
    for (size_t i = 0; i < args.size(); ++i) {
      if (!args[i].empty()) query[std::string(kRuntimeKeys[i])] = args[i];
    }
  }
  return "/metadata/v1/dashboards/runtime-visible" + ShortcutQueryText(query);
}

std::string ListPath(const ShortcutCall& call, const std::string& verb, const ReadArgs& args) {
  if (args.size() >= 2) {
    ShortcutReadUsage(fmt::format("vellora {} dashboard <projectPath> [filter-or-json-options]", verb));
  }
  Query query;
  if (args.One() && LooksLikeShortcutJSONArg(args[0])) {
    CopyKeys(query, ReadShortcutSpec(args[0], fmt::format("vellora {} dashboard", verb), call.cwd),
             kListKeys);
  } else if (args.One()) {
    query["filter"] = args[0];
  }
  // Indexing adds the key when it is missing, so a missing or blank value becomes "true" while
  // text set by the document stays. A list without arguments therefore still sends solvane=true.
  if (query["solvane"].empty()) query["solvane"] = "true";
  return "/metadata/v1/dashboards" + ShortcutQueryText(query);
}

}  // namespace

void HandleDashboardReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  if (cli::InList("detail editInfo", verb)) {
    std::string usage = fmt::format("vellora {} dashboard <projectPath> <dashboard-id>", verb);
    if (!args.One()) ShortcutReadUsage(usage);
    return ShortcutGet(call, c, "/metadata/v1/dashboards/" + base::IdSegment(args[0], usage));
  }
  ShortcutGet(call, c, verb == "runtime" ? RuntimePath(call, args) : ListPath(call, verb, args));
}

}  // namespace vellora::shortcuts
