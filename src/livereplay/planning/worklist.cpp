#include "livereplay/planning/worklist.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/saturating.h"
#include "livereplay/planning/gap_report.h"
#include "livereplay/planning/report_cache.h"
#include "livereplay/planning/worklist_json.h"
#include "livereplay/planning/worklist_paths.h"

namespace vellora::livereplay {
namespace {

using nlohmann::ordered_json;

constexpr const char* kWorklistNotes[] = {
    "This read-only worklist expands missing evidence-section queues into concrete artifact batches.",
    "It does not call setup-svc, MetadataService writes, manifest sync, bundle writing, promotion, or matrix "
    "updates.",
    "Use each batch's artifact list to replace pending files with real structure proof, then save this "
    "worklist JSON and run the import dry-run command.",
    "The top-level sourceRoot is intentionally set so evidence-import can auto-match sourceRoot/<target "
    "evidence path> from mirrored capture directories.",
    "Query-readback batches are first-class parity work because query APIs must prove shape, relationships, "
    "readback expectations, and clean counters.",
};

int64_t QueuePageSize(int64_t pageSize) {
  return pageSize > 0 ? pageSize : kSetupSvcLiveReplayDefaultPageSize;
}

// The record, reading the mirrored source under `readRoot` while printing `project`.
ArtifactReplacementRecord ReplacementRecord(std::string_view project, std::string_view readRoot,
                                            std::string_view manifestPath,
                                            const ArtifactCollectionAction& a) {
  ArtifactReplacementRecord r;
  r.domain = a.domain;
  r.operation = a.operation;
  r.artifactType = a.artifactType;
  r.path = a.path;
  r.suggestedSourcePath = WorklistSuggestedSourcePath(a.path);
  r.suggestedSourceExists = WorklistSuggestedSourceExists(readRoot, r.suggestedSourcePath);
  // An artifact listed under several queues reads its source once per run.
  const std::string sourceFile = base::JoinPaths(readRoot, r.suggestedSourcePath);
  std::string key = sourceFile;
  for (const std::string& section : a.requiredEvidenceSections) key.append("\n").append(section);
  r.sourceEvidenceSections = CachedSectionStatuses(
      key, [&] { return EvidenceSectionStatusesAtPath(sourceFile, a.requiredEvidenceSections); });
  for (const EvidenceSectionStatus& s : r.sourceEvidenceSections) {
    if (!s.present) r.missingEvidenceSections.push_back(s.section);
  }
  if (!r.suggestedSourceExists) {
    r.sourceReadiness = "missing";
  } else {
    r.sourceReadiness = r.missingEvidenceSections.empty() ? "complete" : "incomplete";
  }
  r.requiredShapeKey = a.requiredShapeKey;
  r.manifestStatusField = a.manifestStatusField;
  r.replacementStatusTarget = kSetupSvcLiveReplayReplacementStatusTarget;
  r.requiredEvidenceSections = a.requiredEvidenceSections;
  r.requiredTables = a.requiredTables;
  r.runtimeEffects = a.runtimeEffects;
  r.queryReadbackExpectations = a.queryReadbackExpectations;
  r.captureTask = a.captureTask;
  if (r.captureTask.sourceSystem.empty()) {
    r.captureTask = ArtifactCaptureTaskFor(
        project, manifestPath, a.domain, a.operation,
        {a.artifactType, a.path, r.suggestedSourcePath, a.requiredShapeKey, a.manifestStatusField,
         a.requiredEvidenceSections, a.requiredTables, a.runtimeEffects, a.queryReadbackExpectations});
  }
  r.checklist = a.replacementChecklist;
  return r;
}

WorklistOperatorBatch OperatorBatch(std::string_view project, std::string_view readRoot,
                                    std::string_view manifestPath, int64_t batchIndex, int64_t offset,
                                    int64_t limit, const EvidenceSectionQueue& queue,
                                    const std::vector<ArtifactCollectionAction>& artifacts,
                                    const GapCommands& next) {
  WorklistOperatorBatch b;
  b.batchIndex = batchIndex;
  b.artifactType = queue.artifactType;
  b.evidenceSection = queue.section;
  b.offset = offset;
  b.limit = limit;
  b.replacementStatusTarget = kSetupSvcLiveReplayReplacementStatusTarget;
  b.postReplacementCommands = WorklistPostReplacementCommands(next);
  for (const ArtifactCollectionAction& a : artifacts) {
    b.artifactReplacementRecords.push_back(ReplacementRecord(project, readRoot, manifestPath, a));
  }
  return b;
}

// What the counting of step 8 remembers across batches.
struct WorklistCounting {
  std::set<std::string> targets;
  std::map<std::string, std::string> sourceReadiness;  // by source key, from its first record
  EvidenceSectionTally sourceSections;
};

void CountRecords(const WorklistOperatorBatch& batch, WorklistCounting& counting, WorklistTotals& totals) {
  for (const ArtifactReplacementRecord& r : batch.artifactReplacementRecords) {
    const std::string target = base::TrimSpace(r.path);
    if (!target.empty() && !counting.targets.insert(target).second) totals.duplicateArtifactRecords++;
    std::string key = base::TrimSpace(r.suggestedSourcePath);
    if (key.empty()) key = target;
    if (!counting.sourceReadiness.emplace(key, r.sourceReadiness).second || key.empty()) continue;
    for (const EvidenceSectionStatus& s : r.sourceEvidenceSections) {
      EvidenceSectionTallyAdd(counting.sourceSections, r.artifactType, s.section, s.present);
    }
  }
}

void CountSources(const WorklistCounting& counting, WorklistTotals& totals) {
  totals.uniqueArtifactFiles = static_cast<int64_t>(counting.targets.size());
  for (const auto& [key, readiness] : counting.sourceReadiness) {
    if (readiness == "complete") {
      totals.sourceFilesComplete++;
      totals.sourceFilesPresent++;
    } else if (readiness == "incomplete") {
      totals.sourceFilesIncomplete++;
      totals.sourceFilesPresent++;
    } else {
      totals.sourceFilesMissing++;
    }
  }
}

// The batches of a queue in range: none for an empty queue; the chosen batch when it exists;
// otherwise the first min(batchCount, batch limit).
std::vector<int64_t> BatchRange(const EvidenceSectionQueue& queue, const GapOptions& options) {
  std::vector<int64_t> range;
  if (queue.batchCount <= 0) return range;
  if (options.batchIndex >= 0) {
    if (options.batchIndex < queue.batchCount) range.push_back(options.batchIndex);
    return range;
  }
  const int64_t end = std::min(queue.batchCount, options.batchLimit);
  for (int64_t b = 0; b < end; b++) range.push_back(b);
  return range;
}

bool IsQueryReadback(const EvidenceSectionQueue& queue) {
  return NormalizeArtifactType(queue.artifactType) == "query-readback";
}

}  // namespace

bool WorklistSourceFiltersKeep(std::string_view project, const ArtifactCollectionAction& a,
                               std::string_view sourceStatus, std::string_view sourceReadiness) {
  const std::string status = base::ToLower(base::TrimSpace(sourceStatus));
  const std::string readiness = base::ToLower(base::TrimSpace(sourceReadiness));
  if (status.empty() && readiness.empty()) return true;
  const std::string actual = SourceReadinessFor(project, a.path);
  const bool present = actual == "complete" || actual == "incomplete";
  if (status == "present" && !present) return false;
  if (status == "missing" && present) return false;
  if (!status.empty() && status != "present" && status != "missing") return false;
  return readiness.empty() || readiness == actual;
}

ordered_json toJSON(const WorklistTotals& t) {
  return ordered_json{{"queues", t.queues},
                      {"batches", t.batches},
                      {"artifacts", t.artifacts},
                      {"uniqueArtifactFiles", t.uniqueArtifactFiles},
                      {"duplicateArtifactRecords", t.duplicateArtifactRecords},
                      {"sourceFilesPresent", t.sourceFilesPresent},
                      {"sourceFilesMissing", t.sourceFilesMissing},
                      {"sourceFilesComplete", t.sourceFilesComplete},
                      {"sourceFilesIncomplete", t.sourceFilesIncomplete},
                      {"missingSections", t.missingSections},
                      {"queryReadbackQueues", t.queryReadbackQueues},
                      {"queryReadbackArtifacts", t.queryReadbackArtifacts},
                      {"omittedBatches", t.omittedBatches}};
}

ordered_json toJSON(const ArtifactReplacementRecord& r) {
  ordered_json out{
      {"domain", r.domain}, {"operation", r.operation}, {"artifactType", r.artifactType}, {"path", r.path}};
  if (!r.suggestedSourcePath.empty()) out["suggestedSourcePath"] = r.suggestedSourcePath;
  out["suggestedSourceExists"] = r.suggestedSourceExists;
  out["sourceReadiness"] = r.sourceReadiness;
  out["requiredShapeKey"] = r.requiredShapeKey;
  out["manifestStatusField"] = r.manifestStatusField;
  out["replacementStatusTarget"] = r.replacementStatusTarget;
  out["requiredEvidenceSections"] = r.requiredEvidenceSections;
  if (!r.sourceEvidenceSections.empty()) out["sourceEvidenceSections"] = JSONList(r.sourceEvidenceSections);
  PutNonEmpty(out, "missingEvidenceSections", r.missingEvidenceSections);
  PutNonEmpty(out, "requiredTables", r.requiredTables);
  PutNonEmpty(out, "runtimeEffects", r.runtimeEffects);
  PutNonEmpty(out, "queryReadbackExpectations", r.queryReadbackExpectations);
  out["captureTask"] = toJSON(r.captureTask);
  out["checklist"] = r.checklist;
  return out;
}

ordered_json toJSON(const WorklistOperatorBatch& b) {
  ordered_json out{{"batchIndex", b.batchIndex},
                   {"artifactType", b.artifactType},
                   {"evidenceSection", b.evidenceSection},
                   {"offset", b.offset},
                   {"limit", b.limit},
                   {"replacementStatusTarget", b.replacementStatusTarget}};
  out["postReplacementCommands"] =
      b.postReplacementCommands ? ordered_json(*b.postReplacementCommands) : ordered_json(nullptr);
  if (!b.artifactReplacementRecords.empty()) {
    out["artifactReplacementRecords"] = JSONList(b.artifactReplacementRecords);
  }
  return out;
}

ordered_json toJSON(const WorklistBatch& b) {
  ordered_json out{{"batchIndex", b.batchIndex},
                   {"offset", b.offset},
                   {"limit", b.limit},
                   {"count", b.count},
                   {"command", b.command},
                   {"suggestedWorklistPath", b.suggestedWorklistPath},
                   {"saveWorklistCommand", b.saveWorklistCommand},
                   {"dryRunImportCommand", b.dryRunImportCommand},
                   {"executeImportCommand", b.executeImportCommand},
                   {"operatorBatch", toJSON(b.operatorBatch)}};
  if (!b.artifacts.empty()) out["artifacts"] = JSONList(b.artifacts);
  return out;
}

ordered_json toJSON(const WorklistQueue& q) {
  ordered_json out{{"artifactType", q.artifactType},
                   {"section", q.section},
                   {"missing", q.missing},
                   {"requiredShapeKey", q.requiredShapeKey},
                   {"manifestStatusField", q.manifestStatusField},
                   {"pageSize", q.pageSize},
                   {"batchCount", q.batchCount},
                   {"queueCommand", q.queueCommand}};
  if (!q.batches.empty()) out["batches"] = JSONList(q.batches);
  if (q.omittedBatches != 0) out["omittedBatches"] = q.omittedBatches;
  return out;
}

ordered_json toJSON(const WorklistResult& r) {
  const WorklistTotals& t = r.totals;
  ordered_json out{{"mode", r.mode},
                   {"project", r.project},
                   {"readOnly", r.readOnly},
                   {"status", r.status},
                   {"manifestPath", r.manifestPath},
                   {"sourceRoot", r.sourceRoot},
                   {"captureRoot", r.captureRoot},
                   {"sourceGapStatus", r.sourceGapStatus},
                   {"sourceFiles", saturatingAdd(t.sourceFilesPresent, t.sourceFilesMissing)},
                   {"targetFiles", t.uniqueArtifactFiles},
                   {"sourceFilesPresent", t.sourceFilesPresent},
                   {"sourceFilesMissing", t.sourceFilesMissing},
                   {"sourceFilesComplete", t.sourceFilesComplete},
                   {"sourceFilesIncomplete", t.sourceFilesIncomplete},
                   {"queuesCount", t.queues},
                   {"batches", t.batches},
                   {"artifacts", t.artifacts},
                   {"uniqueArtifactFiles", t.uniqueArtifactFiles},
                   {"duplicateArtifactRecords", t.duplicateArtifactRecords},
                   {"missingSections", t.missingSections},
                   {"queryReadbackQueues", t.queryReadbackQueues},
                   {"queryReadbackArtifacts", t.queryReadbackArtifacts},
                   {"omittedBatches", t.omittedBatches},
                   {"totals", toJSON(t)}};
  if (r.filters) out["filters"] = toJSON(*r.filters);
  if (r.batchIndex >= 0) out["batchIndex"] = r.batchIndex;
  out["batchLimit"] = r.batchLimit;
  if (!r.queues.empty()) out["queues"] = JSONList(r.queues);
  if (!r.batchSaveCommands.empty()) out["batchSaveCommands"] = JSONList(r.batchSaveCommands);
  if (!r.sourceEvidenceSections.empty()) {
    out["sourceEvidenceSections"] = JSONList(r.sourceEvidenceSections);
  }
  out["operatorPacket"] = toJSON(r.operatorPacket);
  out["nextCommands"] = toJSON(r.nextCommands);
  out["notes"] = r.notes;
  return out;
}

bool WorklistQueueMatches(const GapOptions& o, const EvidenceSectionQueue& q) {
  if (!o.artifactType.empty() && o.artifactType != NormalizeArtifactType(q.artifactType)) {
    return false;
  }
  if (!o.evidenceSection.empty() && !base::EqualFold(o.evidenceSection, q.section)) return false;
  if (!o.sectionStatus.empty() && !base::EqualFold(o.sectionStatus, "missing")) return false;
  return true;
}

std::string WorklistQueueCommand(std::string_view project, std::string_view manifestPath, int64_t batchIndex,
                                 const GapOptions& options, const EvidenceSectionQueue& queue) {
  GapOptions o = options;
  o.artifactType = NormalizeArtifactType(queue.artifactType);
  o.evidenceSection = queue.section;
  o.sectionStatus = "missing";
  o.offset = 0;
  o.limit = QueuePageSize(queue.pageSize);
  o.batchIndex = batchIndex;
  if (batchIndex >= 0) o.batchLimit = kSetupSvcLiveReplayDefaultBatchLimit;
  return WorklistCommand(project, manifestPath, o);
}

ArtifactReplacementRecord ArtifactReplacementRecordFor(std::string_view project,
                                                       std::string_view manifestPath,
                                                       const ArtifactCollectionAction& artifact) {
  return ReplacementRecord(project, project, manifestPath, artifact);
}

WorklistOperatorBatch WorklistOperatorBatchFor(std::string_view project, std::string_view manifestPath,
                                               int64_t batchIndex, int64_t offset, int64_t limit,
                                               const EvidenceSectionQueue& queue,
                                               const std::vector<ArtifactCollectionAction>& artifacts,
                                               const GapCommands& next) {
  return OperatorBatch(project, project, manifestPath, batchIndex, offset, limit, queue, artifacts, next);
}

std::vector<EvidenceSectionSummary> WorklistEvidenceSectionSummaries(const EvidenceSectionTally& tally,
                                                                     const StringList& typeOrder,
                                                                     std::string_view project,
                                                                     std::string_view manifestPath,
                                                                     const GapOptions& options) {
  std::vector<EvidenceSectionSummary> summaries =
      EvidenceSectionSummaries(tally, typeOrder, project, manifestPath, options);
  for (EvidenceSectionSummary& s : summaries) {
    if (s.missing <= 0) continue;
    EvidenceSectionQueue queue;
    queue.artifactType = s.artifactType;
    queue.section = s.section;
    queue.pageSize = QueuePageSize(options.limit);
    s.nextAction = "repair_incomplete_source_evidence_section";
    s.queueCommand = WorklistQueueCommand(project, manifestPath, -1, options, queue);
    s.queueOrigin.reset();
  }
  return summaries;
}

WorklistResult buildSetupSvcLiveReplayWorklistResult(std::string_view project, std::string_view manifestPath,
                                                     const std::vector<std::string>& args,
                                                     const std::string& cwd) {
  // Every batch runs the gap report over the same unchanged files.
  const ReportCacheScope cache;
  const ParsedGapArgs parsed = ParseGapArgs(manifestPath, args);
  const GapOptions& options = parsed.options;
  const GapResult gaps =
      buildSetupSvcLiveReplayGapResult(project, parsed.manifestPath, GapArgsFromOptions(options), cwd);
  const std::string& m = gaps.manifestPath;
  const std::string readRoot = base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd);
  const bool sourceFiltered =
      !base::TrimSpace(options.sourceStatus).empty() || !base::TrimSpace(options.sourceReadiness).empty();

  WorklistResult r;
  r.project = project;
  r.status = gaps.status;
  r.manifestPath = m;
  r.sourceRoot = "captures";
  r.captureRoot = base::JoinPaths(project, "captures");
  r.sourceGapStatus = gaps.collectionPlan.status;
  r.filters = CollectionPlanFiltersFromOptions(options);
  r.batchIndex = options.batchIndex >= 0 ? options.batchIndex : -1;
  r.batchLimit = options.batchIndex >= 0 ? 1 : options.batchLimit;
  r.nextCommands = gaps.nextCommands;
  r.notes.assign(std::begin(kWorklistNotes), std::end(kWorklistNotes));
  r.operatorPacket = WorklistOperatorPacketFor(project, m, options, gaps.nextCommands);

  WorklistTotals& totals = r.totals;
  WorklistCounting counting;
  std::optional<std::vector<ArtifactCollectionAction>> everyArtifact;
  for (const EvidenceSectionQueue& q : gaps.collectionPlan.missingSectionQueues) {
    if (!WorklistQueueMatches(options, q)) continue;
    WorklistQueue wq{q.artifactType,
                     q.section,
                     q.missing,
                     q.requiredShapeKey,
                     q.manifestStatusField,
                     q.pageSize,
                     q.batchCount,
                     WorklistQueueCommand(project, m, -1, options, q),
                     {},
                     0};
    const std::string type = NormalizeArtifactType(q.artifactType);
    totals.queues++;
    totals.missingSections = saturatingAdd(totals.missingSections, q.missing);
    if (IsQueryReadback(q)) totals.queryReadbackQueues++;

    GapOptions batchOptions = options;
    batchOptions.artifactType = type;
    batchOptions.evidenceSection = q.section;
    batchOptions.sectionStatus = "missing";
    // A batch is one page of the queue's ordered artifact list, which is the list of every artifact
    // the other filters keep, narrowed to the queue's type and missing section: one gap report
    // listing them all serves every batch of every queue.
    const std::vector<int64_t> range = BatchRange(q, options);
    // The queue's artifacts, lent from the full list; each batch copies only its own page.
    std::vector<const ArtifactCollectionAction*> pages;
    if (!range.empty()) {
      if (!everyArtifact) {
        GapOptions all = options;
        all.artifactType.clear();
        all.evidenceSection.clear();
        all.sectionStatus.clear();
        all.offset = 0;
        all.limit = std::numeric_limits<int64_t>::max();
        everyArtifact =
            buildSetupSvcLiveReplayGapResult(project, parsed.manifestPath, GapArgsFromOptions(all), cwd)
                .collectionPlan.nextArtifacts;
      }
      for (const ArtifactCollectionAction& a : *everyArtifact) {
        if (CollectionPlanMatches(a.domain, a.operation, a.artifactType, a.status, batchOptions,
                                  a.evidenceSectionStatuses))
          pages.push_back(&a);
      }
    }
    for (int64_t b : range) {
      batchOptions.offset = saturatingMul(q.pageSize, b);
      batchOptions.limit = q.pageSize;
      const size_t begin =
          static_cast<size_t>(std::min<int64_t>(batchOptions.offset, static_cast<int64_t>(pages.size())));
      const size_t end = begin + std::min<size_t>(pages.size() - begin, static_cast<size_t>(q.pageSize));
      std::vector<ArtifactCollectionAction> artifacts;
      for (size_t i = begin; i < end; ++i) {
        if (WorklistSourceFiltersKeep(readRoot, *pages[i], options.sourceStatus, options.sourceReadiness))
          artifacts.push_back(*pages[i]);
      }
      if (artifacts.empty() && sourceFiltered) continue;

      WorklistBatch batch;
      batch.batchIndex = b;
      batch.offset = batchOptions.offset;
      batch.limit = q.pageSize;
      batch.count = static_cast<int64_t>(artifacts.size());
      batch.operatorBatch =
          OperatorBatch(project, readRoot, m, b, batch.offset, q.pageSize, q, artifacts, gaps.nextCommands);
      batch.command = WorklistQueueCommand(project, m, b, options, q);
      batchOptions.batchIndex = b;
      batch.suggestedWorklistPath = WorklistSuggestedPath(project, batchOptions);
      batch.saveWorklistCommand = SaveCommand(batch.command, batch.suggestedWorklistPath);
      const WorklistImportCommands import = WorklistImportCommandsFor(project, batch.suggestedWorklistPath);
      batch.dryRunImportCommand = import.dryRun;
      batch.executeImportCommand = import.execute;
      batch.artifacts = std::move(artifacts);

      totals.batches++;
      totals.artifacts = saturatingAdd(totals.artifacts, batch.count);
      if (IsQueryReadback(q))
        totals.queryReadbackArtifacts = saturatingAdd(totals.queryReadbackArtifacts, batch.count);
      CountRecords(batch.operatorBatch, counting, totals);
      r.batchSaveCommands.push_back({type, q.section, b, batch.offset, batch.limit, batch.count,
                                     batch.suggestedWorklistPath, batch.saveWorklistCommand,
                                     batch.dryRunImportCommand, batch.executeImportCommand});
      wq.batches.push_back(std::move(batch));
    }
    wq.omittedBatches = std::max<int64_t>(0, q.batchCount - static_cast<int64_t>(wq.batches.size()));
    totals.omittedBatches = saturatingAdd(totals.omittedBatches, wq.omittedBatches);
    r.queues.push_back(std::move(wq));
  }
  CountSources(counting, totals);
  r.sourceEvidenceSections = WorklistEvidenceSectionSummaries(
      counting.sourceSections, gaps.collectionPlan.recommendedOrder, project, m, options);

  WorklistOperatorPacket& p = r.operatorPacket;
  p.artifactReplacementCount = totals.artifacts;
  p.uniqueArtifactFiles = totals.uniqueArtifactFiles;
  p.sourceFiles = saturatingAdd(totals.sourceFilesPresent, totals.sourceFilesMissing);
  p.targetFiles = totals.uniqueArtifactFiles;
  p.duplicateArtifactRecords = totals.duplicateArtifactRecords;
  p.sourceFilesPresent = totals.sourceFilesPresent;
  p.sourceFilesMissing = totals.sourceFilesMissing;
  p.sourceFilesComplete = totals.sourceFilesComplete;
  p.sourceFilesIncomplete = totals.sourceFilesIncomplete;
  p.batchSaveCommands = r.batchSaveCommands;
  p.sourceEvidenceSections = r.sourceEvidenceSections;
  return r;
}

}  // namespace vellora::livereplay
