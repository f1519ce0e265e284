/*
 * Judges parsed evidence artifacts by looking for known key names, first on an object itself and
 * then inside known wrapper objects. AnySearch answers whether some value meets a test,
 * CleanSearch whether no counter is dirty; these are separate questions, because an artifact
 * without counters is also clean. Table coverage takes another path: a TableSetRule says where
 * tables are listed and what detail counts, the walk gathers normalized names into a TableSet, and
 * CoverageFailures turns the required tables it lacks into failure codes. Relationship values get
 * two recursive walks of their own, one for proof and one for failed statuses. The functions keep
 * no state between calls and only read the artifact.
 */
#include "livereplay/verify/predicates.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>
#include <span>

#include "base/bigint.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/identity.h"
#include "metadata/values.h"

namespace vellora::livereplay::verify {
namespace {

using nlohmann::json;
using Keys = std::span<const std::string_view>;

// One list serves two questions: DiffHasCleanEvidence accepts the mere presence of a key, and
// DiffIsClean refuses a dirty value under it. Adding a key therefore widens both what counts as
// evidence and what can fail a diff.
constexpr std::string_view kDiffCounters[] = {"missingRows",
                                              "missingColumns",
                                              "missingValues",
                                              "unexpectedRows",
                                              "unexpectedColumns",
                                              "unexpectedValues",
                                              "mismatchedRows",
                                              "mismatchedColumns",
                                              "mismatchedValues",
                                              "failedRows",
                                              "failedColumns",
                                              "failedValues",
                                              "differences",
                                              "diffs",
                                              "errors",
                                              "failures",
                                              "blockingIssues"};
// The search goes down only through these keys, and the same list applies at each level: a counter
// in "result" inside "summary" is reached, one under an unlisted key is not seen.
constexpr std::string_view kDiffWrappers[] = {"totals", "summary",    "result",        "evidence",
                                              "diff",   "comparison", "normalizedDiff"};
constexpr std::string_view kReadbackWrappers[] = {"totals",         "summary",     "result",
                                                  "evidence",       "readback",    "query",
                                                  "readbackChecks", "shapeChecks", "structureChecks"};
constexpr std::string_view kStructureKeys[] = {
    "requiredFields", "requiredColumns", "readbackFields", "queryFields", "selectedFields", "columns",
    "fields",         "primaryKeys",     "keyColumns",     "queryShape",  "readbackShape"};
constexpr std::string_view kStructureWrappers[] = {
    "totals", "summary",        "result",      "evidence",    "readback",
    "query",  "readbackChecks", "shapeChecks", "fieldChecks", "structureChecks"};
constexpr std::string_view kRelationshipKeys[] = {"relationships",
                                                  "readbackRelationships",
                                                  "relationshipChecks",
                                                  "relationshipGraph",
                                                  "relationshipEdges",
                                                  "joinChecks",
                                                  "joins",
                                                  "foreignKeys",
                                                  "referenceFields",
                                                  "dependencyEdges"};
// The cleanup placeholder asks for its counters under "residuals" as "remaining", "residual" and
// "orphan", and names "deleted" and "removed" as evidence; the keys after the first row of each
// list read that spelling, so a capture filled from the placeholder and one written with the row
// keys both count.
constexpr std::string_view kResidualCounters[] = {"remainingRows",   "remainingRecords", "residualRows",
                                                  "residualRecords", "orphanRows",       "orphanRecords",
                                                  "errors",          "failures",         "blockingIssues",
                                                  "remaining",       "residual",         "orphan"};
// The general counters "errors", "failures" and "blockingIssues" are not among these keys.
// {"errors": 0} therefore satisfies CleanupHasCleanResidualEvidence but not
// CleanupHasResidualEvidence, which wants a key about deleted or leftover rows.
constexpr std::string_view kCleanupEvidenceKeys[] = {
    "cleanupChecks", "cleanupResults",   "deletedRows",         "deletedRecords",
    "removedRows",   "removedRecords",   "verifiedDeletedRows", "verifiedDeletedRecords",
    "remainingRows", "remainingRecords", "residualRows",        "residualRecords",
    "orphanRows",    "orphanRecords",    "deleted",             "removed",
    "remaining",     "residual",         "orphan"};
constexpr std::string_view kCleanupWrappers[] = {"totals",        "summary",        "result",   "evidence", "cleanup",
                                                 "cleanupChecks", "cleanupResults", "residuals"};
constexpr std::string_view kSnapshotTableKeys[] = {"tableSnapshots", "snapshots", "metadataSnapshots",
                                                   "tables", "metadataTables"};
constexpr std::string_view kSnapshotWrappers[] = {"totals", "summary", "result", "evidence", "snapshot"};
constexpr std::string_view kSnapshotRowKeys[] = {
    "rows",      "records",     "sampleRows",  "readbackRows",  "queriedRows",  "beforeRows", "afterRows",
    "deltaRows", "matchedRows", "createdRows", "updatedRows",   "deletedRows",  "before",     "after",
    "diff",      "changes",     "changeCount", "mutationCount", "mutationTypes"};
constexpr std::string_view kSnapshotColumnKeys[] = {"columns",         "fields",      "requiredColumns",
                                                    "requiredFields",  "primaryKeys", "keyColumns",
                                                    "selectedColumns", "diffColumns", "changedColumns"};
constexpr std::string_view kReadbackTableKeys[] = {"readbackTables", "queriedTables", "metadataTables",
                                                   "tableCoverage",  "tableReadback", "tableChecks"};
constexpr std::string_view kReadbackDetailKeys[] = {"rowCount",
                                                    "rows",
                                                    "records",
                                                    "columns",
                                                    "fields",
                                                    "requiredFields",
                                                    "readbackFields",
                                                    "relationships",
                                                    "requiredRelationships",
                                                    "readbackRelationships",
                                                    "queryFields",
                                                    "shapeChecks",
                                                    "fieldChecks",
                                                    "relationshipChecks"};
constexpr std::string_view kReadbackRowKeys[] = {"rows",        "records",      "sampleRows",
                                                 "rowSamples",  "readbackRows", "queriedRows",
                                                 "matchedRows", "resultRows",   "tableRows"};
constexpr std::string_view kReadbackFieldKeys[] = {"columns",        "fields",      "requiredFields",
                                                   "readbackFields", "queryFields", "selectedFields",
                                                   "primaryKeys",    "fieldChecks", "shapeChecks"};
// Used in two ways: as wrappers to search inside for row and field evidence, and as plain keys in
// HasMeaningfulReadbackTableDetail, where a non-empty value is enough by itself.
constexpr std::string_view kDetailWrappers[] = {"snapshot", "evidence", "result", "readback", "query"};

// Past this many levels a walk stops: what lies deeper proves nothing (and is never clean).
constexpr size_t kDepthBound = jsonx::kMaxDepth;

// A key that holds JSON null gives a pointer to that null; nullptr means the key is absent or the
// value is no object. The pointer points into `object` and must not outlive it.
const json* PredicateMember(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Sign of a number: -1, 0 or 1 (integers beyond 64 bits are never zero).
int NumberSign(const json& value) {
  // Has to come first: IsNumber tests big integers apart from the JSON number kinds, and
  // get<double>() at the end throws on a value such as a string or an object.
  if (base::IsBigInteger(value)) return base::BigIntegerText(value).starts_with('-') ? -1 : 1;
  // Tested before the signed case because is_number_integer() is also true for unsigned values.
  // Read as int64_t, 18446744073709551615 would become -1 and change its sign.
  if (value.is_number_unsigned()) return value.get<uint64_t>() == 0 ? 0 : 1;
  if (value.is_number_integer()) {
    int64_t n = value.get<int64_t>();
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
  }
  double d = value.get<double>();
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

bool IsNumber(const json& value) { return value.is_number() || base::IsBigInteger(value); }

// The value must be a string, since get_ref throws on another type; callers test is_string()
// first.
bool Blank(const json& text) { return base::TrimSpace(text.get_ref<const std::string&>()).empty(); }

// The test for counters where having the key is the evidence: 0, an empty array and null are
// accepted too. Whether the value is good is left to CleanSearch.
bool Present(const json&) { return true; }

using Test = bool (*)(const json&);

// True when `test` holds for the value at one of `keys`, else in one of the wrapper objects.
bool AnySearch(const json& object, Keys keys, Test test, Keys wrappers, size_t depth = 0) {
  if (!object.is_object() || depth > kDepthBound) return false;
  for (std::string_view key : keys) {
    if (const json* v = PredicateMember(object, key); v != nullptr && test(*v)) return true;
  }
  // A key whose value failed the test does not end the search. For HasReadbackRowEvidence,
  // {"rows": [], "result": {"rows": [1]}} fails on the outer "rows" and still succeeds on the
  // inner one.
  for (std::string_view key : wrappers) {
    const json* w = PredicateMember(object, key);
    if (w != nullptr && w->is_object() && AnySearch(*w, keys, test, wrappers, depth + 1)) return true;
  }
  return false;
}

// False when a counter here or in a wrapper object at any depth is dirty.
bool CleanSearch(const json& object, Keys counters, Keys wrappers, size_t depth = 0) {
  if (depth > kDepthBound) return false;
  for (std::string_view key : counters) {
    if (const json* v = PredicateMember(object, key); v != nullptr && CounterIsDirty(*v)) return false;
  }
  for (std::string_view key : wrappers) {
    const json* w = PredicateMember(object, key);
    // One dirty wrapper decides, however clean its neighbours are: for a diff, {"summary":
    // {"errors": 0}, "result": {"errors": 2}} is refused.
    if (w != nullptr && w->is_object() && !CleanSearch(*w, counters, wrappers, depth + 1)) return false;
  }
  // Also reached when no counter was found and when the value is no object, so true means that
  // nothing dirty was seen, not that something was counted.
  return true;
}

// Table names have to pass through here on both sides of a comparison, else " Orders " in an
// artifact would not match a required "orders".
std::string PredicateKey(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

// The two key lists are views, so the arrays behind them must outlive the rule; the constants
// above do. `detail` decides whether a listed table has enough content to be counted.
struct TableSetRule {
  Keys tableKeys;
  Keys wrappers;
  Test detail;
};

// Reads three shapes of table list: an array of entries, one object that names its table, and an
// object whose keys are the table names. The array elements may themselves have either object
// shape.
void CollectTables(const json& value, const TableSetRule& rule, TableSet& set, size_t depth) {
  if (depth > kDepthBound) return;
  if (value.is_array()) {
    for (const json& element : value) CollectTables(element, rule, set, depth + 1);
    return;
  }
  // A bare string in a table list ends here and adds nothing: a name without detail does not count
  // as coverage.
  if (!value.is_object()) return;
  std::string name = FirstText(value, {"table", "tableName", "name"});
  if (!name.empty()) {
    if (rule.detail(value)) set.insert(PredicateKey(name));
    // An object with a name is taken as one table even when its detail falls short; its members
    // are not then tried as tables, or a member such as "result" could be filed as a table name.
    return;
  }
  // Without a name, the keys are the names: {"Orders": {"rows": [1]}} adds "orders" under the row
  // rule. Members that are not objects are passed over.
  for (const auto& [key, entry] : value.items()) {
    std::string table = PredicateKey(key);
    if (!table.empty() && entry.is_object() && rule.detail(entry)) set.insert(std::move(table));
  }
}

// Unlike AnySearch this does not stop at the first hit. Tables from each listed key and wrapper
// are joined into one set, so coverage may be spread over several places in an artifact.
void BuildTableSet(const json& object, const TableSetRule& rule, TableSet& set, size_t depth) {
  if (!object.is_object() || depth > kDepthBound) return;
  for (std::string_view key : rule.tableKeys) {
    if (const json* v = PredicateMember(object, key)) CollectTables(*v, rule, set, depth + 1);
  }
  for (std::string_view key : rule.wrappers) {
    const json* w = PredicateMember(object, key);
    if (w != nullptr && w->is_object()) BuildTableSet(*w, rule, set, depth + 1);
  }
}

TableSet CollectTableSet(const json& artifact, const TableSetRule& rule) {
  TableSet set;
  BuildTableSet(artifact, rule, set, 0);
  return set;
}

bool SnapshotDetail(const json& object, size_t depth) {
  if (!object.is_object() || depth > kDepthBound) return false;
  // Rows and columns must be found on the same object. {"rows": [1], "result": {"columns":
  // ["id"]}} fails, because neither the outer object nor "result" has both.
  if (HasSnapshotRowEvidence(object) && HasSnapshotColumnEvidence(object)) return true;
  // A change summary can stand in for the columns: {"changeCount": 3, "mutationTypes": ["insert"]}
  // is enough. With a count of 0 it is not, since only a number above zero is meaningful here.
  const json* count = PredicateMember(object, "changeCount");
  const json* types = PredicateMember(object, "mutationTypes");
  if (count != nullptr && types != nullptr && HasMeaningfulSnapshotValue(*count) &&
      HasMeaningfulSnapshotValue(*types))
    return true;
  for (std::string_view key : {"snapshot", "evidence", "result"}) {
    const json* w = PredicateMember(object, key);
    if (w != nullptr && w->is_object() && SnapshotDetail(*w, depth + 1)) return true;
  }
  return false;
}

bool SnapshotDetailTest(const json& object) { return SnapshotDetail(object, 0); }

const TableSetRule kSnapshotRule{kSnapshotTableKeys, kSnapshotWrappers, SnapshotDetailTest};
// The three readback rules walk the same places and differ only in the detail they ask for.
// {"readbackTables": [{"name": "orders", "rowCount": 3}]} puts "orders" in the readback set but
// not in the row set, as "rowCount" is not a row key.
const TableSetRule kReadbackRule{kReadbackTableKeys, kReadbackWrappers, HasMeaningfulReadbackTableDetail};
const TableSetRule kReadbackRowRule{kReadbackTableKeys, kReadbackWrappers, HasReadbackRowEvidence};
const TableSetRule kReadbackFieldRule{kReadbackTableKeys, kReadbackWrappers, HasReadbackFieldEvidence};

// Gives at most one code, however many tables are missing.
contract::StringList CoverageFailures(const TableSet& set, const contract::StringList& required,
                                      std::string empty_code, std::string_view prefix) {
  if (required.empty()) return {};
  // With no table found at all, a single general code replaces a list that would only repeat the
  // requirement.
  if (set.empty()) return {std::move(empty_code)};
  contract::StringList missing;
  for (const std::string& table : required) {
    std::string key = PredicateKey(table);
    // Compared in normalized form but reported as the requirement spells it; a blank required name
    // is ignored. Required "Orders" and "Items" against a set holding "orders" gives the prefix
    // followed by "Items".
    if (!key.empty() && !set.contains(key)) missing.push_back(table);
  }
  if (missing.empty()) return {};
  return {fmt::format("{}{}", prefix, fmt::join(missing, ","))};
}

bool PassedRelationship(const json& value, size_t depth) {
  if (depth > kDepthBound) return false;
  if (value.is_object()) {
    // Naming both ends and the field is enough without a status. A failed status does not stop
    // this test either, which is why ReadbackRelationshipFailures looks for failures first.
    if (RelationshipStatusPassed(value) || HasStructuralRelationshipEvidence(value)) return true;
  } else if (!value.is_array()) {
    return false;
  }
  // Iterating an object yields its member values, so checks filed by name are reached just like
  // checks in an array. One passing entry is enough.
  for (const json& child : value) {
    if (PassedRelationship(child, depth + 1)) return true;
  }
  return false;
}

bool FailedRelationship(const json& value, size_t depth) {
  if (depth > kDepthBound) return false;
  if (value.is_object()) {
    std::string status = FirstText(
        value, {"status", "checkStatus", "relationshipStatus", "verificationStatus", "resultStatus"});
    // A missing status is no failure, but a text that PassedStatus does not accept is. A passed
    // status does not end the walk, so a failed check nested under a passed parent is still found.
    if (!status.empty() && !contract::PassedStatus(status)) return true;
  } else if (!value.is_array()) {
    return false;
  }
  for (const json& child : value) {
    if (FailedRelationship(child, depth + 1)) return true;
  }
  return false;
}

}  // namespace

// The strict test, for evidence that something was there: zero, negative numbers, booleans, null,
// blank text and empty containers all count as nothing. A "rows" value of 0 therefore proves no
// rows.
bool HasMeaningfulSnapshotValue(const json& value) {
  if (value.is_string()) return !Blank(value);
  if (IsNumber(value)) return NumberSign(value) > 0;
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

bool HasMeaningfulReadbackTableValue(const json& value) { return HasMeaningfulSnapshotValue(value); }

bool HasMeaningfulEvidenceValue(const json& value) {
  if (value.is_string()) return !Blank(value);
  // Zero and false count here, unlike in HasMeaningfulSnapshotValue: for cleanup, "remainingRows":
  // 0 is the very statement being looked for.
  if (IsNumber(value) || value.is_boolean()) return true;
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

// Only the number zero, null and an empty array or object are clean. Text is dirty whatever it
// says, even "0", and so are both booleans and negative numbers; a counter must be a count or a
// list.
bool CounterIsDirty(const json& value) {
  if (value.is_string() || value.is_boolean()) return true;
  if (IsNumber(value)) return NumberSign(value) != 0;
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

// The order of `keys` is the order of preference, and a key whose text comes back empty gives way
// to the next one.
std::string FirstText(const json& object, std::span<const std::string_view> keys) {
  for (std::string_view key : keys) {
    if (std::string text = metadata::StringValue(object, key); !text.empty()) return text;
  }
  return "";
}

// Lets callers write the keys in braces. The span only views the list, which lives until the end
// of the call, so it must not be stored.
std::string FirstText(const json& object, std::initializer_list<std::string_view> keys) {
  return FirstText(object, std::span<const std::string_view>(keys.begin(), keys.size()));
}

bool DiffHasCleanEvidence(const json& artifact) {
  return AnySearch(artifact, kDiffCounters, Present, kDiffWrappers);
}
bool DiffIsClean(const json& artifact) { return CleanSearch(artifact, kDiffCounters, kDiffWrappers); }
bool ReadbackHasCleanEvidence(const json& artifact) {
  return AnySearch(artifact, kReadbackCounters, Present, kReadbackWrappers);
}
// Says only that no counter is dirty. Which tables, rows and fields were read back is judged
// separately by the Readback...Failures functions.
bool ReadbackIsComplete(const json& artifact) {
  return CleanSearch(artifact, kReadbackCounters, kReadbackWrappers);
}
bool ReadbackHasStructureEvidence(const json& artifact) {
  return AnySearch(artifact, kStructureKeys, HasMeaningfulEvidenceValue, kStructureWrappers);
}
// The two relationship questions can both be true for one artifact, for instance with one passed
// and one failed check in "joins"; ReadbackRelationshipFailures decides which prevails.
bool ReadbackHasRelationshipEvidence(const json& artifact) {
  return AnySearch(artifact, kRelationshipKeys, HasPassedRelationshipEvidence, kReadbackWrappers);
}
bool ReadbackHasFailedRelationshipEvidence(const json& artifact) {
  return AnySearch(artifact, kRelationshipKeys, RelationshipValueHasFailedStatus, kReadbackWrappers);
}
bool CleanupHasCleanResidualEvidence(const json& artifact) {
  return AnySearch(artifact, kResidualCounters, Present, kCleanupWrappers);
}
bool CleanupIsComplete(const json& artifact) {
  return CleanSearch(artifact, kResidualCounters, kCleanupWrappers);
}
bool CleanupHasResidualEvidence(const json& artifact) {
  return AnySearch(artifact, kCleanupEvidenceKeys, HasMeaningfulEvidenceValue, kCleanupWrappers);
}
bool HasSnapshotRowEvidence(const json& object) {
  // No wrappers are given, so only the object's own keys count. SnapshotDetail goes down the
  // wrappers itself, which lets it insist on rows and columns at one level.
  return AnySearch(object, kSnapshotRowKeys, HasMeaningfulSnapshotValue, {});
}
bool HasSnapshotColumnEvidence(const json& object) {
  return AnySearch(object, kSnapshotColumnKeys, HasMeaningfulSnapshotValue, {});
}
bool HasReadbackRowEvidence(const json& object) {
  return AnySearch(object, kReadbackRowKeys, HasMeaningfulSnapshotValue, kDetailWrappers);
}
bool HasReadbackFieldEvidence(const json& object) {
  return AnySearch(object, kReadbackFieldKeys, HasMeaningfulSnapshotValue, kDetailWrappers);
}

// Looks one level deep and asks for a single non-empty member. The wrapper keys are tested like
// the others, so {"result": {"rowCount": 0}} counts because "result" is not empty, although
// {"rowCount": 0} alone does not.
bool HasMeaningfulReadbackTableDetail(const json& object) {
  for (Keys keys : {Keys(kReadbackDetailKeys), Keys(kDetailWrappers)}) {
    for (std::string_view key : keys) {
      const json* v = PredicateMember(object, key);
      if (v != nullptr && HasMeaningfulReadbackTableValue(*v)) return true;
    }
  }
  return false;
}

TableSet SnapshotTableSet(const json& artifact) { return CollectTableSet(artifact, kSnapshotRule); }
TableSet ReadbackTableSet(const json& artifact) { return CollectTableSet(artifact, kReadbackRule); }
TableSet ReadbackRowTableSet(const json& artifact) { return CollectTableSet(artifact, kReadbackRowRule); }
TableSet ReadbackFieldTableSet(const json& artifact) { return CollectTableSet(artifact, kReadbackFieldRule); }

contract::StringList SnapshotTableFailures(const json& artifact, const contract::StringList& required,
                                           std::string_view label) {
  // CoverageFailures makes the same check; returning here saves walking the whole artifact when
  // nothing is required. The readback variants below do likewise.
  if (required.empty()) return {};
  return CoverageFailures(SnapshotTableSet(artifact), required, fmt::format("{}MissingTableEvidence", label),
                          fmt::format("{}MissingTables=", label));
}
contract::StringList ReadbackTableFailures(const json& artifact, const contract::StringList& required) {
  if (required.empty()) return {};
  return CoverageFailures(ReadbackTableSet(artifact), required, "queryReadbackMissingTableCoverage",
                          "queryReadbackMissingTables=");
}
contract::StringList ReadbackRowFailures(const json& artifact, const contract::StringList& required) {
  if (required.empty()) return {};
  return CoverageFailures(ReadbackRowTableSet(artifact), required, "queryReadbackMissingRowEvidence",
                          "queryReadbackMissingRowEvidenceTables=");
}
contract::StringList ReadbackFieldFailures(const json& artifact, const contract::StringList& required) {
  if (required.empty()) return {};
  return CoverageFailures(ReadbackFieldTableSet(artifact), required, "queryReadbackMissingFieldEvidence",
                          "queryReadbackMissingFieldEvidenceTables=");
}

// A one-way difference: names in `other` that `set` lacks are not reported, so a full comparison
// takes two calls with the arguments swapped. Both sets must hold normalized names.
contract::StringList MissingTableSetItems(const TableSet& set, const TableSet& other) {
  contract::StringList out;
  for (const std::string& table : set) {
    if (!other.contains(table)) out.push_back(table);
  }
  return out;
}

contract::StringList SnapshotTableSetPairFailures(const TableSet& setup_svc,
                                                  const TableSet& metadata_service) {
  contract::StringList codes;
  // Without tables on both sides there is nothing to compare, and each table of the other side
  // would be listed as missing. SnapshotTableFailures reports an empty set itself when tables are
  // required.
  if (setup_svc.empty() || metadata_service.empty()) return codes;
  // Each direction has its own code. Setup tables {a, b} against metadata service tables {b, c}
  // give metadataServiceMissingTables=a and then setupSvcMissingTables=c.
  if (auto missing = MissingTableSetItems(setup_svc, metadata_service); !missing.empty())
    codes.push_back(
        fmt::format("snapshotTableSetMismatch:metadataServiceMissingTables={}", fmt::join(missing, ",")));
  if (auto missing = MissingTableSetItems(metadata_service, setup_svc); !missing.empty())
    codes.push_back(
        fmt::format("snapshotTableSetMismatch:setupSvcMissingTables={}", fmt::join(missing, ",")));
  return codes;
}

contract::StringList ReadbackRelationshipFailures(const json& artifact) {
  // Must be asked before the search for proof: an entry with source, target and field counts as
  // proof even if its status failed, so the other order would hide the failure.
  if (ReadbackHasFailedRelationshipEvidence(artifact)) return {"queryReadbackRelationshipEvidenceNotPassed"};
  if (ReadbackHasRelationshipEvidence(artifact)) return {};
  return {"queryReadbackMissingRelationshipEvidence"};
}

bool HasPassedRelationshipEvidence(const json& value) { return PassedRelationship(value, 0); }

bool RelationshipStatusPassed(const json& object) {
  std::string status = FirstText(
      object, {"status", "checkStatus", "relationshipStatus", "verificationStatus", "resultStatus"});
  if (!contract::PassedStatus(status)) return false;
  // A passed status alone does not say what was checked. The object must also carry a name for the
  // check or describe the relationship by its ends and field.
  return !RelationshipIdentity(object).empty() || HasStructuralRelationshipEvidence(object);
}

std::string RelationshipIdentity(const json& object) {
  return FirstText(object, {"name", "relationship", "relationshipName", "check", "checkName", "key", "id"});
}

// All three parts are needed, each under one of its spellings. {"from": "orders", "to":
// "customers", "joinField": "customerId"} qualifies; without "joinField" it does not.
bool HasStructuralRelationshipEvidence(const json& object) {
  return !FirstText(object, {"source", "sourceTable", "from", "fromTable", "parent", "parentTable", "object",
                             "objectName"})
              .empty() &&
         !FirstText(object, {"target", "targetTable", "to", "toTable", "child", "childTable",
                             "referenceObject", "referenceTable"})
              .empty() &&
         !FirstText(object,
                    {"field", "fieldName", "referenceField", "lookupField", "foreignKey", "joinField"})
              .empty();
}

// False covers two cases, no status found and nothing but passed ones, so it is no proof that a
// relationship was checked.
bool RelationshipValueHasFailedStatus(const json& value) { return FailedRelationship(value, 0); }

}  // namespace vellora::livereplay::verify
