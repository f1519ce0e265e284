// The normalized comparison of an operation's two snapshots (setup-svc.json and
// metadata-service.json): each snapshot's tables made comparable (a set of column names and a
// set of canonical row texts per table name), then compared table by table over the operation's
// required tables into the verdict and counters a normalized-diff.json records. The diff stage
// writes that verdict; the evidence scan computes it again from the snapshots and holds a stored
// diff to it, so a diff edited by hand, or bound to snapshots edited with it, cannot pass. Pure:
// reads no file, never throws.
//
// A snapshot is reduced to the rows of its required tables (ComparedSnapshotTables) as soon as
// it is read, and its document released before the other one is read: a table's rows of one
// side must be held to be compared with the other's, but as compact canonical texts, not as a
// decoded document.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/verify/row_lists.h"

namespace vellora::livereplay::verify {

// The canonical text of one row: compact JSON, keys ascending at every level, an integral number
// written as its integer text (1 and 1.0 agree) and integers kept exact.
std::string CanonicalRow(const nlohmann::json& row);

// The members of `a` that `b` lacks, ascending.
contract::StringList DiffMissingStrings(const std::set<std::string>& a, const std::set<std::string>& b);

// The canonical texts (CanonicalRow) of a table's rows held compactly: one buffer and an index
// entry (hash, offset, length) per text, about the size of the rows' compact JSON text. Seal drops
// repeated texts and indexes the rest by hash; the queries need a sealed set, and a set may be
// sealed again after more rows were added. Rows keep the order they were added in. A set holds
// fewer than 2^32 distinct rows.
class CanonicalRowSet {
 public:
  // Room for `rows` more rows of about `bytes` of text in all.
  void Reserve(size_t rows, size_t bytes) {
    index_.reserve(index_.size() + rows);
    text_.reserve(text_.size() + bytes);
  }
  void Add(const nlohmann::json& row);
  // Adds the row whose JSON text is `row` (the canonical text of what jsonx::Parse reads from
  // it); false, with nothing added, when it is not well-formed JSON.
  bool AddText(std::string_view row);
  void Seal();
  // Empties the set, keeping its room for other rows.
  void Clear() {
    text_.clear();
    index_.clear();
    slots_.clear();
  }
  bool empty() const { return index_.empty(); }
  size_t size() const { return index_.size(); }
  std::string_view operator[](size_t i) const { return Text(index_[i]); }
  // How many members of this set `other` lacks; both sealed.
  int64_t CountMissingFrom(const CanonicalRowSet& other) const;

 private:
  struct Entry {
    size_t hash;
    size_t offset;
    size_t length;
  };
  std::string_view Text(const Entry& e) const { return {text_.data() + e.offset, e.length}; }
  // Indexes the text appended to text_ from `at` on.
  void Index(size_t at);
  bool Same(const Entry& a, const CanonicalRowSet& b_set, const Entry& b) const;
  // True when this sealed set holds the text of `entry`, an entry of `from`.
  bool Contains(const CanonicalRowSet& from, const Entry& entry) const;

  std::string text_;
  std::vector<Entry> index_;
  std::vector<uint32_t> slots_;  // the sealed hash index: position + 1 in index_, or 0
};

// A table as the comparison reads it: its column names and its sealed row texts.
struct ComparedTable {
  std::set<std::string> Columns;
  CanonicalRowSet Rows;
};

// Table key (trimmed, lower-cased) -> table, for the keys of `tables` that name a table of the
// snapshot. The snapshot's tables are those under "tableSnapshots", "snapshots",
// "metadataSnapshots", "tables", "metadataTables", then those found the same way inside the
// objects under "totals", "summary", "result", "evidence", "snapshot"; a later source replaces a
// same-named table. Within one unnamed object, entries are visited in ascending key order, so of
// two keys naming the same table the later key is kept. A table's columns come from the first
// present of the column keys (even when null), its rows from the first present of the row keys.
// What CompareSnapshotTables reads of a snapshot, so the snapshot's document need not be kept
// for the comparison.
using ComparedTables = std::map<std::string, ComparedTable>;
// `apart`, when given, is asked first about each table's row list (with the table's key): true
// when the caller adds that list's rows to the table itself (then seals it again), as for a
// snapshot read without its row lists (row_lists.h).
using RowsApart = std::function<bool(const nlohmann::json& rows, const std::string& table)>;
ComparedTables ComparedSnapshotTables(const nlohmann::json& snapshot, const contract::StringList& tables,
                                      const RowsApart& apart = {});

// Row sets of tables already compared, emptied, for the next tables to fill memory already in
// use instead of fresh pages.
class RowSetPool {
 public:
  CanonicalRowSet Take();
  void Give(ComparedTables& tables);

 private:
  std::vector<CanonicalRowSet> spare_;
};

// ComparedSnapshotTables of a snapshot `reader` has read without its row lists: the rows of the
// compared tables are read one at a time from the text, into sets taken from `pool`. Every row
// list is read, also those no table needs; nullopt when one of them is not well-formed (the
// ordinary reading of the text then words the error). On success reader.value() is the artifact.
std::optional<ComparedTables> ComparedSnapshotTablesWithoutRows(const RowListReader& reader,
                                                                const contract::StringList& tables,
                                                                RowSetPool& pool);

struct DiffTableResult {
  std::string table;  // as the catalog lists it
  std::string status;
  int64_t missingRows = 0;
  int64_t unexpectedRows = 0;
  int64_t mismatchedValues = 0;
  contract::StringList missingColumns;     // left out when empty
  contract::StringList unexpectedColumns;  // left out when empty
};

struct DiffTotals {
  int64_t missingRows = 0;
  int64_t unexpectedRows = 0;
  int64_t mismatchedValues = 0;
  int64_t differences = 0;
  int64_t failed = 0;
};

// The verdict of one comparison: "passed" or "failed", the counters, and a result per required
// table (null without required tables).
struct SnapshotComparison {
  std::string status;
  DiffTotals totals;
  std::optional<std::vector<DiffTableResult>> tables;
};

nlohmann::ordered_json ToJSON(const DiffTableResult& table);
// {"missingRows", "unexpectedRows", "mismatchedValues", "differences", "failed"}.
nlohmann::ordered_json ToJSON(const DiffTotals& totals);

// The comparison of the snapshots' tables as ComparedSnapshotTables reads them over `tables`
// (blank names skipped).
SnapshotComparison CompareSnapshotTables(const contract::StringList& tables, const ComparedTables& setup_svc,
                                         const ComparedTables& metadata_service);

// {kDiffStaleCode} (artifact.h) unless the stored diff's "status", "totals" and "tables" say what
// `computed` says; nothing when they agree.
contract::StringList DiffVerdictFailures(const nlohmann::json& diff, const SnapshotComparison& computed);

}  // namespace vellora::livereplay::verify
