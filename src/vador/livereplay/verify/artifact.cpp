/*
 * Checks one parsed live replay evidence artifact and reports its problems as a list of codes; an
 * empty list means that no check failed. verifySetupSvcLiveReplayEvidenceArtifact runs the checks
 * that suit any artifact first (contract, project, identity, overall status), then KindFailures
 * picks more by the file name in the evidence path. Expected effects and readback expectations are
 * proved by collecting the names of passed checks into an EvidenceSet and listing the expected
 * names it lacks. Nothing is kept between calls; codes are appended in the order the checks run.
 */
#include "vador/livereplay/verify/artifact.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>
#include <set>

#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "vador/domain_vocabulary.h"
#include "vador/livereplay/contract/identity.h"
#include "vador/livereplay/contract/layout.h"
#include "vador/livereplay/verify/predicates.h"
#include "vador/values.h"

namespace vellora::vador {
namespace {

using nlohmann::json;
using KeyList = std::initializer_list<std::string_view>;
using Keys = std::span<const std::string_view>;

// Status fields of a whole artifact, or of its result or summary part, read by Passed. A single
// check entry is judged by the shorter list below.
constexpr std::string_view kStatusKeys[] = {"status",       "checkStatus",        "evidenceStatus",
                                            "resultStatus", "verificationStatus", "postWriteStatus",
                                            "cleanupStatus"};
constexpr std::string_view kEntryStatusKeys[] = {"status", "checkStatus", "verificationStatus",
                                                 "resultStatus"};
constexpr std::string_view kEntryNameKeys[] = {
    "name", "effect", "runtimeEffect", "sideEffect", "expectation", "check", "checkName", "key", "id"};

// Direct keys hold the checks themselves; nested keys are wrapper objects in which
// BuildEvidenceSet looks for the direct keys again.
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

// Evidence names are stored trimmed and lower-cased, so " CacheRefresh " becomes "cacherefresh".
// Lookups in the set must use that same form.
std::string Key(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

bool EntryPassed(const json& object) {
  return setupSvcLiveReplayPassedStatus(setupSvcLiveReplayFirstText(object, kEntryStatusKeys));
}

// Adds what `value` proves: named checks that passed, keyed checks that passed, at any depth.
void CollectEvidence(EvidenceSet& set, const json& value, size_t depth) {
  // Bounds the recursion on deeply nested input. Evidence below the limit is not collected, so
  // what it would prove is reported as missing.
  if (depth > jsonx::kMaxDepth) return;
  if (value.is_array()) {
    for (const json& element : value) CollectEvidence(set, element, depth + 1);
    return;
  }
  if (!value.is_object()) return;
  // An object that names itself is one finished check: it adds its name if it passed, and its
  // members are not searched either way.
  if (std::string name = Key(setupSvcLiveReplayFirstText(value, kEntryNameKeys)); !name.empty()) {
    if (EntryPassed(value)) set.insert(std::move(name));
    return;
  }
  // A nameless object is read as a map from check name to result. With an object as the value, the
  // key is the name: {"cacheRefresh": {...}} with a passed status inside adds "cacherefresh".
  for (const auto& [key, entry] : value.items()) {
    // Arrays are searched for further entries; a plain value such as a string or number ends the
    // recursion and adds nothing.
    if (!entry.is_object()) {
      CollectEvidence(set, entry, depth + 1);
      continue;
    }
    if (std::string name = Key(key); !name.empty() && EntryPassed(entry)) set.insert(std::move(name));
  }
}

// Collects from the direct keys at this level, then repeats the search inside each nested object.
// In {"summary": {"runtimeEffects": [...]}} the list is therefore found through "summary". Depth
// is passed on to CollectEvidence, so both recursions share one limit.
void BuildEvidenceSet(EvidenceSet& set, const json& object, Keys direct, Keys nested, size_t depth) {
  if (depth > jsonx::kMaxDepth) return;
  for (std::string_view key : direct) {
    if (auto it = object.find(key); it != object.end()) CollectEvidence(set, *it, depth + 1);
  }
  for (std::string_view key : nested) {
    auto it = object.find(key);
    // A nested key counts only as a wrapper object; an array or text under it is passed over.
    if (it != object.end() && it->is_object()) BuildEvidenceSet(set, *it, direct, nested, depth + 1);
  }
}

// One passed status is enough: the status keys of this level are tried first, then "result" and
// "summary" in the same way. Input that is no object, or lies beyond the depth limit, has not
// passed.
bool Passed(const json& object, size_t depth) {
  if (!object.is_object() || depth > jsonx::kMaxDepth) return false;
  for (std::string_view key : kStatusKeys) {
    if (setupSvcLiveReplayPassedStatus(stringValue(object, key))) return true;
  }
  for (std::string_view key : {"result", "summary"}) {
    auto it = object.find(key);
    if (it != object.end() && it->is_object() && Passed(*it, depth + 1)) return true;
  }
  return false;
}

// Takes the source list by value so that a check's returned list can be emptied by moving its
// strings.
void Append(StringList& to, StringList from) {
  for (std::string& code : from) to.push_back(std::move(code));
}

StringList RuntimeEffectFailures(const json& artifact, const setupSvcLiveReplayDomain& domain,
                                 std::string_view operation) {
  // An operation without known effects gives an empty expectation list, which yields no code.
  auto effects = setupSvcLiveReplayRuntimeEffectsForOperation(domain.domain, operation);
  return setupSvcLiveReplayExpectationEvidenceFailures(
      artifact, effects ? *effects : StringList{}, "runtimeEffects", kEffectDirectKeys, kEffectNestedKeys);
}

// The codes of the file kind named by the evidence path's last element.
void KindFailures(StringList& codes, std::string_view evidencePath, std::string_view operation, const json& a,
                  const setupSvcLiveReplayDomain& domain) {
  std::string path(evidencePath);
  // Backslashes are turned into slashes first so that a Windows-style path splits too:
  // "runs\7\cleanup.json" gives "cleanup.json". A path without a separator is used whole. The name
  // is then matched exactly, and one that matches no branch adds no codes.
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string kind = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  StringList tables = setupSvcLiveReplayRequiredTablesForOperation(operation, domain);
  if (kind == "normalized-diff.json") {
    // Absent evidence and an unclean diff are separate codes, and one artifact can get both.
    if (!setupSvcLiveReplayDiffHasCleanEvidence(a)) codes.push_back("normalizedDiffMissingCleanEvidence");
    if (!setupSvcLiveReplayDiffIsClean(a)) codes.push_back("normalizedDiffNotClean");
  } else if (kind == "query-readback.json") {
    if (!setupSvcLiveReplayReadbackHasStructureEvidence(a))
      codes.push_back("queryReadbackMissingStructureEvidence");
    // The readback expectations come from the domain itself, unlike the runtime effects, which are
    // looked up by domain and operation.
    Append(codes, setupSvcLiveReplayExpectationEvidenceFailures(a, domain.queryReadbackExpectations,
                                                                "queryReadbackExpectations",
                                                                kReadbackDirectKeys, kReadbackNestedKeys));
    Append(codes, setupSvcLiveReplayReadbackTableFailures(a, tables));
    Append(codes, setupSvcLiveReplayReadbackRowFailures(a, tables));
    Append(codes, setupSvcLiveReplayReadbackFieldFailures(a, tables));
    Append(codes, setupSvcLiveReplayReadbackRelationshipFailures(a));
    if (!setupSvcLiveReplayReadbackHasCleanEvidence(a)) codes.push_back("queryReadbackMissingCleanCounters");
    if (!setupSvcLiveReplayReadbackIsComplete(a)) codes.push_back("queryReadbackStructureIncomplete");
  } else if (kind == "cleanup.json") {
    if (!setupSvcLiveReplayCleanupHasResidualEvidence(a)) codes.push_back("cleanupMissingResidualEvidence");
    if (!setupSvcLiveReplayCleanupHasCleanResidualEvidence(a))
      codes.push_back("cleanupMissingResidualCounters");
    if (!setupSvcLiveReplayCleanupIsComplete(a)) codes.push_back("cleanupResidualMetadataRemaining");
  } else if (kind == "setup-svc.json") {
    Append(codes, RuntimeEffectFailures(a, domain, operation));
    Append(codes, setupSvcLiveReplaySnapshotTableFailures(a, tables, "setupSvcSnapshot"));
  } else if (kind == "metadata-service.json") {
    // The datasource proof is asked of this kind alone; the effect and table checks below match
    // those of setup-svc.json except for the snapshot label.
    Append(codes, setupSvcLiveReplayMetadataServiceDatasourceProofFailures(a));
    Append(codes, RuntimeEffectFailures(a, domain, operation));
    Append(codes, setupSvcLiveReplaySnapshotTableFailures(a, tables, "metadataServiceSnapshot"));
  }
}

}  // namespace

// Looks for a text at the top level, then one level down in "metadata", "evidence" and "context",
// in that order. For {"metadata": {"project": "a"}, "context": {"project": "b"}} the project is
// "a". An empty result means not recorded, and the callers turn it into their "Missing" codes.
std::string setupSvcLiveReplayArtifactValue(const json& object, KeyList keys) {
  if (!object.is_object()) return "";
  if (std::string text = setupSvcLiveReplayFirstText(object, keys); !text.empty()) return text;
  for (std::string_view wrapper : {"metadata", "evidence", "context"}) {
    auto it = object.find(wrapper);
    if (it == object.end() || !it->is_object()) continue;
    if (std::string text = setupSvcLiveReplayFirstText(*it, keys); !text.empty()) return text;
  }
  return "";
}

// Version and fingerprint are judged independently, so the result holds up to two codes. For
// either one, "Missing" and "Mismatch" exclude each other.
StringList setupSvcLiveReplayArtifactContractFailures(const json& artifact) {
  StringList codes;
  std::string version = setupSvcLiveReplayArtifactValue(artifact, {"contractVersion"});
  if (version.empty()) {
    codes.push_back("evidenceFileMissingContractVersion");
  } else if (version != kSetupSvcLiveReplayContractVersion) {
    codes.push_back("evidenceFileContractVersionMismatch");
  }
  std::string fingerprint = setupSvcLiveReplayArtifactValue(artifact, {"contractFingerprint"});
  if (fingerprint.empty()) {
    codes.push_back("evidenceFileMissingContractFingerprint");
  } else if (fingerprint != setupSvcLiveReplayExpectedContractFingerprint()) {
    codes.push_back("evidenceFileContractFingerprintMismatch");
  }
  return codes;
}

StringList setupSvcLiveReplayArtifactProjectFailures(std::string_view project, const json& artifact,
                                                     const std::string& cwd) {
  std::string recorded = setupSvcLiveReplayArtifactValue(artifact, {"project", "projectPath"});
  if (recorded.empty()) return {"evidenceFileMissingProject"};
  // The comparison gets the working directory as well as both project texts, and is reached only
  // with a recorded project that is not empty.
  if (!setupSvcLiveReplaySameProject(project, recorded, cwd)) return {"evidenceFileProjectMismatch"};
  return {};
}

// Compares what the artifact says about itself with what the caller expects. The three checks do
// not stop one another, so a wrong file can yield three codes at once.
StringList setupSvcLiveReplayArtifactIdentityFailures(std::string_view evidencePath, std::string_view domain,
                                                      std::string_view operation, const json& artifact) {
  StringList codes;
  std::string d = setupSvcLiveReplayArtifactValue(artifact, {"domain", "vadorDomain", "metadataDomain"});
  if (d.empty()) {
    codes.push_back("evidenceFileMissingDomain");
  } else if (normalizeDomain(d) != normalizeDomain(domain)) {
    codes.push_back("evidenceFileDomainMismatch");
  }
  std::string op = setupSvcLiveReplayArtifactValue(artifact, {"operation", "operationType", "action"});
  if (op.empty()) {
    codes.push_back("evidenceFileMissingOperation");
  } else if (Key(op) != Key(operation)) {
    codes.push_back("evidenceFileOperationMismatch");
  }
  std::string type = setupSvcLiveReplayArtifactValue(artifact, {"artifactType", "artifact", "evidenceType"});
  if (type.empty()) {
    codes.push_back("evidenceFileMissingArtifactType");
  } else if (setupSvcLiveReplayNormalizeArtifactType(type) != setupSvcLiveReplayArtifactType(evidencePath)) {
    codes.push_back("evidenceFileArtifactTypeMismatch");
  }
  return codes;
}

bool setupSvcLiveReplayArtifactPassed(const json& object) { return Passed(object, 0); }

// Tests run from presence to readiness to status and stop at the first failure, so at most one
// code comes back. An empty "metadataServiceDatasource" object counts as missing evidence.
StringList setupSvcLiveReplayMetadataServiceDatasourceProofFailures(const json& artifact) {
  auto it = artifact.is_object() ? artifact.find("metadataServiceDatasource") : artifact.end();
  // The object test must stay first: for other input `it` is just a placeholder and must not be
  // dereferenced.
  if (!artifact.is_object() || it == artifact.end() || !it->is_object() || it->empty())
    return {"metadataServiceDatasourceMissingEvidence"};
  auto ready = it->find("readyForRealDatasource");
  if (ready == it->end() || !boolValue(*ready)) return {"metadataServiceDatasourceNotReady"};
  // Letter case is ignored, so "Ready" is accepted as well.
  if (!base::EqualFold(stringValue(*it, "status"), "ready"))
    return {"metadataServiceDatasourceStatusNotReady"};
  return {};
}

StringList setupSvcLiveReplayExpectationEvidenceFailures(const json& artifact, const StringList& expected,
                                                         std::string_view label, Keys directKeys,
                                                         Keys nestedKeys) {
  if (expected.empty()) return {};
  EvidenceSet set;
  // For input that is no object the set stays empty, so the expected names are reported as
  // missing.
  if (artifact.is_object()) BuildEvidenceSet(set, artifact, directKeys, nestedKeys, 0);
  StringList missing;
  for (const std::string& name : expected) {
    std::string key = setupSvcLiveReplayExpectationKey(name);
    // A name whose key is empty cannot be looked up and is skipped. The original spelling is kept
    // for the message.
    if (!key.empty() && !set.contains(key)) missing.push_back(name);
  }
  if (missing.empty()) return {};
  // All missing names share one code, in the order expected: label "runtimeEffects" with "a" and
  // "b" missing gives "runtimeEffectsMissingEvidence=a,b".
  return {fmt::format("{}MissingEvidence={}", label, fmt::join(missing, ","))};
}

StringList verifySetupSvcLiveReplayEvidenceArtifact(std::string_view project, std::string_view evidencePath,
                                                    std::string_view operation, const json& artifact,
                                                    const setupSvcLiveReplayDomain& domain,
                                                    const std::string& cwd) {
  // The one check that ends the run early, since the others would only add "Missing" codes for a
  // value without fields.
  if (!artifact.is_object()) return {"evidenceFileNotObject"};
  StringList codes = setupSvcLiveReplayArtifactContractFailures(artifact);
  Append(codes, setupSvcLiveReplayArtifactProjectFailures(project, artifact, cwd));
  Append(codes, setupSvcLiveReplayArtifactIdentityFailures(evidencePath, domain.domain, operation, artifact));
  if (!setupSvcLiveReplayArtifactPassed(artifact)) codes.push_back("evidenceFileStatusNotPassed");
  KindFailures(codes, evidencePath, operation, artifact, domain);
  return codes;
}

}  // namespace vellora::vador
