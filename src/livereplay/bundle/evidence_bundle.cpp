/*
 * Hashes the manifest and the evidence files it lists into one result, and on an approved execute
 * stores that result as the bundle. Both public overloads run ApplyBundle, which fixes the order:
 * approval, claim on the tree, tree identity, evidence scan, manifest walk, write. BundleWalk and
 * BuildEvidenceBundleFile fill the files and totals of one shared EvidenceBundleApplyResult, and a
 * step that blocks leaves its reasons in `blockingIssues`. The ToJSON overloads turn the same
 * result into the bundle's content, so the order in which they insert keys matters.
 */
#include "livereplay/bundle/evidence_bundle.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/saturating.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/verify/evidence_scan.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::bundle {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string Absolute(std::string_view path, const std::string& cwd) {
  return base::AbsPath(path, cwd.empty() ? base::CurrentDir() : cwd);
}

// Lives only within one ApplyBundle call: it keeps a view of the project path and a reference to
// the caller's result. Files are opened under `absProject`, while the recorded paths are formed
// from `project` as it was given.
struct BundleWalk {
  std::string_view project;
  std::string absProject;
  EvidenceBundleApplyResult& result;
  // Contract paths already handled. ApplyBundle puts the manifest's own path in first, so a
  // manifest that lists itself is not hashed again as an artifact.
  std::set<std::string> seen;

  // A file listed by several operations is recorded once, under the first in manifest order: if
  // tables/create and then tables/drop list `a.json`, there is one entry with operation "create"
  // and artifactFiles rises by 1. A file that cannot be read becomes a blocking issue and the walk
  // goes on, so one run reports all of them.
  void AddOperation(const std::string& domain, const std::string& operation, const json& entry) {
    // `entry` is const, where operator[] on an absent key is undefined, hence the test. Either
    // branch yields a temporary, a copy of the list or a null, which the reference keeps alive
    // until the function ends.
    const json& listed = entry.contains("evidenceFiles") ? entry["evidenceFiles"] : json();
    for (const std::string& file : contract::EvidenceFileList(listed)) {
      std::string key = contract::EvidencePathForContract(project, file);
      // The key goes in before the read, so an unreadable file listed twice gives one issue, not
      // two.
      if (key.empty() || !seen.insert(key).second) continue;
      try {
        result.files.push_back(BuildEvidenceBundleFile(project,
                                                       contract::ResolveEvidenceFile(absProject, file), file,
                                                       contract::ArtifactType(file), domain, operation));
        ++result.totals.artifactFiles;
      } catch (const Error& e) {
        result.blockingIssues.push_back(domain + "/" + operation + ": " + e.what());
      }
    }
  }

  // Entries of the wrong shape, domains outside the catalog and operations without a name are
  // passed over; they add neither files nor issues. With no "domains" array the bundle holds the
  // manifest alone.
  void Run(const json& manifest) {
    std::map<std::string, std::string> catalog;
    // Keyed by normalised name with the catalog's spelling as value, so the bundle records the
    // catalog's name however the manifest spells it.
    for (const auto& row : contract::CatalogDomains())
      catalog[metadata::NormalizeDomain(row.domain)] = row.domain;
    const json* domains =
        manifest.is_object() && manifest.contains("domains") ? &manifest["domains"] : nullptr;
    if (domains == nullptr || !domains->is_array()) return;
    for (const json& d : *domains) {
      if (!d.is_object()) continue;
      std::string name =
          metadata::FirstString({metadata::StringValue(d, "domain"), metadata::StringValue(d, "name")});
      auto it = catalog.find(metadata::NormalizeDomain(name));
      if (name.empty() || it == catalog.end()) continue;
      if (!d.contains("operations") || !d["operations"].is_array()) continue;
      for (const json& op : d["operations"]) {
        if (!op.is_object()) continue;
        std::string operation = base::ToLower(
            metadata::FirstString({metadata::StringValue(op, "operation"), metadata::StringValue(op, "name"),
                                   metadata::StringValue(op, "mode")}));
        if (operation.empty()) continue;
        AddOperation(it->second, operation, op);
      }
    }
  }
};

// Flattens the scan into one list: its status, its own issues, then a line for each missing or
// failed item. A missing `a.json` of operation create in domain tables reads "tables/create:
// a.json".
void BlockOnEvidence(EvidenceBundleApplyResult& r, const verify::EvidenceResult& evidence) {
  r.status = "blocked_evidence_not_passed";
  r.blockingIssues.push_back("evidence: " + evidence.status);
  r.blockingIssues.insert(r.blockingIssues.end(), evidence.blockingIssues.begin(),
                          evidence.blockingIssues.end());
  for (const auto& domain : evidence.domains) {
    for (const auto& op : domain.failedOperations) {
      // Pointers avoid copying the two lists; for each operation the missing items come before the
      // failed ones.
      for (const contract::StringList* items : {&op.missingEvidence, &op.failedEvidence})
        for (const std::string& item : *items)
          r.blockingIssues.push_back(domain.domain + "/" + op.operation + ": " + item);
    }
  }
}

}  // namespace

// The manifest's entry has neither domain nor operation, so it comes out with four keys instead of
// six.
ordered_json ToJSON(const EvidenceBundleFile& file) {
  ordered_json out = {{"path", file.path}, {"artifactType", file.artifactType}};
  if (!file.domain.empty()) out["domain"] = file.domain;
  if (!file.operation.empty()) out["operation"] = file.operation;
  out["sha256"] = file.sha256;
  out["bytes"] = file.bytes;
  return out;
}

// Zero totals are written too, so a reader finds the same seven keys in every bundle.
ordered_json ToJSON(const EvidenceBundleTotals& t) {
  return {{"manifestFiles", t.manifestFiles},
          {"artifactFiles", t.artifactFiles},
          {"evidenceFiles", t.evidenceFiles},
          {"verifiedDomains", t.verifiedDomains},
          {"verifiedOperations", t.verifiedOperations},
          {"totalBytes", t.totalBytes},
          {"writtenFiles", t.writtenFiles}};
}

ordered_json ToJSON(const EvidenceBundleCommands& c) {
  ordered_json out = ordered_json::object();
  out["writeBundle"] = c.writeBundle;
  contract::AppendManifestAudits(out, c);
  return out;
}

// WriteJSON is handed this value, so the status and totals must be final before it is built.
ordered_json ToJSON(const EvidenceBundleApplyResult& r) {
  ordered_json out = ordered_json::object();
  contract::AppendApplyHead(out, r);
  out["bundlePath"] = r.bundlePath;
  out["contractVersion"] = r.contractVersion;
  out["contractFingerprint"] = r.contractFingerprint;
  if (!r.evidenceTreeId.empty()) out[std::string(contract::kTreeIdKey)] = r.evidenceTreeId;
  out["evidenceStatus"] = r.evidenceStatus;
  out["totals"] = ToJSON(r.totals);
  if (!r.files.empty()) {
    ordered_json files = ordered_json::array();
    for (const auto& f : r.files) files.push_back(ToJSON(f));
    out["files"] = std::move(files);
  }
  contract::AppendApplyTail(out, r.blockingIssues, r.warnings, ToJSON(r.nextCommands), r.notes);
  return out;
}

std::string EvidenceBundlePath(std::string_view project) {
  return base::JoinPaths(project, contract::kRoot, std::string_view("evidence-bundle.json"));
}

// The inherited audit commands are initialised first and writeBundle second, the reverse of their
// order in the JSON.
EvidenceBundleCommands EvidenceBundleNextCommands(std::string_view project, std::string_view manifest_path) {
  return {contract::ManifestAudits(project, manifest_path),
          contract::ManifestApplyCommand(project, kEvidenceBundleMode, manifest_path,
                                         contract::ApprovalPhrase(contract::Stage::kEvidenceBundle))};
}

// Only `read_path` is opened; `listed` supplies the recorded path and the name in the error text.
// The read reports failure in its `error` member, which is turned into a throw here.
EvidenceBundleFile BuildEvidenceBundleFile(std::string_view project, const std::string& read_path,
                                           std::string_view listed, std::string_view artifact_type,
                                           std::string_view domain, std::string_view operation) {
  // The digest of the command's one read of the file (the evidence scan's, when it ran).
  contract::FileRead read = contract::DigestOnlyOnce(read_path);
  if (read.error) throw Error("cannot read bundle file " + std::string(listed) + ": " + read.error->what());
  return {contract::EvidencePathForContract(project, listed),
          contract::NormalizeArtifactType(artifact_type),
          std::string(domain),
          std::string(operation),
          std::move(read.sha256),
          read.bytes};
}

namespace {

// The apply stage over `given`, or over a fresh evidence scan when it is null (made after the
// approval check).
EvidenceBundleApplyResult ApplyBundle(std::string_view project, std::string_view manifest_arg, bool execute,
                                      std::string_view approval, const verify::EvidenceResult* given,
                                      const std::string& cwd) {
  // The scan and the digests take each file from one read.
  const contract::CommandReads reads;
  EvidenceBundleApplyResult r;
  r.Open(kEvidenceBundleMode, project, execute, approval,
         contract::ApprovalPhrase(contract::Stage::kEvidenceBundle));
  r.manifestPath = contract::ManifestPathFor(project, manifest_arg);
  r.bundlePath = EvidenceBundlePath(project);
  // Built from the resolved path rather than `manifest_arg`, so the commands name the same
  // manifest this run reads.
  r.nextCommands = EvidenceBundleNextCommands(project, r.manifestPath);
  r.notes = {
      "This command writes a checksum bundle only after strict setup-svc live replay evidence verification "
      "passes.",
      "It does not execute setup-svc, MetadataService, promotion, or matrix writes.",
      "Use the bundle to preserve the exact manifest and artifact files that supported a matrix promotion "
      "decision."};
  // A refusal is thrown from here, so it has to stay ahead of the claim and the scan.
  r.RequireApproval("write setup-svc live replay evidence bundle",
                    contract::ApprovalPhrase(contract::Stage::kEvidenceBundle));
  // One run at a time writes into the tree: taken before anything of the tree is read, so the
  // bundle holds the files as they stand when it is written.
  std::optional<contract::TreeWriter> writer;
  // A dry run takes no claim and leaves `writer` empty; only the execute path may dereference it
  // further down.
  if (execute &&
      !contract::ClaimTreeOrBlock(writer, project, cwd, r.status, r.blockingIssues, "blocked_bundle_write"))
    return r;
  // The tree's identity is read from its manifest, so under the claim too.
  r.evidenceTreeId = contract::ProjectTreeId(project, cwd);

  // Owns the fresh scan so that the `evidence` reference stays valid to the end; it stays empty
  // when the caller supplied one.
  std::optional<verify::EvidenceResult> scanned;
  if (given == nullptr) scanned = verify::BuildEvidenceResult(project, manifest_arg, cwd);
  const verify::EvidenceResult& evidence = given != nullptr ? *given : *scanned;
  // Copied before the status is tested, so a blocked result still shows what the scan found.
  r.contractVersion = evidence.contractVersion;
  r.contractFingerprint = evidence.contractFingerprint;
  r.evidenceStatus = evidence.status;
  r.totals.verifiedDomains = evidence.totals.verifiedDomains;
  r.totals.verifiedOperations = evidence.totals.verifiedOperations;
  if (evidence.status != "passed") {
    BlockOnEvidence(r, evidence);
    return r;
  }

  const std::string manifest_read = Absolute(r.manifestPath, cwd);
  // One read gives the manifest's listings and its digest, so both are of the same bytes (the
  // evidence scan's read, within the audit).
  const contract::ManifestRead read = contract::ReadManifestShared(manifest_read);
  const json& manifest = *read.document;
  BundleWalk walk{project, Absolute(project, cwd), r, {}};
  r.files.push_back({contract::EvidencePathForContract(project, r.manifestPath), "manifest", "", "",
                     read.sha256, read.bytes});
  r.totals.manifestFiles = 1;
  // Has to run before the walk and the sort: front() is the manifest only while it is the sole
  // entry.
  walk.seen.insert(r.files.front().path);
  walk.Run(manifest);

  // Sorting by path makes the list independent of the manifest's order. The manifest's entry may
  // move away from the front.
  std::stable_sort(r.files.begin(), r.files.end(),
                   [](const auto& a, const auto& b) { return a.path < b.path; });
  // Counts the manifest as well: one manifest and three artifacts give 4, while artifactFiles
  // stays 3.
  r.totals.evidenceFiles = static_cast<int64_t>(r.files.size());
  for (const auto& f : r.files) r.totals.totalBytes = contract::SaturatingAdd(r.totals.totalBytes, f.bytes);

  // Scan failures have already returned, so the issues here come from files the walk could not
  // read. The entries that were hashed stay in the result.
  if (!r.blockingIssues.empty()) {
    r.status = "blocked_bundle_input";
    return r;
  }
  if (!execute) {
    r.warnings.push_back("Dry run only; evidence-bundle.json was not written.");
    return r;
  }
  // Set before the write because the result is itself the file's content: the stored bundle must
  // already say "applied" with writtenFiles 1. If the write throws, the handler takes both back in
  // the returned result.
  r.totals.writtenFiles = 1;
  r.status = "applied";
  try {
    writer->WriteJSON(std::string(project), r.bundlePath, ToJSON(r));
  } catch (const Error& e) {
    r.status = "blocked_bundle_write";
    r.totals.writtenFiles = 0;
    r.blockingIssues.push_back(e.what());
  }
  return r;
}

}  // namespace

// The null makes ApplyBundle run its own scan.
EvidenceBundleApplyResult BuildEvidenceBundleApplyResult(std::string_view project,
                                                         std::string_view manifest_arg, bool execute,
                                                         std::string_view approval, const std::string& cwd) {
  return ApplyBundle(project, manifest_arg, execute, approval, nullptr, cwd);
}

// The scan is borrowed for the length of the call, and one that did not pass blocks here just as a
// fresh one would.
EvidenceBundleApplyResult BuildEvidenceBundleApplyResult(std::string_view project,
                                                         std::string_view manifest_arg, bool execute,
                                                         std::string_view approval,
                                                         const verify::EvidenceResult& evidence,
                                                         const std::string& cwd) {
  return ApplyBundle(project, manifest_arg, execute, approval, &evidence, cwd);
}

}  // namespace vellora::livereplay::bundle
