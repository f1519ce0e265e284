/*
 * Checks a parsed evidence artifact and returns failure codes, with an empty list meaning that it
 * passed. VerifyEvidenceArtifact first runs the checks shared by every kind of file, on contract,
 * project, identity and status, and then KindFailures adds those of the kind named by the path's
 * last element. Expectation checks collect the names of passed checks from several accepted
 * layouts into one set and look up the required names in it. DiffBindingFailures and
 * JudgedWithoutRows are separate entry points, not part of that sequence: one ties a diff to
 * snapshot digests, the other tells where a kind keeps its row lists.
 */
#include "livereplay/verify/artifact.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>
#include <set>

#include "base/crypto.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::verify {
namespace {

using nlohmann::json;
using KeyList = std::initializer_list<std::string_view>;
using Keys = std::span<const std::string_view>;

// Passed accepts an object when any one of these keys holds a passed status, so their order does
// not matter, but adding a key widens what counts as passed.
constexpr std::string_view kStatusKeys[] = {"status",       "checkStatus",        "evidenceStatus",
                                            "resultStatus", "verificationStatus", "postWriteStatus",
                                            "cleanupStatus"};
// Here the order does matter: the first key with text decides. A check with `status` "failed" and
// `checkStatus` "passed" has not passed.
constexpr std::string_view kEntryStatusKeys[] = {"status", "checkStatus", "verificationStatus",
                                                 "resultStatus"};
// An object with text under one of these keys is taken as a single named check, and the first such
// key gives the name.
constexpr std::string_view kEntryNameKeys[] = {
    "name", "effect", "runtimeEffect", "sideEffect", "expectation", "check", "checkName", "key", "id"};

// The direct keys hold the checks themselves; the nested keys below are only wrappers to search
// for direct keys. The readback pair further down is split in the same way.
constexpr std::string_view kEffectDirectKeys[] = {"runtimeEffectChecks", "runtimeEffects", "sideEffectChecks",
                                                  "sideEffects",         "effectChecks",   "runtimeChecks"};
constexpr std::string_view kEffectNestedKeys[] = {"totals",  "summary", "result", "evidence",
                                                  "runtime", "effects", "checks"};
constexpr std::string_view kReadbackDirectKeys[] = {"readbackExpectationChecks", "queryReadbackExpectations",
                                                    "queryExpectationChecks", "expectationChecks",
                                                    "structureExpectationChecks"};
constexpr std::string_view kReadbackNestedKeys[] = {"totals",         "summary",     "result",
                                                    "evidence",       "readback",    "query",
                                                    "readbackChecks", "shapeChecks", "structureChecks"};

using EvidenceSet = std::set<std::string>;

// Names and statuses go through this before they are compared, so letter case and surrounding
// spaces make no difference.
std::string Key(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

bool EntryPassed(const json& object) { return contract::PassedStatus(FirstText(object, kEntryStatusKeys)); }

// Adds what `value` proves: named checks that passed, keyed checks that passed, at any depth.
void CollectEvidence(EvidenceSet& set, const json& value, size_t depth) {
  // Bounds the recursion on deeply nested input; whatever lies below the limit adds nothing.
  if (depth > jsonx::kMaxDepth) return;
  if (value.is_array()) {
    for (const json& element : value) CollectEvidence(set, element, depth + 1);
    return;
  }
  if (!value.is_object()) return;
  // A named object ends the walk on this branch whether it passed or not, so nothing inside it is
  // collected separately.
  if (std::string name = Key(FirstText(value, kEntryNameKeys)); !name.empty()) {
    if (EntryPassed(value)) set.insert(std::move(name));
    return;
  }
  // An object without a name is read as a map from check name to check: {"SendMail": {"status":
  // "passed"}} adds "sendmail".
  for (const auto& [key, entry] : value.items()) {
    // Arrays are walked further, while plain values end the recursion without adding anything, so
    // {"SendMail": true} proves nothing.
    if (!entry.is_object()) {
      CollectEvidence(set, entry, depth + 1);
      continue;
    }
    // An object entry is judged by its own status under its key and is not entered.
    if (std::string name = Key(key); !name.empty() && EntryPassed(entry)) set.insert(std::move(name));
  }
}

// Looks for direct keys in this object and then in its wrappers, which may be nested in one
// another: checks under `result`, then `summary`, then `runtimeEffects` are found. The names end
// up in one set, so finding a check twice does no harm.
void BuildEvidenceSet(EvidenceSet& set, const json& object, Keys direct, Keys nested, size_t depth) {
  if (depth > jsonx::kMaxDepth) return;
  for (std::string_view key : direct) {
    if (auto it = object.find(key); it != object.end()) CollectEvidence(set, *it, depth + 1);
  }
  for (std::string_view key : nested) {
    auto it = object.find(key);
    if (it != object.end() && it->is_object()) BuildEvidenceSet(set, *it, direct, nested, depth + 1);
  }
}

// Stops at the first passed status, trying the object's own keys before `result` and `summary`,
// which are searched in the same way. {"result": {"summary": {"checkStatus": "passed"}}} therefore
// passes.
bool Passed(const json& object, size_t depth) {
  if (!object.is_object() || depth > jsonx::kMaxDepth) return false;
  for (std::string_view key : kStatusKeys) {
    if (contract::PassedStatus(metadata::StringValue(object, key))) return true;
  }
  for (std::string_view key : {"result", "summary"}) {
    auto it = object.find(key);
    if (it != object.end() && it->is_object() && Passed(*it, depth + 1)) return true;
  }
  return false;
}

void Append(contract::StringList& to, contract::StringList from) {
  for (std::string& code : from) to.push_back(std::move(code));
}

// An operation with no recorded runtime effects yields an empty expectation list, for which
// ExpectationEvidenceFailures returns no codes.
contract::StringList RuntimeEffectFailures(const json& artifact, const contract::Domain& domain,
                                           std::string_view operation) {
  auto effects = contract::RuntimeEffectsForOperation(domain.domain, operation);
  return ExpectationEvidenceFailures(artifact, effects ? *effects : contract::StringList{}, "runtimeEffects",
                                     kEffectDirectKeys, kEffectNestedKeys);
}

// The file kind: the evidence path's last element, "\\" read as "/".
std::string FileKind(std::string_view evidence_path) {
  std::string path(evidence_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  // A path without a separator is its own last element: both "a\cleanup.json" and "cleanup.json"
  // give "cleanup.json".
  return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

// Where JudgedWithoutRows finds row lists. The snapshot keys are those of the snapshot table sets
// (predicates.cpp) and of the normalized diff's tables (diff/compare.cpp); the readback keys those
// of the readback table sets. No row key is a wrapper or table key.
constexpr std::string_view kSnapshotListWrappers[] = {"totals", "summary", "result", "evidence", "snapshot"};
constexpr std::string_view kSnapshotListTables[] = {"tableSnapshots", "snapshots", "metadataSnapshots",
                                                    "tables", "metadataTables"};
constexpr std::string_view kSnapshotListRows[] = {"rows",        "records", "sampleRows", "readbackRows",
                                                  "queriedRows", "before",  "after",      "changes"};
constexpr std::string_view kReadbackListWrappers[] = {"totals",         "summary",     "result",
                                                      "evidence",       "readback",    "query",
                                                      "readbackChecks", "shapeChecks", "structureChecks"};
constexpr std::string_view kReadbackListTables[] = {"readbackTables", "queriedTables", "metadataTables",
                                                    "tableCoverage",  "tableReadback", "tableChecks"};
constexpr std::string_view kReadbackListRows[] = {"rows",        "records",      "sampleRows",
                                                  "rowSamples",  "readbackRows", "queriedRows",
                                                  "matchedRows", "resultRows",   "tableRows"};
// Shared by both rules below, so a change here affects the snapshot files and the readback files
// alike.
constexpr std::string_view kTableNameKeys[] = {"table", "tableName", "name"};
const RowListRule kSnapshotRowLists{kSnapshotListWrappers, kSnapshotListTables, kTableNameKeys,
                                    kSnapshotListRows};
const RowListRule kReadbackRowLists{kReadbackListWrappers, kReadbackListTables, kTableNameKeys,
                                    kReadbackListRows};

// The codes of the file kind named by the evidence path's last element.
void KindFailures(contract::StringList& codes, std::string_view evidence_path, std::string_view operation,
                  const json& a, const contract::Domain& domain) {
  // The kinds exclude one another, and a file name that matches none of them adds no codes. Within
  // a kind the checks run without an early exit, so one artifact can collect several codes.
  const std::string kind = FileKind(evidence_path);
  contract::StringList tables = contract::RequiredTablesForOperation(operation, domain);
  if (kind == "normalized-diff.json") {
    if (!DiffHasCleanEvidence(a)) codes.push_back("normalizedDiffMissingCleanEvidence");
    if (!DiffIsClean(a)) codes.push_back("normalizedDiffNotClean");
  } else if (kind == "query-readback.json") {
    if (!ReadbackHasStructureEvidence(a)) codes.push_back("queryReadbackMissingStructureEvidence");
    // These expectations belong to the domain as a whole, unlike the tables above, which also
    // depend on the operation.
    Append(codes,
           ExpectationEvidenceFailures(a, domain.queryReadbackExpectations, "queryReadbackExpectations",
                                       kReadbackDirectKeys, kReadbackNestedKeys));
    Append(codes, ReadbackTableFailures(a, tables));
    Append(codes, ReadbackRowFailures(a, tables));
    Append(codes, ReadbackFieldFailures(a, tables));
    Append(codes, ReadbackRelationshipFailures(a));
    if (!ReadbackHasCleanEvidence(a)) codes.push_back("queryReadbackMissingCleanCounters");
    if (!ReadbackIsComplete(a)) codes.push_back("queryReadbackStructureIncomplete");
  } else if (kind == "cleanup.json") {
    if (!CleanupHasResidualEvidence(a)) codes.push_back("cleanupMissingResidualEvidence");
    if (!CleanupHasCleanResidualEvidence(a)) codes.push_back("cleanupMissingResidualCounters");
    if (!CleanupIsComplete(a)) codes.push_back("cleanupResidualMetadataRemaining");
  } else if (kind == "setup-svc.json") {
    Append(codes, RuntimeEffectFailures(a, domain, operation));
    // The label tells the two snapshot sides apart, since setup-svc and metadata-service files go
    // through the same table check.
    Append(codes, SnapshotTableFailures(a, tables, "setupSvcSnapshot"));
  } else if (kind == "metadata-service.json") {
    // Only this kind must also prove its datasource, and that code is placed ahead of the effect
    // and table codes.
    Append(codes, MetadataServiceDatasourceProofFailures(a));
    Append(codes, RuntimeEffectFailures(a, domain, operation));
    Append(codes, SnapshotTableFailures(a, tables, "metadataServiceSnapshot"));
  }
}

}  // namespace

// Returns a pointer to a constant of this file, which lives as long as the program, so the caller
// must not free it. Null means that the kind has no row-list rule, as for the normalized diff and
// the cleanup file.
const RowListRule* JudgedWithoutRows(std::string_view evidence_path) {
  const std::string kind = FileKind(evidence_path);
  if (kind == "setup-svc.json" || kind == "metadata-service.json") return &kSnapshotRowLists;
  if (kind == "query-readback.json") return &kReadbackRowLists;
  return nullptr;
}

// Tries all the keys on the object itself before looking one level down in the wrappers, in the
// order they are listed. With the keys `domain` and `metadataDomain`, {"metadataDomain": "b",
// "metadata": {"domain": "a"}} gives "b". An empty text counts as absent, and "" is returned when
// nothing is found.
std::string ArtifactValue(const json& object, KeyList keys) {
  if (!object.is_object()) return "";
  if (std::string text = FirstText(object, keys); !text.empty()) return text;
  for (std::string_view wrapper : {"metadata", "evidence", "context"}) {
    auto it = object.find(wrapper);
    if (it == object.end() || !it->is_object()) continue;
    if (std::string text = FirstText(*it, keys); !text.empty()) return text;
  }
  return "";
}

// Version and fingerprint are judged independently, each adding at most one code, so the result
// holds between zero and two. Both are compared exactly, without folding letter case.
contract::StringList ArtifactContractFailures(const json& artifact) {
  contract::StringList codes;
  std::string version = ArtifactValue(artifact, {"contractVersion"});
  if (version.empty()) {
    codes.push_back("evidenceFileMissingContractVersion");
  } else if (version != contract::kContractVersion) {
    codes.push_back("evidenceFileContractVersionMismatch");
  }
  std::string fingerprint = ArtifactValue(artifact, {"contractFingerprint"});
  if (fingerprint.empty()) {
    codes.push_back("evidenceFileMissingContractFingerprint");
  } else if (fingerprint != contract::ExpectedContractFingerprint()) {
    codes.push_back("evidenceFileContractFingerprintMismatch");
  }
  return codes;
}

contract::StringList ArtifactProjectFailures(std::string_view project, const json& artifact,
                                             const std::string& cwd) {
  const std::string tree = contract::RecordedTreeId(artifact);
  // The recorded project path and the tree identity are judged together; each outcome maps to no
  // code or to exactly one.
  switch (contract::BelongingOf(project, ArtifactValue(artifact, {"project", "projectPath"}), tree, cwd)) {
    case contract::Belonging::kSame:
      return {};
    case contract::Belonging::kMissing:
      return {"evidenceFileMissingProject"};
    case contract::Belonging::kOtherTree:
      // The identity the file carries names the tree it was written for.
      return {"evidenceFileProjectMismatch=" + tree};
    case contract::Belonging::kUnstamped:
      return {"evidenceFileMissingEvidenceTreeId"};
    case contract::Belonging::kOtherPath:
      // Leaves the switch for the mismatch code without a tree identity at the end, which also
      // gives the function a return value after the switch.
      break;
  }
  return {"evidenceFileProjectMismatch"};
}

// Each of the three fields is compared by its own rule: domains after NormalizeDomain, operations
// without regard to case or surrounding spaces, and artifact types after normalising the recorded
// text. A field that is absent gets a "Missing" code and not a mismatch, so at most three codes
// come back.
contract::StringList ArtifactIdentityFailures(std::string_view evidence_path, std::string_view domain,
                                              std::string_view operation, const json& artifact) {
  contract::StringList codes;
  std::string d = ArtifactValue(artifact, {"domain", "vadorDomain", "metadataDomain"});
  if (d.empty()) {
    codes.push_back("evidenceFileMissingDomain");
  } else if (metadata::NormalizeDomain(d) != metadata::NormalizeDomain(domain)) {
    codes.push_back("evidenceFileDomainMismatch");
  }
  std::string op = ArtifactValue(artifact, {"operation", "operationType", "action"});
  if (op.empty()) {
    codes.push_back("evidenceFileMissingOperation");
  } else if (Key(op) != Key(operation)) {
    codes.push_back("evidenceFileOperationMismatch");
  }
  std::string type = ArtifactValue(artifact, {"artifactType", "artifact", "evidenceType"});
  // The expected type is derived from the evidence path, so an artifact saved under another kind's
  // file name is reported here.
  if (type.empty()) {
    codes.push_back("evidenceFileMissingArtifactType");
  } else if (contract::NormalizeArtifactType(type) != contract::ArtifactType(evidence_path)) {
    codes.push_back("evidenceFileArtifactTypeMismatch");
  }
  return codes;
}

bool ArtifactPassed(const json& object) { return Passed(object, 0); }

namespace {

// A diff the workspace laid out and no comparison has written yet: it says "pending" and records no
// snapshots. It compared nothing, so it cannot have compared other snapshots; it is judged pending
// by its status alone.
bool PendingPlaceholder(const json& diff) {
  // A diff that records digests is never a placeholder, even if its status still says "pending",
  // so its digests are always compared. Only the top-level `status` is read, with case and
  // surrounding spaces ignored.
  if (!diff.is_object() || diff.contains(kSnapshotDigestsKey)) return false;
  auto status = diff.find("status");
  return status != diff.end() && status->is_string() &&
         Key(status->get_ref<const std::string&>()) == "pending";
}

}  // namespace

// The hash covers the raw bytes, so merely reformatting a snapshot changes its digest. The prefix
// is part of the value, because DiffBindingFailures compares the whole text.
std::string SnapshotDigest(std::string_view bytes) { return "sha256:" + base::Sha256Hex(bytes); }

// Takes the current digests by artifact type and requires the diff to have recorded the same ones.
// With no digests there is nothing to compare, so no code is returned.
contract::StringList DiffBindingFailures(const json& diff,
                                         const std::map<std::string, std::string>& digests) {
  if (digests.empty() || PendingPlaceholder(diff)) return {};
  // For a non-object this iterator is only a placeholder; the is_object test comes first in the
  // condition below, so it is never dereferenced.
  auto recorded = diff.is_object() ? diff.find(kSnapshotDigestsKey) : diff.end();
  if (!diff.is_object() || recorded == diff.end() || !recorded->is_object())
    return {std::string(kDiffStaleCode)};
  // Only the types in `digests` are looked up, so further types recorded in the diff are ignored.
  // The first missing or different digest ends the check, giving one code however many differ.
  for (const auto& [type, digest] : digests) {
    auto it = recorded->find(type);
    if (it == recorded->end() || !it->is_string() || it->get_ref<const std::string&>() != digest)
      return {std::string(kDiffStaleCode)};
  }
  return {};
}

// Returns only the first problem found, in the order missing, not ready, wrong status. An empty
// `metadataServiceDatasource` object counts as missing.
contract::StringList MetadataServiceDatasourceProofFailures(const json& artifact) {
  auto it = artifact.is_object() ? artifact.find("metadataServiceDatasource") : artifact.end();
  if (!artifact.is_object() || it == artifact.end() || !it->is_object() || it->empty())
    return {"metadataServiceDatasourceMissingEvidence"};
  auto ready = it->find("readyForRealDatasource");
  if (ready == it->end() || !metadata::BoolValue(*ready)) return {"metadataServiceDatasourceNotReady"};
  // Checked in addition to the flag: {"readyForRealDatasource": true, "status": "READY"} is
  // accepted, while the same flag with another status is not.
  if (!base::EqualFold(metadata::StringValue(*it, "status"), "ready"))
    return {"metadataServiceDatasourceStatusNotReady"};
  return {};
}

contract::StringList ExpectationEvidenceFailures(const json& artifact, const contract::StringList& expected,
                                                 std::string_view label, Keys direct_keys, Keys nested_keys) {
  // Nothing expected means nothing can be missing, so the artifact is not searched at all.
  if (expected.empty()) return {};
  EvidenceSet set;
  // An artifact that is not an object leaves the set empty, so every expectation with a usable key
  // is reported as missing.
  if (artifact.is_object()) BuildEvidenceSet(set, artifact, direct_keys, nested_keys, 0);
  contract::StringList missing;
  for (const std::string& name : expected) {
    // The set holds trimmed, lower-cased names, so the key made here must have the same form to be
    // found. An expectation whose key is empty is skipped, and a missing one is reported under its
    // original name.
    std::string key = contract::ExpectationKey(name);
    if (!key.empty() && !set.contains(key)) missing.push_back(name);
  }
  if (missing.empty()) return {};
  // All missing names share one code: with the label "runtimeEffects" and the names a and b
  // missing, it reads "runtimeEffectsMissingEvidence=a,b".
  return {fmt::format("{}MissingEvidence={}", label, fmt::join(missing, ","))};
}

contract::StringList VerifyEvidenceArtifact(std::string_view project, std::string_view evidence_path,
                                            std::string_view operation, const json& artifact,
                                            const contract::Domain& domain, const std::string& cwd) {
  // Returned alone, because the checks that follow look for members and would only repeat the same
  // cause under many codes.
  if (!artifact.is_object()) return {"evidenceFileNotObject"};
  contract::StringList codes = ArtifactContractFailures(artifact);
  Append(codes, ArtifactProjectFailures(project, artifact, cwd));
  Append(codes, ArtifactIdentityFailures(evidence_path, domain.domain, operation, artifact));
  // A status that is not passed does not stop the checks, so the kind's own codes are still listed
  // after it.
  if (!ArtifactPassed(artifact)) codes.push_back("evidenceFileStatusNotPassed");
  KindFailures(codes, evidence_path, operation, artifact, domain);
  return codes;
}

}  // namespace vellora::livereplay::verify
