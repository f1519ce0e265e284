/*
 * Finds the objects of a JSON document that ask for a capture, and shapes the texts and report
 * lines made from them. The walk starts at the root and goes down through arrays and a fixed set
 * of container keys; each object is tested as a record before its containers are tried. The test
 * and the duplicate key both read the object through the same normalised fields, so two spellings
 * of one request meet in one key. The records found are pointers, so the document must outlive
 * them unchanged.
 */
#include "livereplay/capture/records.h"

#include <nlohmann/json.hpp>
#include <set>

#include "base/bigint.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/layout.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::capture {
namespace {

using nlohmann::json;

constexpr std::string_view kRecordContainerKeys[] = {
    "artifacts", "artifactReplacementRecords", "records", "items", "operatorBatch", "batches", "queues"};

// State of one walk: `seen` holds the keys already taken, `records` the first object met for each
// key, in the order of the walk. Use a fresh one per document, or keys of an earlier document
// would suppress records of the next.
struct RecordWalk {
  std::set<std::string> seen;
  std::vector<const json*> records;

  void Visit(const json& value, size_t depth) {
    // The root is depth 0, and each array or container key entered adds one. Deeper values are
    // skipped silently, which bounds the recursion.
    if (depth > jsonx::kMaxDepth) return;
    if (value.is_array()) {
      for (const json& element : value) Visit(element, depth + 1);
      return;
    }
    if (!value.is_object()) return;
    if (SnapshotFromChangesLooksLikeItem(value)) {
      // The insert both tests and marks the key, so a duplicate is dropped here; the return below
      // still keeps the walk out of it.
      if (seen.insert(SnapshotFromChangesItemKey(value)).second) records.push_back(&value);
      return;
    }
    // The order of this list, not the order of keys in the document, decides which of two
    // duplicates comes first.
    for (std::string_view key : kRecordContainerKeys) {
      if (auto it = value.find(key); it != value.end()) Visit(*it, depth + 1);
    }
  }
};

}  // namespace

CaptureRecordFields ReadCaptureRecord(const json& record) {
  CaptureRecordFields f;
  f.domain =
      metadata::NormalizeDomain(verify::FirstText(record, {"domain", "vadorDomain", "metadataDomain"}));
  f.operation = base::ToLower(verify::FirstText(record, {"operation", "operationType", "action"}));
  f.artifactType = contract::NormalizeArtifactType(
      verify::FirstText(record, {"artifactType", "artifact", "evidenceType"}));
  f.sourcePath = verify::FirstText(record, {"sourcePath", "suggestedSourcePath"});
  f.targetPath = verify::FirstText(record, {"path", "targetPath", "evidencePath"});
  return f;
}

bool SnapshotFromChangesLooksLikeItem(const json& object) {
  if (!object.is_object()) return false;
  CaptureRecordFields f = ReadCaptureRecord(object);
  return (f.artifactType == "setup-svc" || f.artifactType == "metadata-service") && !f.domain.empty() &&
         !f.operation.empty();
}

std::string SnapshotFromChangesItemKey(const json& record) {
  CaptureRecordFields f = ReadCaptureRecord(record);
  // The source path counts only without a target path: two records with path "a.json" and
  // different source paths share a key, and the second is dropped.
  std::string source = f.targetPath.empty() ? f.sourcePath : "";
  return f.domain + "|" + f.operation + "|" + f.artifactType + "|" + f.targetPath + "|" + source;
}

std::vector<const json*> SnapshotFromChangesItems(const json& document) {
  RecordWalk walk;
  walk.Visit(document, 0);
  // A member of a local is not moved implicitly on return; the explicit move avoids copying the
  // list.
  return std::move(walk.records);
}

nlohmann::ordered_json ToJSON(const SnapshotFromChangesWriteItem& item) {
  // Insertion order is output order here. The status and the counts are written even when empty or
  // zero.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["domain"] = item.domain;
  out["operation"] = item.operation;
  out["artifactType"] = item.artifactType;
  if (!item.operationId.empty()) out["operationId"] = item.operationId;
  if (!item.sourcePath.empty()) out["sourcePath"] = item.sourcePath;
  if (!item.targetPath.empty()) out["targetPath"] = item.targetPath;
  out["status"] = item.status;
  if (!item.issues.empty()) out["issues"] = item.issues;
  out["changes"] = item.changes;
  out["tableSnapshots"] = item.tableSnapshots;
  out["runtimeEffects"] = item.runtimeEffects;
  out["requiredTables"] = item.requiredTables;
  out["requiredEffects"] = item.requiredEffects;
  return out;
}

std::string SnapshotFromChangesIssuePrefix(size_t position, const SnapshotFromChangesWriteItem& item) {
  std::string label = base::TrimSpace(item.sourcePath);
  if (label.empty()) label = base::TrimSpace(item.targetPath);
  if (label.empty()) label = "artifact[" + std::to_string(position) + "]";
  return label + ": ";
}

contract::StringList UniqueNonEmptyStrings(const contract::StringList& texts) {
  contract::StringList out;
  std::set<std::string> seen;
  for (const std::string& text : texts) {
    std::string trimmed = base::TrimSpace(text);
    // The lower-cased copy serves only for comparing: " Ab", "ab", "" and "C" give "Ab" and "C".
    if (trimmed.empty() || !seen.insert(base::ToLower(trimmed)).second) continue;
    out.push_back(std::move(trimmed));
  }
  return out;
}

std::string IDText(const json& value) {
  // Integers are formatted before the general text form is tried, so that long ids keep their
  // exact digits.
  if (value.is_number_integer() || base::IsBigInteger(value)) return base::FormatValueV(value);
  return metadata::StringValue(value);
}

std::string IDText(const json& object, std::string_view key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it == object.end() ? "" : IDText(*it);
}

std::string SnapshotFromChangesOperationID(const json& object) {
  for (std::string_view key :
       {"operationId", "operationID", "metadataServiceOperationId", "setupSvcOperationId"}) {
    if (std::string id = IDText(object, key); !id.empty()) return id;
  }
  // The lookups above accept a value that is not an object and give "", but the direct find below
  // needs an object.
  if (!object.is_object()) return "";
  for (std::string_view wrapper : {"operationResponse", "operation", "metadataServiceOperation",
                                   "setupSvcOperation", "result", "response"}) {
    auto it = object.find(wrapper);
    // "operation" is often a plain verb, so a wrapper that is no object is passed over:
    // {"operation": "create", "result": {"id": 42}} gives "42". A bare "id" counts only inside a
    // wrapper, not at the top level.
    if (it == object.end() || !it->is_object()) continue;
    for (std::string_view key : {"operationId", "operationID", "id"}) {
      if (std::string id = IDText(*it, key); !id.empty()) return id;
    }
  }
  return "";
}

}  // namespace vellora::livereplay::capture
