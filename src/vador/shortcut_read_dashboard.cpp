// The dashboard reads: one dashboard, the dashboards a user may see at run time, and the list.
#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "base/url.h"
#include "command/invocation.h"
#include "vador/shortcut_plan.h"
#include "vador/shortcut_read.h"
#include "vador/shortcut_read_support.h"
#include "vador/shortcut_vocabulary.h"

namespace vellora::vador {
namespace {

// The order matters: RuntimePath assigns positional arguments to these keys by index, and the same
// names are read from a JSON argument.
constexpr std::array<std::string_view, 5> kRuntimeKeys = {"userId", "roleId", "profileId", "folderId",
                                                          "filter"};
constexpr std::array<std::string_view, 4> kListKeys = {"filter", "selector", "folderId", "solvane"};

// Copies each of `keys` whose text form in `spec` is set. Whole numbers keep their digits.
template <size_t N>
void CopyKeys(ShortcutQuery& query, const nlohmann::json& spec, const std::array<std::string_view, N>& keys) {
  for (std::string_view key : keys) {
    // Keys with no value or a blank one are left out of the query, and fields of the spec outside
    // `keys` are ignored.
    std::string value = firstShortcutValue(spec, {std::string(key)});
    if (!value.empty()) query[std::string(key)] = std::move(value);
  }
}

std::string RuntimePath(const ShortcutCall& call, const ShortcutReadArgs& args) {
  ShortcutQuery query;
  // The first argument decides the form: a JSON options argument is read by key, anything else is
  // taken as positional values.
  if (!args.empty() && looksLikeShortcutJSONArg(args[0])) {
    CopyKeys(query, readShortcutSpec(args[0], "vellora runtime dashboard", call.cwd), kRuntimeKeys);
  } else {
    if (args.size() > kRuntimeKeys.size()) {
      shortcutReadUsage(
          "vellora runtime dashboard <projectPath> [userId] [roleId] [profileId] [folderId] [filter]");
    }
    for (size_t i = 0; i < args.size(); ++i) {
      // A blank argument keeps its place without being sent: "" followed by "r1" sets only
      // roleId=r1.
      if (!args[i].empty()) query[std::string(kRuntimeKeys[i])] = args[i];
    }
  }
  return "/metadata/v1/dashboards/runtime-visible" + shortcutQueryText(query);
}

std::string ListPath(const ShortcutCall& call, const std::string& verb, const ShortcutReadArgs& args) {
  if (args.size() >= 2) {
    shortcutReadUsage(fmt::format("vellora {} dashboard <projectPath> [filter-or-json-options]", verb));
  }
  ShortcutQuery query;
  // A single blank argument matches neither branch and lists without a filter, just as no argument
  // does.
  if (args.One() && looksLikeShortcutJSONArg(args[0])) {
    CopyKeys(query, readShortcutSpec(args[0], fmt::format("vellora {} dashboard", verb), call.cwd),
             kListKeys);
  } else if (args.One()) {
    query["filter"] = args[0];
  }
  // The parameter is sent on every list request, "true" unless the JSON options set it. The plain
  // argument "sales" gives "?filter=sales&solvane=true".
  if (query["solvane"].empty()) query["solvane"] = "true";
  return "/metadata/v1/dashboards" + shortcutQueryText(query);
}

}  // namespace

void handleDashboardReadShortcut(const ShortcutCall& call) {
  client c = shortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ShortcutReadArgs args(call.rest);
  if (command::InList("detail editInfo", verb)) {
    // Exactly one argument that is not blank is required; an empty id would otherwise leave the
    // bare collection path.
    if (!args.One())
      shortcutReadUsage(fmt::format("vellora {} dashboard <projectPath> <dashboard-id>", verb));
    // Escaping keeps an id that contains a slash or question mark within its own path segment.
    return shortcutGet(call, c, "/metadata/v1/dashboards/" + base::PathEscape(args[0]));
  }
  // Any verb other than "detail", "editInfo" and "runtime" is answered with the list.
  shortcutGet(call, c, verb == "runtime" ? RuntimePath(call, args) : ListPath(call, verb, args));
}

}  // namespace vellora::vador
