// The access-control shortcuts (profiles, permission sets, roles, sharing rules) and the unique
// selectors they address one record by: a selector (id, name, API name or label) given plainly or
// inside a JSON argument is turned into the record's id by one list request that must find
// exactly one row with an id.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "metadata/connection.h"
#include "shortcuts/dispatch.h"

namespace vellora::shortcuts {

// The handlers. Each makes its client first, so a configuration error wins over a usage error.
// Reads print the answer two-space-indented on `call.out`; a failed resolution sends neither the
// detail read nor a plan. Throw vellora::Error.
//
// Profiles take every verb: get/getList/newInfo list through an optional selector,
// detail/editInfo/validDelete resolve and read, and every write (delete by resolved id, others
// by ShortcutPlanSpec) is POSTed to /metadata/v1/plans directly with the domain "profiles".
void HandleProfileShortcut(const ShortcutCall& call);
// Permission sets, roles and sharing rules: the read verbs (roles also candidates and
// capabilities); getList/newInfo list by filter, get without argument lists all, everything else
// resolves the selector and reads the record (a sharing-rule object id alone prints its list).
void HandlePermissionSetReadShortcut(const ShortcutCall& call);
void HandleRoleReadShortcut(const ShortcutCall& call);
void HandleSharingRuleReadShortcut(const ShortcutCall& call);

// Selector extraction from the arguments after the project path. Role, sharing rule and
// permission set need exactly one non-blank argument; the profile reads the first and ignores the
// rest, giving "" for a missing or blank one unless `required`. A plain argument is the selector,
// trimmed; a JSON one is read with ParseObject and searched with the resource's key lists. Throw
// the resource's "is required" and "JSON must contain" messages and the reading errors unchanged.
std::string RoleShortcutValue(const std::vector<std::string>& args, const std::string& cwd);
std::string PermissionSetShortcutValue(const std::vector<std::string>& args, const std::string& cwd);
std::string ProfileShortcutValue(const std::vector<std::string>& args, bool required, const std::string& cwd);
// The selector and the object id; a JSON argument may give either alone.
struct SharingRuleSelector {
  std::string selector;
  std::string object;
};
SharingRuleSelector SharingRuleShortcutValues(const std::vector<std::string>& args, const std::string& cwd);

// The list path with the query keys filter, object and selector (trimmed, left out when blank)
// form-encoded in ascending order; the bare list path when no key is set.
std::string RoleListPath(const std::string& filter, const std::string& selector);
std::string PermissionSetListPath(const std::string& filter, const std::string& selector);
std::string ProfileListPath(const std::string& filter, const std::string& selector);
std::string SharingRuleListPath(const std::string& filter, const std::string& selector,
                                const std::string& object);

// The one row the selector (trimmed) matches, read through requestJSONMap on the list path. Rows
// are the answer's list key when it holds an array. Throws, after the list request, "matched 0",
// the invalid-row message (a row that is no object or whose id is absent, null or blank) or
// "matched N" with the rows' ids; before any request, "is required" for a blank selector.
nlohmann::json ResolveUniqueRole(metadata::Client& c, const std::string& selector);
nlohmann::json ResolveUniquePermissionSet(metadata::Client& c, const std::string& selector);
nlohmann::json ResolveUniqueProfile(metadata::Client& c, const std::string& selector);
nlohmann::json ResolveUniqueSharingRule(metadata::Client& c, const std::string& selector,
                                        const std::string& object);

// The id of a resolved row as it goes into a path or a plan: integers as their exact digits,
// trimmed.
std::string ResolvedShortcutId(const nlohmann::json& row);

}  // namespace vellora::shortcuts
