/*
 * Condenses the failed rows of an import into counts, source file entries and repair queues. The
 * packet's records are first filed by target path, so that each failed row can find its record and
 * take missing sections, a source path and a capture task from it. One pass over the rows fills
 * the counting maps, and the sorted lists and queues are made from them afterwards. A row without
 * a matching record is still counted, from its own fields and issues.
 */
#include "livereplay/import/repair_summary.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/import/records.h"
#include "livereplay/verify/predicates.h"
#include "metadata/values.h"

namespace vellora::livereplay::import {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// Drops a single leading "@", so "@a/b.json" and "a/b.json" file under the same key and can match
// a row's path.
std::string KeyOf(const Json& object, std::initializer_list<std::string_view> keys) {
  std::string key = verify::FirstText(object, keys);
  if (key.starts_with('@')) key.erase(0, 1);
  return key;
}

// The packet's records under their target path (a capture task's target path when the record
// names none); a later record of the same key replaces the earlier one.
std::map<std::string, const Json*> RecordsByPath(const Json& packet) {
  std::map<std::string, const Json*> filed;
  for (const Json* record : EvidenceImportRecords(packet)) {
    std::string key = KeyOf(*record, {"path", "targetPath", "file", "evidenceFile"});
    auto task = record->find("captureTask");
    // Inside a task "targetPath" is asked before "path", the reverse of the order used for the
    // record itself.
    if (key.empty() && task != record->end() && task->is_object()) key = KeyOf(*task, {"targetPath", "path"});
    if (key.empty()) continue;
    // "/" is already the only separator here, so both forms of the key are the key itself.
    filed[key] = record;
  }
  return filed;
}

bool IsIdentitySection(const std::string& section) {
  static const contract::StringList kIdentity = evidence::IdentitySections();
  return std::find(kIdentity.begin(), kIdentity.end(), section) != kIdentity.end();
}

// Joins the sections the record lists with those its row's issues point at. The record may be
// null; then the issues alone decide.
contract::StringList MissingSections(const EvidenceImportResult& row, const Json* record) {
  contract::StringList sections;
  if (record != nullptr && record->contains("missingEvidenceSections"))
    sections = metadata::ToStringList(record->at("missingEvidenceSections"));
  for (const std::string& issue : row.issues) {
    contract::StringList found = CompletionFailedEvidenceSections(row.artifactType, issue);
    // A status or unreadable-file issue brings in every required section, identity ones included,
    // and those are not to be queued for repair. The filter touches only sections found through
    // issues, not those listed by the record.
    std::erase_if(found, IsIdentitySection);
    // The caller adds one to the counts per entry, so a section left in twice would count a single
    // row twice. Missing row and missing field evidence, for instance, both point at
    // "readbackTables".
    sections = contract::AppendUniqueStrings(std::move(sections), found);
  }
  std::sort(sections.begin(), sections.end());
  return sections;
}

template <class T>
void PutList(Ordered& j, const char* key, const std::vector<T>& list) {
  // An empty list leaves its key out instead of writing an empty array.
  if (list.empty()) return;
  Ordered out = Ordered::array();
  for (const T& entry : list) out.push_back(ToJSON(entry));
  j[key] = std::move(out);
}

Ordered ToJSON(const EvidenceImportSourceRepair& s) {
  Ordered j = {{"path", s.path},
               {"targetPath", s.targetPath},
               {"domain", s.domain},
               {"operation", s.operation},
               {"artifactType", s.artifactType}};
  if (!s.missingEvidenceSections.empty()) j["missingEvidenceSections"] = s.missingEvidenceSections;
  if (!s.issues.empty()) j["issues"] = s.issues;
  // Null, the value when no task was found, and an empty object both leave the key out.
  if (s.captureTask.is_object() && !s.captureTask.empty()) j["captureTask"] = jsonx::ToOrdered(s.captureTask);
  return j;
}

}  // namespace

Ordered ToJSON(const EvidenceImportRepair& r) {
  Ordered j = {{"failedArtifacts", r.failedArtifacts}};
  PutList(j, "issueCounts", r.issueCounts);
  PutList(j, "missingEvidenceSections", r.missingEvidenceSections);
  PutList(j, "artifactTypes", r.artifactTypes);
  // Written even when it is 0, unlike the lists around it.
  j["repairQueueCount"] = r.repairQueueCount;
  PutList(j, "repairQueues", r.repairQueues);
  if (!r.sourceFiles.empty()) {
    // PutList cannot serve here: the ToJSON of a source entry sits in the unnamed namespace after
    // that template, where the template's name lookup does not find it.
    Ordered files = Ordered::array();
    for (const auto& s : r.sourceFiles) files.push_back(ToJSON(s));
    j["sourceFiles"] = std::move(files);
  }
  return j;
}

EvidenceImportRepair BuildEvidenceImportRepairSummary(std::string_view project_path,
                                                      std::string_view manifest_path, const Json& packet,
                                                      const std::vector<EvidenceImportResult>& rows) {
  EvidenceImportRepair r;
  const std::map<std::string, const Json*> records = RecordsByPath(packet);
  std::map<std::string, int64_t> families, types, section_counts;
  RepairPairCounts pairs;
  std::set<std::string> seen_sources;
  for (const EvidenceImportResult& row : rows) {
    if (row.status != "failed") continue;
    ++types[row.artifactType];
    // Counts issues, not rows: two issues of one family in the same row add 2.
    for (const std::string& issue : row.issues) ++families[EvidenceImportIssueFamily(issue)];
    // The match is on exact text, so a record filed under another spelling of the path is not
    // found.
    auto found = records.find(row.path);
    const Json* record = found == records.end() ? nullptr : found->second;
    const contract::StringList sections = MissingSections(row, record);
    for (const std::string& section : sections) {
      ++section_counts[section];
      ++pairs[{row.artifactType, section}];
    }
    std::string source = row.sourcePath;
    // The row's own source path wins; the record's keys are a fallback, and their text is used as
    // written, not resolved.
    if (source.empty() && record != nullptr)
      source = verify::FirstText(*record, {"suggestedSourcePath", "sourcePath", "sourceFile", "capturedPath",
                                           "capturedFile", "inputPath", "inputFile"});
    // Counted before the source test, so a row without a source, or with one already seen, still
    // counts as failed.
    ++r.failedArtifacts;
    // The first failed row of a source supplies its entry. Two failed rows from one file give
    // failedArtifacts 2 but one source entry, with the first row's target, sections and issues.
    // The empty test comes first, so "" never enters the set.
    if (source.empty() || !seen_sources.insert(source).second) continue;
    // Filled by position, so the order must follow the struct's declaration; nullptr makes
    // captureTask a JSON null.
    EvidenceImportSourceRepair entry{source,           row.path, row.domain, row.operation,
                                     row.artifactType, sections, row.issues, nullptr};
    if (record != nullptr) {
      auto task = record->find("captureTask");
      if (task != record->end() && task->is_object()) entry.captureTask = *task;
    }
    r.sourceFiles.push_back(std::move(entry));
  }
  r.repairQueues = EvidenceImportRepairQueues(project_path, manifest_path, pairs);
  // Taken from the built queues, not from the pairs, because pairs with a blank type or section
  // are dropped.
  r.repairQueueCount = static_cast<int64_t>(r.repairQueues.size());
  r.issueCounts = EvidenceImportSortedIssueCounts(families);
  r.artifactTypes = EvidenceImportSortedIssueCounts(types);
  r.missingEvidenceSections = EvidenceImportSortedSectionCounts(section_counts);
  return r;
}

}  // namespace vellora::livereplay::import
