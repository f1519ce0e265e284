#include "livereplay/diff/normalized_diff.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/diff/manifest_writer.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "livereplay/verify/row_lists.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::diff {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// The folder every evidence entry must stay in; "" is the working folder.
std::string ProjectRoot(std::string_view project) { return project.empty() ? "." : std::string(project); }

// The objects of `value` when it is an array; other elements skipped.
std::vector<Json*> Objects(Json& value) {
  std::vector<Json*> out;
  if (!value.is_array()) return out;
  for (Json& element : value)
    if (element.is_object()) out.push_back(&element);
  return out;
}

// The row sets of operations already compared serve the next operation's tables.
using DiffScratch = verify::RowSetPool;

// What the diff keeps of one snapshot: the verifier's codes and, when `compared` is asked for
// and the snapshot passed, the tables the comparison reads. The document itself is released
// before the next snapshot is read, so no more than one is ever held.
struct JudgedSnapshot {
  contract::StringList codes;
  ComparedTables tables;
  std::string digest;  // of the bytes read, which the diff records to stay bound to them
};

// The snapshot judged and compared from a document without its row lists (verify/row_lists.h):
// the rows of the compared tables are read one at a time from the text. nullopt when the text is
// to be read the ordinary way.
std::optional<JudgedSnapshot> JudgeWithoutRows(std::string_view project, const std::string& entry,
                                               std::string_view operation, const contract::Domain& record,
                                               bool compared, DiffScratch& scratch, const std::string& text,
                                               const verify::RowListRule& rule, const std::string& cwd) {
  verify::RowListReader reader;
  if (!reader.Read(text, rule)) return std::nullopt;
  JudgedSnapshot judged;
  judged.codes = verify::VerifyEvidenceArtifact(project, entry, operation, reader.value(), record, cwd);
  const bool compare = compared && judged.codes.empty();
  // Every row list is read, also when no table is compared: a malformed one sends the file to the
  // ordinary reading, which words the error.
  std::optional<ComparedTables> tables = verify::ComparedSnapshotTablesWithoutRows(
      reader, compare ? record.requiredTables : contract::StringList{}, scratch);
  if (!tables) return std::nullopt;
  if (compare) judged.tables = std::move(*tables);
  return judged;
}

// One listed snapshot read only inside the project, judged and, when `compared` is asked for
// and it passed, reduced to the tables the comparison reads; nullopt with the issue added when
// it cannot be read.
std::optional<JudgedSnapshot> JudgeSnapshot(std::string_view project, const std::string& entry,
                                            std::string_view file, std::string_view operation,
                                            const contract::Domain& record, bool compared,
                                            NormalizedDiffOperation& op, const std::string& cwd,
                                            DiffScratch& scratch) {
  std::string path;
  std::string text;
  try {
    path =
        base::ContainedPath(ProjectRoot(project), contract::ResolveEvidenceFile(project, entry), "read", cwd);
    text = *contract::ReadTextOnce(path);
  } catch (const Error& e) {
    op.blockingIssues.push_back(fmt::format("cannot read {}: {}", file, e.what()));
    return std::nullopt;
  }
  const std::string digest = verify::SnapshotDigest(text);
  if (const verify::RowListRule* rule = verify::JudgedWithoutRows(entry)) {
    if (auto judged =
            JudgeWithoutRows(project, entry, operation, record, compared, scratch, text, *rule, cwd)) {
      judged->digest = digest;
      return judged;
    }
  }
  Json snapshot;
  try {
    snapshot = metadata::DecodeJSONFileText(path, text);
  } catch (const Error& e) {
    op.blockingIssues.push_back(fmt::format("cannot read {}: {}", file, e.what()));
    return std::nullopt;
  }
  if (snapshot.is_null()) snapshot = Json::object();
  text = std::string();  // not held with the document
  JudgedSnapshot judged;
  judged.codes = verify::VerifyEvidenceArtifact(project, entry, operation, snapshot, record, cwd);
  if (compared && judged.codes.empty())
    judged.tables = verify::ComparedSnapshotTables(snapshot, record.requiredTables);
  judged.digest = digest;
  return judged;
}

NormalizedDiffCommands Commands(std::string_view project, std::string_view manifest) {
  return {contract::ManifestAudits(project, manifest),
          contract::ManifestApplyCommand(project, kNormalizedDiffMode, manifest,
                                         contract::ApprovalPhrase(contract::Stage::kNormalizedDiff))};
}

Ordered ToJSON(const NormalizedDiffOperation& op) {
  Ordered j = {{"operation", op.operation},
               {"status", op.status},
               {"diffFile", op.diffFile},
               {"differences", op.differences}};
  if (!op.blockingIssues.empty()) j["blockingIssues"] = op.blockingIssues;
  return j;
}

Ordered ToJSON(const NormalizedDiffDomain& d) {
  Ordered ops = nullptr;
  for (const auto& op : d.operations) ops.push_back(ToJSON(op));
  return {{"domain", d.domain}, {"status", d.status}, {"operations", std::move(ops)}};
}

}  // namespace

Ordered ToJSON(const NormalizedDiffApplyResult& r) {
  Ordered domains = nullptr;
  if (r.domains) {
    domains = Ordered::array();
    for (const auto& d : *r.domains) domains.push_back(ToJSON(d));
  }
  const auto& t = r.totals;
  Ordered j = Ordered::object();
  contract::AppendApplyHead(j, r);
  j["totals"] = {{"domains", t.domains},
                 {"operations", t.operations},
                 {"diffFiles", t.diffFiles},
                 {"writtenFiles", t.writtenFiles},
                 {"cleanOperations", t.cleanOperations},
                 {"dirtyOperations", t.dirtyOperations},
                 {"blockedOperations", t.blockedOperations}};
  j["domains"] = std::move(domains);
  Ordered commands = Ordered::object();
  commands["generateDiffs"] = r.nextCommands.generateDiffs;
  contract::AppendManifestAudits(commands, r.nextCommands);
  contract::AppendApplyTail(j, r.blockingIssues, r.warnings, std::move(commands), r.notes);
  return j;
}

namespace {

OperationDiff OperationDiffReading(std::string_view project, std::string_view domain,
                                   std::string_view operation, const Json& operation_object,
                                   const contract::StringList& domain_tables, const std::string& cwd,
                                   DiffScratch& scratch) {
  OperationDiff out;
  auto& op = out.entry;
  op.operation = operation;
  op.status = "clean";
  auto files = operation_object.find("evidenceFiles");
  const contract::StringList listed =
      contract::EvidenceFileList(files == operation_object.end() ? Json() : *files);
  const std::string folder = fmt::format("{}/{}/{}/", contract::kRoot, domain, operation);
  op.diffFile = contract::FindEvidenceFile(listed, folder + "normalized-diff.json");
  const std::string setup_entry = contract::FindEvidenceFile(listed, folder + "setup-svc.json");
  const std::string metadata_entry = contract::FindEvidenceFile(listed, folder + "metadata-service.json");
  if (setup_entry.empty()) op.blockingIssues.push_back("missing setup-svc.json evidenceFiles entry");
  if (metadata_entry.empty())
    op.blockingIssues.push_back("missing metadata-service.json evidenceFiles entry");
  if (op.diffFile.empty()) op.blockingIssues.push_back("missing normalized-diff.json evidenceFiles entry");
  if (!op.blockingIssues.empty()) {
    op.status = "blocked";
    return out;
  }
  contract::Domain record;
  record.domain = domain;
  record.requiredTables = domain_tables;
  record.requiredTables = contract::RequiredTablesForOperation(operation, record);
  // A diff entry leading out of the project blocks in dry runs too, so a dry run shows what an
  // executed run would refuse to write. Checked first, so that a blocked operation's snapshots
  // are only judged, not compared; reported after the snapshots' read errors.
  std::optional<std::string> diff_entry_issue;
  try {
    base::ContainedPath(ProjectRoot(project), contract::ResolveEvidenceFile(project, op.diffFile), "write",
                        cwd);
  } catch (const Error& e) {
    diff_entry_issue = e.what();
  }
  std::optional<JudgedSnapshot> setupSvc = JudgeSnapshot(project, setup_entry, "setup-svc.json", operation,
                                                         record, !diff_entry_issue, op, cwd, scratch);
  std::optional<JudgedSnapshot> metadata_service =
      JudgeSnapshot(project, metadata_entry, "metadata-service.json", operation, record,
                    !diff_entry_issue && setupSvc && setupSvc->codes.empty(), op, cwd, scratch);
  // The row sets serve the next operation once this one is done with them.
  auto recycle = [&] {
    for (std::optional<JudgedSnapshot>* judged : {&setupSvc, &metadata_service})
      if (*judged) scratch.Give((*judged)->tables);
  };
  if (diff_entry_issue) op.blockingIssues.push_back(std::move(*diff_entry_issue));
  if (!op.blockingIssues.empty()) {
    recycle();
    op.status = "blocked";
    return out;
  }
  for (JudgedSnapshot* judged : {&*setupSvc, &*metadata_service})
    for (std::string& code : judged->codes) op.blockingIssues.push_back(std::move(code));
  if (!op.blockingIssues.empty()) {
    recycle();
    op.status = "blocked";
    return out;
  }
  out.artifact = CompareSnapshotArtifacts(project, domain, operation, record.requiredTables, setupSvc->tables,
                                          metadata_service->tables);
  out.artifact->snapshotDigests = {{"setup-svc", setupSvc->digest},
                                   {"metadata-service", metadata_service->digest}};
  recycle();
  op.differences = out.artifact->totals.differences;
  if (out.artifact->totals.differences > 0 || out.artifact->totals.failed > 0) op.status = "dirty";
  return out;
}

}  // namespace

void WriteDiffArtifact(const contract::TreeWriter& writer, std::string_view project, std::string_view diff_file,
                       const DiffArtifact& artifact) {
  nlohmann::ordered_json out = ToJSON(artifact);
  contract::StampTree(out, contract::ProjectTreeId(project, writer.cwd()));
  writer.WriteJSON(ProjectRoot(project), contract::ResolveEvidenceFile(project, diff_file), out);
}

NormalizedDiffApplyResult BuildNormalizedDiffApplyResult(std::string_view project,
                                                         std::string_view manifest_arg, bool execute,
                                                         std::string_view approval, const std::string& cwd) {
  NormalizedDiffApplyResult r;
  r.Open(kNormalizedDiffMode, project, execute, approval,
         contract::ApprovalPhrase(contract::Stage::kNormalizedDiff));
  r.manifestPath = contract::ManifestPathFor(project, manifest_arg);
  r.nextCommands = Commands(project, r.manifestPath);
  r.notes = {
      "This command only computes local normalized-diff.json artifacts from existing setup-svc.json and "
      "metadata-service.json snapshots.",
      "It does not execute setup-svc or MetadataService writes; source evidence artifacts must already "
      "contain "
      "real passed table snapshots.",
      "Execute updates normalizedDiffStatus in the manifest to passed or failed per operation."};
  r.RequireApproval("write setup-svc normalized diff evidence",
                    contract::ApprovalPhrase(contract::Stage::kNormalizedDiff));

  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  // One run at a time rewrites the tree: taken before the manifest is read for the rewrite.
  std::optional<contract::TreeWriter> writer;
  if (execute &&
      !contract::ClaimTreeOrBlock(writer, project, dir, r.status, r.blockingIssues, "blocked_manifest_write"))
    return r;
  // Errors name the manifest as resolved, unless the command runs in another folder than the process.
  // Read only inside the project, as the scan reads it.
  base::ContainedPath(project.empty() ? "." : std::string(project), r.manifestPath, "read", dir);
  const bool here = base::IsAbsPath(r.manifestPath) || dir == base::CurrentDir();
  Json manifest = contract::ReadManifestFile(here ? r.manifestPath : base::AbsPath(r.manifestPath, dir));
  if (manifest.is_null()) manifest = Json::object();

  contract::AppendManifestIdentityIssues(r.blockingIssues, project, manifest, dir);

  std::map<std::string, contract::StringList> catalog;
  for (const contract::Domain& row : contract::CatalogDomains())
    catalog[metadata::NormalizeDomain(row.domain)] = row.requiredTables;

  auto& t = r.totals;
  DiffScratch scratch;
  Json no_domains;
  for (Json* domain_entry : Objects(manifest.contains("domains") ? manifest["domains"] : no_domains)) {
    const std::string name = metadata::NormalizeDomain(verify::FirstText(*domain_entry, {"domain", "name"}));
    if (name.empty()) {
      r.blockingIssues.push_back("manifest: missing domain name");
      continue;
    }
    if (!r.domains) r.domains.emplace();
    NormalizedDiffDomain d{.domain = name, .status = "clean", .operations = {}};
    ++t.domains;
    auto known = catalog.find(name);
    if (known == catalog.end()) {
      r.blockingIssues.push_back("manifest: unexpected domain " + name);
      d.status = "blocked";
      r.domains->push_back(std::move(d));
      continue;
    }
    Json no_operations;
    for (Json* op_object :
         Objects(domain_entry->contains("operations") ? (*domain_entry)["operations"] : no_operations)) {
      const std::string op_name = base::ToLower(verify::FirstText(*op_object, {"operation", "name"}));
      if (op_name.empty()) {
        r.blockingIssues.push_back(name + ": missing operation");
        continue;
      }
      ++t.operations;
      OperationDiff diff =
          OperationDiffReading(project, name, op_name, *op_object, known->second, dir, scratch);
      ++t.diffFiles;
      auto& op = diff.entry;
      const std::string label = name + "/" + op_name + ": ";
      if (op.status == "clean") {
        ++t.cleanOperations;
      } else if (op.status == "dirty") {
        ++t.dirtyOperations;
        d.status = "dirty";
      } else {
        ++t.blockedOperations;
        d.status = "blocked";
        for (const std::string& issue : op.blockingIssues) r.blockingIssues.push_back(label + issue);
      }
      if (execute && diff.artifact) {
        try {
          WriteDiffArtifact(*writer, project, op.diffFile, *diff.artifact);
          ++t.writtenFiles;
          (*op_object)["normalizedDiffStatus"] =
              contract::PassedStatus(diff.artifact->status) ? "passed" : "failed";
        } catch (const Error& e) {
          op.status = "blocked";
          op.blockingIssues.push_back(e.what());
          r.blockingIssues.push_back(label + e.what());
          ++t.blockedOperations;
        }
      }
      d.operations.push_back(std::move(op));
    }
    r.domains->push_back(std::move(d));
  }

  if (execute && r.blockingIssues.empty()) {
    try {
      WriteManifestMap(*writer, project, r.manifestPath, manifest);
      ++t.writtenFiles;
    } catch (const Error& e) {
      r.status = "blocked_manifest_write";
      r.blockingIssues.push_back(e.what());
      return r;
    }
  }
  if (!r.blockingIssues.empty()) {
    r.status = "blocked";
  } else if (t.dirtyOperations > 0) {
    r.status = "diffs_failed";
  } else if (execute) {
    r.status = "applied";
  } else {
    r.warnings.push_back("Dry run only; no normalized-diff artifacts or manifest statuses were written.");
  }
  return r;
}

}  // namespace vellora::livereplay::diff
