#include "livereplay/planning/source_checklist.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/planning/report_cache.h"
#include "livereplay/planning/shared.h"
#include "livereplay/planning/worklist_json.h"
#include "livereplay/planning/worklist_paths.h"

namespace vellora::livereplay {
namespace {

using nlohmann::ordered_json;

constexpr const char* kChecklistNotes[] = {
    "This read-only checklist groups expanded missing-section replacement records by mirrored source capture "
    "file.",
    "Complete every source file before importing it through a --source-readiness complete worklist.",
    "All live replay evidence gates still require setup-svc-live-replay-evidence, bundle, promotion, and "
    "completion-audit to pass.",
};

constexpr const char* kChecklistStopConditions[] = {
    "Do not import a source file until its sourceReadiness is complete.",
    "Do not mark any artifact passed until every missingEvidenceSection has real replay evidence.",
    "Do not run matrix promotion until strict evidence verification and evidence bundle verification pass.",
};

int64_t SizeOf(const std::set<std::string>& set) { return static_cast<int64_t>(set.size()); }

// The tallies of step 5, by normalised type and by readiness word.
struct ChecklistTally {
  std::set<std::string> targets;
  struct Type {
    int64_t records = 0;
    std::set<std::string> sources, targets;
  };
  struct Readiness {
    int64_t records = 0;
    std::set<std::string> sources;
  };
  std::map<std::string, Type> byType;
  std::map<std::string, Readiness> byReadiness;
};

void MergeInto(StringList& list, const StringList& values) {
  list = AppendUniqueStrings(std::move(list), values);
}

SourceChecklistItem ItemFrom(const ArtifactReplacementRecord& r, std::string sourcePath,
                             std::string readiness) {
  SourceChecklistItem item;
  item.sourcePath = std::move(sourcePath);
  item.targetPath = base::TrimSpace(r.path);
  item.sourceReadiness = std::move(readiness);
  item.domain = r.domain;
  item.operation = r.operation;
  item.artifactType = NormalizeArtifactType(r.artifactType);
  item.requiredShapeKey = r.requiredShapeKey;
  item.manifestStatusField = r.manifestStatusField;
  item.replacementStatusTarget = r.replacementStatusTarget;
  item.captureTask = r.captureTask;
  return item;
}

}  // namespace

ordered_json toJSON(const SourceChecklistItem& i) {
  ordered_json out{{"sourcePath", i.sourcePath},
                   {"targetPath", i.targetPath},
                   {"sourceReadiness", i.sourceReadiness},
                   {"domain", i.domain},
                   {"operation", i.operation},
                   {"artifactType", i.artifactType},
                   {"requiredShapeKey", i.requiredShapeKey},
                   {"manifestStatusField", i.manifestStatusField},
                   {"replacementStatusTarget", i.replacementStatusTarget}};
  jsonx::ReserveMembers(out, 17);
  PutNonEmpty(out, "missingEvidenceSections", i.missingEvidenceSections);
  PutNonEmpty(out, "requiredEvidenceSections", i.requiredEvidenceSections);
  PutNonEmpty(out, "requiredTables", i.requiredTables);
  PutNonEmpty(out, "runtimeEffects", i.runtimeEffects);
  PutNonEmpty(out, "queryReadbackExpectations", i.queryReadbackExpectations);
  PutNonEmpty(out, "worklistFiles", i.worklistFiles);
  out["captureTask"] = toJSON(i.captureTask);
  PutNonEmpty(out, "checklist", i.checklist);
  return out;
}

ordered_json toJSON(const SourceChecklistArtifactTypeCount& row) {
  return ordered_json{{"artifactType", row.artifactType},
                      {"records", row.records},
                      {"sourceFiles", row.sourceFiles},
                      {"targetFiles", row.targetFiles}};
}

ordered_json toJSON(const SourceChecklistReadinessCount& row) {
  return ordered_json{
      {"sourceReadiness", row.sourceReadiness}, {"records", row.records}, {"sourceFiles", row.sourceFiles}};
}

ordered_json toJSON(const SourceChecklistTotals& t) {
  return ordered_json{
      {"inputWorklists", t.inputWorklists},       {"worklistQueues", t.worklistQueues},
      {"worklistBatches", t.worklistBatches},     {"replacementRecords", t.replacementRecords},
      {"uniqueSourceFiles", t.uniqueSourceFiles}, {"uniqueTargetFiles", t.uniqueTargetFiles}};
}

ordered_json toJSON(const SourceChecklistOperatorPacket& p) {
  ordered_json out{{"purpose", p.purpose},
                   {"sourceFiles", p.sourceFiles},
                   {"targetFiles", p.targetFiles},
                   {"replacementRecords", p.replacementRecords},
                   {"worklistQueues", p.worklistQueues},
                   {"worklistBatches", p.worklistBatches},
                   {"missingSectionKinds", p.missingSectionKinds},
                   {"nextQueueCount", p.nextQueueCount},
                   {"repairQueueCount", p.repairQueueCount},
                   {"suggestedChecklistPath", p.suggestedChecklistPath},
                   {"saveChecklistCommand", p.saveChecklistCommand}};
  if (!p.nextSourceQueueCommands.empty())
    out["nextSourceQueueCommands"] = JSONList(p.nextSourceQueueCommands);
  PutNonEmpty(out, "pageWorklistSaveCommands", p.pageWorklistSaveCommands);
  PutNonEmpty(out, "pageSourceChecklistSaveCommands", p.pageSourceChecklistSaveCommands);
  PutNonEmpty(out, "pageSaveScript", p.pageSaveScript);
  PutNonEmpty(out, "pageSaveScriptPath", p.pageSaveScriptPath);
  PutNonEmpty(out, "savePageSaveScriptCommand", p.savePageSaveScriptCommand);
  out["sourceRoot"] = p.sourceRoot;
  out["captureRoot"] = p.captureRoot;
  out["postCaptureCommands"] =
      p.postCaptureCommands ? ordered_json(*p.postCaptureCommands) : ordered_json(nullptr);
  out["stopConditions"] = p.stopConditions;
  return out;
}

ordered_json toJSON(const SourceChecklistResult& r) {
  ordered_json out = ordered_json::object();
  jsonx::ReserveMembers(out, 40);
  appendSetupSvcLiveReplaySourceScanHead(out, r);
  out["sourceFiles"] = r.totals.uniqueSourceFiles;
  out["targetFiles"] = r.totals.uniqueTargetFiles;
  out["replacementRecords"] = r.totals.replacementRecords;
  out["worklistQueues"] = r.totals.worklistQueues;
  out["worklistBatches"] = r.totals.worklistBatches;
  out["missingSectionKinds"] = r.missingSectionKinds;
  out["nextQueueCount"] = r.nextQueueCount;
  out["repairQueueCount"] = r.nextQueueCount;
  out["totals"] = toJSON(r.totals);
  out["artifactTypeCounts"] = JSONList(r.artifactTypeCounts);
  out["sourceReadinessCounts"] = JSONList(r.sourceReadinessCounts);
  if (!r.missingEvidenceSectionCounts.empty()) {
    out["missingEvidenceSectionCounts"] = JSONList(r.missingEvidenceSectionCounts);
  }
  if (!r.nextSourceQueueCommands.empty())
    out["nextSourceQueueCommands"] = JSONList(r.nextSourceQueueCommands);
  PutNonEmpty(out, "pageWorklistSaveCommands", r.pageWorklistSaveCommands);
  PutNonEmpty(out, "pageSourceChecklistSaveCommands", r.pageSourceChecklistSaveCommands);
  PutNonEmpty(out, "pageSaveScript", r.pageSaveScript);
  PutNonEmpty(out, "pageSaveScriptPath", r.pageSaveScriptPath);
  PutNonEmpty(out, "savePageSaveScriptCommand", r.savePageSaveScriptCommand);
  out["sources"] = JSONList(r.sources);
  out["operatorPacket"] = toJSON(r.operatorPacket);
  out["notes"] = r.notes;
  return out;
}

bool SourceCaptureMatches(const GapOptions& o, const ArtifactCaptureTask& task) {
  if (!o.sourceSystem.empty() && o.sourceSystem != base::TrimSpace(task.sourceSystem)) return false;
  if (!o.captureMode.empty() && o.captureMode != base::TrimSpace(task.captureMode)) return false;
  return true;
}

void SortChecklistItem(SourceChecklistItem& item) {
  for (StringList* list :
       {&item.missingEvidenceSections, &item.requiredEvidenceSections, &item.requiredTables,
        &item.runtimeEffects, &item.queryReadbackExpectations, &item.worklistFiles, &item.checklist}) {
    std::sort(list->begin(), list->end());
  }
}

std::vector<SourceChecklistSectionCount> SourceChecklistMissingSectionCounts(
    const std::vector<SourceChecklistItem>& items) {
  struct Sets {
    std::set<std::string> sources, targets, types;
  };
  std::map<std::string, Sets> bySection;
  for (const SourceChecklistItem& item : items) {
    const std::string source = base::TrimSpace(item.sourcePath);
    if (source.empty()) continue;
    const std::string target = base::TrimSpace(item.targetPath);
    const std::string type = NormalizeArtifactType(item.artifactType);
    for (const std::string& entry : item.missingEvidenceSections) {
      const std::string section = base::TrimSpace(entry);
      if (section.empty()) continue;
      Sets& sets = bySection[section];
      sets.sources.insert(source);
      if (!target.empty()) sets.targets.insert(target);
      if (!type.empty()) sets.types.insert(type);
    }
  }
  std::vector<SourceChecklistSectionCount> rows;
  for (const auto& [section, sets] : bySection) {
    rows.push_back(
        {section, SizeOf(sets.sources), SizeOf(sets.targets), {sets.types.begin(), sets.types.end()}});
  }
  return rows;
}

SourceChecklistOperatorPacket SourceChecklistOperatorPacketFor(std::string_view project,
                                                               std::string_view manifestPath,
                                                               const GapOptions& options,
                                                               const GapCommands& next) {
  SourceChecklistOperatorPacket p;
  p.purpose = "collect_real_replay_evidence_by_unique_source_capture_file";
  p.suggestedChecklistPath = SourceChecklistSuggestedPath(project, options);
  p.saveChecklistCommand =
      SaveCommand(SourceChecklistCommand(project, manifestPath, options), p.suggestedChecklistPath);
  p.sourceRoot = "captures";
  p.captureRoot = base::JoinPaths(project, "captures");
  p.postCaptureCommands = WorklistPostReplacementCommands(next);
  p.stopConditions.assign(std::begin(kChecklistStopConditions), std::end(kChecklistStopConditions));
  return p;
}

namespace {

// The checklist gathered record by record: sources merged by key, with the tallies of step 5.
class ChecklistGatherer {
 public:
  explicit ChecklistGatherer(const GapOptions& options) : options_(options) {}

  void Add(const std::string& worklistPath, const ArtifactReplacementRecord& rec) {
    if (!SourceCaptureMatches(options_, rec.captureTask)) return;
    std::string key = base::TrimSpace(rec.suggestedSourcePath);
    const std::string target = base::TrimSpace(rec.path);
    if (key.empty()) key = target;
    const std::string type = NormalizeArtifactType(rec.artifactType);
    std::string readiness = base::TrimSpace(rec.sourceReadiness);
    if (readiness.empty()) readiness = "unknown";

    ChecklistTally::Type& byType = tally_.byType[type];
    ChecklistTally::Readiness& byReadiness = tally_.byReadiness[readiness];
    byType.records++;
    byReadiness.records++;
    if (!target.empty()) {
      tally_.targets.insert(target);
      byType.targets.insert(target);
    }
    if (!key.empty()) {
      byType.sources.insert(key);
      byReadiness.sources.insert(key);
    }

    auto found = items_.find(key);
    if (found == items_.end()) found = items_.emplace(key, ItemFrom(rec, key, readiness)).first;
    SourceChecklistItem& item = found->second;
    // The same record merged again would add nothing: its texts are all in the item already.
    if (merged_.insert(&rec).second) {
      MergeInto(item.missingEvidenceSections, rec.missingEvidenceSections);
      MergeInto(item.requiredEvidenceSections, rec.requiredEvidenceSections);
      MergeInto(item.requiredTables, rec.requiredTables);
      MergeInto(item.runtimeEffects, rec.runtimeEffects);
      MergeInto(item.queryReadbackExpectations, rec.queryReadbackExpectations);
      MergeInto(item.checklist, rec.checklist);
    }
    const std::string worklistFile = base::TrimSpace(worklistPath);
    if (!worklistFile.empty()) MergeInto(item.worklistFiles, {worklistFile});
    records_++;
  }

  SourceChecklistResult Finish(std::string_view project, const WorklistResult& worklist);

 private:
  const GapOptions& options_;
  ChecklistTally tally_;
  std::map<std::string, SourceChecklistItem> items_;  // ordered by source key
  std::set<const ArtifactReplacementRecord*> merged_;
  int64_t records_ = 0;
};

}  // namespace

SourceChecklistResult buildSetupSvcLiveReplaySourceChecklistResult(std::string_view project,
                                                                   std::string_view manifestPath,
                                                                   const std::vector<std::string>& args,
                                                                   const std::string& cwd) {
  const ReportCacheScope cache;
  const ParsedGapArgs parsed = ParseGapArgs(manifestPath, args);
  ChecklistGatherer gathered(parsed.options);
  const WorklistResult head = VisitSetupSvcLiveReplayWorklistRecords(
      project, parsed.manifestPath, WorklistOptionArgsFromOptions(parsed.options), cwd,
      [&](const std::string& worklistPath, const ArtifactReplacementRecord& rec) { gathered.Add(worklistPath, rec); });
  return gathered.Finish(project, head);
}

SourceChecklistResult SourceChecklistFromWorklist(std::string_view project, const GapOptions& options,
                                                  const WorklistResult& worklist) {
  ChecklistGatherer gathered(options);
  for (const WorklistQueue& queue : worklist.queues) {
    for (const WorklistBatch& batch : queue.batches) {
      for (const ArtifactReplacementRecord& rec : batch.operatorBatch.artifactReplacementRecords)
        gathered.Add(batch.suggestedWorklistPath, rec);
    }
  }
  return gathered.Finish(project, worklist);
}

SourceChecklistResult ChecklistGatherer::Finish(std::string_view project, const WorklistResult& worklist) {
  const GapOptions& options = options_;
  const std::string& m = worklist.manifestPath;

  SourceChecklistResult r;
  r.project = project;
  r.status = worklist.status;
  r.manifestPath = m;
  r.sourceRoot = "captures";
  r.captureRoot = base::JoinPaths(project, "captures");
  r.filters = CollectionPlanFiltersFromOptions(options);
  r.totals.worklistQueues = worklist.totals.queues;
  r.totals.worklistBatches = worklist.totals.batches;
  r.totals.replacementRecords = records_;
  r.notes.assign(std::begin(kChecklistNotes), std::end(kChecklistNotes));

  ChecklistTally& tally = tally_;
  std::map<std::string, SourceChecklistItem>& items = items_;
  for (auto& [key, item] : items) {
    SortChecklistItem(item);
    r.sources.push_back(std::move(item));
  }
  r.totals.uniqueSourceFiles = static_cast<int64_t>(r.sources.size());
  r.totals.uniqueTargetFiles = SizeOf(tally.targets);
  for (const auto& [type, t] : tally.byType) {
    r.artifactTypeCounts.push_back({type, t.records, SizeOf(t.sources), SizeOf(t.targets)});
  }
  for (const auto& [word, t] : tally.byReadiness) {
    r.sourceReadinessCounts.push_back({word, t.records, SizeOf(t.sources)});
  }

  r.missingEvidenceSectionCounts = SourceChecklistMissingSectionCounts(r.sources);
  r.missingSectionKinds = static_cast<int64_t>(r.missingEvidenceSectionCounts.size());
  r.nextSourceQueueCommands =
      SourceChecklistQueueCommands(project, m, r.missingEvidenceSectionCounts, options);
  r.nextQueueCount = static_cast<int64_t>(r.nextSourceQueueCommands.size());
  const SourceChecklistPageLists pages = SourceChecklistPageSaveCommands(r.nextSourceQueueCommands);
  r.pageWorklistSaveCommands = pages.worklistSaveCommands;
  r.pageSourceChecklistSaveCommands = pages.sourceChecklistSaveCommands;
  r.pageSaveScript =
      SourceChecklistPageSaveScript(pages.worklistSaveCommands, pages.sourceChecklistSaveCommands);
  r.pageSaveScriptPath = SourceChecklistScriptSuggestedPath(project, options);
  r.savePageSaveScriptCommand =
      SourceChecklistSavePageScriptCommand(project, m, r.pageSaveScriptPath, options);

  SourceChecklistOperatorPacket& p = r.operatorPacket;
  p = SourceChecklistOperatorPacketFor(project, m, options, worklist.nextCommands);
  p.sourceFiles = r.totals.uniqueSourceFiles;
  p.targetFiles = r.totals.uniqueTargetFiles;
  p.replacementRecords = r.totals.replacementRecords;
  p.worklistQueues = r.totals.worklistQueues;
  p.worklistBatches = r.totals.worklistBatches;
  p.missingSectionKinds = r.missingSectionKinds;
  p.nextQueueCount = r.nextQueueCount;
  p.repairQueueCount = r.nextQueueCount;
  p.nextSourceQueueCommands = r.nextSourceQueueCommands;
  p.pageWorklistSaveCommands = r.pageWorklistSaveCommands;
  p.pageSourceChecklistSaveCommands = r.pageSourceChecklistSaveCommands;
  p.pageSaveScript = r.pageSaveScript;
  p.pageSaveScriptPath = r.pageSaveScriptPath;
  p.savePageSaveScriptCommand = r.savePageSaveScriptCommand;
  return r;
}

}  // namespace vellora::livereplay
