#include "livereplay/import/evidence_import.h"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "jsonx/writer.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/evidence/judged_read.h"
#include "livereplay/import/records.h"
#include "livereplay/verify/artifact.h"
#include "livereplay/verify/predicates.h"
#include "livereplay/verify/source_record.h"
#include "metadata/values.h"

namespace vellora::livereplay::import {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

constexpr std::string_view kMode = contract::ApplyWord(contract::Stage::kEvidenceImport);

EvidenceImportCommands Commands(std::string_view project, std::string_view manifest,
                                std::string_view batch_file, const Json& packet) {
  auto vellora = [&](std::string_view verb) {
    return contract::ShellCommand("vellora").Word(verb).Word("vador").Path(project);
  };
  auto scan = [&](std::string_view word) { return vellora("scan").Word(word).Path(manifest).Text(); };
  EvidenceImportCommands c;
  c.importEvidence =
      contract::EvidenceImportCommand(project, contract::InputOrInlineArgument(batch_file, packet), true);
  c.syncManifest = vellora("apply")
                       .Word(contract::ApplyWord(contract::Stage::kManifestSync))
                       .Path(manifest)
                       .Word("--execute --approval")
                       .Word(contract::ApprovalPhrase(contract::Stage::kManifestSync))
                       .Text();
  c.verifyEvidence = scan(contract::ScanWord(contract::Stage::kEvidence));
  c.worklist = scan(contract::ScanWord(contract::Stage::kWorklist));
  c.completionAudit = scan(contract::ScanWord(contract::Stage::kCompletionAudit));
  return c;
}

// The packet's own hints were printed for the project as it was typed where the packet was saved
// (its recorded "project"): they are printed as they must be typed for the project as typed here,
// from this working folder. Given a file, the hints name it: the current worklist is saved into the
// file this import was given, and its imports import that file.
void PutPacketHints(EvidenceImportCommands& c, const EvidenceImportPacketHints& hints, const Json& packet,
                    std::string_view project, std::string_view batch_file) {
  const std::string recorded = verify::FirstText(packet, {"project", "projectPath"});
  c.saveCurrentWorklist = contract::RetypedCommand(hints.saveCurrentWorklist, recorded, project, batch_file);
  c.suggestedWorklistPath = contract::RetypedPath(hints.suggestedWorklistPath, recorded, project);
  if (!batch_file.empty() && !c.saveCurrentWorklist.empty()) c.suggestedWorklistPath = batch_file;
  if (batch_file.empty()) {
    c.dryRunCurrentImport = contract::RetypedCommand(hints.dryRunCurrentImport, recorded, project);
    c.executeCurrentImport = contract::RetypedCommand(hints.executeCurrentImport, recorded, project);
    return;
  }
  const std::string argument = contract::ImportArgument(batch_file);
  if (!hints.dryRunCurrentImport.empty())
    c.dryRunCurrentImport = contract::EvidenceImportCommand(project, argument, false);
  if (!hints.executeCurrentImport.empty())
    c.executeCurrentImport = contract::EvidenceImportCommand(project, argument, true);
}

void PutHint(Ordered& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

void CopyTotals(EvidenceImportApplyResult& r) {
  r.artifactCount = r.totals.artifacts;
  r.passedArtifacts = r.totals.passed;
  r.failedArtifacts = r.totals.failed;
  r.skippedDuplicateRecords = r.totals.skippedDuplicateRecords;
  r.writtenFiles = r.totals.writtenFiles;
}

// The manifest's issues, each behind "manifest: ".
void CheckManifest(EvidenceImportApplyResult& r, std::string_view project, const Json& manifest,
                   const std::string& cwd) {
  if (metadata::StringValue(manifest, "mode") != contract::ScanWord(contract::Stage::kEvidence))
    r.blockingIssues.push_back("manifest: mode must be setup-svc-live-replay-evidence");
  contract::AppendManifestIdentityIssues(r.blockingIssues, project, manifest, cwd);
}

// The approved capture-source workspace run that lays out the template of this item's source alone.
std::string CaptureSourceTemplateCommand(std::string_view project, std::string_view manifest,
                                         const EvidenceImportItem& item) {
  const contract::Stage stage = contract::Stage::kCaptureSourceWorkspace;
  return contract::ShellCommand("vellora apply vador")
      .Path(project)
      .Word(contract::ApplyWord(stage))
      .Path(manifest)
      .Option("--domain", item.Domain)
      .Option("--operation", item.Operation)
      .Option("--artifact-type", item.ArtifactType)
      .Word("--execute --approval")
      .Word(contract::ApprovalPhrase(stage))
      .Text();
}

// The tree at hand as a refusal names it: the project as typed, its identity (or that it has
// none) and its manifest.
std::string ThisTree(std::string_view project, std::string_view manifest, const std::string& cwd) {
  const std::string tree = contract::ProjectTreeId(project, cwd);
  return "this project " + contract::RecordedProject(project) + " (" +
         (tree.empty() ? std::string("no evidence tree identity") : "evidence tree " + tree) + ", manifest " +
         std::string(manifest) + ")";
}

// A row refused for whose it is says which file it read, what that file belongs to and which tree
// it was offered to; a source that is not this tree's (without its identity, or another tree's)
// also gets the line to a template that carries it (the capture-source workspace lays out only what
// is missing, so the line moves the file aside first).
std::string RowIssueText(const EvidenceImportResult& row, const EvidenceImportItem& item,
                         std::string_view issue, std::string_view project, std::string_view manifest,
                         const std::string& cwd) {
  std::string out = row.path + ": " + std::string(issue);
  const bool other_tree = issue.starts_with("evidenceFileProjectMismatch");
  const bool unstamped = issue == "evidenceFileMissingEvidenceTreeId";
  if (!other_tree && !unstamped) return out;
  const std::string file = row.sourcePath.empty() ? "the inline artifact" : row.sourcePath;
  if (unstamped) {
    out += ": " + file + " carries no evidence tree identity, so it was not written for " +
           ThisTree(project, manifest, cwd);
  } else {
    const std::string recorded = verify::ArtifactValue(*item.Artifact, {"project", "projectPath"});
    const std::string tree = contract::RecordedTreeId(*item.Artifact);
    out += ": " + file + " belongs to project " +
           (recorded.empty() ? std::string("(not recorded)") : recorded) +
           (tree.empty() ? std::string() : " (evidence tree " + tree + ")") + ", not to " +
           ThisTree(project, manifest, cwd);
  }
  if (!row.sourcePath.empty()) {
    out += "; move it aside and lay its template out again with `" +
           contract::MoveAsideCommand(row.sourcePath, cwd) + " && " +
           CaptureSourceTemplateCommand(project, manifest, item) + "`, and capture into that template";
  }
  return out;
}

}  // namespace

Ordered ToJSON(const EvidenceImportApplyResult& r) {
  const auto& t = r.totals;
  Ordered j = Ordered::object();
  contract::AppendApplyHead(j, r);
  j["totals"] = {{"artifacts", t.artifacts},
                 {"passed", t.passed},
                 {"failed", t.failed},
                 {"skippedDuplicateRecords", t.skippedDuplicateRecords},
                 {"writtenFiles", t.writtenFiles}};
  j["artifactCount"] = r.artifactCount;
  j["passedArtifacts"] = r.passedArtifacts;
  j["failedArtifacts"] = r.failedArtifacts;
  j["skippedDuplicateRecords"] = r.skippedDuplicateRecords;
  j["writtenFiles"] = r.writtenFiles;
  if (!r.artifacts.empty()) {
    Ordered rows = Ordered::array();
    for (const auto& row : r.artifacts) rows.push_back(ToJSON(row));
    j["artifacts"] = std::move(rows);
  }
  j["repairSummary"] = ToJSON(r.repairSummary);
  const auto& c = r.nextCommands;
  Ordered commands = {{"importEvidence", c.importEvidence},
                      {"syncManifest", c.syncManifest},
                      {"verifyEvidence", c.verifyEvidence},
                      {"worklist", c.worklist},
                      {"completionAudit", c.completionAudit}};
  PutHint(commands, "suggestedWorklistPath", c.suggestedWorklistPath);
  PutHint(commands, "saveCurrentWorklist", c.saveCurrentWorklist);
  PutHint(commands, "dryRunCurrentImport", c.dryRunCurrentImport);
  PutHint(commands, "executeCurrentImport", c.executeCurrentImport);
  contract::AppendApplyTail(j, r.blockingIssues, r.warnings, std::move(commands), r.notes);
  return j;
}

void WriteImportedEvidenceArtifact(const contract::TreeWriter& writer, std::string_view project,
                                   std::string_view path, const Json& artifact) {
  writer.WriteJSON(project.empty() ? "." : std::string(project), contract::ResolveEvidenceFile(project, path),
                   artifact);
}

namespace {

// The record to write for a source whose bytes were `taken`: when the evidence file already there
// was imported from those same bytes, its record as it stands (the source's size and time as that
// import saw them), so that importing an unchanged source again writes the bytes the first import
// wrote and the normalized diff and bundle that recorded them stay current; else what was taken
// now. Reads the evidence file inside the project; never fails.
verify::ImportedSource RecordToWrite(std::string_view project, std::string_view path,
                                     const verify::ImportedSource& taken, const std::string& cwd) {
  try {
    const std::string file = base::ContainedPath(project.empty() ? "." : std::string(project),
                                                 contract::ResolveEvidenceFile(project, path), "read", cwd);
    const contract::FileRead content = contract::ReadFileOnce(file);
    if (content.error) return taken;
    std::optional<verify::ImportedSource> there =
        verify::RecordedImportedSource(evidence::ParseJudged(*content.text));
    if (there && there->digest == taken.digest)
      return verify::ImportedSource{there->digest, there->size, there->modifiedNs, ""};
  } catch (const Error&) {
  }
  return taken;
}

// The manifest a batch names. A batch printed with the project typed from elsewhere names it under
// that spelling ("proj/outputs/..." from the parent folder, or the tree's first absolute home);
// one carrying this tree's identity is this tree's batch wherever it was printed, so a manifest
// named under its recorded project is read under the project as typed here.
std::string BatchManifestPath(std::string_view project, const Json& packet, const std::string& cwd) {
  std::string named = verify::FirstText(packet, {"manifestPath", "manifest", "manifestFile"});
  const std::string tree = contract::RecordedTreeId(packet);
  if (!tree.empty() && tree == contract::ProjectTreeId(project, cwd)) {
    const std::string recorded = base::CleanPath(verify::FirstText(packet, {"project", "projectPath"}));
    const std::string path = base::CleanPath(named);
    if (recorded != "." && path.starts_with(recorded + "/")) named = path.substr(recorded.size() + 1);
  }
  return contract::ManifestPathFor(project, named);
}

}  // namespace

EvidenceImportApplyResult BuildEvidenceImportApplyResult(std::string_view project, const Json& packet,
                                                         bool execute, std::string_view approval,
                                                         const std::string& cwd,
                                                         std::string_view batch_file) {
  EvidenceImportApplyResult r;
  r.Open(kMode, project, execute, approval, contract::ApprovalPhrase(contract::Stage::kEvidenceImport));
  const std::string dir = cwd.empty() ? base::CurrentDir() : cwd;
  r.manifestPath = BatchManifestPath(project, packet, dir);
  const EvidenceImportPacketHints hints = EvidenceImportPacketCommands(packet);
  r.nextCommands = Commands(project, r.manifestPath, batch_file, packet);
  PutPacketHints(r.nextCommands, hints, packet, project, batch_file);
  r.notes = {
      "This command validates and imports captured setup-svc live replay evidence artifact JSON files only.",
      "It does not execute setup-svc, MetadataService, normalized diff, cleanup, manifest sync, bundle, "
      "promotion, or matrix writes.",
      "Run manifest-sync after importing a passed batch so manifest statuses are derived from the imported "
      "artifacts."};
  r.RequireApproval("import setup-svc live replay evidence",
                    contract::ApprovalPhrase(contract::Stage::kEvidenceImport));

  // A batch saved in another tree names that tree's manifest and files: say whose it is, and
  // which tree it was offered to.
  if (auto other = contract::BatchOfAnotherProject(project, packet, dir, batch_file)) {
    const std::string batch =
        batch_file.empty() ? std::string("an inline packet") : "batch " + std::string(batch_file);
    throw Error("refusing to import " + batch + " that " + *other + ", not to " +
                ThisTree(project, contract::ManifestPathFor(project, ""), dir));
  }
  // One run at a time writes into the tree: taken before the tree is read for the write.
  std::optional<contract::TreeWriter> writer;
  if (execute &&
      !contract::ClaimTreeOrBlock(writer, project, dir, r.status, r.blockingIssues, "blocked_artifact_write"))
    return r;
  // The packet names the manifest; like every other file it names, it is read only inside the project.
  Json manifest = contract::ReadManifestFile(
      base::ContainedPath(project.empty() ? "." : std::string(project), r.manifestPath, "read", dir));
  if (manifest.is_null()) manifest = Json::object();
  CheckManifest(r, project, manifest, dir);

  std::vector<EvidenceImportItem> items = EvidenceImportItems(project, packet, dir);
  if (items.empty()) r.blockingIssues.push_back("packet: missing artifacts or artifactReplacementRecords");

  const std::vector<contract::Domain> catalog = contract::CatalogDomains();
  // Items kept for the write, one beside each row; the first of each path by its position.
  std::vector<EvidenceImportItem> kept;
  std::map<std::string, size_t> first_of_path;
  auto& t = r.totals;
  for (size_t n = 0; n < items.size(); ++n) {
    NormalizedImportItem normalized = NormalizeEvidenceImportItem(project, std::move(items[n]), n, catalog);
    auto& row = normalized.row;
    auto first = first_of_path.find(row.path);
    if (first == first_of_path.end()) {
      first_of_path.emplace(row.path, kept.size());
    } else if (EvidenceImportDuplicateCompatible(kept[first->second], normalized.item)) {
      ++t.skippedDuplicateRecords;
      continue;
    } else {
      row.issues.push_back("duplicate artifact path in import packet with conflicting source");
    }
    if (row.issues.empty()) {
      // Judged as it lies: a source joins a tree that has an identity only when it carries it.
      row.issues = verify::VerifyEvidenceArtifact(project, normalized.item.Path, normalized.item.Operation,
                                                  *normalized.item.Artifact, *normalized.catalog, dir);
    }
    if (row.issues.empty()) {
      ++t.passed;
    } else {
      row.status = "failed";
      ++t.failed;
      for (const std::string& issue : row.issues)
        r.blockingIssues.push_back(RowIssueText(row, normalized.item, issue, project, r.manifestPath, dir));
    }
    ++t.artifacts;
    kept.push_back(std::move(normalized.item));
    r.artifacts.push_back(std::move(row));
  }
  // What stands where a file goes is judged before anything is written, by the writer's own check,
  // so the dry run names the folder to move aside as the execute would, and the execute refuses it
  // before it writes any file of the batch.
  for (auto& row : r.artifacts) {
    if (row.status == "failed") continue;
    try {
      contract::CheckFilePlace(project.empty() ? "." : std::string(project),
                               contract::ResolveEvidenceFile(project, row.path), dir);
    } catch (const Error& e) {
      row.status = "failed";
      --t.passed;
      ++t.failed;
      r.blockingIssues.push_back(row.path + ": " + e.what());
    }
  }
  CopyTotals(r);

  if (!r.blockingIssues.empty()) {
    r.status = "blocked";
    r.repairSummary = BuildEvidenceImportRepairSummary(project, r.manifestPath, packet, r.artifacts);
    return r;
  }
  if (!execute) {
    r.warnings.push_back("Dry run only; no evidence artifact files were written.");
    return r;
  }
  r.status = "applied";
  for (size_t i = 0; i < kept.size(); ++i) {
    auto& row = r.artifacts[i];
    try {
      // What was taken and what is written, so a source captured again later is told from this one
      // by its bytes, and an evidence file edited later from what was written.
      if (kept[i].Source) {
        // The record is not part of what it records (WrittenDigest leaves it out), so the text
        // with it in place, its "written" still empty, gives the digest of the text written.
        verify::ImportedSource record = RecordToWrite(project, row.path, *kept[i].Source, dir);
        Json& artifact = *kept[i].Artifact;
        artifact[std::string(verify::kImportedSourceKey)] = verify::ToJSON(record);
        record.written = verify::WrittenDigest(jsonx::Marshal(artifact, jsonx::kIndented));
        artifact[std::string(verify::kImportedSourceKey)] = verify::ToJSON(record);
      }
      WriteImportedEvidenceArtifact(*writer, project, row.path, *kept[i].Artifact);
    } catch (const Error& e) {
      r.status = "blocked_artifact_write";
      r.blockingIssues.push_back(row.path + ": " + e.what());
      break;
    }
    row.status = "written";
    ++t.writtenFiles;
  }
  CopyTotals(r);
  return r;
}

}  // namespace vellora::livereplay::import
