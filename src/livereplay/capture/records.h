// The capture records of a replay packet, worklist or capture batch: which JSON objects of the
// document say that an evidence artifact is to be captured (a setup-svc or metadata-service
// artifact type, a domain and an operation), the order in which the capture stages meet them,
// their fields, and the label that starts every blocking issue about one of them. Pure: nothing
// here reads a file, sends a request or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::capture {

// The fields of a record, each the first non-empty text form of its keys: domain ("domain",
// "vadorDomain", "metadataDomain") through NormalizeDomain; operation ("operation",
// "operationType", "action") lower-cased; artifact type ("artifactType", "artifact",
// "evidenceType") normalised; source path ("sourcePath", "suggestedSourcePath"); target path
// ("path", "targetPath", "evidencePath").
struct CaptureRecordFields {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string sourcePath;
  std::string targetPath;
};

CaptureRecordFields ReadCaptureRecord(const nlohmann::json& record);

// True for an object whose artifact type is "setup-svc" or "metadata-service" and whose domain
// and operation texts are not empty.
bool SnapshotFromChangesLooksLikeItem(const nlohmann::json& object);

// domain | operation | artifact type | path | source path (only when the path is empty).
std::string SnapshotFromChangesItemKey(const nlohmann::json& record);

// The records of `document`, depth first: the document itself when it is a record; otherwise
// the values of "artifacts", "artifactReplacementRecords", "records", "items", "operatorBatch",
// "batches", "queues" in that order (arrays element by element). A record is never searched
// inside, and a later record with the key of an earlier one is dropped. The pointers point into
// `document`.
std::vector<const nlohmann::json*> SnapshotFromChangesItems(const nlohmann::json& document);

// One record's line in a capture stage's report. JSON (ToJSON) in field order; operationId,
// sourcePath, targetPath and issues left out when empty.
struct SnapshotFromChangesWriteItem {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string operationId;
  std::string sourcePath;
  std::string targetPath;
  std::string status;
  contract::StringList issues;
  int64_t changes = 0;
  int64_t tableSnapshots = 0;
  int64_t runtimeEffects = 0;
  int64_t requiredTables = 0;
  int64_t requiredEffects = 0;
};

nlohmann::ordered_json ToJSON(const SnapshotFromChangesWriteItem& item);

// The item's source path, else its target path (both trimmed), else "artifact[<position>]";
// then ": ".
std::string SnapshotFromChangesIssuePrefix(size_t position, const SnapshotFromChangesWriteItem& item);

// Trims each text, drops empty ones and keeps the first of the texts that are equal ignoring
// case, in its own spelling and order.
contract::StringList UniqueNonEmptyStrings(const contract::StringList& texts);

// The text of an identifier (plan or operation id): a JSON integer as its exact digits, any
// other value as its trimmed text form; "" for null or an absent key.
std::string IDText(const nlohmann::json& value);
std::string IDText(const nlohmann::json& object, std::string_view key);

// The operation id an object names: the first non-empty of "operationId", "operationID",
// "metadataServiceOperationId", "setupSvcOperationId"; else, in "operationResponse",
// "operation", "metadataServiceOperation", "setupSvcOperation", "result", "response" (the first
// that is an object holding one), its "operationId", "operationID" or "id". "" when none.
std::string SnapshotFromChangesOperationID(const nlohmann::json& object);

}  // namespace vellora::livereplay::capture
