#include "livereplay/completion/manifest_fit.h"

#include <nlohmann/json.hpp>
#include <set>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/evidence/judged_read.h"

namespace vellora::livereplay::completion {
namespace {

// The file standing at the contract path inside the project, absolute; "" when none stands there
// (or what stands there leads out of the project).
std::string Standing(const std::string& abs_project, const std::string& path) {
  const std::string file = contract::ResolveEvidenceFile(abs_project, path);
  if (!base::IsRegularFile(file) || !base::StaysInside(abs_project, file)) return "";
  return file;
}

// The identity the file records, "" when it records none or holds no object.
std::string TreeIdOf(const std::string& file) {
  const contract::FileRead read = contract::ReadFileOnce(file);
  if (read.error) return "";
  try {
    return contract::RecordedTreeId(evidence::ParseJudged(*read.text));
  } catch (const Error&) {
    return "";
  }
}

bool NamesAnotherTree(const verify::EvidenceResult& scan) {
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
    const contract::Domain* row = nullptr;
    for (const contract::Domain& candidate : catalog)
      if (candidate.domain == d.domain) row = &candidate;
    if (row == nullptr) continue;
    contract::StringList operations = d.status == "missing" ? row->operations : d.missingOperations;
    contract::StringList paths;
    for (const std::string& operation : operations)
      for (std::string& path : contract::EvidenceFiles(row->domain, operation, operation != "query"))
        paths.push_back(std::move(path));
    for (const verify::OperationIssue& issue : d.failedOperations)
      for (const std::string& missing : issue.missingEvidence)
        if (missing.starts_with("evidenceFiles:")) paths.push_back(missing.substr(14));
    for (const std::string& path : paths) {
      if (!Standing(abs_project, path).empty())
        return "the manifest lists no entry for " + path + ", which stands in the tree";
    }
  }
  // Evidence of one other tree standing under this manifest.
  if (!NamesAnotherTree(scan)) return "";
  const std::string ours = contract::ProjectTreeId(project, cwd);
  if (ours.empty()) return "";
  std::set<std::string> trees;
  for (const contract::Domain& row : catalog) {
    for (const std::string& operation : row.operations) {
      for (const std::string& path : contract::EvidenceFiles(row.domain, operation, operation != "query")) {
        const std::string file = Standing(abs_project, path);
        if (file.empty()) continue;
        if (std::string tree = TreeIdOf(file); !tree.empty()) trees.insert(std::move(tree));
        if (trees.size() > 1) return "";
      }
    }
  }
  if (trees.size() != 1 || trees.contains(ours)) return "";
  return "the manifest records evidence tree " + ours + " while the evidence that stands records " +
         *trees.begin();
}

}  // namespace vellora::livereplay::completion
