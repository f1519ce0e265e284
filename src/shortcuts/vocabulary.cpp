/*
 * Decides which verb and object words form a shortcut, and splits a raw argument list into project
 * path and remaining arguments. Constant tables hold the words, and Index turns each into a hashed
 * container at its first lookup. The containers hold views into the tables, which live as long as
 * the program, so returned domains stay valid. Hashed matching is exact and case-sensitive, so
 * every accepted spelling needs its own row. Those lookups take words as given; IsLowCodeShortcut
 * trims before it calls them.
 */
#include "shortcuts/vocabulary.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/fixed_text.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "shortcuts/shortcuts.h"

namespace vellora::shortcuts {
namespace {

// Held as text, not addresses: the table stays out of what the loader rewrites at each start.
struct ObjectDomain {
  // The size has to hold the longest entry, at present "hierarchical-structure" with 22
  // characters.
  base::FixedText<23> word;
  base::FixedText<23> domain;

  // An entry of the hashed index below.
  operator std::pair<const std::string_view, std::string_view>() const { return {word, domain}; }
};

// Object word -> MetadataService domain, 81 words over 32 domains, grouped by domain.
constexpr std::array<ObjectDomain, 81> kShortcutObjectDomains = {{
    {"approval", "approval-processes"},
    {"approvalProcess", "approval-processes"},
    {"apiRegistrar", "api-registrars"},
    {"apiRegister", "api-registrars"},
    {"api-registrar", "api-registrars"},
    {"api-register", "api-registrars"},
    {"apiregistrar", "api-registrars"},
    {"apiregister", "api-registrars"},
    {"api-registrars", "api-registrars"},
    {"application", "applications"},
    {"button", "buttons"},
    {"customSetting", "custom-settings"},
    {"vlchat", "vlchat"},
    {"vlChat", "vlchat"},
    {"vlchatSetting", "vlchat"},
    {"vlchatFeedTracking", "vlchat"},
    {"feedTracking", "vlchat"},
    {"vlchat-settings", "vlchat"},
    {"vlchat-feed-tracking", "vlchat"},
    {"dupeCatcher", "dupe-catchers"},
    {"dashboard", "dashboards"},
    {"fields", "fields"},
    {"field", "fields"},
    {"fieldId", "fields"},
    {"fieldDependency", "field-dependencies"},
    {"field-dependency", "field-dependencies"},
    {"field-dependencies", "field-dependencies"},
    {"lookupFilter", "lookup-filters"},
    {"lookup-filter", "lookup-filters"},
    {"lookup-filters", "lookup-filters"},
    {"searchLayout", "search-layouts"},
    {"search-layout", "search-layouts"},
    {"search-layouts", "search-layouts"},
    {"fieldTracking", "field-tracking"},
    {"fieldTrack", "field-tracking"},
    {"field-tracking", "field-tracking"},
    {"detailPageReport", "detail-page-reports"},
    {"detail-page-report", "detail-page-reports"},
    {"detailPageChart", "detail-page-reports"},
    {"detail-page-chart", "detail-page-reports"},
    {"companyFiscalYear", "fiscal-years"},
    {"company-fiscal-year", "fiscal-years"},
    {"fiscalYear", "fiscal-years"},
    {"fiscal-year", "fiscal-years"},
    {"fiscalYears", "fiscal-years"},
    {"fiscalyears", "fiscal-years"},
    {"fiscal-years", "fiscal-years"},
    {"globalSelectList", "global-select-lists"},
    {"area", "areas"},
    {"areas", "areas"},
    {"hierarchicalStructure", "areas"},
    {"hierarchical-structure", "areas"},
    {"region", "areas"},
    {"currency", "currencies"},
    {"currencies", "currencies"},
    {"companyCurrency", "currencies"},
    {"company-currency", "currencies"},
    {"companyCurrencySet", "currencies"},
    {"currencyManage", "currencies"},
    {"currency-management", "currencies"},
    {"identityProvider", "identity-providers"},
    {"menu", "menus"},
    {"object", "objects"},
    {"pagelayout", "layouts"},
    {"permission", "permissions"},
    {"profile", "profiles"},
    {"recordType", "record-types"},
    {"report", "reports"},
    {"reportMatrix", "reports"},
    {"reportRatio", "reports"},
    {"reportSummary", "reports"},
    {"reportTabular", "reports"},
    {"reports", "reports"},
    {"reportFolder", "reports"},
    {"role", "roles"},
    {"sharingRule", "sharing-rules"},
    {"singleSignOn", "single-sign-ons"},
    {"validationRule", "validation-rules"},
    {"view", "object-views"},
    {"workflow", "workflows"},
    {"workflowRule", "workflows"},
}};

// The verbs that make a shortcut. "capabilities" is left out on purpose: it is a shortcut only
// for two domains, which IsLowCodeShortcut decides itself.
constexpr std::array<std::string_view, 67> kShortcutVerbs = {
    "get",
    "detail",
    "getList",
    "newInfo",
    "editInfo",
    "validDelete",
    "create",
    "createQuarter",
    "create-quarter",
    "createFiscalQuarter",
    "create-fiscal-quarter",
    "register",
    "update",
    "replace",
    "upsert",
    "updateQuarter",
    "update-quarter",
    "updateFiscalQuarter",
    "update-fiscal-quarter",
    "saveFiscalQuarter",
    "save-fiscal-quarter",
    "save",
    "updateRate",
    "update-rate",
    "updateRates",
    "update-rates",
    "createDatedRate",
    "create-dated-rate",
    "updateDatedRate",
    "update-dated-rate",
    "deleteDatedRate",
    "delete-dated-rate",
    "enableAdvanced",
    "enable-advanced",
    "disableAdvanced",
    "disable-advanced",
    "changeCorporate",
    "change-corporate",
    "modify",
    "editSave",
    "saveDependency",
    "save-dependency",
    "assignPicklistValues",
    "assign-picklist-values",
    "assign",
    "move",
    "add",
    "remove",
    "delete",
    "deleteQuarter",
    "delete-quarter",
    "deleteFiscalQuarter",
    "delete-fiscal-quarter",
    "delFiscalQuarter",
    "del-fiscal-quarter",
    "enable",
    "disable",
    "activate",
    "deactivate",
    "purge",
    "runtime",
    "audit",
    "repair",
    "candidates",
    "applyGlobalDependency",
    "apply-global",
    "clear",
};

using DirectQuery = std::pair<std::string_view, DirectQueryShortcut>;

// The resources whose reads are one list query (their writes take the write path).
constexpr std::array<DirectQuery, 9> kDirectQueryShortcuts = {{
    {"application", {"/metadata/v1/applications", "filter"}},
    {"menu", {"/metadata/v1/menus", "filter"}},
    {"button", {"/metadata/v1/buttons", "object"}},
    {"customSetting", {"/metadata/v1/custom-settings", "selector"}},
    {"dupeCatcher", {"/metadata/v1/dupe-catchers", "filter"}},
    {"singleSignOn", {"/metadata/v1/single-sign-ons", "selector"}},
    {"identityProvider", {"/metadata/v1/identity-providers", "selector"}},
    {"approval", {"/metadata/v1/approval-processes", "object"}},
    {"approvalProcess", {"/metadata/v1/approval-processes", "object"}},
}};

// Hashed views of the tables above, built on first use.
template <typename Map, const auto& table>
const Map& Index() {
  // The table is a template argument, so each table has its own static container, and C++
  // initializes it once even when threads race. A word must not appear in two rows of a table: the
  // container would keep just one of them.
  static const Map kIndex(table.begin(), table.end());
  return kIndex;
}

}  // namespace

// An empty view means the word is unknown. "field" and "fieldId" both give "fields", while "Field"
// gives nothing.
std::string_view ShortcutObjectDomain(std::string_view object_word) {
  const auto& index = Index<std::unordered_map<std::string_view, std::string_view>, kShortcutObjectDomains>();
  auto it = index.find(object_word);
  return it == index.end() ? std::string_view() : it->second;
}

std::vector<std::string_view> ShortcutDomains() {
  std::vector<std::string_view> domains;
  // The row must be taken by reference: a domain's text sits inside the row, so views into a
  // per-iteration copy would dangle.
  for (const ObjectDomain& row : kShortcutObjectDomains) domains.push_back(row.domain);
  // std::unique removes only neighbouring repeats, hence the sort before it. The 81 rows shrink to
  // 32 names in alphabetical order.
  std::sort(domains.begin(), domains.end());
  domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
  return domains;
}

// Gives false for "capabilities", which depends on the object as well.
bool IsShortcutVerb(std::string_view verb) {
  return Index<std::unordered_set<std::string_view>, kShortcutVerbs>().contains(verb);
}

bool IsShortcutReadVerb(std::string_view verb) { return cli::InList(kShortcutReadVerbs, verb); }

// Returns nullptr when the object has no single list query. Otherwise the pointer leads into the
// static index, which is not changed after it is built, so the caller neither frees nor copies it.
const DirectQueryShortcut* FindDirectQueryShortcut(std::string_view object_word) {
  const auto& index =
      Index<std::unordered_map<std::string_view, DirectQueryShortcut>, kDirectQueryShortcuts>();
  auto it = index.find(object_word);
  return it == index.end() ? nullptr : &it->second;
}

// Whitespace alone counts as blank, so a quoted empty or space-only argument can serve as a
// placeholder for a skipped value.
bool IsBlankShortcutArg(std::string_view text) { return base::TrimSpace(text).empty(); }

// A cheap test on the text alone; nothing is opened or parsed. "@spec.json" and "{...}" match by
// their first character, and a percent-encoded brace matches anywhere in the text, in either hex
// case. A plain name such as "Account" does not.
bool LooksLikeShortcutJSONArg(std::string_view arg) {
  std::string trimmed = base::TrimSpace(arg);
  return trimmed.starts_with('@') || trimmed.starts_with('{') || trimmed.find("%7B") != std::string::npos ||
         trimmed.find("%7b") != std::string::npos;
}

// Returns the project path and the arguments that follow it. {"./app", "Account"} gives "./app"
// and {"Account"}; with no arguments the path is cwd and the rest is empty.
Args ShortcutProjectPath(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.empty()) return {cwd, {}};
  std::string first = base::TrimSpace(args[0]);
  // A blank first argument stands for the current directory and is consumed: {"", "Account"} gives
  // cwd and {"Account"}.
  if (first.empty()) return {cwd, {args.begin() + 1, args.end()}};
  // A document in first place means the path was left out, so the arguments are passed on whole.
  // Without this test the document would be taken as the path.
  if (LooksLikeShortcutJSONArg(first)) return {cwd, args};
  return {std::move(first), {args.begin() + 1, args.end()}};
}

bool IsLowCodeShortcut(std::string_view verb, std::string_view object_word) {
  // The view points into the static table, not into the trimmed temporary, so it remains valid
  // after this statement.
  std::string_view domain = ShortcutObjectDomain(base::TrimSpace(object_word));
  std::string trimmed_verb = base::TrimSpace(verb);
  // Has to come before the verb lookup, whose table lacks this verb. "capabilities role" is a
  // shortcut, "capabilities view" is not.
  if (trimmed_verb == "capabilities") return domain == "search-layouts" || domain == "roles";
  // Verb and object are checked separately, so a pair passes here even if the two make no sense
  // together; "purge role" is accepted.
  return !domain.empty() && IsShortcutVerb(trimmed_verb);
}

}  // namespace vellora::shortcuts
