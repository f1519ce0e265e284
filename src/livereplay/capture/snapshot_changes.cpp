/*
 * Turns the change list of a metadata operation into two kinds of replay evidence: snapshots of
 * the required tables and checks of the expected runtime effects. Ordinary changes are grouped by
 * table and their rows gathered; changes marked as side effects are left out of the snapshots and
 * become checks of their own. An effect without such a check can still pass when the tables
 * touched by the operation cover those listed for it. Table names are compared trimmed and
 * lower-cased throughout, while the output keeps the caller's spelling of them.
 */
#include "livereplay/capture/snapshot_changes.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "base/unicode.h"
#include "livereplay/capture/records.h"
#include "livereplay/verify/predicates.h"
#include "metadata/values.h"

namespace vellora::livereplay::capture {
namespace {

using nlohmann::json;

// The tables whose changes prove a runtime effect, blank-separated. "database-view-refresh" is
// proved by a change named after the effect itself.
struct SnapshotEffectTables {
  // Written in lower case without outer blanks, because the lookup normalises the name it is given
  // but not this field.
  std::string_view effect;
  // One blank between names: a second one would yield an empty table name, which no touched table
  // matches, and the effect could no longer be covered.
  std::string_view tables;
};

// The first row with a matching effect is used, so a second row for the same effect would have no
// influence. All tables of a row must be touched, which means that adding a name makes the effect
// harder to prove. Where a list runs over two literals, the first must end in a blank, or the
// names at the seam would join into one.
constexpr SnapshotEffectTables kSnapshotEffectTables[] = {
    {"idp-row-lifecycle", "tp_sys_idp_config"},
    {"field-link-cleanup", "tp_sys_globalselect_field"},
    {"database-view-refresh", "database-view-refresh"},
    {"saml-sp-row-lifecycle", "tp_sys_sp_idps"},
    {"step-layout-expansion", "tp_sys_approval_step_layout"},
    {"setting-field-expansion", "tp_sys_schemetable tp_sys_multi_lang"},
    {"idp-sp-binding-expansion", "tp_sys_idp_sps"},
    {"app-tab-binding-expansion", "tp_sys_app tp_sys_app_tab tp_sys_tab"},
    {"assignment-remove-cleanup", "tp_sys_permsets_assign"},
    {"tab-profile-all-expansion", "tp_sys_profile_infoset"},
    {"translated-label-expansion", "tp_sys_multi_lang"},
    {"datatable-prefix-allocation", "tp_sys_datatablestate tp_sys_object"},
    {"object-view-order-expansion", "tp_sys_view tp_sys_object_view_order tp_sys_view_field"},
    {"user-role-assignment-update", "tp_sys_user"},
    {"view-chart-kanban-expansion", "tp_sys_viewcharts tp_sys_viewkanban tp_sys_viewkanban_field"},
    {"lookup-relatedlist-expansion", "tp_sys_relatedlist tp_sys_relatedlist_field"},
    {"dashboard-condition-expansion", "tp_sys_dashboard_condition"},
    {"field-row-and-label-expansion", "tp_sys_schemetable tp_sys_multi_lang"},
    {"validation-rule-row-lifecycle", "tp_sys_validaterule"},
    {"idp-sp-update-app-preservation", "tp_sys_idp_sps"},
    {"layout-section-field-expansion", "tp_sys_layout tp_sys_layout_section tp_sys_section_field"},
    {"role-group-hierarchy-expansion", "tp_sys_role tp_sys_group"},
    {"standard-object-default-fields", "tp_sys_schemetable tp_sys_multi_lang tp_sys_profile_field"},
    {"standard-related-list-expansion", "tp_sys_relatedlist tp_sys_relatedlist_field tp_sys_multi_lang"},
    {"setting-layout-profile-expansion",
     "tp_sys_layout tp_sys_layout_section tp_sys_section_field tp_sys_profile_layout"},
    {"sharing-rule-condition-expansion", "tp_sys_sharerule tp_sys_condition"},
    {"app-profile-visibility-expansion", "tp_sys_profile_infoset"},
    {"view-dashboard-component-cleanup", "tp_sys_dashboard_report"},
    {"tab-app-profile-binding-expansion", "tp_sys_tab tp_sys_app_tab tp_sys_profile_infoset"},
    {"global-list-option-label-expansion", "tp_sys_global_select tp_sys_code"},
    {"idp-sp-logoutbinding-normalization", "tp_sys_idp_sps"},
    {"object-recordtype-enable-expansion", "tp_sys_object"},
    {"report-type-custom-field-expansion", "tp_sys_reporttypecustom tp_sys_reporttypecustomfields"},
    {"view-field-filter-button-expansion",
     "tp_sys_view tp_sys_view_field tp_sys_view_button tp_sys_condition"},
    {"dupe-rule-field-condition-expansion", "tp_sys_dupecatcher tp_sys_dupecatcherule tp_sys_condition"},
    {"layout-profile-permission-expansion", "tp_sys_profile_field tp_sys_section_field"},
    {"permission-set-assignment-expansion", "tp_sys_permsets_assign"},
    {"dashboard-component-source-expansion", "tp_sys_dashboard tp_sys_dashboard_report"},
    {"dupe-rule-firstletters-normalization", "tp_sys_dupecatcher tp_sys_dupecatcherule tp_sys_condition"},
    {"layout-button-related-list-expansion",
     "tp_sys_layout_button tp_sys_relatedlist tp_sys_relatedlist_field tp_sys_relatedlist_button"},
    {"layout-button-view-profile-expansion",
     "tp_sys_layout tp_sys_layout_section tp_sys_section_field tp_sys_layout_button tp_sys_profile_layout "
     "tp_sys_button tp_sys_lookuplayout"},
    {"profile-infoset-menu-label-expansion", "tp_sys_profile_infoset"},
    {"record-type-profile-layout-expansion", "tp_sys_profile_layout"},
    {"report-folder-field-filter-expansion",
     "tp_sys_report tp_sys_folder tp_sys_report_fieldname tp_sys_condition"},
    {"setting-object-table-view-allocation", "tp_sys_object"},
    {"approval-related-list-field-expansion", "tp_sys_apralrellist tp_sys_apralrellist_fields"},
    {"permission-definition-label-expansion", "tp_sys_profile_permission tp_sys_multi_lang"},
    {"record-type-profile-infoset-expansion", "tp_sys_recordtype tp_sys_profile_infoset"},
    {"permission-set-infoset-field-expansion",
     "tp_sys_permsets tp_sys_permsets_infoset tp_sys_permsets_fields"},
    {"record-type-field-dependency-expansion", "tp_sys_schemetable tp_sys_field_dependency"},
    {"user-role-unassignment-fallback-update", "tp_sys_user"},
    {"approval-step-condition-action-expansion",
     "tp_sys_approval tp_sys_approval_step tp_sys_condition tp_sys_actions_relation"},
    {"profile-layout-and-button-link-expansion", "tp_sys_profile_layout tp_sys_layout_button"},
    {"button-scope-layout-view-binding-expansion",
     "tp_sys_button tp_sys_button_scope tp_sys_layout_button tp_sys_view_button tp_sys_lookuplayout"},
    {"option-reference-dependency-link-expansion",
     "tp_sys_code tp_sys_globalselect_field tp_sys_field_dependency tp_sys_field_reference tp_sys_autonum"},
    {"object-field-layout-recordtype-grant-expansion",
     "tp_sys_profile tp_sys_profile_infoset tp_sys_profile_field tp_sys_profile_layout"},
};

// The common form for comparing table names, effect names and statuses; it is for lookups, not for
// output.
std::string SnapshotKey(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

bool SnapshotIsSideEffect(const json& change) {
  return base::EqualFold(verify::FirstText(change, {"mutationType", "type"}), "SIDE_EFFECT");
}

// "name" is the last resort, and through it a change that names an effect instead of a table can
// count as touched, which "database-view-refresh" in the table above depends on.
std::string SnapshotTable(const json& change) {
  return SnapshotKey(verify::FirstText(change, {"tableName", "table", "name"}));
}

// Appends the rows `value` holds under `key`; true when it held at least one.
bool SnapshotRowsUnder(const json& change, std::string_view key, json& rows) {
  // `change` must be an object, which RowsFromChange checks before it calls.
  auto it = change.find(key);
  if (it == change.end()) return false;
  // A single object is one row, even when it has no fields.
  if (it->is_object()) {
    rows.push_back(*it);
    return true;
  }
  // An empty array counts as nothing held, so the caller goes on to its next key. Elements are
  // taken over as they are, also those that are not objects.
  if (it->is_array() && !it->empty()) {
    for (const json& row : *it) rows.push_back(row);
    return true;
  }
  return false;
}

// What the changes of one table add up to. `changeCount` also counts changes that carried no rows,
// so it can exceed the number of rows, and one change with several rows can make it smaller. The
// sets keep columns and mutation types free of duplicates and in ascending order.
struct SnapshotEvidence {
  std::set<std::string> columns;
  json rows = json::array();
  int64_t changeCount = 0;
  std::set<std::string> mutationTypes;
};

std::string SnapshotEffectName(const json& change) {
  std::string name = verify::FirstText(change, {"tableName", "effectType", "runtimeEffect", "name"});
  // The change's own fields win; the "after" object is searched only when they name nothing.
  if (!name.empty()) return name;
  auto after = change.find("after");
  if (after == change.end() || !after->is_object()) return "";
  return verify::FirstText(*after, {"effectType", "runtimeEffect", "name"});
}

// Builds the check for one side-effect change. Its verdict comes from the status text alone: a
// missing or unlisted status gives "failed", and the evidence is attached without being judged.
json SnapshotSideEffectCheck(const json& change, const std::string& name) {
  static const std::set<std::string> kPassed = {"applied", "passed", "verified", "success", "successful"};
  // Stays null when none of the keys below holds an object; otherwise the first that does is
  // copied whole.
  json evidence;
  for (std::string_view key : {"after", "result", "details"}) {
    auto it = change.find(key);
    if (it != change.end() && it->is_object()) {
      evidence = *it;
      break;
    }
  }
  const bool passed = kPassed.contains(SnapshotKey(verify::FirstText(change, {"status", "checkStatus"})));
  return {{"name", name},
          {"status", passed ? "passed" : "failed"},
          {"source", "operation-change"},
          {"targetId", IDText(change, "targetId")},
          {"evidence", std::move(evidence)}};
}

}  // namespace

std::optional<json> RowsFromChange(const json& change) {
  if (!change.is_object()) return std::nullopt;
  json rows = json::array();
  // States after the change come before states before it, and the first key with a row ends the
  // search, so the two are not mixed. For a deletion such as {"after": null, "before": {"id":
  // "1"}}, "after" holds no row and the result is the one row from "before".
  for (std::string_view key : {"after", "afterRows", "rows", "records", "before", "beforeRows"}) {
    if (SnapshotRowsUnder(change, key, rows)) return rows;
  }
  // No value, rather than an empty array, means that the change carried no rows.
  return std::nullopt;
}

json TableSnapshotsFromChanges(const json& changes, const contract::StringList& required_tables) {
  json out = json::object();
  std::set<std::string> required;
  for (const std::string& table : required_tables) {
    if (std::string key = SnapshotKey(table); !key.empty()) required.insert(std::move(key));
  }
  // Without required tables there is nothing to select, so the result is an empty object and not a
  // snapshot of all tables.
  if (required.empty() || !changes.is_array()) return out;
  std::map<std::string, SnapshotEvidence> tables;
  for (const json& change : changes) {
    // Side effects are evidence for RuntimeEffectChecksFromChanges and must not count as row
    // changes of a table.
    if (!change.is_object() || SnapshotIsSideEffect(change)) continue;
    std::string table = SnapshotTable(change);
    if (table.empty() || !required.contains(table)) continue;
    // The entry is made before rows are looked for, so a required table whose changes carry no
    // rows still gets a snapshot.
    SnapshotEvidence& e = tables[table];
    ++e.changeCount;
    if (std::string type = verify::FirstText(change, {"mutationType", "type"}); !type.empty()) {
      // Upper-casing makes "insert" and "INSERT" one entry in the set.
      e.mutationTypes.insert(base::ToUpper(type));
    }
    std::optional<json> rows = RowsFromChange(change);
    if (!rows) continue;
    for (json& row : *rows) {
      if (row.is_object()) {
        // The column names must be read before the row is moved away below. Rows of different
        // shapes add up to the union of their columns.
        for (const auto& [column, value] : row.items()) e.columns.insert(column);
      }
      e.rows.push_back(std::move(row));
    }
  }
  // Runs over the caller's names, not the normalised ones, so each snapshot is filed under the
  // spelling that was asked for. Two spellings of one table give two entries with the same
  // evidence.
  for (const std::string& name : required_tables) {
    auto found = tables.find(SnapshotKey(name));
    // A required table without a change is left out, so its absence tells the reader that nothing
    // was recorded for it.
    if (found == tables.end()) continue;
    const SnapshotEvidence& e = found->second;
    // Without rows, "rows" is null and "rowCount" 0, while "changeCount" still shows that the
    // table was changed.
    out[name] = {{"table", name},
                 {"columns", e.columns},
                 {"rows", e.rows.empty() ? json() : e.rows},
                 {"rowCount", e.rows.size()},
                 {"changeCount", e.changeCount},
                 {"mutationTypes", e.mutationTypes}};
  }
  return out;
}

// Tries three proofs for each expected effect, strongest first: a side-effect change filed under
// its name, full coverage of its evidence tables, and, for cleanup effects, any touched table. An
// effect that none of them proves gets no entry at all, so callers must compare the result with
// their list to find it.
json RuntimeEffectChecksFromChanges(const json& changes, const contract::StringList& expected_effects) {
  json checks = json::array();
  std::set<std::string> touched;
  std::map<std::string, json> side_effects;
  if (changes.is_array()) {
    for (const json& change : changes) {
      if (!change.is_object()) continue;
      // Done before the side-effect test, so the table a side-effect change names counts as
      // touched as well.
      if (std::string table = SnapshotTable(change); !table.empty()) touched.insert(table);
      if (!SnapshotIsSideEffect(change)) continue;
      std::string name = SnapshotEffectName(change);
      if (name.empty()) continue;
      // Assignment lets the last change for an effect win: "failed" followed by "applied" ends as
      // passed, and the reverse order as failed.
      side_effects[contract::ExpectationKey(name)] = SnapshotSideEffectCheck(change, name);
    }
  }
  const contract::StringList touched_list(touched.begin(), touched.end());
  for (const std::string& effect : expected_effects) {
    if (auto filed = side_effects.find(contract::ExpectationKey(effect)); filed != side_effects.end()) {
      // A filed check is final even when it failed; touched tables cannot turn it into a pass. It
      // keeps the name as the change spelled it.
      checks.push_back(filed->second);
      continue;
    }
    contract::StringList evidence = RuntimeEffectEvidenceTables(effect);
    // For "role-group-hierarchy-expansion", changes to tp_sys_role and tp_sys_group pass; a change
    // to tp_sys_role alone does not.
    if (TablesCoverEffect(touched_list, evidence)) {
      checks.push_back({{"name", effect},
                        {"status", "passed"},
                        {"source", "operation-change-tables"},
                        {"evidenceTables", evidence}});
    } else if (contract::IsCleanupEffect(effect) && !touched.empty()) {
      // A cleanup may leave its traces in other tables than those listed, so here the evidence is
      // the whole touched list.
      checks.push_back({{"name", effect},
                        {"status", "passed"},
                        {"source", "operation-change-cleanup-tables"},
                        {"evidenceTables", touched_list}});
    }
  }
  return checks;
}

contract::StringList RuntimeEffectEvidenceTables(std::string_view effect) {
  const std::string key = SnapshotKey(effect);
  for (const SnapshotEffectTables& row : kSnapshotEffectTables) {
    if (row.effect != key) continue;
    contract::StringList tables;
    std::string_view rest = row.tables;
    while (!rest.empty()) {
      // For "tp_sys_role tp_sys_group" the blank is at 11: the first name is cut off and the rest
      // starts at 12. The next search finds no blank, so substr takes the whole remainder and the
      // loop ends.
      size_t blank = rest.find(' ');
      tables.emplace_back(rest.substr(0, blank));
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    return tables;
  }
  // An unknown effect gives an empty list, which TablesCoverEffect refuses; it can then pass only
  // through a side-effect change or as a cleanup.
  return {};
}

bool TablesCoverEffect(const contract::StringList& touched, const contract::StringList& evidence_tables) {
  // Without this test an empty list would pass the loop below untouched and count as covered.
  if (evidence_tables.empty()) return false;
  std::set<std::string> set;
  // Both sides are normalised here, so callers may pass names in any case. Touched tables beyond
  // the evidence list do no harm.
  for (const std::string& table : touched) set.insert(SnapshotKey(table));
  for (const std::string& table : evidence_tables) {
    if (!set.contains(SnapshotKey(table))) return false;
  }
  return true;
}

}  // namespace vellora::livereplay::capture
