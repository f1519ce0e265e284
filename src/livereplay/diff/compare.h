// The normalized comparison of an operation's two snapshots (setup-svc.json and
// metadata-service.json): each snapshot's tables made comparable (a set of column names and a
// set of canonical row texts per table name), then compared table by table over the operation's
// required tables into the normalized-diff.json record. Pure: reads no file, never throws.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay {

struct ComparableTable {
  std::set<std::string> Columns;
  std::set<std::string> Rows;
};

// Table name (trimmed, lower-cased) -> comparable table.
using ComparableTables = std::map<std::string, ComparableTable>;

// The tables of a snapshot object: those under "tableSnapshots", "snapshots",
// "metadataSnapshots", "tables", "metadataTables", then those found the same way inside the
// objects under "totals", "summary", "result", "evidence", "snapshot"; a later source replaces a
// same-named table. Within one unnamed object, entries are visited in ascending key order, so of
// two keys naming the same table the later key is kept.
ComparableTables ComparableSnapshotTables(const nlohmann::json& snapshot);

// One table object: columns from the first present of the column keys (even when null), rows
// from the first present of the row keys.
ComparableTable ComparableSnapshotTable(const nlohmann::json& table);

// The canonical text of one row: compact JSON, keys ascending at every level, an integral number
// written as its integer text (1 and 1.0 agree) and integers kept exact.
std::string CanonicalRow(const nlohmann::json& row);

// The members of `a` that `b` lacks, ascending.
StringList DiffMissingStrings(const std::set<std::string>& a, const std::set<std::string>& b);

struct DiffTableResult {
  std::string table;  // as the catalog lists it
  std::string status;
  int64_t missingRows = 0;
  int64_t unexpectedRows = 0;
  int64_t mismatchedValues = 0;
  StringList missingColumns;     // left out when empty
  StringList unexpectedColumns;  // left out when empty
};

struct DiffTotals {
  int64_t missingRows = 0;
  int64_t unexpectedRows = 0;
  int64_t mismatchedValues = 0;
  int64_t differences = 0;
  int64_t failed = 0;
};

// normalized-diff.json, fields in this order.
struct DiffArtifact {
  std::string status;
  std::string project;
  std::string contractVersion;
  std::string contractFingerprint;
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string generatedAt;
  DiffTotals totals;
  std::optional<std::vector<DiffTableResult>> tables;  // null without required tables
};

nlohmann::ordered_json toJSON(const DiffTableResult& table);
nlohmann::ordered_json toJSON(const DiffArtifact& artifact);

// The diff of the two snapshot objects over `tables` (blank names skipped); `generatedAt` read
// once from the clock.
DiffArtifact CompareSnapshotArtifacts(std::string_view project, std::string_view domain,
                                      std::string_view operation, const StringList& tables,
                                      const nlohmann::json& setupSvc, const nlohmann::json& metadataService);

}  // namespace vellora::livereplay
