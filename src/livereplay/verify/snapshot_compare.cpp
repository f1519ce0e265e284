/*
 * Reduces two snapshots to a column set and a row set for each table, and counts what each side
 * lacks of the other. A selection pass first maps each normalized table name to one table object.
 * Rows then become canonical JSON text, held end to end in one buffer with a hash index, so that
 * comparing rows is comparing bytes. They come from decoded JSON or, for a large artifact, as text
 * from a RowListReader. Either way a row set must be sealed after its last row and before it is
 * compared. The counts make up a verdict against which a stored diff is checked.
 */
#include "livereplay/verify/snapshot_compare.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "base/bigint.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/verify/artifact.h"
#include "metadata/values.h"

namespace vellora::livereplay::verify {
namespace {

using Json = nlohmann::json;

// Read in this order, a later key's table replacing an earlier one of the same name: with "orders"
// under both "snapshots" and "tables", the one under "tables" is kept if it has columns or rows.
constexpr std::array<std::string_view, 5> kTableSources = {"tableSnapshots", "snapshots", "metadataSnapshots",
                                                           "tables", "metadataTables"};
constexpr std::array<std::string_view, 5> kNestedSources = {"totals", "summary", "result", "evidence",
                                                            "snapshot"};
constexpr std::array<std::string_view, 3> kNameKeys = {"table", "tableName", "name"};
constexpr std::array<std::string_view, 6> kColumnKeys = {"columns",        "fields",      "requiredColumns",
                                                         "requiredFields", "primaryKeys", "keyColumns"};
constexpr std::array<std::string_view, 8> kRowKeys = {"rows",        "records", "sampleRows", "readbackRows",
                                                      "queriedRows", "before",  "after",      "changes"};

// The one form in which table names are compared: " Orders " and "orders" are the same table. A
// name that comes out empty is skipped where the required tables are walked.
std::string TableKey(std::string_view name) { return base::ToLower(base::TrimSpace(name)); }

// Presence alone decides, not content: a key holding null or an empty list still hides those after
// it. With {"rows": null, "records": [...]} the table has no rows.
template <size_t N>
const Json* FirstPresent(const Json& object, const std::array<std::string_view, N>& keys) {
  for (std::string_view key : keys) {
    auto it = object.find(key);
    if (it != object.end()) return &*it;
  }
  return nullptr;
}

// Table key -> the table object ComparedSnapshotTables reads that table from. Only the
// selection is made here; the tables are read by the caller, from the objects it needs.
using Selection = std::map<std::string, const Json*>;

std::set<std::string> TableColumns(const Json& table);

// The rows of a table object: the first present row key's value when it is a list or an object.
const Json* TableRows(const Json& table) {
  const Json* rows = FirstPresent(table, kRowKeys);
  return rows != nullptr && (rows->is_array() || rows->is_object()) ? rows : nullptr;
}

// A table object that gives no columns and no rows is passed over, so it hides no other.
void Select(Selection& into, std::string_view name, const Json& table) {
  const Json* rows = TableRows(table);
  // A row list left out by RowListReader stands here as a one-element list, so it counts as
  // non-empty and the same table is chosen as when its rows are decoded.
  if ((rows == nullptr || rows->empty()) && TableColumns(table).empty()) return;
  // The pointer reaches into the snapshot, which must stay alive and unchanged while the selection
  // is used.
  into[TableKey(name)] = &table;
}

// Lists are opened at any depth. An object with a name is taken under that name; one without is
// read as a map from table name to table object, one level deep, and its non-object members are
// ignored.
void Collect(Selection& into, const Json& value) {
  if (value.is_array()) {
    for (const Json& element : value) Collect(into, element);
    return;
  }
  if (!value.is_object()) return;
  std::string name;
  for (std::string_view key : kNameKeys) {
    name = metadata::StringValue(value, key);
    if (!name.empty()) break;
  }
  if (!name.empty()) {
    Select(into, name, value);
    return;
  }
  // nlohmann's map visits keys in ascending order, so of two keys naming one table the later wins.
  for (const auto& [key, table] : value.items())
    if (table.is_object()) Select(into, key, table);
}

Selection SelectTables(const Json& snapshot) {
  Selection tables;
  if (!snapshot.is_object()) return tables;
  for (std::string_view key : kTableSources) {
    auto it = snapshot.find(key);
    if (it != snapshot.end()) Collect(tables, *it);
  }
  for (std::string_view key : kNestedSources) {
    auto it = snapshot.find(key);
    if (it == snapshot.end() || !it->is_object()) continue;
    // Nested sources are searched after the object's own, so a table found further in replaces one
    // of the same name further out.
    for (const auto& [name, table] : SelectTables(*it)) tables[name] = table;
  }
  return tables;
}

// An integral double is written as its integer text, so 1.0 and 1, or 1e21 and its digits, agree.
Json Canonical(const Json& value) {
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return value;
    // The bound lies just under 2^63 (about 9.223e18), so the cast cannot overflow; larger values
    // are spelled out in digits instead. 1.0 becomes 1 and -0.0 becomes 0, while 2.5 was already
    // returned as it is.
    if (std::fabs(d) < 9.2e18) return Json(static_cast<int64_t>(d));
    return base::MakeBigInteger<Json>(fmt::format("{:.0f}", d));
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(Canonical(element));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [key, element] : value.items()) out[key] = Canonical(element);
    return out;
  }
  return value;
}

// True for an integral 1.0 too, at any depth. Canonical changes only numbers held as floating
// point, so a row without one can be written without calling it.
bool HasFloat(const Json& value) {
  if (value.is_number_float()) return true;
  if (!value.is_structured()) return false;
  for (const Json& element : value)
    if (HasFloat(element)) return true;
  return false;
}

std::string ColumnText(const Json& value) {
  if (value.is_null()) return std::string(base::kNilText);
  return metadata::StringValue(value);
}

// Trims but keeps the case, unlike TableKey: "Id" and "id" are two columns. Blank names are
// dropped.
void AddColumn(std::set<std::string>& columns, std::string text) {
  text = base::TrimSpace(text);
  if (!text.empty()) columns.insert(std::move(text));
}

// The columns of a table object: from the first present of the column keys.
std::set<std::string> TableColumns(const Json& table) {
  std::set<std::string> out;
  if (const Json* columns = FirstPresent(table, kColumnKeys)) {
    // A list gives the text of each element, an object its keys, and a single text one column; any
    // other value gives none.
    if (columns->is_array()) {
      for (const Json& c : *columns) AddColumn(out, c.is_string() ? c.get<std::string>() : ColumnText(c));
    } else if (columns->is_object()) {
      for (const auto& [key, unused] : columns->items()) AddColumn(out, key);
    } else if (columns->is_string()) {
      AddColumn(out, columns->get<std::string>());
    }
  }
  return out;
}

// Appends the canonical text of `row` to `out`.
void AppendCanonicalRow(std::string& out, const Json& row) {
  // Most rows hold no fractional-form number: those are written as they are, without a copy.
  if (HasFloat(row)) {
    jsonx::AppendJson(out, Canonical(row));
  } else {
    jsonx::AppendJson(out, row);
  }
}

}  // namespace

std::string CanonicalRow(const Json& row) {
  std::string out;
  AppendCanonicalRow(out, row);
  return out;
}

// Takes everything from `at` to the end of the buffer as one row, so it must be called right after
// that row is appended. Positions are stored because the buffer may move as it grows.
void CanonicalRowSet::Index(size_t at) {
  const size_t length = text_.size() - at;
  index_.push_back({std::hash<std::string_view>{}(std::string_view(text_.data() + at, length)), at, length});
}

void CanonicalRowSet::Add(const Json& row) {
  const size_t at = text_.size();
  AppendCanonicalRow(text_, row);
  Index(at);
}

bool CanonicalRowSet::AddText(std::string_view row) {
  const size_t at = text_.size();
  // A flat record of texts and integers is its own canonical text, white space left out.
  if (!jsonx::AppendCompactPlainObject(text_, row)) {
    Json value;
    try {
      value = jsonx::Parse(row);
    } catch (const Error&) {
      return false;
    }
    // Index takes all text from `at` on, so this relies on the compact writer leaving nothing
    // behind when it refuses a row.
    AppendCanonicalRow(text_, value);
  }
  Index(at);
  return true;
}

// The hash only rules out unequal rows quickly; the text decides, so two rows with colliding
// hashes stay distinct.
bool CanonicalRowSet::Same(const Entry& a, const CanonicalRowSet& b_set, const Entry& b) const {
  return a.hash == b.hash && Text(a) == b_set.Text(b);
}

// Drops repeated rows and builds the lookup table. The capacity is a power of two, so a mask can
// replace the remainder, and at least twice the number of entries, so every probe reaches an empty
// slot: 9 rows give 32 slots, since 16 is less than 18.
void CanonicalRowSet::Seal() {
  // Open addressing over the entries kept, which move to the front in place: each slot holds a
  // kept entry's position + 1, or 0.
  size_t capacity = 16;
  while (capacity < 2 * index_.size()) capacity *= 2;
  slots_.assign(capacity, 0);
  size_t kept = 0;
  for (size_t i = 0; i < index_.size(); ++i) {
    const Entry entry = index_[i];
    for (size_t slot = entry.hash & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
      if (slots_[slot] == 0) {
        // `kept` never runs ahead of `i`, so this overwrites only entries already read. Rows A, B,
        // A leave A and B; the text of the repeat stays in the buffer, unindexed.
        index_[kept++] = entry;
        slots_[slot] = static_cast<uint32_t>(kept);
        break;
      }
      if (Same(index_[slots_[slot] - 1], *this, entry)) break;  // a repeated row
    }
  }
  index_.resize(kept);
}

bool CanonicalRowSet::Contains(const CanonicalRowSet& from, const Entry& entry) const {
  // No slots means Seal has not built them; a sealed set has at least 16, even without rows. A row
  // added after sealing is not found until the next Seal.
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t slot = entry.hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask)
    if (Same(index_[slots_[slot] - 1], from, entry)) return true;
  return false;
}

// Counts distinct rows, as Seal has removed the repeats: A, A, B against B gives 1. Both sets must
// be sealed.
int64_t CanonicalRowSet::CountMissingFrom(const CanonicalRowSet& other) const {
  int64_t missing = 0;
  for (const Entry& row : index_) missing += other.Contains(*this, row) ? 0 : 1;
  return missing;
}

ComparedTables ComparedSnapshotTables(const Json& snapshot, const contract::StringList& tables,
                                      const RowsApart& apart) {
  ComparedTables out;
  const Selection selected = SelectTables(snapshot);
  for (const std::string& name : tables) {
    const std::string key = TableKey(name);
    auto it = selected.find(key);
    // A required table the snapshot lacks gets no entry. One listed twice is read once; otherwise
    // its rows would be added again to a set already sealed.
    if (key.empty() || it == selected.end() || out.contains(key)) continue;
    ComparedTable& t = out[key];
    t.Columns = TableColumns(*it->second);
    // When `apart` returns true it has taken charge of the rows, and the set stays empty for the
    // caller to fill. Iterating an object yields its member values, so rows keyed by an id are
    // compared without those keys.
    if (const Json* rows = TableRows(*it->second); rows != nullptr && !(apart && apart(*rows, key))) {
      for (const Json& row : *rows) t.Rows.Add(row);
    }
    t.Rows.Seal();
  }
  return out;
}

contract::StringList DiffMissingStrings(const std::set<std::string>& a, const std::set<std::string>& b) {
  contract::StringList missing;
  for (const std::string& s : a)
    if (!b.contains(s)) missing.push_back(s);
  return missing;
}

nlohmann::ordered_json ToJSON(const DiffTableResult& table) {
  nlohmann::ordered_json j = {{"table", table.table},
                              {"status", table.status},
                              {"missingRows", table.missingRows},
                              {"unexpectedRows", table.unexpectedRows},
                              {"mismatchedValues", table.mismatchedValues}};
  // DiffVerdictFailures compares for equality, so a stored diff that writes an empty
  // "missingColumns" list does not match this form.
  if (!table.missingColumns.empty()) j["missingColumns"] = table.missingColumns;
  if (!table.unexpectedColumns.empty()) j["unexpectedColumns"] = table.unexpectedColumns;
  return j;
}

SnapshotComparison CompareSnapshotTables(const contract::StringList& tables, const ComparedTables& source,
                                         const ComparedTables& target) {
  SnapshotComparison a;
  // A table with neither columns nor rows counts as absent, just like one with no entry.
  auto found = [](const ComparedTables& map, const std::string& key) -> const ComparedTable* {
    auto it = map.find(key);
    return it == map.end() || (it->second.Columns.empty() && it->second.Rows.empty()) ? nullptr : &it->second;
  };
  // Without required tables the list stays unset, which DiffVerdictFailures expects to find stored
  // as null, not as an empty list.
  if (!tables.empty()) a.tables.emplace();
  for (const std::string& name : tables) {
    const std::string key = TableKey(name);
    if (key.empty()) continue;
    DiffTableResult r;
    r.table = name;
    r.status = "passed";
    const auto* s = found(source, key);
    const auto* t = found(target, key);
    if (s && t) {
      r.missingColumns = DiffMissingStrings(s->Columns, t->Columns);
      r.unexpectedColumns = DiffMissingStrings(t->Columns, s->Columns);
      r.missingRows = s->Rows.CountMissingFrom(t->Rows);
      r.unexpectedRows = t->Rows.CountMissingFrom(s->Rows);
      // Only column differences are counted here: {id, name} against {id} gives 1. A row whose
      // value changed shows up instead as one missing and one unexpected row.
      r.mismatchedValues = static_cast<int64_t>(r.missingColumns.size() + r.unexpectedColumns.size());
    } else {
      // Each side that lacks the table adds one difference, so a table absent from both still
      // fails, with two.
      r.missingRows = s ? 0 : 1;
      r.unexpectedRows = t ? 0 : 1;
    }
    if (r.missingRows > 0 || r.unexpectedRows > 0 || r.mismatchedValues > 0) r.status = "failed";
    a.totals.missingRows += r.missingRows;
    a.totals.unexpectedRows += r.unexpectedRows;
    a.totals.mismatchedValues += r.mismatchedValues;
    a.tables->push_back(std::move(r));
  }
  a.totals.differences = a.totals.missingRows + a.totals.unexpectedRows + a.totals.mismatchedValues;
  a.totals.failed = a.totals.differences > 0 ? a.totals.differences : 0;
  a.status = a.totals.differences > 0 ? "failed" : "passed";
  return a;
}

nlohmann::ordered_json ToJSON(const DiffTotals& t) {
  return {{"missingRows", t.missingRows},
          {"unexpectedRows", t.unexpectedRows},
          {"mismatchedValues", t.mismatchedValues},
          {"differences", t.differences},
          {"failed", t.failed}};
}

CanonicalRowSet RowSetPool::Take() {
  if (spare_.empty()) return {};
  CanonicalRowSet rows = std::move(spare_.back());
  spare_.pop_back();
  return rows;
}

// Moves the row sets out of the tables, so it must come after the last comparison that uses them.
void RowSetPool::Give(ComparedTables& tables) {
  for (auto& [key, table] : tables) {
    table.Rows.Clear();
    spare_.push_back(std::move(table.Rows));
  }
}

// Works in two passes: the first selects tables and columns from the decoded value and notes which
// row list belongs to which table, the second streams the row texts into those tables' sets.
// Nullopt means some row was not well-formed JSON, and the tables gathered so far are given up.
std::optional<ComparedTables> ComparedSnapshotTablesWithoutRows(const RowListReader& reader,
                                                                const contract::StringList& tables,
                                                                RowSetPool& pool) {
  std::map<size_t, std::string> apart;  // row list -> the table whose rows it holds
  ComparedTables out = ComparedSnapshotTables(reader.value(), tables, [&](const Json& rows, const std::string& table) {
    std::optional<size_t> list = reader.ListAt(rows);
    if (list) apart[*list] = table;
    return list.has_value();
  });
  std::vector<CanonicalRowSet*> into(reader.lists(), nullptr);
  for (const auto& [list, table] : apart) {
    // The entry already exists, made before `apart` was called, so nothing is inserted here and
    // the pointers taken earlier stay valid.
    into[list] = &out[table].Rows;
    *into[list] = pool.Take();
    into[list]->Reserve(reader.ListRows(list), reader.ListSize(list));
  }
  bool read = reader.ReadRows([&](size_t list, std::string_view row) {
    // Rows of lists that no required table uses are still checked, because the reader's value()
    // counts as the artifact only when every row left out is well-formed.
    return into[list] != nullptr ? into[list]->AddText(row) : RowListReader::WellFormed(row);
  });
  if (!read) {
    pool.Give(out);
    return std::nullopt;
  }
  // The earlier Seal ran on the empty sets that the pool's have since replaced, so the filled ones
  // need their own.
  for (CanonicalRowSet* rows : into)
    if (rows != nullptr) rows->Seal();
  return out;
}

contract::StringList DiffVerdictFailures(const Json& diff, const SnapshotComparison& computed) {
  nlohmann::ordered_json tables = nullptr;
  if (computed.tables) {
    tables = nlohmann::ordered_json::array();
    for (const auto& t : *computed.tables) tables.push_back(ToJSON(t));
  }
  auto same = [&](std::string_view key, const nlohmann::ordered_json& expected) {
    auto it = diff.find(key);
    // Converting to the key-sorted type makes the order of object keys irrelevant. The key must be
    // present even where null is expected.
    return it != diff.end() && *it == Json(expected);
  };
  if (!diff.is_object() || !same("status", computed.status) || !same("totals", ToJSON(computed.totals)) ||
      !same("tables", tables))
    return {std::string(kDiffStaleCode)};
  return {};
}

}  // namespace vellora::livereplay::verify
