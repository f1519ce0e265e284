/*
 * Counts failed-evidence lines of the form "<domain>/<operation>: <issue>" and groups them into
 * repair queues. Each line is split into its parts, and the issue text yields an issue family, an
 * artifact path and, from the path's file name, an artifact type. Type and evidence section
 * together form a queue key, counted once per file, so the queue counts measure files while the
 * total measures lines. The finished summary is plain data that toJSON renders.
 */
#include "vador/livereplay/completion/failed_evidence_summary.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/unicode.h"
#include "vador/livereplay/contract/layout.h"
#include "vador/livereplay/evidence/sections.h"

namespace vellora::vador {
namespace {

constexpr std::string_view kJsonEnding = ".json";

bool EndsWithJson(std::string_view text) {
  return text.size() >= kJsonEnding.size() && text.substr(text.size() - kJsonEnding.size()) == kJsonEnding;
}

// The list is built on the first call and kept for later ones.
bool IsIdentitySection(const std::string& section) {
  static const StringList kIdentity = setupSvcLiveReplayIdentitySections();
  return std::find(kIdentity.begin(), kIdentity.end(), section) != kIdentity.end();
}

}  // namespace

nlohmann::ordered_json toJSON(const setupSvcLiveReplayCompletionDomainOperationCount& count) {
  return {{"domain", count.domain}, {"operation", count.operation}, {"count", count.count}};
}

nlohmann::ordered_json toJSON(const setupSvcLiveReplayCompletionFailedEvidenceSummary& summary) {
  nlohmann::ordered_json out;
  out["total"] = summary.total;
  if (!summary.issueCounts.empty()) {
    // ordered_json stores its members in a vector, so this reference holds only until another key
    // is added to `out`; the list has to be filled before that.
    nlohmann::ordered_json& list = out["issueCounts"] = nlohmann::ordered_json::array();
    for (const auto& count : summary.issueCounts) list.push_back(toJSON(count));
  }
  if (!summary.domainOperationCounts.empty()) {
    nlohmann::ordered_json& list = out["domainOperationCounts"] = nlohmann::ordered_json::array();
    for (const auto& count : summary.domainOperationCounts) list.push_back(toJSON(count));
  }
  out["repairQueueCount"] = summary.repairQueueCount;
  if (!summary.repairQueues.empty()) {
    nlohmann::ordered_json& list = out["repairQueues"] = nlohmann::ordered_json::array();
    for (const auto& queue : summary.repairQueues) list.push_back(toJSON(queue));
  }
  return out;
}

// "orders/create: missingTable: t1" gives "orders", "create" and "missingTable: t1", because only
// the first ": " splits. A line without ": " is all issue, with empty domain and operation.
setupSvcLiveReplayCompletionFailedEvidenceLineParts setupSvcLiveReplayCompletionFailedEvidenceParts(
    std::string_view line) {
  const std::string trimmed = base::TrimSpace(line);
  const size_t colon = trimmed.find(": ");
  if (colon == std::string::npos) return {"", "", trimmed};
  const std::string head = base::TrimSpace(std::string_view(trimmed).substr(0, colon));
  std::string issue = base::TrimSpace(std::string_view(trimmed).substr(colon + 2));
  const size_t slash = head.find('/');
  // With no slash in front of the colon, the text before it is dropped: "note: bad file" gives
  // just the issue "bad file".
  if (slash == std::string::npos) return {"", "", std::move(issue)};
  return {base::TrimSpace(std::string_view(head).substr(0, slash)),
          base::TrimSpace(std::string_view(head).substr(slash + 1)), std::move(issue)};
}

// Returns the last colon-separated part that ends in ".json", or an empty string. For "a.json:
// missing tables: x" it tries "x", then "missing tables", then returns "a.json". The ending must
// be in lower case.
std::string setupSvcLiveReplayCompletionFailedEvidenceArtifactPath(std::string_view issue) {
  const std::string trimmed = base::TrimSpace(issue);
  std::string_view rest = trimmed;
  // The parts after each ":" from the last to the first; the whole text is the first part.
  while (true) {
    const size_t colon = rest.rfind(':');
    const std::string part = base::TrimSpace(colon == std::string_view::npos ? rest : rest.substr(colon + 1));
    if (EndsWithJson(part)) return part;
    if (colon == std::string_view::npos) return "";
    // Cutting off the colon as well shortens the text on each pass, so the loop ends.
    rest = rest.substr(0, colon);
  }
}

std::string setupSvcLiveReplayCompletionFailedEvidenceArtifactType(std::string_view issue) {
  const std::string path = setupSvcLiveReplayCompletionFailedEvidenceArtifactPath(issue);
  if (path.empty()) return "";
  std::string_view name = path;
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  // The path is known to end in ".json", which contains no separator, so the name is long enough
  // for the cut; "outputs/orders/query.json" leaves "query" to be normalised.
  name.remove_suffix(kJsonEnding.size());
  return setupSvcLiveReplayNormalizeArtifactType(name);
}

// One issue can give several keys, one for each section found in it. Without an artifact path
// there is no type and thus no key; blank and identity sections are skipped.
std::vector<std::pair<std::string, std::string>> setupSvcLiveReplayCompletionRepairQueueKeys(
    std::string_view issue) {
  const std::string type = setupSvcLiveReplayCompletionFailedEvidenceArtifactType(issue);
  if (type.empty()) return {};
  std::vector<std::pair<std::string, std::string>> keys;
  for (const std::string& raw : setupSvcLiveReplayCompletionFailedEvidenceSections(type, issue)) {
    std::string section = base::TrimSpace(raw);
    if (section.empty() || IsIdentitySection(section)) continue;
    keys.emplace_back(type, std::move(section));
  }
  return keys;
}

// Highest count first: a/x 1, a/y 3 and b/x 3 come out as a/y, b/x, a/x.
std::vector<setupSvcLiveReplayCompletionDomainOperationCount>
setupSvcLiveReplayCompletionSortedDomainOperationCounts(const setupSvcLiveReplayRepairPairCounts& counts) {
  std::vector<setupSvcLiveReplayCompletionDomainOperationCount> out;
  out.reserve(counts.size());
  for (const auto& [pair, count] : counts) out.push_back({pair.first, pair.second, count});
  // The map already orders by domain, then operation: a stable sort by count keeps that order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
  return out;
}

setupSvcLiveReplayCompletionFailedEvidenceSummary buildSetupSvcLiveReplayCompletionFailedEvidenceSummary(
    std::string_view projectPath, std::string_view manifestPath, const StringList& lines) {
  std::map<std::string, int64_t> families;
  setupSvcLiveReplayRepairPairCounts domainOperations;
  setupSvcLiveReplayRepairPairCounts queues;
  // Remembers which file was already counted for a key: two lines on the same section of one file
  // add 1 to its queue, the same section in two files adds 2.
  std::set<std::pair<std::pair<std::string, std::string>, std::string>> seenFiles;
  for (const std::string& line : lines) {
    const auto parts = setupSvcLiveReplayCompletionFailedEvidenceParts(line);
    ++families[setupSvcLiveReplayEvidenceImportIssueFamily(parts.issue)];
    // Lines without a domain or an operation are left out here but still count in the total and in
    // the issue families, so these counts may add up to less.
    if (!parts.domain.empty() && !parts.operation.empty())
      ++domainOperations[{parts.domain, parts.operation}];
    const std::string path = setupSvcLiveReplayCompletionFailedEvidenceArtifactPath(parts.issue);
    for (auto& key : setupSvcLiveReplayCompletionRepairQueueKeys(parts.issue)) {
      if (seenFiles.emplace(key, path).second) ++queues[key];
    }
  }
  setupSvcLiveReplayCompletionFailedEvidenceSummary out;
  out.total = static_cast<int64_t>(lines.size());
  out.issueCounts = setupSvcLiveReplayEvidenceImportSortedIssueCounts(families);
  out.domainOperationCounts = setupSvcLiveReplayCompletionSortedDomainOperationCounts(domainOperations);
  out.repairQueues = setupSvcLiveReplayEvidenceImportRepairQueues(projectPath, manifestPath, queues);
  // Counts the queues actually built, so it matches the list that is returned with it.
  out.repairQueueCount = static_cast<int64_t>(out.repairQueues.size());
  return out;
}

}  // namespace vellora::vador
