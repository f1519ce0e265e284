#include "livereplay/diff/compare.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/bigint.h"
#include "base/clock.h"
#include "base/timefmt.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "livereplay/contract/identity.h"
#include "metadata/values.h"

namespace vellora::livereplay {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 5> kTableSources = {"tableSnapshots", "snapshots", "metadataSnapshots",
                                                           "tables", "metadataTables"};
constexpr std::array<std::string_view, 5> kNestedSources = {"totals", "summary", "result", "evidence",
                                                            "snapshot"};
constexpr std::array<std::string_view, 3> kNameKeys = {"table", "tableName", "name"};
constexpr std::array<std::string_view, 6> kColumnKeys = {"columns",        "fields",      "requiredColumns",
                                                         "requiredFields", "primaryKeys", "keyColumns"};
constexpr std::array<std::string_view, 8> kRowKeys = {"rows",        "records", "sampleRows", "readbackRows",
                                                      "queriedRows", "before",  "after",      "changes"};

std::string TableKey(std::string_view name) { return base::ToLower(base::TrimSpace(name)); }

template <size_t N>
const Json* FirstPresent(const Json& object, const std::array<std::string_view, N>& keys) {
  for (std::string_view key : keys) {
    auto it = object.find(key);
    if (it != object.end()) return &*it;
  }
  return nullptr;
}

void Store(ComparableTables& into, std::string_view name, const Json& table) {
  ComparableTable t = ComparableSnapshotTable(table);
  if (t.Columns.empty() && t.Rows.empty()) return;
  into[TableKey(name)] = std::move(t);
}

void Collect(ComparableTables& into, const Json& value) {
  if (value.is_array()) {
    for (const Json& element : value) Collect(into, element);
    return;
  }
  if (!value.is_object()) return;
  std::string name;
  for (std::string_view key : kNameKeys) {
    name = metadata::stringValue(value, key);
    if (!name.empty()) break;
  }
  if (!name.empty()) {
    Store(into, name, value);
    return;
  }
  // nlohmann's map visits keys in ascending order, so of two keys naming one table the later wins.
  for (const auto& [key, table] : value.items())
    if (table.is_object()) Store(into, key, table);
}

// An integral double is written as its integer text, so 1.0 and 1, or 1e21 and its digits, agree.
Json Canonical(const Json& value) {
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return value;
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

bool HasFloat(const Json& value) {
  if (value.is_number_float()) return true;
  if (!value.is_structured()) return false;
  for (const Json& element : value)
    if (HasFloat(element)) return true;
  return false;
}

std::string ColumnText(const Json& value) {
  if (value.is_null()) return "<nil>";
  return metadata::stringValue(value);
}

void AddColumn(std::set<std::string>& columns, std::string text) {
  text = base::TrimSpace(text);
  if (!text.empty()) columns.insert(std::move(text));
}

int64_t CountMissing(const std::set<std::string>& a, const std::set<std::string>& b) {
  int64_t n = 0;
  for (const std::string& s : a) n += b.contains(s) ? 0 : 1;
  return n;
}

}  // namespace

ComparableTable ComparableSnapshotTable(const Json& table) {
  ComparableTable t;
  if (!table.is_object()) return t;
  if (const Json* columns = FirstPresent(table, kColumnKeys)) {
    if (columns->is_array()) {
      for (const Json& c : *columns)
        AddColumn(t.Columns, c.is_string() ? c.get<std::string>() : ColumnText(c));
    } else if (columns->is_object()) {
      for (const auto& [key, unused] : columns->items()) AddColumn(t.Columns, key);
    } else if (columns->is_string()) {
      AddColumn(t.Columns, columns->get<std::string>());
    }
  }
  if (const Json* rows = FirstPresent(table, kRowKeys)) {
    if (rows->is_array() || rows->is_object()) {
      for (const Json& row : *rows) t.Rows.insert(CanonicalRow(row));
    }
  }
  return t;
}

ComparableTables ComparableSnapshotTables(const Json& snapshot) {
  ComparableTables tables;
  if (!snapshot.is_object()) return tables;
  for (std::string_view key : kTableSources) {
    auto it = snapshot.find(key);
    if (it != snapshot.end()) Collect(tables, *it);
  }
  for (std::string_view key : kNestedSources) {
    auto it = snapshot.find(key);
    if (it == snapshot.end() || !it->is_object()) continue;
    for (auto& [name, table] : ComparableSnapshotTables(*it)) tables[name] = std::move(table);
  }
  return tables;
}

std::string CanonicalRow(const Json& row) {
  // Most rows hold no fractional-form number: those are written as they are, without a copy.
  return HasFloat(row) ? jsonx::Marshal(Canonical(row)) : jsonx::Marshal(row);
}

StringList DiffMissingStrings(const std::set<std::string>& a, const std::set<std::string>& b) {
  StringList missing;
  for (const std::string& s : a)
    if (!b.contains(s)) missing.push_back(s);
  return missing;
}

nlohmann::ordered_json toJSON(const DiffTableResult& table) {
  nlohmann::ordered_json j = {{"table", table.table},
                              {"status", table.status},
                              {"missingRows", table.missingRows},
                              {"unexpectedRows", table.unexpectedRows},
                              {"mismatchedValues", table.mismatchedValues}};
  if (!table.missingColumns.empty()) j["missingColumns"] = table.missingColumns;
  if (!table.unexpectedColumns.empty()) j["unexpectedColumns"] = table.unexpectedColumns;
  return j;
}

nlohmann::ordered_json toJSON(const DiffArtifact& a) {
  nlohmann::ordered_json tables = nullptr;
  if (a.tables) {
    tables = nlohmann::ordered_json::array();
    for (const auto& t : *a.tables) tables.push_back(toJSON(t));
  }
  return {{"status", a.status},
          {"project", a.project},
          {"contractVersion", a.contractVersion},
          {"contractFingerprint", a.contractFingerprint},
          {"domain", a.domain},
          {"operation", a.operation},
          {"artifactType", a.artifactType},
          {"generatedAt", a.generatedAt},
          {"totals",
           {{"missingRows", a.totals.missingRows},
            {"unexpectedRows", a.totals.unexpectedRows},
            {"mismatchedValues", a.totals.mismatchedValues},
            {"differences", a.totals.differences},
            {"failed", a.totals.failed}}},
          {"tables", std::move(tables)},
          {"normalization",
           {{"dynamicValues", "source snapshots must already contain normalized stable values"},
            {"rowOrder", "ignored; rows are compared by canonical JSON value"}}}};
}

DiffArtifact CompareSnapshotArtifacts(std::string_view project, std::string_view domain,
                                      std::string_view operation, const StringList& tables,
                                      const Json& setupSvc, const Json& metadataService) {
  DiffArtifact a;
  a.project = project;
  a.contractVersion = kSetupSvcLiveReplayContractVersion;
  a.contractFingerprint = ExpectedContractFingerprint();
  a.domain = domain;
  a.operation = operation;
  a.artifactType = "normalized-diff";
  a.generatedAt = base::FormatRFC3339(base::Now());
  const ComparableTables source = ComparableSnapshotTables(setupSvc);
  const ComparableTables target = ComparableSnapshotTables(metadataService);
  auto found = [](const ComparableTables& map, const std::string& key) -> const ComparableTable* {
    auto it = map.find(key);
    return it == map.end() || (it->second.Columns.empty() && it->second.Rows.empty()) ? nullptr : &it->second;
  };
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
      r.missingRows = CountMissing(s->Rows, t->Rows);
      r.unexpectedRows = CountMissing(t->Rows, s->Rows);
      r.mismatchedValues = static_cast<int64_t>(r.missingColumns.size() + r.unexpectedColumns.size());
    } else {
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

}  // namespace vellora::livereplay
