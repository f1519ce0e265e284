/*
 * Decides in two passes whether a manifest whose scan did not pass belongs to the evidence around
 * it, and words the reason when it does not. The first pass looks for captured files at the paths
 * that missing entries would list and stops at the first one found. The second collects the tree
 * identities recorded in the catalogue's evidence files and compares them with the project's own.
 * An empty answer means that no misfit was established, not that the evidence is complete.
 */
#include "livereplay/completion/manifest_fit.h"

#include <nlohmann/json.hpp>
#include <set>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/evidence/judged_read.h"
#include "metadata/values.h"

namespace vellora::livereplay::completion {
namespace {

// The file standing at the contract path inside the project, absolute; "" when none stands there
// (or what stands there leads out of the project).
std::string Standing(const std::string& abs_project, const std::string& path) {
  // Both tests are needed: a regular file may still be reached through a link that leads out of
  // the project.
  const std::string file = contract::ResolveEvidenceFile(abs_project, path);
  if (!base::IsRegularFile(file) || !base::StaysInside(abs_project, file)) return "";
  return file;
}

// The file's object as read to be judged; null when it cannot be read or holds no object.
nlohmann::json ObjectOf(const std::string& file) {
  const contract::FileRead read = contract::ReadFileOnce(file);
  if (read.error) return nullptr;
  // Text that does not parse ends like a file that cannot be read: the Error stops here and the
  // caller gets null, which Captured takes as not captured.
  try {
    nlohmann::json doc = evidence::ParseJudged(*read.text);
    if (doc.is_object()) return doc;
  } catch (const Error&) {
  }
  return nullptr;
}

// Whether the file holds evidence taken (not a placeholder the workspace laid out, still pending).
bool Captured(const std::string& file) {
  const nlohmann::json doc = ObjectOf(file);
  // Case and outer spaces are ignored, so " Pending " is still a placeholder, while an object with
  // another status, such as "failed", counts as captured.
  return doc.is_object() && base::ToLower(base::TrimSpace(metadata::StringValue(doc, "status"))) != "pending";
}

bool NamesAnotherTree(const verify::EvidenceResult& scan) {
  // The "=" belongs to the prefix, so the line matches whatever value follows it.
  const std::string code = "evidenceFileProjectMismatch=";
  for (const verify::EvidenceDomain& d : scan.domains)
    for (const verify::OperationIssue& issue : d.failedOperations)
      for (const std::string& line : issue.failedEvidence)
        if (line.starts_with(code)) return true;
  return false;
}

}  // namespace

std::string ManifestMisfit(std::string_view project, const verify::EvidenceResult& scan,
                           const std::string& cwd) {
  if (scan.status == "passed") return "";
  const std::string abs_project =
      base::AbsPath(project.empty() ? "." : project, cwd.empty() ? base::CurrentDir() : cwd);
  const std::vector<contract::Domain> catalog = contract::CatalogDomains();
  // Entries the manifest lacks while their evidence stands.
  for (const verify::EvidenceDomain& d : scan.domains) {
    // `row` points into `catalog`, which must stay unchanged while the pointer is in use.
    const contract::Domain* row = nullptr;
    for (const contract::Domain& candidate : catalog)
      if (candidate.domain == d.domain) row = &candidate;
    // A domain the catalogue does not know has no operations to derive paths from.
    if (row == nullptr) continue;
    // For a domain missing as a whole, the catalogue's operations stand in for the scan's list of
    // missing ones.
    contract::StringList operations = d.status == "missing" ? row->operations : d.missingOperations;
    contract::StringList paths;
    for (const std::string& operation : operations)
      for (std::string& path : contract::EvidenceFiles(row->domain, operation, operation != "query"))
        paths.push_back(std::move(path));
    // The prefix is 14 characters long, so "evidenceFiles:a/b.json" yields the path "a/b.json".
    for (const verify::OperationIssue& issue : d.failedOperations)
      for (const std::string& missing : issue.missingEvidence)
        if (missing.starts_with("evidenceFiles:")) paths.push_back(missing.substr(14));
    for (const std::string& path : paths) {
      if (const std::string file = Standing(abs_project, path); !file.empty() && Captured(file))
        return "the manifest lists no entry for " + path + ", whose evidence stands in the tree";
    }
  }
  // Evidence of one other tree standing under this manifest.
  if (!NamesAnotherTree(scan)) return "";
  const std::string ours = contract::ProjectTreeId(project, cwd);
  // Without an identity of its own to compare with, no mismatch can be claimed.
  if (ours.empty()) return "";
  // Being a set, it counts many files of the same tree as one identity.
  std::set<std::string> trees;
  for (const contract::Domain& row : catalog) {
    for (const std::string& operation : row.operations) {
      for (const std::string& path : contract::EvidenceFiles(row.domain, operation, operation != "query")) {
        const std::string file = Standing(abs_project, path);
        if (file.empty()) continue;
        if (std::string tree = contract::RecordedTreeId(ObjectOf(file)); !tree.empty())
          trees.insert(std::move(tree));
        // Two different identities mean mixed evidence, which points to no single other tree, so
        // the remaining files need not be read.
        if (trees.size() > 1) return "";
      }
    }
  }
  // With A as the project's own identity, only a set such as {B} is reported: {A} fits, and an
  // empty set proves nothing.
  if (trees.size() != 1 || trees.contains(ours)) return "";
  return "the manifest records evidence tree " + ours + " while the evidence that stands records " +
         *trees.begin();
}

}  // namespace vellora::livereplay::completion
