// Evidence from an operation's change list: the table snapshots of the tables the live replay
// contract requires for a domain and operation, and the runtime-effect checks the changes prove
// (a side effect naming the effect, changes on every evidence table of the effect, or any table
// change for a cleanup effect). Pure: reads only the arguments, never throws.
//
// A change is a JSON object (other values are ignored) read through these key lists, the first
// non-empty text form winning: table "tableName", "table", "name"; mutation type
// "mutationType", "type" (a side effect when it is "SIDE_EFFECT" in any case); rows "after",
// "afterRows", "rows", "records", then "before", "beforeRows".
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::capture {

// {name: {table, columns, rows, rowCount, changeCount, mutationTypes}} for every required name
// (as spelled in `requiredTables`) whose trimmed, lower-cased form the non-side-effect changes
// touched; rows null when the changes carried none. An empty required list gives {}.
nlohmann::json TableSnapshotsFromChanges(const nlohmann::json& changes,
                                         const contract::StringList& required_tables);

// The rows of one change: the first of the row keys (after ... records, then before,
// beforeRows) that yields a row (an object is one row, an array its elements); nullopt when none.
std::optional<nlohmann::json> RowsFromChange(const nlohmann::json& change);

// At most one check per expected effect, in expected order: the last side effect filed under the
// effect's key ("operation-change"), else "operation-change-tables" when every evidence table
// was touched, else "operation-change-cleanup-tables" for a cleanup effect when any table was
// touched. [] when none.
nlohmann::json RuntimeEffectChecksFromChanges(const nlohmann::json& changes,
                                              const contract::StringList& expected_effects);

// The evidence tables of an effect (trimmed, lower-cased name); empty for other names.
contract::StringList RuntimeEffectEvidenceTables(std::string_view effect);

// True when the list is not empty and every table, trimmed and lower-cased, is among `touched`.
bool TablesCoverEffect(const contract::StringList& touched, const contract::StringList& evidence_tables);

}  // namespace vellora::livereplay::capture
