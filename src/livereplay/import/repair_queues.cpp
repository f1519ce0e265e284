/*
 * Turns issue texts into families, families into evidence sections, and counted pairs of type and
 * section into repair queues with ready command texts. An issue is cut down to its family, which
 * selects either one section from a fixed table or the full required list of the artifact type.
 * Callers count the resulting pairs, and the queue builder makes one queue from each usable pair
 * and sorts them. The commands are only composed as text here, not run. The only state kept
 * between calls is the constant family table.
 */
#include "livereplay/import/repair_queues.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/evidence/sections.h"

namespace vellora::livereplay::import {
namespace {

// Issue family -> the one section it points at; "evidenceFileStatusNotPassed" is handled apart.
const std::map<std::string, std::string, std::less<>>& FamilySections() {
  // Built on the first call and deliberately not destroyed, so a lookup during program exit still
  // finds it. Several families may share a section, as three do for "readbackTables", so a family
  // cannot be recovered from its section.
  static const auto* const kTable = new std::map<std::string, std::string, std::less<>>{
      {"runtimeEffectsMissingEvidence", "runtimeEffectChecks"},
      {"cleanupMissingResidualCounters", "residualCounters"},
      {"cleanupMissingResidualEvidence", "residualCounters"},
      {"queryReadbackMissingRowEvidence", "readbackTables"},
      {"queryReadbackMissingFieldEvidence", "readbackTables"},
      {"queryReadbackMissingTableCoverage", "readbackTables"},
      {"queryReadbackMissingRelationshipEvidence", "relationshipChecks"},
      {"queryReadbackExpectationsMissingEvidence", "readbackExpectationChecks"},
      {"metadataServiceDatasourceNotReady", "metadataServiceDatasource"},
      {"metadataServiceDatasourceStatusNotReady", "metadataServiceDatasource"},
      {"metadataServiceDatasourceMissingEvidence", "metadataServiceDatasource"},
      {"setupSvcSnapshotMissingTableEvidence", "tableSnapshots"},
      {"metadataServiceSnapshotMissingTableEvidence", "tableSnapshots"},
  };
  return *kTable;
}

// Count descending, then key ascending.
template <class Entry, class Key>
std::vector<Entry> SortedCounts(const std::map<std::string, int64_t>& counts, Key key) {
  std::vector<Entry> out;
  out.reserve(counts.size());
  // Entry is filled by position, so both count structs must keep their text field first and the
  // count second.
  for (const auto& [name, count] : counts) out.push_back(Entry{name, count});
  std::stable_sort(out.begin(), out.end(), [&](const Entry& a, const Entry& b) {
    // Counts {a: 2, b: 2, c: 5} come out as c, a, b. Names are unique in the map, so no two
    // entries tie completely and the order is fixed.
    if (a.count != b.count) return a.count > b.count;
    return key(a) < key(b);
  });
  return out;
}

std::string SuggestedFile(std::string_view project, const std::string& name) {
  return base::JoinPaths(project, contract::kRoot, name);
}

// Builds one queue from a pair already checked for blanks. The four planning commands share one
// scan prefix and differ in stage word and trailing options; the save commands then wrap three of
// them with a file under the contract root.
EvidenceImportRepairQueue Queue(std::string_view project, std::string_view manifest, const std::string& type,
                                const std::string& section, int64_t count) {
  // Returns the command builder by value and unfinished, so a caller can append its own options
  // before taking the text. Fixed text goes through Word, while values from outside go through
  // Path or Option; a new outside value should follow the same split to stay quoted.
  auto scan = [&](std::string_view word) {
    return contract::ShellCommand("vellora")
        .Word("scan")
        .Word("vador")
        .Path(project)
        .Word(word)
        .Path(manifest)
        .Option("--artifact-type", type)
        .Option("--evidence-section", section)
        .Word("--section-status missing --source-readiness incomplete");
  };
  // The slugs serve only the file names. The commands carry the type and section unchanged,
  // because they have to select the same artifacts that were counted.
  const std::string t = contract::RepairQueueSlug(type);
  const std::string s = contract::RepairQueueSlug(section);
  // The "batch-0" in the name matches the "--batch-index 0" of the worklist command below; change
  // both together.
  const std::string worklist_file =
      SuggestedFile(project, "worklist-repair-" + t + "-" + s + "-readiness-incomplete-batch-0.json");
  const std::string checklist_file =
      SuggestedFile(project, "source-checklist-repair-" + t + "-" + s + "-readiness-incomplete.json");
  const std::string packet_file = SuggestedFile(
      project, "source-capture-execution-packet-repair-" + t + "-" + s + "-readiness-incomplete.json");

  EvidenceImportRepairQueue q;
  q.artifactType = type;
  q.evidenceSection = section;
  // One count serves for all three numbers: a pair counted 3 times reports 3 source files and 3
  // target files, without checking whether files are shared.
  q.count = q.sourceFiles = q.targetFiles = count;
  q.capturePlanCommand = scan(contract::ScanWord(contract::Stage::kCapturePlan)).Word("--limit 25").Text();
  q.worklistCommand = scan(contract::ScanWord(contract::Stage::kWorklist)).Word("--batch-index 0").Text();
  // A save command embeds the finished text of its plain command, so that field must be assigned
  // first.
  q.saveWorklistCommand = contract::SaveCommand(q.worklistCommand, worklist_file);
  q.sourceChecklistCommand = scan(contract::ScanWord(contract::Stage::kSourceChecklist)).Text();
  q.saveSourceChecklistCommand = contract::SaveCommand(q.sourceChecklistCommand, checklist_file);
  q.sourceExecutionCommand = scan(contract::ScanWord(contract::Stage::kSourceExecutionPacket)).Text();
  q.suggestedSourceExecutionPacketPath = packet_file;
  q.saveSourceExecutionPacketCommand = contract::SaveCommand(q.sourceExecutionCommand, packet_file);
  return q;
}

}  // namespace

nlohmann::ordered_json ToJSON(const EvidenceImportIssueCount& count) {
  return {{"name", count.name}, {"count", count.count}};
}

nlohmann::ordered_json ToJSON(const EvidenceImportSectionCount& count) {
  return {{"section", count.section}, {"count", count.count}};
}

nlohmann::ordered_json ToJSON(const EvidenceImportRepairQueue& q) {
  // The ordered JSON type keeps insertion order, so the order of this list is the order of the
  // keys in the report.
  nlohmann::ordered_json j = {{"artifactType", q.artifactType},
                              {"evidenceSection", q.evidenceSection},
                              {"count", q.count},
                              {"sourceFiles", q.sourceFiles},
                              {"targetFiles", q.targetFiles},
                              {"capturePlanCommand", q.capturePlanCommand},
                              {"worklistCommand", q.worklistCommand},
                              {"saveWorklistCommand", q.saveWorklistCommand},
                              {"sourceChecklistCommand", q.sourceChecklistCommand},
                              {"saveSourceChecklistCommand", q.saveSourceChecklistCommand}};
  // The optional keys are added last, so leaving one out does not shift the others.
  if (!q.sourceExecutionCommand.empty()) j["sourceExecutionCommand"] = q.sourceExecutionCommand;
  if (!q.suggestedSourceExecutionPacketPath.empty())
    j["suggestedSourceExecutionPacketPath"] = q.suggestedSourceExecutionPacketPath;
  if (!q.saveSourceExecutionPacketCommand.empty())
    j["saveSourceExecutionPacketCommand"] = q.saveSourceExecutionPacketCommand;
  return j;
}

// Gives a copy, for callers that keep the family longer than the issue text.
std::string EvidenceImportIssueFamily(std::string_view issue) {
  return std::string(EvidenceImportIssueFamilyView(issue));
}

// The result points into the caller's text, or to a literal for a blank issue, so it must not be
// kept after that text is gone or changed.
std::string_view EvidenceImportIssueFamilyView(std::string_view issue) {
  const std::string_view trimmed = base::TrimSpaceView(issue);
  if (trimmed.empty()) return "unknown";
  // The whole text is searched for "=" before ":" is tried, whichever comes first: "a:b=c" gives
  // "a:b", while "a:b" gives "a".
  for (char separator : {'=', ':'}) {
    size_t at = trimmed.find(separator);
    if (at != std::string_view::npos) return trimmed.substr(0, at);
  }
  return trimmed;
}

contract::StringList CompletionFailedEvidenceSections(std::string_view artifact_type,
                                                      std::string_view issue) {
  // For example, "queryReadbackMissingRowEvidence:orders" is cut to
  // "queryReadbackMissingRowEvidence" and gives the one section "readbackTables"; what follows the
  // separator plays no part.
  const std::string family = EvidenceImportIssueFamily(issue);
  // A file that cannot be read, or holds no JSON, proves none of its sections, as one not passed.
  if (family == "evidenceFileStatusNotPassed" || family == "evidenceFileUnreadable" ||
      family == "evidenceFileInvalidJSON")
    return evidence::RequiredEvidenceSections(contract::NormalizeArtifactType(artifact_type));
  auto found = FamilySections().find(family);
  // An unlisted family is not an error: the issue simply asks for no section, and so leads to no
  // repair queue.
  if (found == FamilySections().end()) return {};
  return {found->second};
}

std::vector<EvidenceImportIssueCount> EvidenceImportSortedIssueCounts(
    const std::map<std::string, int64_t>& counts) {
  return SortedCounts<EvidenceImportIssueCount>(counts, [](const auto& e) { return e.name; });
}

std::vector<EvidenceImportSectionCount> EvidenceImportSortedSectionCounts(
    const std::map<std::string, int64_t>& counts) {
  return SortedCounts<EvidenceImportSectionCount>(counts, [](const auto& e) { return e.section; });
}

std::vector<EvidenceImportRepairQueue> EvidenceImportRepairQueues(std::string_view project_path,
                                                                  std::string_view manifest_path,
                                                                  const RepairPairCounts& counts) {
  std::vector<EvidenceImportRepairQueue> queues;
  for (const auto& [pair, count] : counts) {
    const auto& [type, section] = pair;
    // Trimming is only for the test; the queue gets the text as counted. Skipped pairs make the
    // result shorter than the input, so callers should take the number of queues from the result.
    if (base::TrimSpace(type).empty() || base::TrimSpace(section).empty()) continue;
    queues.push_back(Queue(project_path, manifest_path, type, section, count));
  }
  // The map delivers pairs by type and section, but the largest counts must lead. With (A, x) at
  // 1, (B, y) at 3 and (A, w) at 3, the order becomes (A, w), (B, y), (A, x). Pairs are unique, so
  // the three comparisons settle every tie.
  std::stable_sort(queues.begin(), queues.end(), [](const auto& a, const auto& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.artifactType != b.artifactType) return a.artifactType < b.artifactType;
    return a.evidenceSection < b.evidenceSection;
  });
  return queues;
}

}  // namespace vellora::livereplay::import
