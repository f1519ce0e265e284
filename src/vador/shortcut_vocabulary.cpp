/*
 * Decides whether a verb and an object word form a low-code shortcut, using two constant tables.
 * The object word is first mapped to its MetadataService domain, so that its various spellings
 * lead to one answer, and the verb is then looked up in a list common to all domains. The verb
 * "capabilities" is kept out of that list because it depends on the domain. Matching is exact
 * after trimming, which is why camel-case and hyphenated spellings have entries of their own.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "base/unicode.h"
#include "vador/shortcut.h"

namespace vellora::vador {
namespace {

using ObjectDomain = std::pair<std::string_view, std::string_view>;

// shortcutObjectDomains: object word -> MetadataService domain.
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

// shortcutVerbs.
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

// The domain of a shortcut object word, or empty when the word is no key.
std::string_view ShortcutDomain(std::string_view object_word) {
  // The comparison is case-sensitive: "vlchat" and "vlChat" both match because both are listed,
  // while "Dashboard" finds nothing. The returned view points into the constant table, not at the
  // argument, so it stays valid after the argument is gone.
  for (const auto& [word, domain] : kShortcutObjectDomains) {
    if (word == object_word) return domain;
  }
  // No entry has an empty domain, so an empty result can only mean an unknown word.
  return {};
}

}  // namespace

// Verb and object word are checked separately, not as a pair: "updateRate" with "menu" is true
// because each is listed, whether or not the two make sense together. The function only classifies
// the words and does not run the shortcut.
bool IsLowCodeShortcut(std::string_view verb, std::string_view object_word) {
  // The trimmed word may be a temporary; that is harmless here, since the domain refers to table
  // text.
  std::string_view domain = ShortcutDomain(base::TrimSpace(object_word));
  std::string trimmed_verb = base::TrimSpace(verb);
  // Tested on the domain rather than the word, so each spelling of it counts: "role" maps to
  // "roles" and is accepted, "dashboard" maps to "dashboards" and is not. This has to return
  // before the list lookup, which would refuse the verb for these two domains as well.
  if (trimmed_verb == "capabilities") return domain == "search-layouts" || domain == "roles";
  // Without this test a listed verb such as "get" would be accepted with any object word.
  if (domain.empty()) return false;
  // The declared size of the verb array must equal the number of verbs listed. A larger size would
  // fill the rest with empty entries, and a blank verb would then match one of them.
  return std::find(kShortcutVerbs.begin(), kShortcutVerbs.end(), trimmed_verb) != kShortcutVerbs.end();
}

}  // namespace vellora::vador
