#include "livereplay/verify/evidence_scan.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/evidence/judged_read.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "livereplay/verify/row_lists.h"
#include "livereplay/verify/snapshot_compare.h"
#include "livereplay/verify/source_record.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::verify {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kNotes[] = {
    "All expected domains must pass before the parity matrix can move from covered to verified.",
    "Each operation must prove setup-svc evidence, MetadataService evidence, query/readback evidence, "
    "normalized diff evidence, and readable contract-bound JSON artifact files.",
    "Write operations also require cleanupStatus=passed and cleanup.json evidence so disposable replay "
    "metadata does not remain behind.",
};

std::string ScanKey(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

// True when ScanKey(text) is `text`: ASCII without capitals, and no space to trim at either end.
bool IsScanKey(std::string_view text) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  if (!text.empty() && (space(text.front()) || space(text.back()))) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= 'A' && byte <= 'Z');
  });
}

std::string Absolute(std::string_view path, const std::string& cwd) {
  return base::AbsPath(path, cwd.empty() ? base::CurrentDir() : cwd);
}

void PutList(ordered_json& out, std::string_view key, const contract::StringList& list) {
  if (!list.empty()) out[std::string(key)] = list;
}

const json* ScanMember(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

OperationIssue EntryIssue(std::string operation, std::string code) {
  return {std::move(operation), {}, {std::move(code)}};
}

// One listed evidence file read and judged; its table set kept for the setup-svc and
// MetadataService pair check.
void VerifyFile(OperationIssue& issue, std::string_view project, const std::string& expected,
                const std::string& listed, std::optional<TableSet>* tables, OperationJudge& judge,
                const std::string& cwd) {
  std::string path;
  const std::string abs_project = Absolute(project, cwd);
  try {
    // Only evidence inside the project counts: a listed path or a link that leads out of it is
    // refused as such, not as a file that cannot be read.
    path = base::ContainedPath(abs_project, contract::ResolveEvidenceFile(abs_project, listed), "read", cwd);
  } catch (const Error&) {
    // What leads out of the project is named so, wherever the link stands (the gap report names it
    // alike). A link in the project's folders that leads nowhere or to itself holds nothing of the
    // tree to read; the import that writes the file replaces the link.
    const std::string place = Absolute(contract::ResolveEvidenceFile(abs_project, listed), cwd);
    std::error_code ec;
    const bool leads_nowhere = std::filesystem::canonical(place, ec).empty() || ec;
    issue.failedEvidence.push_back(std::string(leads_nowhere && contract::LinkStandsInside(abs_project, place)
                                                   ? "evidenceFileUnreadable"
                                                   : kOutsideProjectCode) +
                                   ":" + listed);
    return;
  }
  std::shared_ptr<const std::string> text;
  try {
    text = contract::ReadTextOnce(path);
  } catch (const Error&) {
    issue.failedEvidence.push_back("evidenceFileUnreadable:" + listed);
    return;
  }
  OperationJudge::Verdict verdict = judge.Judge(expected, std::move(text));
  if (verdict.invalidJSON) {
    issue.failedEvidence.push_back("evidenceFileInvalidJSON:" + listed);
    return;
  }
  if (tables != nullptr && verdict.tables) *tables = std::move(*verdict.tables);
  for (const std::string& code : verdict.codes) issue.failedEvidence.push_back(code + ":" + listed);
}

void ManifestHeadIssues(contract::StringList& issues, std::string_view project, const json& manifest,
                        const std::string& cwd) {
  std::string mode = metadata::StringValue(manifest, "mode");
  if (mode.empty()) {
    issues.push_back("manifest: missing mode");
  } else if (mode != kEvidenceMode) {
    issues.push_back("manifest: unexpected mode " + mode);
  }
  std::string status = FirstText(manifest, {"status", "evidenceStatus", "verificationStatus"});
  if (status.empty()) {
    issues.push_back("manifest: missing status");
  } else if (!contract::PassedStatus(status)) {
    issues.push_back("manifest: status not passed " + status);
  }
  auto identity = contract::ContractIdentityIssues(metadata::StringValue(manifest, "contractVersion"),
                                                   metadata::StringValue(manifest, "contractFingerprint"));
  for (const std::string& issue : identity.value_or(contract::StringList{}))
    issues.push_back("manifest: " + issue);
  auto project_issues = contract::DocumentProjectIssues(project, manifest, cwd);
  for (const std::string& issue : project_issues.value_or(contract::StringList{}))
    issues.push_back("manifest: " + issue);
}

// Catalog domain -> its manifest object, in the manifest's order; bad entries become issues.
std::map<std::string, const json*> ManifestDomains(contract::StringList& issues, const json& manifest) {
  std::set<std::string> catalog;
  for (const auto& row : contract::CatalogDomains()) catalog.insert(row.domain);
  std::map<std::string, const json*> found;
  const json* domains = ScanMember(manifest, "domains");
  if (domains == nullptr || !domains->is_array()) return found;
  for (const json& entry : *domains) {
    if (!entry.is_object()) continue;
    std::string name = FirstText(entry, {"domain", "name"});
    std::string normalized = metadata::NormalizeDomain(name);
    if (name.empty()) {
      issues.push_back("manifest: missing domain name");
    } else if (!catalog.contains(normalized)) {
      issues.push_back("manifest: unexpected domain " + name);
    } else if (found.contains(normalized)) {
      issues.push_back("manifest: duplicate domain " + normalized);
    } else {
      found[normalized] = &entry;
    }
  }
  return found;
}

// The manifest's document, read once per command (contract/command_reads.h), and only inside the
// project, as every stage that writes the tree reads it: a link that leads out is refused.
std::shared_ptr<const json> ReadManifest(std::string_view project, const std::string& path,
                                         const std::string& cwd) {
  base::ContainedPath(project.empty() ? "." : std::string(project), path, "read", cwd);
  std::string readable = base::IsAbsPath(path) ? path : Absolute(path, cwd);
  std::shared_ptr<const json> manifest;
  try {
    manifest = contract::ReadManifestShared(readable).document;
  } catch (const Error& e) {
    // The error names the manifest as the scan reports it, not the folder it was resolved against.
    std::string message = e.what();
    if (readable != path && message.starts_with(readable + ": JSON file is invalid: "))
      throw Error(path + message.substr(readable.size()));
    throw;
  }
  return manifest->is_null() ? std::make_shared<const json>(json::object()) : manifest;
}

}  // namespace

ordered_json ToJSON(const EvidenceTotals& t) {
  return ordered_json{{"domains", t.domains},
                      {"operations", t.operations},
                      {"verifiedDomains", t.verifiedDomains},
                      {"verifiedOperations", t.verifiedOperations},
                      {"missingDomains", t.missingDomains},
                      {"missingOperations", t.missingOperations},
                      {"failedOperations", t.failedOperations}};
}

ordered_json ToJSON(const OperationIssue& issue) {
  ordered_json out;
  out["operation"] = issue.operation;
  PutList(out, "missingEvidence", issue.missingEvidence);
  PutList(out, "failedEvidence", issue.failedEvidence);
  return out;
}

ordered_json ToJSON(const EvidenceDomain& domain) {
  ordered_json out;
  out["domain"] = domain.domain;
  out["status"] = domain.status;
  out["expectedOperations"] = domain.expectedOperations;
  out["verifiedOperations"] =
      domain.verifiedOperations.empty() ? ordered_json() : ordered_json(domain.verifiedOperations);
  PutList(out, "missingOperations", domain.missingOperations);
  if (!domain.failedOperations.empty()) {
    ordered_json& failed = out["failedOperations"] = ordered_json::array();
    for (const auto& issue : domain.failedOperations) failed.push_back(ToJSON(issue));
  }
  return out;
}

ordered_json ToJSON(const EvidenceResult& result) {
  ordered_json out;
  out["mode"] = result.mode;
  out["project"] = result.project;
  out["readOnly"] = result.readOnly;
  out["status"] = result.status;
  out["manifestPath"] = result.manifestPath;
  out["contractVersion"] = result.contractVersion;
  out["contractFingerprint"] = result.contractFingerprint;
  out["matrixContract"] = ToJSON(result.matrixContract);
  out["totals"] = ToJSON(result.totals);
  ordered_json& domains = out["domains"] = ordered_json::array();
  for (const auto& domain : result.domains) domains.push_back(ToJSON(domain));
  PutList(out, "blockingIssues", result.blockingIssues);
  out["notes"] = result.notes;
  return out;
}

// What an operation's two snapshots leave for its normalized diff, judged after both: the
// digest of each snapshot's bytes (artifact type -> digest) and its tables as the comparison
// reads them. A diff must record those digests, or it compared other snapshots (the quick
// answer); and, when both snapshots pass (the diff stage compares no others), it must say what
// comparing those tables says now, or it was written by other means than the comparison (a
// stale verdict whatever its digests).
struct OperationJudge::Inputs {
  contract::StringList tables;  // the operation's required tables
  std::map<std::string, std::string> digests;
  std::map<std::string, ComparedTables> compared;  // of the snapshots that passed
  RowSetPool pool;
};

OperationJudge::OperationJudge(std::string_view project, std::string_view operation,
                               const contract::Domain& row, const std::string& cwd)
    : project_(project), operation_(operation), row_(row), cwd_(cwd), inputs_(std::make_unique<Inputs>()) {
  inputs_->tables = contract::RequiredTablesForOperation(operation, row);
}

OperationJudge::~OperationJudge() = default;

OperationJudge::Verdict OperationJudge::Judge(const std::string& expected,
                                              std::shared_ptr<const std::string> text) {
  Verdict verdict;
  Inputs& inputs = *inputs_;
  const std::string kind = contract::ArtifactType(expected);
  const bool snapshot = kind == "setup-svc" || kind == "metadata-service";
  const contract::StringList no_tables;
  const contract::StringList& compared_tables = snapshot ? inputs.tables : no_tables;
  // A snapshot or readback is judged without its row lists, whose rows are only checked to be
  // JSON or, for a snapshot's compared tables, read into the comparison (row_lists.h); any other
  // file, or one that reader declines, is decoded whole.
  RowListReader reader;
  json decoded;
  std::optional<ComparedTables> compared;
  const RowListRule* rule = JudgedWithoutRows(expected);
  if (rule != nullptr && reader.Read(*text, *rule))
    compared = ComparedSnapshotTablesWithoutRows(reader, compared_tables, inputs.pool);
  const bool without_rows = compared.has_value();
  if (!without_rows) {
    try {
      decoded = evidence::ParseJudged(*text);
    } catch (const Error&) {
      verdict.invalidJSON = true;
      return verdict;
    }
    if (snapshot) compared = ComparedSnapshotTables(decoded, compared_tables);
  }
  if (snapshot) inputs.digests[kind] = SnapshotDigest(*text);
  const json& content = without_rows ? reader.value() : decoded;
  // What an import wrote is held to its bytes, whatever the file's kind and whatever else it
  // passes: an edit after the import is never judged as the evidence the import took.
  const std::optional<ImportedSource> record = RecordedImportedSource(content);
  const bool edited = record && EditedSinceImport(*record, *text);
  text.reset();  // not held while the file is judged, unless the command keeps it
  if (content.is_object()) {
    verdict.tables = SnapshotTableSet(content);
    verdict.pending = base::ToLower(FirstText(content, {"status", "evidenceStatus"})) == "pending";
  }
  verdict.codes = VerifyEvidenceArtifact(project_, expected, operation_, content, row_, cwd_);
  // A snapshot edited since its import still holds tables the diff stage would compare: the diff
  // is held to them as well, so its own staleness is told beside the edit.
  if (snapshot && verdict.codes.empty()) inputs.compared[kind] = std::move(*compared);
  if (edited) verdict.codes.push_back(std::string(kChangedSinceImportCode));
  // Only a diff whose two snapshots were both read can be held to them.
  if (kind == "normalized-diff" && inputs.digests.size() == 2) {
    contract::StringList stale = DiffBindingFailures(content, inputs.digests);
    if (stale.empty() && inputs.compared.size() == 2) {
      stale = DiffVerdictFailures(content, CompareSnapshotTables(inputs.tables, inputs.compared["setup-svc"],
                                                                 inputs.compared["metadata-service"]));
    }
    verdict.codes.insert(verdict.codes.end(), stale.begin(), stale.end());
  }
  return verdict;
}

OperationIssue VerifyOperation(std::string_view project, std::string_view operation,
                               const json* manifest_operation, const contract::Domain& row,
                               const std::string& cwd) {
  OperationIssue issue{std::string(operation), {}, {}};
  contract::StringList fields = contract::RequiredEvidence(operation);
  if (manifest_operation == nullptr) {
    issue.missingEvidence = std::move(fields);
    return issue;
  }
  for (const std::string& field : fields) {
    std::string value = base::ToLower(metadata::StringValue(*manifest_operation, field));
    if (value.empty()) {
      issue.missingEvidence.push_back(field);
    } else if (value != "passed") {
      issue.failedEvidence.push_back(field + "=" + value);
    }
  }
  const json* files = ScanMember(*manifest_operation, "evidenceFiles");
  contract::StringList listed = contract::EvidenceFileList(files != nullptr ? *files : json());
  contract::StringList expected = contract::EvidenceFiles(row.domain, operation, operation != "query");
  std::string abs_project = Absolute(project, cwd);
  auto contract = contract::EvidenceFileContractIssues(abs_project, expected, listed);
  for (const std::string& path : contract.missing) issue.missingEvidence.push_back("evidenceFiles:" + path);
  for (const std::string& path : contract.unexpected)
    issue.failedEvidence.push_back("unexpectedEvidenceFile:" + path);
  for (const std::string& path : contract.duplicate)
    issue.failedEvidence.push_back("duplicateEvidenceFile:" + path);
  if (!contract.missing.empty() || !contract.unexpected.empty() || !contract.duplicate.empty()) return issue;

  std::map<std::string, std::string> by_contract = contract::EvidenceFileMap(abs_project, listed);
  std::optional<TableSet> setup_svc, metadata_service;
  OperationJudge judge(project, operation, row, cwd);
  for (const std::string& path : expected) {
    std::string kind = contract::ArtifactType(path);
    auto* tables =
        kind == "setup-svc" ? &setup_svc : (kind == "metadata-service" ? &metadata_service : nullptr);
    const std::string& entry = by_contract[contract::EvidencePathForContract(abs_project, path)];
    VerifyFile(issue, project, path, entry, tables, judge, cwd);
  }
  if (setup_svc && metadata_service) {
    for (std::string& code : SnapshotTableSetPairFailures(*setup_svc, *metadata_service))
      issue.failedEvidence.push_back(std::move(code));
  }
  return issue;
}

EvidenceDomain VerifyDomain(std::string_view project, const json* manifest_domain,
                            const contract::Domain& row, const std::string& cwd) {
  EvidenceDomain d;
  d.domain = row.domain;
  d.expectedOperations = row.operations;
  if (manifest_domain == nullptr) {
    d.status = "missing";
    d.missingOperations = row.operations;
    return d;
  }
  std::set<std::string> catalog;
  for (const std::string& op : row.operations) catalog.insert(ScanKey(op));
  std::map<std::string, const json*> found;
  const json* operations = ScanMember(*manifest_domain, "operations");
  if (operations != nullptr && operations->is_array()) {
    for (const json& entry : *operations) {
      if (!entry.is_object()) continue;
      std::string name = FirstText(entry, {"operation", "name", "mode"});
      std::string key = ScanKey(name);
      if (name.empty()) {
        d.failedOperations.push_back(EntryIssue("(missing)", "missingOperationName"));
      } else if (!catalog.contains(key)) {
        d.failedOperations.push_back(EntryIssue(name, "unexpectedOperation"));
      } else if (found.contains(key)) {
        d.failedOperations.push_back(EntryIssue(name, "duplicateOperation"));
      } else {
        found[key] = &entry;
      }
    }
  }
  for (const std::string& op : row.operations) {
    auto it = found.find(ScanKey(op));
    const json* entry = it == found.end() ? nullptr : it->second;
    OperationIssue issue = VerifyOperation(project, op, entry, row, cwd);
    if (issue.empty()) {
      d.verifiedOperations.push_back(op);
      continue;
    }
    if (entry == nullptr) d.missingOperations.push_back(op);
    d.failedOperations.push_back(std::move(issue));
  }
  d.status = !d.missingOperations.empty()  ? "missing_operations"
             : !d.failedOperations.empty() ? "failed_evidence"
                                           : "verified";
  return d;
}

contract::StringList BlockingOperations(const EvidenceDomain& domain) {
  // A manifest may name hundreds of thousands of operations, most of them their own key: keys are
  // looked up as views, and only the other names get one made.
  const size_t count = domain.missingOperations.size() + domain.failedOperations.size();
  contract::StringList names;
  std::deque<std::string> made;
  std::unordered_set<std::string_view> taken;
  taken.reserve(count);
  auto take = [&](const std::string& name) {
    std::string_view key = name;
    if (!IsScanKey(name)) key = made.emplace_back(ScanKey(name));
    if (!key.empty() && taken.insert(key).second) names.push_back(name);
  };
  for (const std::string& op : domain.missingOperations) take(op);
  for (const auto& issue : domain.failedOperations) take(issue.operation);
  return names;
}

EvidenceResult BuildEvidenceResult(std::string_view project, std::string_view manifest_arg,
                                   const std::string& cwd) {
  // Every file is held to the manifest's identity: the manifest is read once for all of them.
  const contract::CommandReads reads;
  EvidenceResult r;
  r.project = std::string(project);
  r.manifestPath = contract::ManifestPathFor(project, manifest_arg);
  const std::shared_ptr<const json> read = ReadManifest(project, r.manifestPath, cwd);
  const json& manifest = *read;
  r.matrixContract = contract::MatrixContractStatus(project, cwd);
  r.contractVersion = metadata::StringValue(manifest, "contractVersion");
  r.contractFingerprint = metadata::StringValue(manifest, "contractFingerprint");
  r.notes.assign(std::begin(kNotes), std::end(kNotes));

  if (r.matrixContract.status != "passed") {
    for (const std::string& issue : r.matrixContract.issues)
      r.blockingIssues.push_back("parityMatrix: " + issue);
  }
  ManifestHeadIssues(r.blockingIssues, project, manifest, cwd);
  std::map<std::string, const json*> domains = ManifestDomains(r.blockingIssues, manifest);
  for (const auto& row : contract::CatalogDomains()) {
    auto it = domains.find(row.domain);
    EvidenceDomain d = VerifyDomain(project, it == domains.end() ? nullptr : it->second, row, cwd);
    auto& t = r.totals;
    t.domains++;
    t.operations += static_cast<int64_t>(row.operations.size());
    t.verifiedDomains += d.status == "verified";
    t.verifiedOperations += static_cast<int64_t>(d.verifiedOperations.size());
    t.missingDomains += d.status == "missing";
    t.missingOperations += static_cast<int64_t>(d.missingOperations.size());
    t.failedOperations += static_cast<int64_t>(d.failedOperations.size());
    if (d.status == "missing") {
      r.blockingIssues.push_back(d.domain + ": missing domain evidence");
    } else if (d.status != "verified") {
      r.blockingIssues.push_back(d.domain + ": " + d.status);
    }
    r.domains.push_back(std::move(d));
  }
  r.status = r.blockingIssues.empty() ? "passed" : "blocked";
  return r;
}

}  // namespace vellora::livereplay::verify
