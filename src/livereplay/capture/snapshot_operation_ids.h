// Where the snapshot-from-changes stage finds the platform operation behind a capture record:
// the operation-id map built from a packet's id maps and result records and from the
// apply-result files and folders it names, the keys a record is looked up under, and the change
// list an operation answer or a record holds. Files and folders named by the packet are read only
// inside the project; unreadable or invalid files are skipped.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "livereplay/capture/records.h"
#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::capture {

// Normalised key -> trimmed operation id, and the refusals of packet-named paths outside the
// project ("packet: refusing to read <path>: outside <project>").
struct OperationIDMap {
  std::map<std::string, std::string> ids;
  contract::StringList blockingIssues;
};

// In this order: the apply capture's default result folder when the packet names no result
// folder (read only inside the project, skipped in silence when missing or leading out), the
// id-map objects ("operationIds", "operationIDs", "operationIdMap",
// "operationIDMap", "operationResultsByKey"; entries in ascending key order), the result
// records under "operationResults", "metadataServiceOperations", "applyResults", "results", the
// result files, then the result folders (walked in name order, subfolders included, symbolic
// links not followed, every "*.json" file in any letter case). A later pair replaces an
// earlier one. Relative `project` is taken from `cwd`.
OperationIDMap SnapshotFromChangesOperationIDs(std::string_view project, const nlohmann::json& packet,
                                               const std::string& cwd = "");

// The result files the packet names (single-text keys, then list keys), blank entries and
// "<nil>" dropped.
contract::StringList SnapshotFromChangesOperationResultPaths(const nlohmann::json& packet);
// The result folders, read the same way.
contract::StringList SnapshotFromChangesOperationResultDirs(const nlohmann::json& packet);

// Any JSON value in the file. Throws the read error, or "<path>: JSON file is invalid: <reason>".
nlohmann::json ReadJSONAnyFile(const std::string& path);

// domain/operation, domain:operation, domain/operation/type, domain:operation:type (when the
// domain and operation are not empty; an empty type reads "metadata-service"), then the target
// and the source path when not blank.
contract::StringList SnapshotFromChangesOperationIDCandidateKeys(std::string_view domain,
                                                                 std::string_view operation,
                                                                 std::string_view artifact_type,
                                                                 std::string_view source_path,
                                                                 std::string_view target_path);

// Trimmed, "\" read as "/", one leading "./" dropped, cleaned when it holds "/", lower-cased.
std::string SnapshotFromChangesOperationIDKey(std::string_view text);

// The id of the first of the record's candidate keys, then its "key", "operationKey",
// "artifactKey", "targetKey" texts, that the map holds; "" when none.
std::string SnapshotFromChangesLookupOperationID(const OperationIDMap& map, const nlohmann::json& record,
                                                 const CaptureRecordFields& fields);

// The changes a value holds: an array is the list itself; an object gives the first non-empty
// list of "changes", "operationChanges", "changeItems", then of the objects under
// "operationResponse", "operation", "metadataServiceOperation", "setupSvcOperation", "result",
// "response". nullopt when none.
std::optional<nlohmann::json> SnapshotFromChangesExtractChanges(const nlohmann::json& value);

}  // namespace vellora::livereplay::capture
