#include "livereplay/completion/failed_evidence_summary.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/record_tree.h"
#include "livereplay/contract/layout.h"
#include "livereplay/evidence/sections.h"

namespace vellora::livereplay::completion {
namespace {

constexpr std::string_view kJsonEnding = ".json";

bool EndsWithJson(std::string_view text) {
  return text.size() >= kJsonEnding.size() && text.substr(text.size() - kJsonEnding.size()) == kJsonEnding;
}

bool IsIdentitySection(const std::string& section) {
  static const contract::StringList kIdentity = evidence::IdentitySections();
  return std::find(kIdentity.begin(), kIdentity.end(), section) != kIdentity.end();
}

}  // namespace

nlohmann::ordered_json ToJSON(const CompletionDomainOperationCount& count) {
  return {{"domain", count.domain}, {"operation", count.operation}, {"count", count.count}};
}

nlohmann::ordered_json ToJSON(const CompletionFailedEvidenceSummary& summary) {
  return jsonx::MakeRecord([&](auto& out) { PutMembers(out, summary); });
}

// Lines are cut as views and copied once, into the parts returned: an audit reads every line of
// a large manifest several times.
CompletionFailedEvidenceLineParts CompletionFailedEvidenceParts(std::string_view line) {
  const std::string_view trimmed = base::TrimSpaceView(line);
  const size_t colon = trimmed.find(": ");
  if (colon == std::string_view::npos) return {"", "", std::string(trimmed)};
  const std::string_view head = base::TrimSpaceView(trimmed.substr(0, colon));
  std::string issue(base::TrimSpaceView(trimmed.substr(colon + 2)));
  const size_t slash = head.find('/');
  if (slash == std::string_view::npos) return {"", "", std::move(issue)};
  return {std::string(base::TrimSpaceView(head.substr(0, slash))),
          std::string(base::TrimSpaceView(head.substr(slash + 1))), std::move(issue)};
}

std::string CompletionFailedEvidenceArtifactPath(std::string_view issue) {
  std::string_view rest = base::TrimSpaceView(issue);
  // The parts after each ":" from the last to the first; the whole text is the first part.
  while (true) {
    const size_t colon = rest.rfind(':');
    const std::string_view part =
        base::TrimSpaceView(colon == std::string_view::npos ? rest : rest.substr(colon + 1));
    if (EndsWithJson(part)) return std::string(part);
    if (colon == std::string_view::npos) return "";
    rest = rest.substr(0, colon);
  }
}

std::string CompletionFailedEvidenceArtifactType(std::string_view issue) {
  const std::string path = CompletionFailedEvidenceArtifactPath(issue);
  if (path.empty()) return "";
  std::string_view name = path;
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  name.remove_suffix(kJsonEnding.size());
  return contract::NormalizeArtifactType(name);
}

std::vector<std::pair<std::string, std::string>> CompletionRepairQueueKeys(std::string_view issue) {
  const std::string type = CompletionFailedEvidenceArtifactType(issue);
  if (type.empty()) return {};
  std::vector<std::pair<std::string, std::string>> keys;
  for (const std::string& raw : import::CompletionFailedEvidenceSections(type, issue)) {
    std::string section = base::TrimSpace(raw);
    if (section.empty() || IsIdentitySection(section)) continue;
    keys.emplace_back(type, std::move(section));
  }
  return keys;
}

std::vector<CompletionDomainOperationCount> CompletionSortedDomainOperationCounts(
    const import::RepairPairCounts& counts) {
  std::vector<CompletionDomainOperationCount> out;
  out.reserve(counts.size());
  for (const auto& [pair, count] : counts) out.push_back({pair.first, pair.second, count});
  // The map already orders by domain, then operation: a stable sort by count keeps that order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
  return out;
}

CompletionFailedEvidenceSummary BuildCompletionFailedEvidenceSummary(std::string_view project_path,
                                                                     std::string_view manifest_path,
                                                                     const contract::StringList& lines) {
  std::map<std::string, int64_t> families;
  import::RepairPairCounts domain_operations;
  import::RepairPairCounts queues;
  std::set<std::pair<std::pair<std::string, std::string>, std::string>> seen_files;
  for (const std::string& line : lines) {
    const auto parts = CompletionFailedEvidenceParts(line);
    ++families[import::EvidenceImportIssueFamily(parts.issue)];
    if (!parts.domain.empty() && !parts.operation.empty())
      ++domain_operations[{parts.domain, parts.operation}];
    const std::string path = CompletionFailedEvidenceArtifactPath(parts.issue);
    for (auto& key : CompletionRepairQueueKeys(parts.issue)) {
      if (seen_files.emplace(key, path).second) ++queues[key];
    }
  }
  CompletionFailedEvidenceSummary out;
  out.total = static_cast<int64_t>(lines.size());
  out.issueCounts = import::EvidenceImportSortedIssueCounts(families);
  out.domainOperationCounts = CompletionSortedDomainOperationCounts(domain_operations);
  out.repairQueues = import::EvidenceImportRepairQueues(project_path, manifest_path, queues);
  out.repairQueueCount = static_cast<int64_t>(out.repairQueues.size());
  return out;
}

}  // namespace vellora::livereplay::completion
