// What a failed evidence artifact asks the operator to repair, in the words every live replay
// report shares (the evidence import's repair summary, the completion audit's failed-evidence
// summary): the family of an issue text, the evidence sections an issue family points at, count
// lists sorted for reading, and repair queues, one per artifact type and missing section, each
// with copy-ready read-only planning commands and the files to save their output in. Pure:
// nothing here reads or writes a file or throws.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::import {

// JSON: name, count.
struct EvidenceImportIssueCount {
  std::string name;
  int64_t count = 0;
};

// JSON: section, count.
struct EvidenceImportSectionCount {
  std::string section;
  int64_t count = 0;
};

// One repair queue. JSON in declaration order; the last three fields are left out when empty.
struct EvidenceImportRepairQueue {
  std::string artifactType;
  std::string evidenceSection;
  int64_t count = 0;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  std::string capturePlanCommand;
  std::string worklistCommand;
  std::string saveWorklistCommand;
  std::string sourceChecklistCommand;
  std::string saveSourceChecklistCommand;
  std::string sourceExecutionCommand;
  std::string suggestedSourceExecutionPacketPath;
  std::string saveSourceExecutionPacketCommand;
};

nlohmann::ordered_json ToJSON(const EvidenceImportIssueCount& count);
nlohmann::ordered_json ToJSON(const EvidenceImportSectionCount& count);
nlohmann::ordered_json ToJSON(const EvidenceImportRepairQueue& queue);

// A count per (artifact type, evidence section) pair: the input of the queue builder. The pair is
// kept as two texts, so any byte may stand in either.
using RepairPairCounts = std::map<std::pair<std::string, std::string>, int64_t>;

// The family of an issue text, trimmed: "unknown" when empty; else the text before the first
// "=", else before the first ":", else the whole trimmed text (the part before a separator is
// not trimmed again).
std::string EvidenceImportIssueFamily(std::string_view issue);
// The same family as a view into `issue` (or of "unknown").
std::string_view EvidenceImportIssueFamilyView(std::string_view issue);

// The evidence sections the issue's family asks to repair, as the family table lists them (none
// for a family outside it). "evidenceFileStatusNotPassed" gives every required section of the
// artifact type, identity sections included: dropping those is the caller's business.
contract::StringList CompletionFailedEvidenceSections(std::string_view artifact_type, std::string_view issue);

// One entry per name, by count descending, equal counts by name in ascending byte order.
std::vector<EvidenceImportIssueCount> EvidenceImportSortedIssueCounts(
    const std::map<std::string, int64_t>& counts);
std::vector<EvidenceImportSectionCount> EvidenceImportSortedSectionCounts(
    const std::map<std::string, int64_t>& counts);

// One queue per pair whose type and section are not blank after trimming (both then used as they
// are), its commands quoting every value from outside; sorted by count descending, then type,
// then section (byte order).
std::vector<EvidenceImportRepairQueue> EvidenceImportRepairQueues(std::string_view project_path,
                                                                  std::string_view manifest_path,
                                                                  const RepairPairCounts& counts);

}  // namespace vellora::livereplay::import
