// The access-control shortcut handlers: roles, permission sets and sharing rules read; profiles
// read and file their own plans.
#include "shortcuts/access.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "cli/invocation.h"
#include "shortcuts/plan.h"
#include "shortcuts/read_support.h"

namespace vellora::shortcuts {
namespace {

using ListPathOf = std::string (*)(const std::string& filter);

// getList and newInfo, and get without argument: the list, filtered by the first argument taken
// as text (never parsed). False when the call is no list read.
bool ListRead(const ShortcutCall& call, metadata::Client& c, const std::string& verb, const ReadArgs& args,
              std::string_view usage, ListPathOf list_path) {
  if (!cli::InList("getList newInfo", verb) && !(verb == "get" && args.empty())) return false;
  if (args.size() > 1) ShortcutReadUsage(fmt::format(fmt::runtime(usage), verb));
  ShortcutGet(call, c, list_path(args.empty() ? std::string() : args[0]));
  return true;
}

// `extract()`, its errors wrapped in `usage`.
template <class Extract>
auto WrappedExtraction(const std::string& usage, Extract extract) {
  try {
    return extract();
  } catch (...) {
    RethrowWrapped(usage + ": ");
  }
}

// The plan request of a profile write: the plan verb's shape with the domain given literally.
void PostProfilePlan(const ShortcutCall& call, metadata::Client& c, const Plan& plan) {
  nlohmann::json request = {{"domain", "profiles"},
                            {"operation", plan.operation},
                            {"mode", plan.operation},
                            {"spec", plan.spec},
                            {"context", {{"locale", "zh-CN"}, {"source", "cli"}}}};
  metadata::FilePlan(c, call.out, request);
}

// A read resource whose record is named by a single selector: roles and permission sets.
struct SelectorReadShape {
  std::string_view listUsage;      // fmt format with the verb
  std::string_view selectorUsage;  // fmt format with the verb
  ListPathOf listPath;
  std::string (*extract)(const std::vector<std::string>& args, const std::string& cwd);
  nlohmann::json (*resolve)(metadata::Client& c, const std::string& selector);
  std::string_view itemPath;  // the escaped id follows
};

constexpr SelectorReadShape kRoleRead{
    "vellora {} role <projectPath> [filter]",
    "vellora {} role <projectPath> <role-id-or-name>",
    [](const std::string& filter) { return RoleListPath(filter, ""); },
    RoleShortcutValue,
    ResolveUniqueRole,
    "/metadata/v1/roles/",
};

constexpr SelectorReadShape kPermissionSetRead{
    "vellora {} permission <projectPath> [filter]",
    "vellora {} permission <projectPath> <id-name-or-apiName>",
    [](const std::string& filter) { return PermissionSetListPath(filter, ""); },
    PermissionSetShortcutValue,
    ResolveUniquePermissionSet,
    "/metadata/v1/permission-sets/",
};

// A list read, or the one record the selector resolves to.
void ReadBySelector(const ShortcutCall& call, metadata::Client& c, const std::string& verb,
                    const ReadArgs& args, const SelectorReadShape& shape) {
  if (ListRead(call, c, verb, args, shape.listUsage, shape.listPath)) return;
  std::string selector = WrappedExtraction(fmt::format(fmt::runtime(shape.selectorUsage), verb),
                                           [&] { return shape.extract(call.rest, call.cwd); });
  std::string id = ResolvedShortcutId(shape.resolve(c, selector));
  ShortcutGet(call, c, std::string(shape.itemPath) + base::PathEscape(id));
}

}  // namespace

void HandleRoleReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  if (verb == "capabilities") {
    if (!args.empty()) ShortcutReadUsage("vellora capabilities role <projectPath>");
    return ShortcutGet(call, c, "/metadata/v1/roles/capabilities");
  }
  if (verb == "candidates") {
    if (!args.FirstSet() || args.size() > 2) {
      ShortcutReadUsage(
          "vellora candidates role <projectPath> <parent|createParent|moveParent|assignmentFallback> "
          "[role-selector]");
    }
    // The purpose goes out as given: the service judges it.
    Query query{{"purpose", args[0]}};
    if (std::string selector = args.OptionalSecond(); !selector.empty()) query["selector"] = selector;
    return ShortcutGet(call, c, "/metadata/v1/roles/candidates" + ShortcutQueryText(query));
  }
  ReadBySelector(call, c, verb, args, kRoleRead);
}

void HandlePermissionSetReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  ReadBySelector(call, c, base::TrimSpace(call.verb), ReadArgs(call.rest), kPermissionSetRead);
}

void HandleSharingRuleReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  auto list_path = [](const std::string& filter) { return SharingRuleListPath(filter, "", ""); };
  if (ListRead(call, c, verb, args, "vellora {} sharingRule <projectPath> [filter-or-objectId]", list_path)) {
    return;
  }
  SharingRuleSelector picked = WrappedExtraction(
      fmt::format("vellora {} sharingRule <projectPath> <rule-id-name-apiName-or-json-selector>", verb),
      [&call] { return SharingRuleShortcutValues(call.rest, call.cwd); });
  // An object id alone asks for that object's rules.
  if (picked.selector.empty()) return ShortcutGet(call, c, SharingRuleListPath("", "", picked.object));
  std::string id = ResolvedShortcutId(ResolveUniqueSharingRule(c, picked.selector, picked.object));
  ShortcutGet(call, c, "/metadata/v1/sharing-rules/" + base::PathEscape(id));
}

void HandleProfileShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  if (cli::InList("get getList newInfo", verb)) {
    // Whatever the argument picks is sent as a filter: a list read never resolves.
    return ShortcutGet(call, c, ProfileListPath(ProfileShortcutValue(call.rest, false, call.cwd), ""));
  }
  if (cli::InList("detail editInfo validDelete", verb)) {
    std::string id =
        ResolvedShortcutId(ResolveUniqueProfile(c, ProfileShortcutValue(call.rest, true, call.cwd)));
    return ShortcutGet(call, c, "/metadata/v1/profiles/" + base::PathEscape(id));
  }
  if (cli::InList("delete remove", verb)) {
    std::string selector =
        WrappedExtraction(fmt::format("vellora {} profile <projectPath> <id-or-name-or-apiName>", call.verb),
                          [&call] { return ProfileShortcutValue(call.rest, true, call.cwd); });
    nlohmann::json spec = {{"id", ResolvedShortcutId(ResolveUniqueProfile(c, selector))}};
    return PostProfilePlan(call, c, {std::move(spec), "delete"});
  }
  PostProfilePlan(call, c, ShortcutPlanSpec(call.AsSpecInput()));
}

}  // namespace vellora::shortcuts
