#include "livereplay/workspace/evidence_workspace.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/text.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/fixtures/artifact_template.h"
#include "livereplay/packet/validate.h"
#include "livereplay/workspace/capture_source_workspace.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::workspace {
namespace {

using nlohmann::ordered_json;

std::string WorkspaceManifestPath(std::string_view project, const packet::Packet& packet) {
  std::string path = contract::RetypedPath(base::TrimSpace(packet.manifestPath), packet.project, project);
  if (jsonx::IsEmptyText(path)) return contract::ManifestPathFor(project, "");
  return path;
}

// Where an evidence file of the packet lives: the project joined with its contract path, so an
// absolute path inside the project is written at its own place, never at a doubled path.
std::string WorkspaceEvidenceTarget(std::string_view project, std::string_view file) {
  std::string contract = contract::EvidencePathForContract(project, file);
  return base::IsAbsPath(contract) ? contract : base::JoinPaths(project, contract);
}

// The path to open: relative paths are taken from the command's working folder.
std::string WorkspaceOnDisk(std::string_view path, const std::string& cwd) {
  return base::PathFromCwd(path, cwd);
}

WorkspaceCommands NewWorkspaceCommands(std::string_view project, std::string_view manifest,
                                       std::string_view packet_file) {
  return {contract::ManifestAudits(project, manifest), contract::WorkspaceRunCommand(project, packet_file)};
}

// Every evidence file of the manifest template, in template order, as the packet lists it.
template <class Visit>
void ForEachTemplateFile(const packet::Packet& packet, Visit visit) {
  for (const auto& domain : packet.manifestTemplate.domains) {
    for (const auto& op : domain.operations) {
      for (const auto& file : op.evidenceFiles) visit(domain, op, file);
    }
  }
}

}  // namespace

ordered_json ToJSON(const WorkspaceApplyResult& r) {
  ordered_json out = ordered_json::object();
  contract::AppendApplyHead(out, r);
  out["evidenceDirectory"] = r.evidenceDirectory;
  out["contractVersion"] = r.contractVersion;
  out["contractFingerprint"] = r.contractFingerprint;
  out["totals"] = ordered_json{{"domains", r.totals.domains},
                               {"operations", r.totals.operations},
                               {"artifactFiles", r.totals.artifactFiles},
                               {"writtenFiles", r.totals.writtenFiles}};
  if (!r.sampleFiles.empty()) out["sampleFiles"] = r.sampleFiles;
  ordered_json commands = ordered_json::object();
  commands["prepareWorkspace"] = r.nextCommands.prepareWorkspace;
  contract::AppendManifestAudits(commands, r.nextCommands);
  contract::AppendApplyTail(out, r.blockingIssues, r.warnings, std::move(commands), r.notes);
  return out;
}

namespace {

// What stands at a file the workspace would write: the issue that keeps it from being replaced
// ("" when nothing stands there or a pending placeholder does), and the evidence tree its
// document records.
struct ExistingFile {
  std::string issue;
  bool evidence = false;  // a document with a status other than pending
  std::string tree;
  std::string recorded;  // the project the document records, as recorded
};

ExistingFile Refused(std::string issue) {
  ExistingFile out;
  out.issue = std::move(issue);
  return out;
}

ExistingFile ReadExisting(std::string_view project, std::string_view file, const std::string& cwd) {
  const std::string path = WorkspaceOnDisk(file, cwd);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  try {
    // What a link leads to out of the project is no file of the tree: never read, and the writer
    // puts the file in the link's place.
    base::ContainedPath(WorkspaceOnDisk(project, cwd), path, "read", cwd);
  } catch (const Error&) {
    return {};
  }
  std::string name;
  try {
    name = base::RelPath(WorkspaceOnDisk(project, cwd), path);
  } catch (const Error&) {
    name = std::string(file);
  }
  base::FileContent existing = base::ReadFileOrError(path);
  if (existing.error)
    return Refused(name + ": cannot read existing evidence file: " + existing.error->what());
  const std::string& text = existing.content;
  // The reader every other stage uses, so that a file one stage calls invalid (a byte-order mark,
  // a NUL and more text after the value) is not taken as valid and overwritten here.
  nlohmann::json doc;
  try {
    doc = jsonx::Parse(text);
  } catch (const Error&) {
    return Refused(name + ": existing evidence file is not valid JSON");
  }
  if (!doc.is_object()) return Refused(name + ": existing evidence file is not valid JSON");
  auto status = doc.find("status");
  if (status == doc.end() || !status->is_string() ||
      base::TrimSpace(status->get_ref<const std::string&>()).empty()) {
    return Refused(name + ": existing evidence file has empty status");
  }
  const std::string& stored = status->get_ref<const std::string&>();
  if (base::ToLower(base::TrimSpace(stored)) == "pending") return {};
  ExistingFile out = Refused(name + ": existing evidence status is " + stored);
  out.evidence = true;
  out.tree = contract::RecordedTreeId(doc);
  for (const char* key : {"project", "projectPath"}) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string() || base::TrimSpace(it->get_ref<const std::string&>()).empty())
      continue;
    out.recorded = it->get<std::string>();
    break;
  }
  return out;
}

}  // namespace

std::string WorkspaceOverwriteIssue(std::string_view project, std::string_view file, const std::string& cwd) {
  return ReadExisting(project, file, cwd).issue;
}

namespace {

// How the workspace may lay the tree out, decided from what stands (one read of each file), alike
// for the dry run and the run.
struct LayoutPlan {
  std::string refusal;  // "" when the layout may go on
  // The manifest is gone while the evidence of one tree stands: the manifest is laid out again
  // with that tree's identity (`tree`, "" for a tree from before identities), and placeholders
  // only where nothing stands.
  bool keep_standing = false;
  std::string tree;
};

LayoutPlan PlanLayout(std::string_view project, const packet::Packet& packet, const std::string& cwd) {
  namespace fs = std::filesystem;
  const std::string manifest = WorkspaceManifestPath(project, packet);
  const std::string place = WorkspaceOnDisk(manifest, cwd);
  std::error_code ec;
  // Nothing holds the manifest's place when nothing stands there, a link there leads nowhere, or
  // an empty folder stands there: the writer puts the manifest in its place.
  const bool manifest_gone =
      !fs::exists(place, ec) || (fs::is_directory(fs::symlink_status(place, ec)) && fs::is_empty(place, ec));
  LayoutPlan plan;
  contract::StringList issues;
  if (!manifest_gone) {
    ExistingFile standing = ReadExisting(project, manifest, cwd);
    if (!standing.issue.empty() && !standing.evidence) {
      plan.refusal = "refusing to lay the setup-svc live replay evidence workspace out: " + standing.issue +
                     "; move it aside with `" + contract::MoveAsideCommand(manifest, cwd) +
                     "` and run this command again: the manifest is then laid out again from the evidence "
                     "that stands";
      return plan;
    }
    if (!standing.issue.empty()) issues.push_back(std::move(standing.issue));
  }
  std::set<std::string> trees;
  std::set<std::string> elsewhere;  // projects recorded by evidence of no tree that are not this one
  bool evidence_only = true;
  ForEachTemplateFile(packet, [&](const auto&, const auto&, const std::string& file) {
    ExistingFile existing = ReadExisting(project, WorkspaceEvidenceTarget(project, file), cwd);
    if (existing.issue.empty()) return;
    evidence_only = evidence_only && existing.evidence;
    if (!existing.tree.empty()) {
      trees.insert(existing.tree);
    } else if (!existing.recorded.empty() && !contract::SameProject(project, existing.recorded, cwd)) {
      elsewhere.insert(existing.recorded);
    }
    issues.push_back(std::move(existing.issue));
  });
  if (issues.empty()) return plan;
  if (!manifest_gone || !evidence_only) {
    std::sort(issues.begin(), issues.end());
    plan.refusal = "refusing to overwrite non-pending setup-svc live replay evidence files: " +
                   fmt::format("{}", fmt::join(issues, "; "));
    return plan;
  }
  if (trees.size() > 1) {
    plan.refusal = fmt::format(
        "refusing to lay the manifest out again over evidence of {} evidence trees ({}): restore the "
        "manifest "
        "from a copy, or move the evidence that is not this project's aside",
        trees.size(), fmt::join(trees, ", "));
    return plan;
  }
  // Evidence from before identities belongs to the project by the path it records: a manifest laid
  // out for another spelling of the place would strand it.
  if (trees.empty() && !elsewhere.empty()) {
    plan.refusal = fmt::format(
        "refusing to lay the manifest out again: the evidence that stands records its project as {}, which "
        "is not {} typed from here; run this command where the evidence was made, with the project typed as "
        "it records it",
        fmt::join(elsewhere, ", "), project);
    return plan;
  }
  plan.keep_standing = true;
  if (!trees.empty()) plan.tree = *trees.begin();
  return plan;
}

}  // namespace

int64_t WriteWorkspace(std::string_view project, const packet::Packet& packet, const std::string& cwd) {
  const std::string root(project);
  const std::string manifest = WorkspaceManifestPath(project, packet);
  // Taken before the tree is looked at: two layouts at once would each mint an identity and leave
  // a tree of two.
  const contract::TreeWriter writer(project, cwd);
  const LayoutPlan plan = PlanLayout(project, packet, cwd);
  if (!plan.refusal.empty()) throw Error(plan.refusal);
  const bool keep_standing = plan.keep_standing;
  // The tree's identity: the one its standing evidence records; a pending tree laid out again
  // keeps the one it has, so that nothing already stamped for it (capture source templates) turns
  // foreign; a new tree gets a fresh one.
  std::string tree = plan.tree;
  if (!keep_standing) {
    tree = contract::ProjectTreeId(project, cwd);
    if (tree.empty()) tree = contract::MintTreeId();
  }
  contract::Manifest head = packet.manifestTemplate;
  head.evidenceTreeId = tree;
  writer.WriteJSON(root, manifest, ToJSON(head));
  int64_t written = 1;

  std::map<std::string, contract::Domain> rows;
  for (auto& row : contract::CatalogDomains())
    rows.emplace(metadata::NormalizeDomain(row.domain), std::move(row));
  std::map<std::string, contract::StringList> expectations;
  for (const auto& domain : packet.domains) {
    expectations.emplace(metadata::NormalizeDomain(domain.domain), domain.queryReadbackExpectations);
  }
  const contract::Domain none;
  for (const auto& domain : packet.manifestTemplate.domains) {
    const std::string key = metadata::NormalizeDomain(domain.domain);
    auto row = rows.find(key);
    const contract::Domain& r = row == rows.end() ? none : row->second;
    auto found = expectations.find(key);
    const contract::StringList readback =
        found == expectations.end() ? contract::StringList{} : found->second;
    for (const auto& op : domain.operations) {
      fixtures::ArtifactTemplateInput in{
          root,
          domain.domain,
          op.operation,
          "",
          packet.contractVersion,
          packet.contractFingerprint,
          contract::RequiredTablesForOperation(op.operation, r),
          contract::RuntimeEffectsForOperation(r.domain, op.operation).value_or(contract::StringList{}),
          readback};
      for (const auto& file : op.evidenceFiles) {
        in.evidenceFile = file;
        nlohmann::json placeholder = fixtures::ArtifactTemplate(in);
        contract::StampTree(placeholder, tree);
        if (!keep_standing) {
          writer.WriteJSON(root, WorkspaceEvidenceTarget(project, file), placeholder);
          ++written;
        } else if (writer.CreateJSON(root, WorkspaceEvidenceTarget(project, file), placeholder)) {
          ++written;
        }
      }
    }
  }
  // Capture templates laid out before this tree (or before it had its identity) are brought up to
  // date while still pending, so that what is captured into them joins the tree.
  written += RefreshCaptureSourceTemplates(writer, project, manifest, packet, tree);
  return written;
}

WorkspaceApplyResult BuildWorkspaceApplyResult(std::string_view project, bool execute,
                                               std::string_view approval, const packet::Packet& packet,
                                               const std::string& cwd, std::string_view packet_file) {
  WorkspaceApplyResult r;
  r.Open(kWorkspaceMode, project, execute, approval, contract::ApprovalPhrase(contract::Stage::kWorkspace));
  r.manifestPath = WorkspaceManifestPath(project, packet);
  r.evidenceDirectory = base::JoinPaths(project, "outputs/setup-svc-live-replay");
  r.contractVersion = packet.contractVersion;
  r.contractFingerprint = packet.contractFingerprint;
  r.nextCommands = NewWorkspaceCommands(project, r.manifestPath, packet_file);
  r.notes = {
      "This command prepares local JSON evidence placeholders only; it does not execute setup-svc or "
      "MetadataService writes.",
      "Every generated manifest and artifact status remains pending, so the evidence verifier must keep "
      "blocking "
      "until real replay evidence replaces the placeholders."};
  r.RequireApproval("prepare setup-svc evidence workspace",
                    contract::ApprovalPhrase(contract::Stage::kWorkspace));

  const packet::ApplyResult validation =
      packet::PacketApplyResult(project, false, "", packet, cwd, packet_file);
  r.totals.domains = validation.totals.domains;
  r.totals.operations = validation.totals.operations;
  for (const auto& domain : packet.domains) {
    for (const auto& op : domain.operations) {
      r.totals.artifactFiles += static_cast<int64_t>(op.evidenceFiles.size());
      for (const auto& file : op.evidenceFiles) {
        if (r.sampleFiles.size() < 10) r.sampleFiles.push_back(WorkspaceEvidenceTarget(project, file));
      }
    }
  }
  if (validation.status != "dry_run_ready" || !validation.blockingIssues.empty()) {
    r.status = "blocked_incomplete_packet";
    r.blockingIssues = validation.blockingIssues;
    // The packet given does not hold here, so its road would end where it began: the road saves a
    // packet of this project afresh (beside the working folder, never over the file given, which
    // may be another project's) and lays the workspace out from it; the audits name this project's
    // own manifest.
    r.manifestPath = contract::ManifestPathFor(project, "");
    r.nextCommands = NewWorkspaceCommands(project, r.manifestPath, contract::kSavedPacketFile);
    r.nextCommands.prepareWorkspace = contract::LayOutTreeCommand(project);
    return r;
  }
  if (!execute) {
    // The dry run meets the refusal its run would.
    if (std::string refusal = PlanLayout(project, packet, cwd).refusal; !refusal.empty()) {
      r.status = "blocked_workspace_write";
      r.blockingIssues = {std::move(refusal)};
      return r;
    }
    r.warnings = {
        "Dry run only; no workspace files were written.",
        "Use --execute only to create pending placeholder evidence files for a real approved replay "
        "window."};
    return r;
  }
  try {
    r.totals.writtenFiles = WriteWorkspace(project, packet, cwd);
  } catch (const Error& e) {
    r.status = "blocked_workspace_write";
    r.blockingIssues = {e.what()};
    return r;
  }
  r.status = "applied";
  return r;
}

}  // namespace vellora::livereplay::workspace
