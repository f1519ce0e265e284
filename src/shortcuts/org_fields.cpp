// The fields of one object, the field-id audit and repair, and the dashboard writes.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "metadata/values.h"
#include "shortcuts/org.h"
#include "shortcuts/plan.h"
#include "shortcuts/read_support.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

// Each row's handler is the plan operation its trimmed verbs file.
constexpr cli::BasicRow<std::string_view> kDashboardOperations[] = {
    {.verbs = "create register", .handler = "create"},
    {.verbs = "update modify save editSave", .handler = "update"},
    {.verbs = "upsert replace", .handler = "upsert"},
    {.verbs = "delete remove", .handler = "delete"},
};

}  // namespace

// One() lets through a single non-blank argument, so the query always names an object; no
// argument, a blank one or several give the usage text, which shows the verb as typed.
void HandleFieldsReadShortcut(const ShortcutCall& call) {
  ReadArgs args(call.rest);
  if (!args.One()) {
    ShortcutReadUsage(
        fmt::format("vellora {} fields <projectPath> <object-id-apiName-or-prefix>", call.verb));
  }
  metadata::Client c = ShortcutReadClient(call);
  ShortcutGet(call, c, ShortcutObjectQuery("/metadata/v1/fields", args[0]));
}

void HandleFieldIdAuditShortcut(const ShortcutCall& call) {
  ReadArgs args(call.rest);
  if (args.size() > 2) {
    ShortcutReadUsage("vellora audit fields <projectPath> [object-id-apiName-or-prefix] [fieldId]");
  }
  metadata::Client c = ShortcutReadClient(call);
  Query query;
  // Each filter is judged by itself: an empty first argument followed by `f7` sends fieldId=f7
  // without an object, and no arguments at all send the audit with no filter.
  if (args.size() >= 1 && !args[0].empty()) query["object"] = args[0];
  if (args.size() == 2 && !args[1].empty()) query["fieldId"] = args[1];
  ShortcutGet(call, c, "/metadata/v1/fields:id-audit" + ShortcutQueryText(query));
}

Plan FieldIdRepairShortcutSpec(const SpecInput& input) {
  const std::vector<std::string>& args = input.args;
  // Tested before the argument count, so a JSON document followed by five more words is still
  // accepted.
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    return {ReadShortcutSpec(args[0], "vellora repair fields", input.cwd), "repair-id"};
  }
  if (args.empty() || args.size() > 4 || IsBlankShortcutArg(args[0])) {
    throw Error(
        "vellora repair fields <projectPath> <oldFieldId> [newFieldId|auto] [objectId] [expectedApiName]");
  }
  // Positions past the end read as empty text, so a missing argument and a blank one give the same
  // spec: `f1 "" o3` becomes oldFieldId f1, newFieldId auto and objectId o3, with no
  // expectedApiName key.
  auto arg = [&args](size_t index) {
    return index < args.size() ? base::TrimSpace(args[index]) : std::string();
  };
  nlohmann::json spec = {{"oldFieldId", arg(0)}, {"newFieldId", arg(1).empty() ? "auto" : arg(1)}};
  if (std::string object = arg(2); !object.empty()) spec["objectId"] = object;
  if (std::string api_name = arg(3); !api_name.empty()) spec["expectedApiName"] = api_name;
  return {std::move(spec), "repair-id"};
}

void HandleDashboardWriteShortcut(const ShortcutCall& call) {
  std::string verb = base::TrimSpace(call.verb);
  // Must come before ShortcutBodySpec: the dispatch table sends every non-read dashboard verb
  // here, known or not, and an unknown one has to fail before a document is read.
  const auto* row = cli::Find(kDashboardOperations, verb, "");
  if (row == nullptr) cli::UnsupportedAction("dashboard shortcut", verb);
  // The generic builder's own operation is not the dashboard's: only the spec is taken.
  Plan plan = ShortcutBodySpec({verb, "dashboard", call.rest, call.cwd});
  // The operation comes from the dashboard table: `save` files update here, where
  // ShortcutOperation would fall through to upsert.
  PlanShortcut(call.out, call.err, call.cwd, call.projectPath, "dashboards", plan.spec,
               std::string(row->handler));
}

}  // namespace vellora::shortcuts
