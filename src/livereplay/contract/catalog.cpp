/*
 * Builds the catalog's domain rows from the static word tables and narrows a row's effects and
 * tables to one operation. CatalogDomains makes each row through LiveReplayDomain, which adds the
 * looked-up effects and expectations and the fixed evidence lists. Domains go through
 * NormalizeDomain before a lookup, while operations, tables and effects are compared by their
 * trimmed, lower-cased key and returned in their original spelling.
 */
#include "livereplay/contract/catalog.h"

#include <nlohmann/json.hpp>
#include <set>

#include "base/unicode.h"
#include "livereplay/contract/catalog_rows.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::contract {
namespace {

constexpr std::string_view kSetupSvcEvidence[] = {
    "setup-svc request/response for each write operation against a disposable record",
    "metadata table snapshot after setup-svc write",
    "setup-svc or UI readback payload after write",
};
constexpr std::string_view kMetadataServiceEvidence[] = {
    "MetadataService plan/apply request and VERIFIED operation id",
    "metadata table snapshot after MetadataService apply",
    "rollback-plan or explicit cleanup evidence for disposable replay records",
};
constexpr std::string_view kQueryEvidence[] = {
    "scan/query payload contains required rows and relationships",
    "normalized diff has no missing required rows or mismatched required values",
};
constexpr std::string_view kStatus = "covered_pending_live_replay";

StringList ToList(std::span<const std::string_view> words) { return StringList(words.begin(), words.end()); }

// The one comparison form for operations, tables and effects. Words compared with its result must
// themselves be lower-case, or they never match.
std::string Key(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

// Gives nullptr for a domain outside the catalog, which the callers turn into nullopt.
const catalog::CatalogRow* LookUp(std::string_view domain) {
  return catalog::FindRow(metadata::NormalizeDomain(domain));
}

// The tables an operation narrows a row to; an empty list means all of the row's tables.
struct TableNarrowing {
  std::string_view operations;  // "|"-separated words
  std::string_view domain;      // "" for any domain
  std::span<const std::string_view> tables;
};

// These lists only select from a row's own tables: a name that the row does not require adds
// nothing to the result.
constexpr std::string_view kAssignTables[] = {"tp_sys_permsets_assign", "tp_sys_user"};
constexpr std::string_view kRolesDelete[] = {"tp_sys_role", "tp_sys_group"};
constexpr std::string_view kReportsDelete[] = {
    "tp_sys_report",           "tp_sys_condition",     "tp_sys_report_expression",
    "tp_sys_report_fieldname", "tp_sys_report_object", "tp_sys_report_object_detail",
    "tp_sys_reportgather",     "tp_sys_reportgroup",   "tp_sys_recent_items"};
constexpr std::string_view kDashboardsDelete[] = {"tp_sys_dashboard",           "tp_sys_dashboard_report",
                                                  "tp_sys_dashboard_condition", "tp_sys_recent_items",
                                                  "tp_sys_dashboard_snapshot",  "tp_sys_snapshot_refress"};
constexpr std::string_view kApplicationsDelete[] = {"tp_sys_app", "tp_sys_app_tab", "tp_sys_profile_infoset",
                                                    "tp_sys_multi_lang"};
constexpr std::string_view kRecordTypesDelete[] = {"tp_sys_recordtype", "tp_sys_profile_infoset",
                                                   "tp_sys_profile_layout", "tp_sys_field_dependency",
                                                   "tp_sys_multi_lang"};
constexpr std::string_view kIdentityProvidersDelete[] = {"tp_sys_idp_sps"};
constexpr std::string_view kGlobalSelectListsDelete[] = {"tp_sys_global_select"};
constexpr std::string_view kReportFolders[] = {"tp_sys_folder"};

// First matching row wins; no match means all tables.
constexpr TableNarrowing kTableNarrowings[] = {
    {"assign|remove", "", kAssignTables},
    {"delete|physical-purge", "roles", kRolesDelete},
    {"delete|physical-purge", "reports", kReportsDelete},
    {"delete|physical-purge", "dashboards", kDashboardsDelete},
    {"delete|physical-purge", "applications", kApplicationsDelete},
    {"delete|physical-purge", "record-types", kRecordTypesDelete},
    {"delete|physical-purge", "identity-providers", kIdentityProvidersDelete},
    {"delete|physical-purge", "global-select-lists", kGlobalSelectListsDelete},
    {"folder-create|folder-update|folder-delete", "reports", kReportFolders},
};

// Compares whole words, not parts: for "delete|physical-purge" the word "purge" equals neither
// piece and gives false. At the last piece `bar` is npos, so substr takes all that is left before
// the loop ends.
bool OneOf(std::string_view words, std::string_view word) {
  while (true) {
    size_t bar = words.find('|');
    if (words.substr(0, bar) == word) return true;
    if (bar == std::string_view::npos) return false;
    words.remove_prefix(bar + 1);
  }
}

}  // namespace

// ordered_json keeps the order of insertion, so the order of these assignments is the order of the
// output. Only the two lists tested below are left out when empty; the others are written as empty
// arrays.
nlohmann::ordered_json ToJSON(const Domain& row) {
  nlohmann::ordered_json out;
  out["domain"] = row.domain;
  out["operations"] = row.operations;
  out["requiredTables"] = row.requiredTables;
  if (!row.runtimeEffects.empty()) out["runtimeEffects"] = row.runtimeEffects;
  if (!row.queryReadbackExpectations.empty())
    out["queryReadbackExpectations"] = row.queryReadbackExpectations;
  out["setupSvcEvidence"] = row.setupSvcEvidence;
  out["metadataServiceEvidence"] = row.metadataServiceEvidence;
  out["queryEvidence"] = row.queryEvidence;
  out["status"] = row.status;
  out["approvalRequired"] = row.approvalRequired;
  return out;
}

// The initialisation of a local static runs once even if several threads make the first call.
// Callers share this one vector, and the reference stays good until the program's static objects
// are destroyed.
const std::vector<Domain>& CatalogDomains() {
  // Built on first use and kept: the planning scans walk the catalog thousands of times a run.
  static const std::vector<Domain> kRows = [] {
    std::vector<Domain> built;
    built.reserve(catalog::Rows().size());
    for (const catalog::CatalogRow& row : catalog::Rows()) {
      built.push_back(LiveReplayDomain(row.domain, ToList(row.operations), ToList(row.requiredTables)));
    }
    return built;
  }();
  return kRows;
}

// The domain is stored as given, although the lookups use its normalised form. Outside the catalog
// the two looked-up lists become empty, and ToJSON then omits them.
Domain LiveReplayDomain(std::string_view domain, StringList operations, StringList required_tables) {
  Domain row;
  row.domain = std::string(domain);
  row.operations = std::move(operations);
  row.requiredTables = std::move(required_tables);
  row.runtimeEffects = RuntimeEffects(domain).value_or(StringList{});
  row.queryReadbackExpectations = QueryReadbackExpectations(domain).value_or(StringList{});
  row.setupSvcEvidence = ToList(kSetupSvcEvidence);
  row.metadataServiceEvidence = ToList(kMetadataServiceEvidence);
  row.queryEvidence = ToList(kQueryEvidence);
  row.status = std::string(kStatus);
  row.approvalRequired = true;
  return row;
}

// An empty list means a known domain without effects; nullopt means the domain is not in the
// catalog.
std::optional<StringList> RuntimeEffects(std::string_view domain) {
  const catalog::CatalogRow* row = LookUp(domain);
  if (row == nullptr) return std::nullopt;
  return ToList(row->runtimeEffects);
}

std::optional<StringList> QueryReadbackExpectations(std::string_view domain) {
  const catalog::CatalogRow* row = LookUp(domain);
  if (row == nullptr) return std::nullopt;
  return ToList(row->queryReadbackExpectations);
}

std::optional<StringList> RuntimeEffectsForOperation(std::string_view domain, std::string_view operation) {
  std::optional<StringList> effects = RuntimeEffects(domain);
  std::string op = Key(operation);
  // The only case that returns nullopt. An unknown domain ends in an empty list, because value_or
  // below replaces its missing effects.
  if (op == "query") return std::nullopt;
  bool cleanup_only = op == "delete" || op == "remove";
  bool purge = op == "physical-purge";
  StringList selected;
  for (const std::string& effect : effects.value_or(StringList{})) {
    bool cleanup = IsCleanupEffect(effect);
    // If a domain had the effects "x-cleanup" and "database-view-refresh", "delete" would take the
    // first, "physical-purge" both and "create" only the second.
    bool take =
        (cleanup_only || purge) ? cleanup || (purge && Key(effect) == "database-view-refresh") : !cleanup;
    if (take) selected.push_back(effect);
  }
  return selected;
}

StringList RequiredTablesForOperation(std::string_view operation, const Domain& row) {
  std::string op = Key(operation);
  std::string domain = metadata::NormalizeDomain(row.domain);
  // An entry must match on both the operation and the domain, and one with an empty domain fits
  // them all: "assign" narrows any row to the assignment tables. The domain is normalised first,
  // so the entries have to use the normalised names.
  for (const TableNarrowing& narrowing : kTableNarrowings) {
    if (!OneOf(narrowing.operations, op)) continue;
    if (!narrowing.domain.empty() && narrowing.domain != domain) continue;
    // The filter returns the full list when the row has none of these tables, so a narrowing never
    // leaves a row without tables.
    return RequiredTablesFiltered(row.requiredTables, ToList(narrowing.tables));
  }
  return row.requiredTables;
}

StringList RequiredTablesFiltered(const StringList& tables, const StringList& wanted) {
  std::set<std::string> keys;
  for (const std::string& table : wanted) {
    std::string key = Key(table);
    // Blank names are dropped so that they cannot match a blank entry in `tables`.
    if (!key.empty()) keys.insert(std::move(key));
  }
  StringList taken;
  for (const std::string& table : tables) {
    // Walking `tables` and not the set keeps the row's order, spelling and duplicates.
    if (keys.contains(Key(table))) taken.push_back(table);
  }
  // No match counts as "not narrowed", so the result is empty only if `tables` was.
  return taken.empty() ? tables : taken;
}

// Gives code outside this namespace block the same key that the functions here compare by.
std::string ExpectationKey(std::string_view text) { return Key(text); }

bool IsCleanupEffect(std::string_view effect) {
  std::string key = Key(effect);
  // Looks anywhere in the key, so a longer name that merely contains one of these words counts as
  // cleanup too.
  return key.find("cleanup") != std::string::npos || key.find("hard-delete") != std::string::npos ||
         key.find("physical-purge") != std::string::npos;
}

bool IsCanonicalOperation(std::string_view operation) {
  std::string op = Key(operation);
  return op == "create" || op == "update" || op == "delete" || op == "query";
}

// Order, duplicates and further operations make no difference; a single missing word gives false.
bool HasCanonicalCRUDQ(const StringList& operations) {
  std::set<std::string> seen;
  for (const std::string& operation : operations) seen.insert(Key(operation));
  return seen.contains("create") && seen.contains("update") && seen.contains("delete") &&
         seen.contains("query");
}

std::string OperationFamily(std::string_view operation) {
  std::string op = Key(operation);
  // Tested first because it is not a canonical word and would otherwise fall through to "variant".
  // "remove" does end up there, even though RuntimeEffectsForOperation groups it with "delete",
  // and so does "folder-delete".
  if (op == "physical-purge") return "delete";
  if (IsCanonicalOperation(op)) return op;
  return "variant";
}

}  // namespace vellora::livereplay::contract
