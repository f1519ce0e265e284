/*
 * Turns the words that callers write for a metadata domain into one fixed spelling, and refuses
 * words that stand for code resources. Two constant tables drive the domain side: NormalizeDomain
 * maps an alias to its canonical name, and IsMetadataDomain combines that mapping with the
 * canonical list. A third table serves the refusal, which works on the raw word with looser
 * matching and never goes through the aliases. The tables are constant and the functions keep no
 * state, so they can be called in any order. A new domain needs an entry in the canonical list as
 * well as its aliases.
 */
#include "metadata/domain_vocabulary.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/error.h"
#include "base/fixed_text.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "metadata/values.h"

namespace vellora::metadata {
namespace {

// Each domain on the right side of kAliases must also stand here, or IsMetadataDomain would accept
// the alias while IsCanonicalDomain refused the name it leads to. Keep the count equal to the
// entries: a count too high leaves an empty view at the end, and a blank word would then pass as
// canonical.
constexpr std::array<std::string_view, 31> kCanonicalDomains = {
    "areas",
    "menus",
    "roles",
    "vlchat",
    "fields",
    "buttons",
    "layouts",
    "objects",
    "reports",
    "profiles",
    "dashboards",
    "permissions",
    "currencies",
    "applications",
    "fiscal-years",
    "object-views",
    "record-types",
    "dupe-catchers",
    "sharing-rules",
    "api-registrars",
    "field-tracking",
    "lookup-filters",
    "search-layouts",
    "custom-settings",
    "single-sign-ons",
    "validation-rules",
    "approval-processes",
    "field-dependencies",
    "identity-providers",
    "detail-page-reports",
    "global-select-lists",
};

// Held as text, not addresses: the table stays out of what the loader rewrites at each start.
struct Alias {
  // The longest key, hierarchical-structure, takes 22 characters; check this size before adding a
  // longer one.
  base::FixedText<23> key;
  base::FixedText<23> domain;
};

// Keys are compared exactly, so every accepted spelling needs its own row: camel case, lower case,
// hyphens and underscores are separate entries. Rows that map a name to itself, such as "areas",
// do not change the result, and canonical names without a row, such as "roles", pass through
// NormalizeDomain untouched. Near twins can lead to different domains: "feedTracking" gives
// "vlchat" but "fieldTracking" gives "field-tracking".
constexpr std::array<Alias, 126> kAliases = {{
    {"apiRegister", "api-registrars"},
    {"apiregister", "api-registrars"},
    {"api-register", "api-registrars"},
    {"apiRegistrar", "api-registrars"},
    {"apiregistrar", "api-registrars"},
    {"api-registrar", "api-registrars"},
    {"api-registrars", "api-registrars"},
    {"app", "applications"},
    {"application", "applications"},
    {"approval", "approval-processes"},
    {"approval-process", "approval-processes"},
    {"area", "areas"},
    {"areas", "areas"},
    {"region", "areas"},
    {"hierarchicalStructure", "areas"},
    {"hierarchical-structure", "areas"},
    {"button", "buttons"},
    {"buttonLink", "buttons"},
    {"buttonlink", "buttons"},
    {"button-link", "buttons"},
    {"vlChat", "vlchat"},
    {"vl-chat", "vlchat"},
    {"vl_chat", "vlchat"},
    {"feedTracking", "vlchat"},
    {"vlchatSetting", "vlchat"},
    {"vlchat-settings", "vlchat"},
    {"vlchatFeedTracking", "vlchat"},
    {"vlchat-feed-tracking", "vlchat"},
    {"currency", "currencies"},
    {"currencies", "currencies"},
    {"currencyManage", "currencies"},
    {"companyCurrency", "currencies"},
    {"companycurrency", "currencies"},
    {"company-currency", "currencies"},
    {"companyCurrencySet", "currencies"},
    {"currency-management", "currencies"},
    {"customSetting", "custom-settings"},
    {"customsetting", "custom-settings"},
    {"custom-setting", "custom-settings"},
    {"custom-settings", "custom-settings"},
    {"dashboard", "dashboards"},
    {"detailPageChart", "detail-page-reports"},
    {"detailPageReport", "detail-page-reports"},
    {"detailpagereport", "detail-page-reports"},
    {"detail-page-chart", "detail-page-reports"},
    {"detail-page-report", "detail-page-reports"},
    {"detail_page_report", "detail-page-reports"},
    {"dupeCatcher", "dupe-catchers"},
    {"dupecatcher", "dupe-catchers"},
    {"duplication", "dupe-catchers"},
    {"dupe-catcher", "dupe-catchers"},
    {"dupe-catchers", "dupe-catchers"},
    {"fieldDependency", "field-dependencies"},
    {"field-dependency", "field-dependencies"},
    {"field_dependency", "field-dependencies"},
    {"fielddependencies", "field-dependencies"},
    {"field-dependencies", "field-dependencies"},
    {"fieldTrack", "field-tracking"},
    {"fieldTracking", "field-tracking"},
    {"fieldtracking", "field-tracking"},
    {"field-tracking", "field-tracking"},
    {"field_tracking", "field-tracking"},
    {"field", "fields"},
    {"fiscalYear", "fiscal-years"},
    {"fiscalyear", "fiscal-years"},
    {"fiscal-year", "fiscal-years"},
    {"fiscalyears", "fiscal-years"},
    {"fiscal-years", "fiscal-years"},
    {"companyFiscalYear", "fiscal-years"},
    {"company-fiscal-year", "fiscal-years"},
    {"globalselect", "global-select-lists"},
    {"global-select", "global-select-lists"},
    {"globalSelectList", "global-select-lists"},
    {"globalselectlist", "global-select-lists"},
    {"global-select-list", "global-select-lists"},
    {"global-select-lists", "global-select-lists"},
    {"idp", "identity-providers"},
    {"identityProvider", "identity-providers"},
    {"identityprovider", "identity-providers"},
    {"identity-provider", "identity-providers"},
    {"identity-providers", "identity-providers"},
    {"layout", "layouts"},
    {"pagelayout", "layouts"},
    {"page-layout", "layouts"},
    {"lookupFilter", "lookup-filters"},
    {"lookup-filter", "lookup-filters"},
    {"lookup_filter", "lookup-filters"},
    {"lookupfilters", "lookup-filters"},
    {"lookup-filters", "lookup-filters"},
    {"tab", "menus"},
    {"tabs", "menus"},
    {"menu", "menus"},
    {"menus", "menus"},
    {"view", "object-views"},
    {"object-view", "object-views"},
    {"object", "objects"},
    {"permission", "permissions"},
    {"systempermission", "permissions"},
    {"system-permission", "permissions"},
    {"profile", "profiles"},
    {"recordType", "record-types"},
    {"record-type", "record-types"},
    {"record_type", "record-types"},
    {"report", "reports"},
    {"role", "roles"},
    {"searchLayout", "search-layouts"},
    {"search-layout", "search-layouts"},
    {"search_layout", "search-layouts"},
    {"searchlayouts", "search-layouts"},
    {"search-layouts", "search-layouts"},
    {"sharingRule", "sharing-rules"},
    {"sharingrule", "sharing-rules"},
    {"sharing-rule", "sharing-rules"},
    {"sharingRules", "sharing-rules"},
    {"sharingrules", "sharing-rules"},
    {"sharing-rules", "sharing-rules"},
    {"sso", "single-sign-ons"},
    {"singleSignOn", "single-sign-ons"},
    {"singlesignon", "single-sign-ons"},
    {"singleSignOns", "single-sign-ons"},
    {"single-sign-on", "single-sign-ons"},
    {"single-sign-ons", "single-sign-ons"},
    {"validationRule", "validation-rules"},
    {"validationrule", "validation-rules"},
    {"validation-rule", "validation-rules"},
    {"validation-rules", "validation-rules"},
}};

// Entries must be lower case and free of separators, because IsHighCodeResourceDomain reduces its
// word to that form before comparing; an entry like "static-resource" would never match. Singular
// and plural are listed separately since no ending is removed. A count above the number of entries
// would add an empty one, and blank words would then be refused.
constexpr std::array<std::string_view, 19> kHighCodeResourceWords = {
    "html",          "class",          "timer",          "script",          "classes",
    "sidecar",       "trigger",        "schedule",       "triggers",        "custompage",
    "custompages",   "schedulejob",    "clientscript",   "schedulejobs",    "htmlcomponent",
    "pagecomponent", "pagecomponents", "staticresource", "staticresources",
};

}  // namespace

// Scans the table from the top and returns a copy of the first match's domain. An unknown word
// comes back trimmed rather than as an error, so the result alone does not tell whether the word
// is a domain; IsMetadataDomain answers that.
std::string NormalizeDomain(std::string_view word) {
  std::string trimmed = base::TrimSpace(word);
  for (const auto& [key, domain] : kAliases) {
    if (key == trimmed) return std::string(domain);
  }
  return trimmed;
}

// The span views a constant of static storage, so it stays valid for the whole run and the caller
// owns nothing.
std::span<const std::string_view> CanonicalDomains() { return kCanonicalDomains; }

bool IsCanonicalDomain(std::string_view word) {
  std::string trimmed = base::TrimSpace(word);
  return std::find(kCanonicalDomains.begin(), kCanonicalDomains.end(), trimmed) != kCanonicalDomains.end();
}

// A changed word must have hit an alias, so "app", which becomes "applications", is accepted at
// once. An unchanged word is either canonical, like "areas", or unknown, like "App", and the list
// decides between them. Both sides of the comparison are trimmed; otherwise surrounding blanks
// alone would look like an alias hit.
bool IsMetadataDomain(std::string_view word) {
  if (NormalizeDomain(word) != base::TrimSpace(word)) return true;
  return IsCanonicalDomain(word);
}

// Reduces the word before the lookup, so " Static-Resources " becomes "staticresources" and
// "custom_page" becomes "custompage"; both match. A word made only of separators reduces to
// nothing and matches no entry.
bool IsHighCodeResourceDomain(std::string_view word) {
  std::string reduced;
  for (char c : base::ToLower(base::TrimSpace(word))) {
    if (std::string_view("-_ \t\n\v\f\r").find(c) == std::string_view::npos) reduced.push_back(c);
  }
  return std::find(kHighCodeResourceWords.begin(), kHighCodeResourceWords.end(), reduced) !=
         kHighCodeResourceWords.end();
}

// The message quotes the word as the caller wrote it, only trimmed, not the reduced form that
// matched, so the user recognises their own input.
void RejectHighCodeMetadataDomain(std::string_view word, std::string_view verb) {
  if (!IsHighCodeResourceDomain(word)) return;
  throw Error(fmt::format(
      "high-code writes stay on existing Vellora resource/API paths; {} is not a MetadataService domain for "
      "vellora {} vador",
      base::Quote(base::TrimSpace(word)), verb));
}

// For requests that arrive as one complete object, where the domain is a member instead of a
// separate argument.
void RejectHighCodeMetadataBody(const nlohmann::json& request, std::string_view verb) {
  std::string domain = StringValue(request, "domain");
  if (!domain.empty()) RejectHighCodeMetadataDomain(domain, verb);
}

}  // namespace vellora::metadata
