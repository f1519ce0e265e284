/*
 * Judges the evidence files of one manifest operation and copies the resulting statuses into the
 * manifest entry held in memory. BuildManifestSyncOperation takes the contract's files in order,
 * passes each one with a shared judge to ManifestSyncArtifactStatusForFile, and compares the two
 * snapshot table sets afterwards. Only then does it fill the entry's status fields and fold them
 * into the operation's status, because the comparison can still turn a passed metadata-service
 * file into a failed one. Nothing here writes to disk: the caller owns the JSON and decides
 * whether to save it.
 */
#include "livereplay/sync/artifact_status.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "metadata/values.h"

namespace vellora::livereplay::sync {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// The first element is compared with the output of NormalizeArtifactType, so it must be kept in
// that normalised spelling.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFields = {{
    {"setup-svc", "setupSvcEvidenceStatus"},
    {"metadata-service", "metadataServiceEvidenceStatus"},
    {"query-readback", "queryEvidenceStatus"},
    {"normalized-diff", "normalizedDiffStatus"},
    {"cleanup", "cleanupStatus"},
}};

std::string Absolute(std::string_view path, const std::string& cwd) {
  return base::AbsPath(path, cwd.empty() ? base::CurrentDir() : cwd);
}

// Adds to the issues already recorded rather than replacing them, so a caller can append a second
// one after it.
void Fail(ManifestSyncArtifactStatus& s, std::string issue) {
  s.status = "failed";
  s.issues.push_back(std::move(issue));
}

// The file's text, or nullopt with the status set. A listed path leading out of the project is
// refused like any other unreadable file, with the refusal as a second issue.
std::shared_ptr<const std::string> ReadEvidence(ManifestSyncArtifactStatus& s, const std::string& abs_project,
                                        const std::string& entry, const std::string& cwd) {
  std::string path;
  try {
    // The path is checked to lie inside the project before the file is opened, so a refused path
    // is never read.
    path = base::ContainedPath(abs_project, contract::ResolveEvidenceFile(abs_project, entry), "read", cwd);
  } catch (const Error& e) {
    Fail(s, "unreadable artifact file");
    s.issues.push_back(e.what());
    return nullptr;
  }
  contract::FileRead file = contract::ReadFileOnce(path);
  if (!file.error) return std::move(file.text);
  // A file that does not exist keeps the "pending" its caller set beforehand; other read errors
  // make it "failed".
  if (base::IsNotExist(*file.error)) {
    s.issues.push_back("missing artifact file");
  } else {
    Fail(s, "unreadable artifact file");
  }
  return nullptr;
}

}  // namespace

Ordered ToJSON(const ManifestSyncArtifactStatus& s) {
  Ordered j = {{"artifactType", s.artifactType}, {"field", s.field}, {"file", s.file}, {"status", s.status}};
  if (!s.issues.empty()) j["issues"] = s.issues;
  return j;
}

Ordered ToJSON(const ManifestSyncOperation& op) {
  // Stays null when there is no artifact list, which happens only for an operation without a
  // manifest entry; a list that is merely empty prints as [].
  Ordered statuses = nullptr;
  if (op.artifactStatuses) {
    statuses = Ordered::array();
    for (const auto& s : *op.artifactStatuses) statuses.push_back(ToJSON(s));
  }
  Ordered j = {{"operation", op.operation},
               {"status", op.status},
               {"updated", op.updated},
               {"artifactStatuses", std::move(statuses)}};
  if (!op.issues.empty()) j["issues"] = op.issues;
  return j;
}

std::string ManifestSyncArtifactField(std::string_view artifact_type) {
  const std::string normalized = contract::NormalizeArtifactType(artifact_type);
  for (const auto& [type, field] : kFields)
    if (normalized == type) return std::string(field);
  // The fallback uses the type as given, not its normalised form.
  return std::string(artifact_type) + "Status";
}

ManifestSyncArtifactStatus ManifestSyncArtifactStatusForFile(verify::OperationJudge& judge, std::string_view project,
                                                             std::string_view contract_file,
                                                             const std::map<std::string, std::string>& entries,
                                                             verify::TableSet* tables, const std::string& cwd) {
  const std::string abs_project = Absolute(project, cwd);
  ManifestSyncArtifactStatus s;
  s.artifactType = contract::ArtifactType(contract_file);
  // The map's keys are contract paths built from the absolute project, so the lookup key has to be
  // built from the same absolute path or nothing would match.
  auto listed = entries.find(contract::EvidencePathForContract(abs_project, contract_file));
  const std::string entry = listed == entries.end() ? "" : listed->second;
  s.field = ManifestSyncArtifactField(s.artifactType);
  s.file = metadata::FirstString({entry, std::string(contract_file)});
  // Holds for the early returns that add an issue without calling Fail: an unlisted file, a
  // missing file and an artifact that is itself still pending.
  s.status = "pending";
  if (base::TrimSpace(entry).empty()) {
    s.issues.push_back("missing evidenceFiles entry");
    return s;
  }
  std::shared_ptr<const std::string> text = ReadEvidence(s, abs_project, entry, cwd);
  // ReadEvidence has already recorded the status and the issues when it returns null.
  if (!text) return s;
  // Judged as the scan judges it, a pending file too: the diff after it is held to its bytes.
  verify::OperationJudge::Verdict verdict = judge.Judge(std::string(contract_file), std::move(text));
  if (verdict.invalidJSON) {
    Fail(s, "invalid JSON");
    return s;
  }
  if (verdict.pending) {
    s.issues.push_back("artifact status pending");
    return s;
  }
  // From here the codes alone decide: none means "passed", one or more means "failed".
  s.issues = std::move(verdict.codes);
  s.status = s.issues.empty() ? "passed" : "failed";
  // Tables are handed over only for a passed file, so a failed or pending one leaves the caller's
  // set as it was.
  if (tables != nullptr && s.status == "passed" && verdict.tables) *tables = std::move(*verdict.tables);
  return s;
}

ManifestSyncOperation BuildManifestSyncOperation(std::string_view project, std::string_view operation,
                                                 Json* manifest_operation, const contract::Domain& domain,
                                                 const std::string& cwd) {
  ManifestSyncOperation r;
  r.operation = operation;
  r.status = "passed";
  if (manifest_operation == nullptr) {
    r.status = "failed";
    r.issues.push_back("missing manifest operation");
    return r;
  }
  Json& entry = *manifest_operation;
  const std::string abs_project = Absolute(project, cwd);
  const contract::StringList contract =
      contract::EvidenceFiles(domain.domain, operation, operation != "query");
  auto files = entry.find("evidenceFiles");
  // A missing `evidenceFiles` key is read as a null value, so the checks below run on it in the
  // same way.
  const contract::StringList listed = contract::EvidenceFileList(files == entry.end() ? Json() : *files);
  contract::EvidenceFileIssues file_issues =
      contract::EvidenceFileContractIssues(abs_project, contract, listed);
  // These codes concern the list and not one file, so they go to the operation's own issues and
  // affect its status only at the end.
  for (const std::string& path : file_issues.unexpected) r.issues.push_back("unexpectedEvidenceFile:" + path);
  for (const std::string& path : file_issues.duplicate) r.issues.push_back("duplicateEvidenceFile:" + path);
  const std::map<std::string, std::string> entries = contract::EvidenceFileMap(abs_project, listed);

  // Created before the loop so that the list is present even if the contract names no files,
  // unlike the early return above.
  auto& statuses = r.artifactStatuses.emplace();
  verify::TableSet setup_svc_tables, metadata_service_tables;
  std::optional<size_t> metadata_service_at;
  // One judge serves the whole loop, since it holds the normalized diff to the bytes of files it
  // was given earlier; a new judge for each file would lose them.
  verify::OperationJudge judge(project, operation, domain, cwd);
  for (const std::string& file : contract) {
    const std::string type = contract::ArtifactType(file);
    verify::TableSet* tables =
        type == "setup-svc" ? &setup_svc_tables : (type == "metadata-service" ? &metadata_service_tables : nullptr);
    statuses.push_back(ManifestSyncArtifactStatusForFile(judge, project, file, entries, tables, cwd));
    // An index is kept instead of a pointer because later push_back calls may move the vector's
    // elements.
    if (statuses.back().artifactType == "metadata-service") metadata_service_at = statuses.size() - 1;
  }
  for (const std::string& path : file_issues.missing) r.issues.push_back("missingEvidenceFile:" + path);
  contract::StringList pair_codes =
      verify::SnapshotTableSetPairFailures(setup_svc_tables, metadata_service_tables);
  // A mismatch between the two table sets is charged to the metadata-service file, even if that
  // file passed by itself, and is repeated on the operation. This must come before the loop below,
  // or the entry would record the earlier status.
  if (!pair_codes.empty() && metadata_service_at) {
    auto& s = statuses[*metadata_service_at];
    s.status = "failed";
    s.issues.insert(s.issues.end(), pair_codes.begin(), pair_codes.end());
    r.issues.insert(r.issues.end(), pair_codes.begin(), pair_codes.end());
  }

  for (const auto& s : statuses) {
    // Letter case is ignored, so a recorded "Passed" equals "passed": the text stays as written
    // and `updated` is not set. A field that is absent reads as "" and is therefore added.
    auto current = entry.find(s.field);
    std::string recorded = current == entry.end() ? "" : base::ToLower(metadata::StringValue(*current));
    if (recorded != s.status) {
      r.updated = true;
      entry[s.field] = s.status;
    }
    // A failure sticks and pending replaces only passed: files that are pending, failed and passed
    // in turn take the operation through "pending", "failed" and "failed".
    if (s.status == "failed") {
      r.status = "failed";
    } else if (s.status == "pending" && r.status == "passed") {
      r.status = "pending";
    }
  }
  // List issues such as a duplicate path fail an operation whose files all passed, while a pending
  // operation stays pending despite them.
  if (!r.issues.empty() && r.status == "passed") r.status = "failed";
  return r;
}

}  // namespace vellora::livereplay::sync
