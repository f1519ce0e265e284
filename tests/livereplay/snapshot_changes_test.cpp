// Table snapshots and runtime-effect checks built from an operation's change list.
#include "livereplay/capture/snapshot_changes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vellora::test {
namespace {

using livereplay::contract::StringList;
using nlohmann::json;

// Covers how an operation's change list becomes evidence. Rows are taken from single changes,
// grouped into one snapshot per required table, and the changes are also matched against the
// runtime effects expected of the operation. An effect can be proved directly by a side-effect
// change or indirectly by the tables that were touched. The functions are called directly with
// JSON literals and share no state, so the tests can run in any order.
TEST(LiveReplaySnapshotChanges, TableSnapshots) {
  struct Case {
    std::string name;
    json changes;
    // Matching ignores case and outer spaces, but the output key repeats the spelling given here,
    // as " Tp_A " shows.
    StringList required;
    json want;
  };
  // In the second case three changes count for tp_a, and their rows add up to four: one, two and
  // one. The text "raw" counts as a row but adds no column. The side effect is skipped, so its
  // column x does not appear, and entries that are not objects are ignored. In the first case the
  // table was touched without row data, which gives null rows next to a changeCount of 1.
  const std::vector<Case> cases = {
      {"a table outside the list leaves nothing; a required table without data has null rows",
       json::parse(
           R"([{"tableName":"tp_other","after":{"a":1}},{"table":" TP_SYS_OBJECT ","type":"update"}])"),
       {"tp_sys_object"},
       json::parse(R"({"tp_sys_object":{"table":"tp_sys_object","columns":[],"rows":null,"rowCount":0,
                       "changeCount":1,"mutationTypes":["UPDATE"]}})")},
      {"mutation types upper-cased and unique; columns sorted and unique; the contract's spelling",
       json::parse(R"([{"tableName":"tp_a","mutationType":"insert","after":{"z":1,"b":2}},
                       {"tableName":"TP_A","mutationType":"INSERT","rows":[{"b":3,"c":4},"raw"]},
                       {"tableName":"tp_a","mutationType":"delete","before":[{"d":5}]},
                       {"tableName":"tp_a","mutationType":"side_effect","after":{"x":1}},
                       "not a change", 7])"),
       {" Tp_A ", ""},
       json::parse(R"({" Tp_A ":{"table":" Tp_A ","columns":["b","c","d","z"],
                       "rows":[{"z":1,"b":2},{"b":3,"c":4},"raw",{"d":5}],"rowCount":4,"changeCount":3,
                       "mutationTypes":["DELETE","INSERT"]}})")},
      {"an empty required list outputs nothing",
       json::parse(R"([{"tableName":"tp_a","after":{}}])"),
       {},
       json::object()},
      {"no changes", json::array(), {"tp_a"}, json::object()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(livereplay::capture::TableSnapshotsFromChanges(c.changes, c.required), c.want) << c.name;
  }
}

// Row data may sit under several keys, which are tried in a fixed order until one yields rows. A
// single object is wrapped into a list of one.
TEST(LiveReplaySnapshotChanges, RowsOfOneChange) {
  struct Case {
    std::string name;
    json change;
    json want;  // null: no rows
  };
  const std::vector<Case> cases = {
      {"after wins over before", json::parse(R"({"after":{"a":1},"before":{"b":2}})"),
       json::parse(R"([{"a":1}])")},
      {"an empty after list falls through", json::parse(R"({"after":[],"afterRows":[],"records":[1,2]})"),
       json::parse("[1,2]")},
      {"a text is no row", json::parse(R"({"after":"x","rows":"y","beforeRows":[{"b":1}]})"),
       json::parse(R"([{"b":1}])")},
      {"nothing", json::parse(R"({"after":null,"before":[]})"), json()},
  };
  for (const Case& c : cases) {
    auto rows = livereplay::capture::RowsFromChange(c.change);
    // No rows arrive as an empty optional, turned into null here. An empty array would not equal
    // null, so the two outcomes stay distinguishable.
    EXPECT_EQ(rows.value_or(json()), c.want) << c.name;
  }
}

TEST(LiveReplaySnapshotChanges, RuntimeEffectChecks) {
  // The last name has capitals and a trailing space. It must still match its evidence table and
  // come out in the catalog's spelling.
  const json layout_tables =
      json::parse(R"([{"tableName":"tp_sys_layout"},{"tableName":"tp_sys_layout_section"},
                                             {"tableName":"TP_SYS_SECTION_FIELD "}])");
  struct Case {
    std::string name;
    json changes;
    StringList expected;
    json want;
  };
  // A side effect naming the expected effect decides the result before any table is looked at. In
  // the second case "applied" is followed by "queued", so the check fails although its tables were
  // all touched. Without such a side effect, an expansion needs its full set of evidence tables,
  // while the cleanup effect is content with some of them. An effect without proof gets no entry
  // at all, not a failed one. Names must match in full: "database-view-refresh-skipped" does not
  // stand for "database-view-refresh".
  const std::vector<Case> cases = {
      {"a side effect that applied passes",
       json::parse(
           R"([{"mutationType":"SIDE_EFFECT","tableName":"View-Chart-Kanban-Expansion","status":"Applied ",
                        "targetId":12345678901234,"result":{"ok":true}}])"),
       {"view-chart-kanban-expansion"},
       json::parse(R"([{"name":"View-Chart-Kanban-Expansion","status":"passed","source":"operation-change",
                        "targetId":"12345678901234","evidence":{"ok":true}}])")},
      {"another status fails even with every evidence table touched; the last side effect wins",
       json::parse(
           R"([{"mutationType":"side_effect","effectType":"view-chart-kanban-expansion","status":"applied"},
                       {"mutationType":"side_effect","after":{"runtimeEffect":"view-chart-kanban-expansion"},
                        "checkStatus":"queued"},
                       {"tableName":"tp_sys_viewcharts"},{"tableName":"tp_sys_viewkanban"},
                       {"tableName":"tp_sys_viewkanban_field"}])"),
       {"view-chart-kanban-expansion"},
       json::parse(R"([{"name":"view-chart-kanban-expansion","status":"failed","source":"operation-change",
                        "targetId":"","evidence":{"runtimeEffect":"view-chart-kanban-expansion"}}])")},
      {"every evidence table touched",
       layout_tables,
       {"layout-section-field-expansion"},
       json::parse(
           R"([{"name":"layout-section-field-expansion","status":"passed","source":"operation-change-tables",
                        "evidenceTables":["tp_sys_layout","tp_sys_layout_section","tp_sys_section_field"]}])")},
      {"one evidence table missing: no check",
       json::parse(R"([{"tableName":"tp_sys_layout"}])"),
       {"layout-section-field-expansion"},
       json::array()},
      {"a cleanup effect passes on any touched table",
       json::parse(R"([{"tableName":"tp_sys_user"},{"tableName":"Tp_Sys_Role"}])"),
       {"assignment-remove-cleanup", "unknown-effect"},
       json::parse(R"([{"name":"assignment-remove-cleanup","status":"passed",
                        "source":"operation-change-cleanup-tables","evidenceTables":["tp_sys_role","tp_sys_user"]}])")},
      {"database-view-refresh names itself",
       json::parse(R"([{"mutationType":"SIDE_EFFECT","name":"database-view-refresh-skipped"},
                       {"tableName":"database-view-refresh","type":"refresh"}])"),
       {"database-view-refresh"},
       json::parse(R"([{"name":"database-view-refresh","status":"passed","source":"operation-change-tables",
                        "evidenceTables":["database-view-refresh"]}])")},
      {"unexpected side effects and no expectations give []",
       json::parse(R"([{"mutationType":"SIDE_EFFECT","tableName":"x","status":"applied"}])"),
       {},
       json::array()},
  };
  for (const Case& c : cases) {
    // The array comparison is order-sensitive, so the order of evidenceTables is part of what is
    // fixed here: tp_sys_role comes before tp_sys_user although it was touched second.
    EXPECT_EQ(livereplay::capture::RuntimeEffectChecksFromChanges(c.changes, c.expected), c.want) << c.name;
  }
}

// These lists decide which touched tables prove an effect, so a table added or dropped changes
// which operations pass. Their order is compared too.
TEST(LiveReplaySnapshotChanges, EvidenceTablesOfTheEffects) {
  EXPECT_EQ(
      livereplay::capture::RuntimeEffectEvidenceTables(" Layout-Button-View-Profile-Expansion "),
      (StringList{"tp_sys_layout", "tp_sys_layout_section", "tp_sys_section_field", "tp_sys_layout_button",
                  "tp_sys_profile_layout", "tp_sys_button", "tp_sys_lookuplayout"}));
  EXPECT_EQ(
      livereplay::capture::RuntimeEffectEvidenceTables("object-field-layout-recordtype-grant-expansion"),
      (StringList{"tp_sys_profile", "tp_sys_profile_infoset", "tp_sys_profile_field",
                  "tp_sys_profile_layout"}));
  EXPECT_EQ(livereplay::capture::RuntimeEffectEvidenceTables("idp-row-lifecycle"),
            StringList{"tp_sys_idp_config"});
  EXPECT_TRUE(livereplay::capture::RuntimeEffectEvidenceTables("no-such-effect").empty());
  // An unknown effect has an empty evidence list, as the line above shows. If an empty list
  // counted as covered, any operation would prove an unknown effect.
  EXPECT_FALSE(livereplay::capture::TablesCoverEffect({"a"}, {}));
  // Touched tables come first and needed ones second. Extra touched tables do no harm, and the
  // needed name is normalised before the lookup.
  EXPECT_TRUE(livereplay::capture::TablesCoverEffect({"a", "b"}, {" A "}));
}

}  // namespace
}  // namespace vellora::test
