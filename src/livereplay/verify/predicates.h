// What inside a live replay evidence artifact counts as proof: the tables a snapshot or a readback
// really covers, whether a normalized diff, a readback or a cleanup reports itself clean, whether
// readback relationships were verified. Each predicate looks under its accepted keys and then
// inside its accepted wrapper objects, at any depth, so the same proof may be written flat or
// grouped under "summary", "result" and the like; what a value must hold to count is strict.
//
// All are pure functions of decoded JSON; records built in memory are judged as their JSON form.
// Walks stop at jsonx::kMaxDepth levels, so a value nested deeper than any file the reader
// accepts proves nothing beyond that level instead of exhausting the stack.
#pragma once

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::verify {

// Tables named by a set: each trimmed and lower-cased, never empty; iterated ascending.
using TableSet = std::set<std::string>;

// The fifteen clean counters of a query-readback artifact, in the order artifacts list them.
inline constexpr std::string_view kReadbackCounters[] = {"missingFields",
                                                         "missingRelationships",
                                                         "missingRows",
                                                         "missingColumns",
                                                         "missingValues",
                                                         "mismatchedFields",
                                                         "mismatchedRelationships",
                                                         "mismatchedRows",
                                                         "mismatchedColumns",
                                                         "mismatchedValues",
                                                         "brokenRelationships",
                                                         "unreadableRelationships",
                                                         "errors",
                                                         "failures",
                                                         "blockingIssues"};

// The three value tests.
// Snapshot and readback table detail: a non-blank text, a number above zero, a non-empty array or
// object; never null or a boolean.
bool HasMeaningfulSnapshotValue(const nlohmann::json& value);
bool HasMeaningfulReadbackTableValue(const nlohmann::json& value);
// Evidence: as above, but any number and any boolean count.
bool HasMeaningfulEvidenceValue(const nlohmann::json& value);
// A counter is dirty unless it is null, zero, or an empty array or object (any text is dirty).
bool CounterIsDirty(const nlohmann::json& value);

// The trimmed text form (StringValue) of the first of `keys` in `object` whose text form is not
// empty; "" when none or when `object` is no object.
std::string FirstText(const nlohmann::json& object, std::span<const std::string_view> keys);
std::string FirstText(const nlohmann::json& object, std::initializer_list<std::string_view> keys);

bool DiffHasCleanEvidence(const nlohmann::json& artifact);
bool DiffIsClean(const nlohmann::json& artifact);
bool ReadbackHasCleanEvidence(const nlohmann::json& artifact);
bool ReadbackIsComplete(const nlohmann::json& artifact);
bool ReadbackHasStructureEvidence(const nlohmann::json& artifact);
bool ReadbackHasRelationshipEvidence(const nlohmann::json& artifact);
bool ReadbackHasFailedRelationshipEvidence(const nlohmann::json& artifact);
bool CleanupHasCleanResidualEvidence(const nlohmann::json& artifact);
bool CleanupIsComplete(const nlohmann::json& artifact);
bool CleanupHasResidualEvidence(const nlohmann::json& artifact);
bool HasSnapshotRowEvidence(const nlohmann::json& object);
bool HasSnapshotColumnEvidence(const nlohmann::json& object);
bool HasReadbackRowEvidence(const nlohmann::json& object);
bool HasReadbackFieldEvidence(const nlohmann::json& object);

// A readback detail key with a meaningful value, else a detail wrapper that is itself meaningful
// (not looked into).
bool HasMeaningfulReadbackTableDetail(const nlohmann::json& object);

// The tables an artifact covers with the detail each set asks for. An array of plain table
// names covers nothing.
TableSet SnapshotTableSet(const nlohmann::json& artifact);
TableSet ReadbackTableSet(const nlohmann::json& artifact);
TableSet ReadbackRowTableSet(const nlohmann::json& artifact);
TableSet ReadbackFieldTableSet(const nlohmann::json& artifact);

// The coverage reporters: nothing without required tables; the empty code when the set is empty;
// else the prefix and the required tables the set lacks (catalog spelling and order, ","
// joined); at most one code each.
contract::StringList SnapshotTableFailures(const nlohmann::json& artifact,
                                           const contract::StringList& required, std::string_view label);
contract::StringList ReadbackTableFailures(const nlohmann::json& artifact,
                                           const contract::StringList& required);
contract::StringList ReadbackRowFailures(const nlohmann::json& artifact,
                                         const contract::StringList& required);
contract::StringList ReadbackFieldFailures(const nlohmann::json& artifact,
                                           const contract::StringList& required);

// The members of `set` that `other` lacks, ascending.
contract::StringList MissingTableSetItems(const TableSet& set, const TableSet& other);

// Nothing unless both sets have members; then "snapshotTableSetMismatch:metadataServiceMissingTables="
// with what the setup-svc set has alone, then "...:setupSvcMissingTables=" with what the
// MetadataService set has alone (each ascending, "," joined, only when not empty).
contract::StringList SnapshotTableSetPairFailures(const TableSet& setup_svc,
                                                  const TableSet& metadata_service);

// "queryReadbackRelationshipEvidenceNotPassed" when any relationship status anywhere failed,
// else nothing when a relationship was proven, else "queryReadbackMissingRelationshipEvidence".
contract::StringList ReadbackRelationshipFailures(const nlohmann::json& artifact);

// A relationship object or anything holding one at any depth that proves a relationship: a
// passed status with an identity or structure, or a source, a target and a field.
bool HasPassedRelationshipEvidence(const nlohmann::json& value);
bool RelationshipStatusPassed(const nlohmann::json& object);
std::string RelationshipIdentity(const nlohmann::json& object);
bool HasStructuralRelationshipEvidence(const nlohmann::json& object);
// An object at any depth whose first relationship status is present and not a passed word.
bool RelationshipValueHasFailedStatus(const nlohmann::json& value);

}  // namespace vellora::livereplay::verify
