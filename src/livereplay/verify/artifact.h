// The strict judge of one live replay evidence artifact: the ordered failure codes a decoded
// evidence file (or a record about to be written, judged as its JSON form) earns against its
// contract identity, project, domain, operation, artifact type, status and the content its file
// kind must prove. An empty list means it passes. Every live replay stage that reads or builds
// evidence reports these codes unchanged, so their texts and order are fixed: "evidenceFileNotObject"
// alone for a value that is not an object; else the contract codes, the project code, the
// domain, operation and artifact type codes, "evidenceFileStatusNotPassed", then the codes of the
// file kind (the evidence path's last element, "\" read as "/", compared case-sensitively).
// Pure: reads no file, writes nothing, never throws.
#pragma once

#include <initializer_list>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"
#include "livereplay/verify/row_lists.h"

namespace vellora::livereplay::verify {

// The artifact belongs to `project` by contract::BelongingOf (relative paths against `cwd`, the
// process's folder when empty): "evidenceFileMissingProject", "evidenceFileProjectMismatch" (by
// path), "evidenceFileProjectMismatch=<identity>" (the evidence tree identity it carries is not the
// project's) or "evidenceFileMissingEvidenceTreeId" (it carries none in a tree that has one); of
// `evidencePath` only the last element and the artifact type are used.
contract::StringList VerifyEvidenceArtifact(std::string_view project, std::string_view evidence_path,
                                            std::string_view operation, const nlohmann::json& artifact,
                                            const contract::Domain& domain, const std::string& cwd = "");

// The row lists (row_lists.h) the judge of the file kind named by `evidencePath` looks at only
// for whether they are empty, or nullptr when it may look into any list. Snapshots
// (setup-svc.json, metadata-service.json): tables under "tableSnapshots", "snapshots",
// "metadataSnapshots", "tables", "metadataTables", searched through "totals", "summary", "result",
// "evidence", "snapshot", rows under the normalized diff's row keys ("rows", "records",
// "sampleRows", "readbackRows", "queriedRows", "before", "after", "changes"). Readbacks
// (query-readback.json): the readback table keys and wrappers, rows under the readback row keys.
// A row list left out of the artifact, standing as a one-element list, changes none of the
// judge's codes, nor SnapshotTableSet; the evidence scan and the normalized diff read large
// artifacts that way. A check that looks at the rows themselves must leave this rule.
const RowListRule* JudgedWithoutRows(std::string_view evidence_path);

// A normalized diff is bound to the snapshots it compared: its "snapshotDigests" object maps each
// snapshot's artifact type ("setup-svc", "metadata-service") to SnapshotDigest of the file's bytes
// as the diff read them. A snapshot changed after its diff makes the diff stale.
inline constexpr std::string_view kSnapshotDigestsKey = "snapshotDigests";
inline constexpr std::string_view kDiffStaleCode = "normalizedDiffStale";

// "sha256:" and the 64 lower-case hex digits of the SHA-256 of `bytes`, as the bundle records files.
std::string SnapshotDigest(std::string_view bytes);

// {kDiffStaleCode} unless the diff records, for each artifact type of `digests`, exactly that
// digest; a diff that records no digests (written before diffs recorded them) cannot show which
// snapshots it compared and is stale too, unless it is a pending placeholder (status "pending", no
// digests), which compared nothing and stays pending. Nothing when `digests` is empty.
contract::StringList DiffBindingFailures(const nlohmann::json& diff,
                                         const std::map<std::string, std::string>& digests);

// Version code, then fingerprint code; at most one each.
contract::StringList ArtifactContractFailures(const nlohmann::json& artifact);
contract::StringList ArtifactProjectFailures(std::string_view project, const nlohmann::json& artifact,
                                             const std::string& cwd = "");
// Domain, operation, artifact type codes; at most one each.
contract::StringList ArtifactIdentityFailures(std::string_view evidence_path, std::string_view domain,
                                              std::string_view operation, const nlohmann::json& artifact);

// The first text of `keys` in the object, else in its "metadata", "evidence", "context" objects.
std::string ArtifactValue(const nlohmann::json& object, std::initializer_list<std::string_view> keys);

// True when one of the seven status entries holds a passed word, else when "result" or
// "summary" is an object passed by the same rule.
bool ArtifactPassed(const nlohmann::json& object);

// "metadataServiceDatasourceMissingEvidence", "...NotReady" or "...StatusNotReady": the first
// failing step of the datasource proof, or nothing.
contract::StringList MetadataServiceDatasourceProofFailures(const nlohmann::json& artifact);

// At most one code: `label`, "MissingEvidence=" and the expected names the evidence set of the
// artifact lacks (as written, "," joined).
contract::StringList ExpectationEvidenceFailures(const nlohmann::json& artifact,
                                                 const contract::StringList& expected, std::string_view label,
                                                 std::span<const std::string_view> direct_keys,
                                                 std::span<const std::string_view> nested_keys);

}  // namespace vellora::livereplay::verify
