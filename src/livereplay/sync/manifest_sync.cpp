/*
 * Runs the manifest sync in one pass: it checks the approval, claims the tree when executing,
 * reads the manifest, judges the catalog's operations and then saves or only reports. The manifest
 * is one mutable JSON value. ManifestDomains returns pointers into it and the operation builder
 * changes entries through them, so its domain list must not be resized or replaced while they are
 * in use. Statuses are folded from files to operations to domains, while counters and blocking
 * issues gather on the single result object. A dry run changes the value in memory too, but never
 * saves it.
 */
#include "livereplay/sync/manifest_sync.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/diff/manifest_writer.h"
#include "livereplay/verify/evidence_scan.h"
#include "livereplay/verify/manifest_operations.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::sync {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// The audit commands initialise the base class of the returned aggregate, so they have to come
// before `syncManifest`.
ManifestSyncCommands Commands(std::string_view project, std::string_view manifest) {
  return {contract::ManifestAudits(project, manifest),
          contract::ManifestApplyCommand(project, kManifestSyncMode, manifest,
                                         contract::ApprovalPhrase(contract::Stage::kManifestSync))};
}

// Catalog domain (normalised) -> its first manifest entry; every other entry a blocking issue.
std::map<std::string, Json*> ManifestDomains(Json& manifest, contract::StringList& blocking) {
  // Used as a set: operator[] leaves each value false, and only the presence of a key is tested.
  std::map<std::string, bool> catalog;
  for (const contract::Domain& row : contract::CatalogDomains())
    catalog[metadata::NormalizeDomain(row.domain)];
  // emplace leaves an existing key alone, so the first entry of a domain keeps its place and a
  // later one with the same normalised name is reported as a duplicate.
  std::map<std::string, Json*> found;
  auto domains = manifest.find("domains");
  // No issue is added here for an absent or non-array `domains`; the empty map makes SyncDomain
  // report each catalog domain as missing instead.
  if (domains == manifest.end() || !domains->is_array()) return found;
  for (Json& entry : *domains) {
    if (!entry.is_object()) continue;
    const std::string name = metadata::NormalizeDomain(verify::FirstText(entry, {"domain", "name"}));
    if (name.empty()) {
      blocking.push_back("manifest: missing domain name");
    } else if (!catalog.contains(name)) {
      blocking.push_back("manifest: unexpected domain " + name);
    } else if (!found.emplace(name, &entry).second) {
      blocking.push_back("manifest: duplicate domain " + name);
    }
  }
  return found;
}

// The worse of two statuses: "failed" before "pending" before "passed".
void Worsen(std::string& status, std::string_view by) {
  // Folding "pending", "passed" and "failed" into an initial "passed" gives "pending", "pending"
  // and "failed".
  if (by == "failed" || (by == "pending" && status == "passed")) status = by;
}

// An operation with no manifest entry has no artifact list, so it raises `operations` and
// `failedOperations` by one and leaves the file counters alone.
void Count(ManifestSyncTotals& t, const ManifestSyncOperation& op) {
  ++t.operations;
  for (const auto& s : op.artifactStatuses.value_or(std::vector<ManifestSyncArtifactStatus>{})) {
    ++t.artifactFiles;
    if (s.status == "failed") {
      ++t.failedArtifacts;
    } else if (s.status == "passed") {
      ++t.passedArtifacts;
    } else {
      ++t.pendingArtifacts;
    }
  }
  if (op.status == "failed") {
    ++t.failedOperations;
  } else if (op.status == "passed") {
    ++t.passedOperations;
  } else {
    ++t.pendingOperations;
  }
  if (op.updated) ++t.updatedOperations;
}

// A domain without a manifest entry is failed and blocks the run, yet its operations are still
// walked so that the result and the totals cover the whole catalog.
ManifestSyncDomain SyncDomain(ManifestSyncApplyResult& r, const contract::Domain& row, Json* entry,
                              const std::string& cwd) {
  ManifestSyncDomain d{.domain = row.domain, .status = "passed", .operations = {}};
  if (entry == nullptr) {
    d.status = "failed";
    r.blockingIssues.push_back(row.domain + ": missing domain evidence");
  }
  // The map's pointers lead into `entry`, which this stage owns and changes.
  const auto filed = verify::ManifestOperationMap(entry, nullptr, row.domain);
  for (const std::string& name : row.operations) {
    // Left null when the manifest does not list the operation, which BuildManifestSyncOperation
    // turns into a failed record.
    Json* op = nullptr;
    if (auto it = filed.find(name); it != filed.end()) op = const_cast<Json*>(it->second);
    ManifestSyncOperation synced = BuildManifestSyncOperation(r.project, name, op, row, cwd);
    Count(r.totals, synced);
    Worsen(d.status, synced.status);
    d.operations.push_back(std::move(synced));
  }
  return d;
}

// The order here is also the order of the counters that ToJSON repeats at the top level.
Ordered TotalsJSON(const ManifestSyncTotals& t) {
  return {{"domains", t.domains},
          {"operations", t.operations},
          {"artifactFiles", t.artifactFiles},
          {"passedArtifacts", t.passedArtifacts},
          {"pendingArtifacts", t.pendingArtifacts},
          {"failedArtifacts", t.failedArtifacts},
          {"passedOperations", t.passedOperations},
          {"pendingOperations", t.pendingOperations},
          {"failedOperations", t.failedOperations},
          {"updatedOperations", t.updatedOperations},
          {"writtenFiles", t.writtenFiles}};
}

}  // namespace

Ordered ToJSON(const ManifestSyncApplyResult& r) {
  Ordered j = Ordered::object();
  contract::AppendApplyHead(j, r);
  // Kept as a separate value because the loop below adds keys to `j`: an ordered_json object
  // stores its members in a vector, so adding one may move the others and spoil a reference into
  // `j`.
  const Ordered totals = TotalsJSON(r.totals);
  j["totals"] = totals;
  // The counters are repeated at the top level, as they stand once the stage is over.
  for (const auto& [key, value] : totals.items())
    if (key != "domains" && key != "operations") j[key] = value;
  // This reference is used only until the next key is added to `j`, which could move the array it
  // points to.
  Ordered& domains = j["domains"] = Ordered::array();
  for (const auto& d : r.domains) {
    Ordered ops = Ordered::array();
    for (const auto& op : d.operations) ops.push_back(ToJSON(op));
    domains.push_back({{"domain", d.domain}, {"status", d.status}, {"operations", std::move(ops)}});
  }
  Ordered commands = Ordered::object();
  commands["syncManifest"] = r.nextCommands.syncManifest;
  contract::AppendManifestAudits(commands, r.nextCommands);
  contract::AppendApplyTail(j, r.blockingIssues, r.warnings, std::move(commands), r.notes);
  return j;
}

ManifestSyncApplyResult BuildManifestSyncApplyResult(std::string_view project, std::string_view manifest_arg,
                                                     bool execute, std::string_view approval,
                                                     const std::string& cwd) {
  ManifestSyncApplyResult r;
  r.Open(kManifestSyncMode, project, execute, approval,
         contract::ApprovalPhrase(contract::Stage::kManifestSync));
  r.manifestPath = contract::ManifestPathFor(project, manifest_arg);
  r.nextCommands = Commands(project, r.manifestPath);
  r.notes = {"This command only derives manifest statuses from existing evidence artifact JSON files.",
             "It does not execute setup-svc, MetadataService, promotion, or matrix writes.",
             "Execute rewrites manifest.json so strict evidence verification can run without manual status "
             "edits."};
  // Has to stay ahead of the claim and the read below: executing without the exact phrase throws
  // here, before the tree is touched.
  r.RequireApproval("sync setup-svc live replay manifest",
                    contract::ApprovalPhrase(contract::Stage::kManifestSync));

  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  // One run at a time rewrites the tree: taken before the files it certifies are read, so that
  // what it writes is what it judged.
  std::optional<contract::TreeWriter> writer;
  // A dry run makes no claim and leaves `writer` empty. If the claim fails, the result goes back
  // without domains or totals, because nothing has been judged yet.
  if (execute &&
      !contract::ClaimTreeOrBlock(writer, project, dir, r.status, r.blockingIssues, "blocked_manifest_write"))
    return r;
  // Read only inside the project, as the scan reads it: a manifest that leads out of it, itself or
  // through a link, is refused, and the link stays as it is.
  Json manifest = contract::ReadManifestFile(
      base::ContainedPath(project.empty() ? "." : std::string(project), r.manifestPath, "read", dir));
  if (manifest.is_null()) manifest = Json::object();

  // Problems found from here on are gathered without returning, so one run reports the manifest's
  // mode, identity and domain issues together and still judges the evidence.
  if (metadata::StringValue(manifest, "mode") != verify::kEvidenceMode)
    r.blockingIssues.push_back("manifest: mode must be setup-svc-live-replay-evidence");
  contract::AppendManifestIdentityIssues(r.blockingIssues, project, manifest, dir);
  std::map<std::string, Json*> domains = ManifestDomains(manifest, r.blockingIssues);

  for (const contract::Domain& row : contract::CatalogDomains()) {
    ++r.totals.domains;
    auto entry = domains.find(metadata::NormalizeDomain(row.domain));
    r.domains.push_back(SyncDomain(r, row, entry == domains.end() ? nullptr : entry->second, dir));
  }

  const auto& t = r.totals;
  // Blocking issues outrank the evidence: with a single unexpected domain, the result is
  // "blocked_invalid_manifest" even if every file passed. Returning here also drops the field
  // changes made in memory.
  if (!r.blockingIssues.empty()) {
    r.status = "blocked_invalid_manifest";
    return r;
  }
  // Operations are tested as well as files because an operation can fail with no failed file, for
  // example through a duplicate path in its list.
  if (t.failedOperations > 0 || t.failedArtifacts > 0) {
    r.status = "failed_evidence";
    manifest["status"] = "failed";
  } else if (t.pendingOperations > 0 || t.pendingArtifacts > 0) {
    r.status = "pending_evidence";
    manifest["status"] = "pending";
  } else {
    r.status = "passed";
    manifest["status"] = "passed";
  }
  // By now the status and totals are those an execute would derive from the same files; only the
  // rewrite is left out.
  if (!execute) {
    r.warnings.push_back("Dry run only; manifest statuses were derived but manifest.json was not rewritten.");
    return r;
  }
  try {
    // `writer` is set at this point, since only an execute whose claim succeeded gets this far.
    diff::WriteManifestMap(*writer, project, r.manifestPath, manifest);
    // Set after the write has returned, so a write that throws leaves the count at 0.
    r.totals.writtenFiles = 1;
  } catch (const Error& e) {
    // Replaces the status derived from the evidence, while the totals and domain records keep what
    // was judged.
    r.status = "blocked_manifest_write";
    r.blockingIssues.push_back(e.what());
  }
  return r;
}

}  // namespace vellora::livereplay::sync
