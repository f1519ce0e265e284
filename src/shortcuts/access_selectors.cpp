// The unique selectors of the access-control shortcuts: one table row per resource, and the
// extraction, list path and resolution that every resource runs through it.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "base/url.h"
#include "metadata/values.h"
#include "shortcuts/access.h"
#include "shortcuts/plan.h"
#include "shortcuts/read_support.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

struct SelectorFamily {
  std::string_view selectorKeys;  // space-separated, in the order they are tried
  std::string_view objectKeys;    // "" when the resource takes no object id
  bool singleArgument;            // exactly one non-blank argument, or the first of any
  std::string_view parseLabel;
  std::string_view required;     // extraction: no usable argument
  std::string_view mustContain;  // extraction: a JSON argument without a selector
  std::string_view resolverRequired;
  std::string_view listPath;
  std::string_view listKey;
  // fmt formats: the quoted selector; then the row count and the ids for `many`.
  std::string_view none;
  std::string_view invalid;
  std::string_view many;
};

constexpr SelectorFamily kRoles{
    "selector id roleId roleid name rolename filter",
    "",
    true,
    "role selector",
    "role selector is required (role id or name)",
    "role selector JSON must contain id, roleId, roleid, name, or rolename",
    "role selector is required (role id or name)",
    "/metadata/v1/roles",
    "roles",
    "role selector {} matched 0 roles",
    "role selector {} returned an invalid role",
    "role selector {} matched {} roles: {}",
};

constexpr SelectorFamily kSharingRules{
    "selector id ruleId ruleid apiName apiname label name filter",
    "object objid objectId targetObjectId",
    true,
    "sharing-rule selector",
    "sharing-rule selector is required (id, apiName, label, or JSON selector)",
    "sharing-rule selector JSON must contain id, ruleId, apiName, label, or objectId",
    "sharing-rule selector is required",
    "/metadata/v1/sharing-rules",
    "sharingRules",
    "sharing-rule selector {} matched 0 sharing rules",
    "sharing-rule selector {} returned an invalid sharing rule",
    "sharing-rule selector {} matched {} sharing rules: {}",
};

constexpr SelectorFamily kPermissionSets{
    "selector id permissionSetId permsetsid apiName name filter",
    "",
    true,
    "permission-set selector",
    "permission-set selector is required (id, name, or apiName)",
    "permission-set selector JSON must contain id, permissionSetId, permsetsid, apiName, or name",
    "permission-set selector is required (id, name, or apiName)",
    "/metadata/v1/permission-sets",
    "permissionSets",
    "permission-set selector {} matched 0 permission sets",
    "permission-set selector {} returned an invalid permission set",
    "permission-set selector {} matched {} permission sets: {}",
};

constexpr SelectorFamily kProfiles{
    "selector id profileId apiName profilename profileName name filter",
    "",
    false,
    "profile selector/filter",
    "profile selector is required (id, name, or apiName)",
    "profile selector JSON must contain id, profileId, apiName, profilename, profileName, or name",
    "profile selector is required (id, name, or apiName)",
    "/metadata/v1/profiles",
    "profiles",
    "profile selector {} matched 0 profiles",
    "profile selector {} returned a row without id",
    "profile selector {} matched {} profiles ({}); use a unique profile id or apiName",
};

std::string PickValue(const nlohmann::json& spec, std::string_view keys) {
  return keys.empty() ? std::string() : metadata::FirstShortcutValue(spec, base::Fields(keys));
}

SharingRuleSelector Extract(const SelectorFamily& family, const std::vector<std::string>& args, bool required,
                            const std::string& cwd) {
  bool usable = family.singleArgument ? args.size() == 1 && !IsBlankShortcutArg(args[0])
                                      : !args.empty() && !IsBlankShortcutArg(args[0]);
  if (!usable) {
    if (required) throw Error(std::string(family.required));
    return {};
  }
  std::string arg = base::TrimSpace(args[0]);
  if (!LooksLikeShortcutJSONArg(arg)) return {arg, ""};
  // A file that cannot be read is an error here, never a selector.
  nlohmann::json spec = metadata::ParseObject(arg, family.parseLabel, cwd);
  SharingRuleSelector picked{PickValue(spec, family.selectorKeys), PickValue(spec, family.objectKeys)};
  if (required && picked.selector.empty() && picked.object.empty())
    throw Error(std::string(family.mustContain));
  return picked;
}

std::string ListPath(const SelectorFamily& family, const std::string& filter, const std::string& selector,
                     const std::string& object) {
  Query query;
  auto add = [&query](const char* key, const std::string& value) {
    if (std::string trimmed = base::TrimSpace(value); !trimmed.empty()) query[key] = std::move(trimmed);
  };
  add("filter", filter);
  add("object", object);
  add("selector", selector);
  return std::string(family.listPath) + ShortcutQueryText(query);
}

// The id as the "matched N" message lists it: the text form people read, a missing one printed
// as the nil it is.
std::string ListedId(const nlohmann::json& row) {
  auto it = row.find("id");
  if (it == row.end()) return std::string(base::kNilText);
  return base::TrimSpace(base::FormatValueV(*it, base::IntegerForm::kAsDouble));
}

nlohmann::json Resolve(const SelectorFamily& family, metadata::Client& c, const std::string& selector,
                       const std::string& object) {
  std::string trimmed = base::TrimSpace(selector);
  if (trimmed.empty()) throw Error(std::string(family.resolverRequired));
  nlohmann::json answer = c.RequestJSONMap("GET", ListPath(family, "", trimmed, object));
  auto list = answer.find(family.listKey);
  // A list key that holds no array counts as no rows.
  nlohmann::json rows = list != answer.end() && list->is_array() ? *list : nlohmann::json::array();
  std::string quoted = base::Quote(trimmed);
  if (rows.empty()) throw Error(fmt::format(fmt::runtime(family.none), quoted));
  if (rows.size() == 1) {
    // The id goes into a request path: "." or ".." would name the collection or its parent.
    if (rows[0].is_object() && base::IsIdSegment(ResolvedShortcutId(rows[0]))) return rows[0];
    throw Error(fmt::format(fmt::runtime(family.invalid), quoted));
  }
  std::vector<std::string> ids;
  for (const nlohmann::json& row : rows) {
    if (row.is_object()) ids.push_back(ListedId(row));
  }
  throw Error(fmt::format(fmt::runtime(family.many), quoted, rows.size(), fmt::join(ids, ", ")));
}

}  // namespace

std::string RoleShortcutValue(const std::vector<std::string>& args, const std::string& cwd) {
  return Extract(kRoles, args, true, cwd).selector;
}

std::string PermissionSetShortcutValue(const std::vector<std::string>& args, const std::string& cwd) {
  return Extract(kPermissionSets, args, true, cwd).selector;
}

std::string ProfileShortcutValue(const std::vector<std::string>& args, bool required,
                                 const std::string& cwd) {
  return Extract(kProfiles, args, required, cwd).selector;
}

SharingRuleSelector SharingRuleShortcutValues(const std::vector<std::string>& args, const std::string& cwd) {
  return Extract(kSharingRules, args, true, cwd);
}

std::string RoleListPath(const std::string& filter, const std::string& selector) {
  return ListPath(kRoles, filter, selector, "");
}

std::string PermissionSetListPath(const std::string& filter, const std::string& selector) {
  return ListPath(kPermissionSets, filter, selector, "");
}

std::string ProfileListPath(const std::string& filter, const std::string& selector) {
  return ListPath(kProfiles, filter, selector, "");
}

std::string SharingRuleListPath(const std::string& filter, const std::string& selector,
                                const std::string& object) {
  return ListPath(kSharingRules, filter, selector, object);
}

nlohmann::json ResolveUniqueRole(metadata::Client& c, const std::string& selector) {
  return Resolve(kRoles, c, selector, "");
}

nlohmann::json ResolveUniquePermissionSet(metadata::Client& c, const std::string& selector) {
  return Resolve(kPermissionSets, c, selector, "");
}

nlohmann::json ResolveUniqueProfile(metadata::Client& c, const std::string& selector) {
  return Resolve(kProfiles, c, selector, "");
}

nlohmann::json ResolveUniqueSharingRule(metadata::Client& c, const std::string& selector,
                                        const std::string& object) {
  return Resolve(kSharingRules, c, selector, object);
}

std::string ResolvedShortcutId(const nlohmann::json& row) {
  return metadata::FirstShortcutValue(row, {"id"});
}

}  // namespace vellora::shortcuts
