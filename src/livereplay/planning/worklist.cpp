/*
 * Expands the gap report's missing-section queues into batches of artifacts, with the commands
 * that save and import each batch. WorklistPlan reads and counts once in its constructor;
 * BuildWorklistResult, VisitWorklistRecords and PrintWorklist then walk its queues and batches in
 * the same order. Its batchSaveCommands is one flat list with an entry for each planned batch, so
 * a walker moves a single index across all queues. A replacement record comes in two halves:
 * SourceRecord reads the mirrored file, and ReplacementRecord adds what the action itself holds.
 * Planned batches only lend pointers to artifacts, so the plan must outlive their use.
 */
#include "livereplay/planning/worklist.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/saturating.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/planning/gap_report.h"
#include "livereplay/planning/json_stream.h"
#include "livereplay/planning/report_cache.h"
#include "livereplay/planning/worklist_json.h"
#include "livereplay/planning/worklist_paths.h"

namespace vellora::livereplay::planning {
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

// OperatorBatch receives its artifacts as pointers lent by the plan; a null one is not allowed.
const ArtifactCollectionAction& Deref(const ArtifactCollectionAction* a) { return *a; }

// A size of 0 or below cannot page anything and becomes kDefaultPageSize; 40 stays 40.
int64_t QueuePageSize(int64_t page_size) { return page_size > 0 ? page_size : kDefaultPageSize; }

// The fields of the record the counting reads: the artifact's type and path and what its
// mirrored source under `readRoot` holds.
ArtifactReplacementRecord SourceRecord(std::string_view read_root, const ArtifactCollectionAction& a) {
  ArtifactReplacementRecord r;
  r.artifactType = a.artifactType;
  r.path = a.path;
  r.suggestedSourcePath = contract::WorklistSuggestedSourcePath(a.path);
  r.suggestedSourceExists = contract::WorklistSuggestedSourceExists(read_root, r.suggestedSourcePath);
  if (r.suggestedSourceExists) {
    // An artifact listed under several queues reads its source once per run.
    const std::string source_file = base::JoinPaths(read_root, r.suggestedSourcePath);
    // The key is the file followed by the wanted sections, one to a line, because the answer
    // depends on both: the same file asked for other sections must not get an earlier answer back.
    std::string key = source_file;
    for (const std::string& section : a.requiredEvidenceSections) key.append("\n").append(section);
    r.sourceEvidenceSections = CachedSectionStatuses(key, [&] {
      return evidence::EvidenceSectionStatusesAtPath(source_file, a.requiredEvidenceSections);
    });
  } else {
    // No file to read (nothing there, or a folder): it holds nothing, as an unreadable file does.
    r.sourceEvidenceSections = evidence::EvidenceSectionStatusesOf(nullptr, a.requiredEvidenceSections);
  }
  // Follows the order of the statuses, and with no file to read it lists the sections that are
  // reported as not present.
  for (const evidence::EvidenceSectionStatus& s : r.sourceEvidenceSections) {
    if (!s.present) r.missingEvidenceSections.push_back(s.section);
  }
  // Existence is tested before the sections. An artifact that requires no section has an empty
  // missing list even without a file and would otherwise read as complete. A file with 3 required
  // sections and 1 absent is incomplete.
  if (!r.suggestedSourceExists) {
    r.sourceReadiness = "missing";
  } else {
    r.sourceReadiness = r.missingEvidenceSections.empty() ? "complete" : "incomplete";
  }
  return r;
}

// The record of `a` completing `r`, its SourceRecord, for `project`.
ArtifactReplacementRecord ReplacementRecord(std::string_view project, std::string_view manifest_path,
                                            const ArtifactCollectionAction& a, ArtifactReplacementRecord r) {
  // r is this function's own copy with the source half filled in. The assignments below leave that
  // half alone, so a record cached by the plan does not change.
  r.domain = a.domain;
  r.operation = a.operation;
  r.requiredShapeKey = a.requiredShapeKey;
  r.manifestStatusField = a.manifestStatusField;
  r.replacementStatusTarget = kReplacementStatusTarget;
  r.requiredEvidenceSections = a.requiredEvidenceSections;
  r.requiredTables = a.requiredTables;
  r.runtimeEffects = a.runtimeEffects;
  r.queryReadbackExpectations = a.queryReadbackExpectations;
  r.captureTask = a.captureTask;
  // An empty sourceSystem marks an action that brought no capture task, and one is then built from
  // the artifact's fields. VisitWorklistRecords makes the same test to decide when a whole record
  // is needed, so the two must stay in step.
  if (r.captureTask.sourceSystem.empty()) {
    r.captureTask = fixtures::ArtifactCaptureTaskFor(
        project, manifest_path, a.domain, a.operation,
        {a.artifactType, a.path, r.suggestedSourcePath, a.requiredShapeKey, a.manifestStatusField,
         a.requiredEvidenceSections, a.requiredTables, a.runtimeEffects, a.queryReadbackExpectations});
  }
  r.checklist = a.replacementChecklist;
  return r;
}

// `sourceOf` gives the SourceRecord of an artifact.
template <typename Artifacts, typename SourceOf>
WorklistOperatorBatch OperatorBatch(std::string_view project, std::string_view manifest_path,
                                    int64_t batch_index, int64_t offset, int64_t limit,
                                    const EvidenceSectionQueue& queue, const Artifacts& artifacts,
                                    const SourceOf& source_of, const GapCommands& next) {
  // The artifact list may be empty: the head fields are filled all the same, which is how
  // WorklistPlan::Batch makes a batch without its content.
  WorklistOperatorBatch b;
  b.batchIndex = batch_index;
  b.artifactType = queue.artifactType;
  b.evidenceSection = queue.section;
  b.offset = offset;
  b.limit = limit;
  b.replacementStatusTarget = kReplacementStatusTarget;
  b.postReplacementCommands = WorklistPostReplacementCommands(next);
  b.artifactReplacementRecords.reserve(artifacts.size());
  for (const auto& a : artifacts) {
    b.artifactReplacementRecords.push_back(
        ReplacementRecord(project, manifest_path, Deref(a), source_of(Deref(a))));
  }
  return b;
}

// What the counting of step 8 remembers across batches.
struct WorklistCounting {
  // Trimmed target paths met so far; the size of this set becomes uniqueArtifactFiles.
  std::set<std::string> targets;
  std::map<std::string, std::string> sourceReadiness;  // by source key, from its first record
  // Presence of sections by type, added once for a source key however many records share it.
  EvidenceSectionTally sourceSections;
};

// Counts one record; only the fields SourceRecord fills are read.
void CountRecord(const ArtifactReplacementRecord& r, WorklistCounting& counting, WorklistTotals& totals) {
  // The insert fails for a path already seen, so three records for one path give 1 unique file and
  // 2 duplicates. A blank path counts as neither.
  const std::string target = base::TrimSpace(r.path);
  if (!target.empty() && !counting.targets.insert(target).second) totals.duplicateArtifactRecords++;
  // Sources are told apart by their suggested path, or by the target when that is blank.
  std::string key = base::TrimSpace(r.suggestedSourcePath);
  if (key.empty()) key = target;
  // emplace keeps the first readiness of a key. A repeat returns here, so a file listed under two
  // queues adds its sections to the tally once; a blank key takes an entry in the map but adds no
  // sections.
  if (!counting.sourceReadiness.emplace(key, r.sourceReadiness).second || key.empty()) return;
  for (const evidence::EvidenceSectionStatus& s : r.sourceEvidenceSections) {
    EvidenceSectionTallyAdd(counting.sourceSections, r.artifactType, s.section, s.present);
  }
}

void CountSources(const WorklistCounting& counting, WorklistTotals& totals) {
  totals.uniqueArtifactFiles = static_cast<int64_t>(counting.targets.size());
  // Present is complete plus incomplete, and any other readiness counts as missing. With 3
  // complete, 2 incomplete and 5 missing keys, present is 5 and present plus missing is the 10
  // keys of the map.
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
  // A chosen batch ignores the batch limit. With 3 batches, index 2 gives just batch 2, and index
  // 3 gives none and raises no error.
  if (options.batchIndex >= 0) {
    if (options.batchIndex < queue.batchCount) range.push_back(options.batchIndex);
    return range;
  }
  // With 5 batches and a limit of 2 this yields 0 and 1; a limit above the count is cut down to
  // the count.
  const int64_t end = std::min(queue.batchCount, options.batchLimit);
  for (int64_t b = 0; b < end; b++) range.push_back(b);
  return range;
}

// Normalised first, so that another spelling of the type which normalises to query-readback is
// counted too.
bool IsQueryReadback(const EvidenceSectionQueue& queue) {
  return contract::NormalizeArtifactType(queue.artifactType) == "query-readback";
}

}  // namespace

// Tells whether an artifact's mirrored source passes both filters. They are trimmed and
// lower-cased first and have to agree, so a status of present with a readiness of missing keeps
// nothing.
bool WorklistSourceFiltersKeep(std::string_view project, const ArtifactCollectionAction& a,
                               std::string_view source_status, std::string_view source_readiness) {
  const std::string status = base::ToLower(base::TrimSpace(source_status));
  const std::string readiness = base::ToLower(base::TrimSpace(source_readiness));
  // Without a filter the answer is known before the readiness of the source is worked out.
  if (status.empty() && readiness.empty()) return true;
  const std::string actual = evidence::SourceReadinessFor(project, a.path);
  // Status is the coarser view of readiness: complete and incomplete are both present, anything
  // else is not.
  const bool present = actual == "complete" || actual == "incomplete";
  if (status == "present" && !present) return false;
  if (status == "missing" && present) return false;
  // A status word other than present or missing keeps nothing, so a mistyped filter does not widen
  // the selection.
  if (!status.empty() && status != "present" && status != "missing") return false;
  return readiness.empty() || readiness == actual;
}

ordered_json ToJSON(const WorklistTotals& t) {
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

ordered_json ToJSON(const ArtifactReplacementRecord& r) {
  ordered_json out{
      {"domain", r.domain}, {"operation", r.operation}, {"artifactType", r.artifactType}, {"path", r.path}};
  if (!r.suggestedSourcePath.empty()) out["suggestedSourcePath"] = r.suggestedSourcePath;
  out["suggestedSourceExists"] = r.suggestedSourceExists;
  out["sourceReadiness"] = r.sourceReadiness;
  out["requiredShapeKey"] = r.requiredShapeKey;
  out["manifestStatusField"] = r.manifestStatusField;
  out["replacementStatusTarget"] = r.replacementStatusTarget;
  // Written even when empty, as checklist is below; the lists put through PutNonEmpty are dropped
  // when they hold nothing.
  out["requiredEvidenceSections"] = r.requiredEvidenceSections;
  if (!r.sourceEvidenceSections.empty()) out["sourceEvidenceSections"] = JSONList(r.sourceEvidenceSections);
  PutNonEmpty(out, "missingEvidenceSections", r.missingEvidenceSections);
  PutNonEmpty(out, "requiredTables", r.requiredTables);
  PutNonEmpty(out, "runtimeEffects", r.runtimeEffects);
  PutNonEmpty(out, "queryReadbackExpectations", r.queryReadbackExpectations);
  out["captureTask"] = ToJSON(r.captureTask);
  out["checklist"] = r.checklist;
  return out;
}

ordered_json ToJSON(const WorklistOperatorBatch& b) {
  ordered_json out{{"batchIndex", b.batchIndex},
                   {"artifactType", b.artifactType},
                   {"evidenceSection", b.evidenceSection},
                   {"offset", b.offset},
                   {"limit", b.limit},
                   {"replacementStatusTarget", b.replacementStatusTarget}};
  // The key is written in either case, with null when there are no commands.
  out["postReplacementCommands"] =
      b.postReplacementCommands ? ordered_json(*b.postReplacementCommands) : ordered_json(nullptr);
  // Must remain the last member: PrintBatch prints the operator batch without records and then
  // adds them at its end.
  if (!b.artifactReplacementRecords.empty()) {
    out["artifactReplacementRecords"] = JSONList(b.artifactReplacementRecords);
  }
  return out;
}

ordered_json ToJSON(const WorklistBatch& b) {
  ordered_json out{{"batchIndex", b.batchIndex},
                   {"offset", b.offset},
                   {"limit", b.limit},
                   {"count", b.count},
                   {"command", b.command},
                   {"suggestedWorklistPath", b.suggestedWorklistPath},
                   {"saveWorklistCommand", b.saveWorklistCommand},
                   {"dryRunImportCommand", b.dryRunImportCommand},
                   {"executeImportCommand", b.executeImportCommand}};
  // Assigned rather than listed above: an initializer list would copy the whole batch.
  out["operatorBatch"] = ToJSON(b.operatorBatch);
  // Must remain last as well, since PrintBatch writes the artifacts after all other members of the
  // batch.
  if (!b.artifacts.empty()) out["artifacts"] = JSONList(b.artifacts);
  return out;
}

ordered_json ToJSON(const WorklistQueue& q) {
  ordered_json out{{"artifactType", q.artifactType},
                   {"section", q.section},
                   {"missing", q.missing},
                   {"requiredShapeKey", q.requiredShapeKey},
                   {"manifestStatusField", q.manifestStatusField},
                   {"pageSize", q.pageSize},
                   {"batchCount", q.batchCount},
                   {"queueCommand", q.queueCommand}};
  if (!q.batches.empty()) out["batches"] = JSONList(q.batches);
  // Comes after batches. PrintWorklist relies on this place: it clears the number in the queue's
  // head and writes it itself once the batches are out.
  if (q.omittedBatches != 0) out["omittedBatches"] = q.omittedBatches;
  return out;
}

ordered_json ToJSON(const WorklistResult& r) {
  // The counts are printed flat and again under totals, both from r.totals. sourceFiles is worked
  // out here as present plus missing, so 4 and 6 print 10, and targetFiles repeats
  // uniqueArtifactFiles.
  const WorklistTotals& t = r.totals;
  ordered_json out{{"mode", r.mode},
                   {"project", r.project},
                   {"readOnly", r.readOnly},
                   {"status", r.status},
                   {"manifestPath", r.manifestPath},
                   {"sourceRoot", r.sourceRoot},
                   {"captureRoot", r.captureRoot},
                   {"sourceGapStatus", r.sourceGapStatus},
                   {"sourceFiles", contract::SaturatingAdd(t.sourceFilesPresent, t.sourceFilesMissing)},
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
                   {"totals", ToJSON(t)}};
  if (!r.evidenceTreeId.empty()) out[std::string(contract::kTreeIdKey)] = r.evidenceTreeId;
  if (r.filters) out["filters"] = ToJSON(*r.filters);
  // A negative index means that no batch was chosen, and the key is then left out.
  if (r.batchIndex >= 0) out["batchIndex"] = r.batchIndex;
  // PrintWorklist waits for this key and streams the queues right after it. It therefore has to be
  // written unconditionally and stay directly before queues, or the streamed output would lose
  // them or put them elsewhere.
  out["batchLimit"] = r.batchLimit;
  if (!r.queues.empty()) out["queues"] = JSONList(r.queues);
  if (!r.batchSaveCommands.empty()) out["batchSaveCommands"] = JSONList(r.batchSaveCommands);
  if (!r.sourceEvidenceSections.empty()) {
    out["sourceEvidenceSections"] = JSONList(r.sourceEvidenceSections);
  }
  out["operatorPacket"] = ToJSON(r.operatorPacket);
  out["nextCommands"] = ToJSON(r.nextCommands);
  out["notes"] = r.notes;
  return out;
}

// Only the queue's type is normalised here, so the type in the options must be normalised already.
// Section and status ignore case. The queues are about missing sections, so a status filter with
// any other word matches none of them.
bool WorklistQueueMatches(const GapOptions& o, const EvidenceSectionQueue& q) {
  if (!o.artifactType.empty() && o.artifactType != contract::NormalizeArtifactType(q.artifactType)) {
    return false;
  }
  if (!o.evidenceSection.empty() && !base::EqualFold(o.evidenceSection, q.section)) return false;
  if (!o.sectionStatus.empty() && !base::EqualFold(o.sectionStatus, "missing")) return false;
  return true;
}

std::string WorklistQueueCommand(std::string_view project, std::string_view manifest_path,
                                 int64_t batch_index, const GapOptions& options,
                                 const EvidenceSectionQueue& queue) {
  // Starts from the caller's options so that their other filters stay in force, then fixes type,
  // section and status to this queue. A batch is picked by its index, so the offset goes back to 0
  // and the limit carries the page size.
  GapOptions o = options;
  o.artifactType = contract::NormalizeArtifactType(queue.artifactType);
  o.evidenceSection = queue.section;
  o.sectionStatus = "missing";
  o.offset = 0;
  o.limit = QueuePageSize(queue.pageSize);
  // A value of -1 stands for the whole queue, 0 or more for a single batch.
  o.batchIndex = batch_index;
  // BatchRange does not read the batch limit once a batch is chosen, so the caller's value is
  // replaced by the default.
  if (batch_index >= 0) o.batchLimit = kDefaultBatchLimit;
  return WorklistCommand(project, manifest_path, o);
}

ArtifactReplacementRecord ArtifactReplacementRecordForTesting(std::string_view project,
                                                              std::string_view manifest_path,
                                                              const ArtifactCollectionAction& artifact) {
  // The project serves as the read root just as given, whereas the plan makes it absolute first.
  return ReplacementRecord(project, manifest_path, artifact, SourceRecord(project, artifact));
}

std::vector<EvidenceSectionSummary> WorklistEvidenceSectionSummaries(const EvidenceSectionTally& tally,
                                                                     const contract::StringList& type_order,
                                                                     std::string_view project,
                                                                     std::string_view manifest_path,
                                                                     const GapOptions& options) {
  std::vector<EvidenceSectionSummary> summaries =
      EvidenceSectionSummaries(tally, type_order, project, manifest_path, options);
  for (EvidenceSectionSummary& s : summaries) {
    // A section with nothing missing keeps the action and command that EvidenceSectionSummaries
    // gave it.
    if (s.missing <= 0) continue;
    // WorklistQueueCommand reads only the type, section and page size of a queue, so a bare one
    // holding these three is enough. A change that makes it read more must fill more here.
    EvidenceSectionQueue queue;
    queue.artifactType = s.artifactType;
    queue.section = s.section;
    queue.pageSize = QueuePageSize(options.limit);
    s.nextAction = "repair_incomplete_source_evidence_section";
    s.queueCommand = WorklistQueueCommand(project, manifest_path, -1, options, queue);
    // Cleared along with the command it was set for, which the line above has just replaced.
    s.queueOrigin.reset();
  }
  return summaries;
}

namespace {

// One batch as planned: its index and offset and the artifacts it keeps, lent from the plan.
struct PlannedBatch {
  int64_t index = 0;
  // Counted in the queue's list before source filters, so it can be followed by fewer artifacts
  // than the page size.
  int64_t offset = 0;
  std::vector<const ArtifactCollectionAction*> artifacts;
};

struct PlannedQueue {
  // Points into the gap result that the plan holds.
  const EvidenceSectionQueue* queue = nullptr;
  WorklistQueue head;  // every field but the batches
  std::vector<PlannedBatch> batches;
};

// The worklist with every count, list and command worked out, but each batch's artifacts and
// replacement records left to Batch: a large worklist is then made and printed one batch at a
// time. Every file is read here (the gap reports, the mirrored sources), so making a batch
// afterwards reads only what the cache holds and cannot fail on input.
class WorklistPlan {
 public:
  // Members are made in the order of their declaration, not of this list: reads_ exists before any
  // file is read, Checked looks at the options before the gap report runs, and gaps_ uses parsed_.
  // Reordering the members would break that. The body then plans queue by queue and fills in the
  // sums at the end.
  WorklistPlan(std::string_view project, const ParsedGapArgs& parsed, const std::string& cwd)
      : parsed_(Checked(parsed)),
        gaps_(BuildGapResult(project, {GapReportOptions(parsed_.options), parsed_.manifestPath}, cwd)),
        read_root_(base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd)) {
    const GapOptions& options = parsed_.options;
    const std::string& m = gaps_.manifestPath;
    WorklistResult& r = result_;
    r.project = project;
    r.evidenceTreeId = contract::ProjectTreeId(project, cwd);
    r.status = gaps_.status;
    r.manifestPath = m;
    r.sourceRoot = "captures";
    r.captureRoot = base::JoinPaths(project, "captures");
    // This is the status of the collection plan inside the gap report, while status above is that
    // of the report as a whole.
    r.sourceGapStatus = gaps_.collectionPlan.status;
    r.filters = CollectionPlanFiltersFromOptions(options);
    // Any negative index is folded to -1. With a chosen batch the limit is reported as 1, because
    // BatchRange then yields at most one batch per queue.
    r.batchIndex = options.batchIndex >= 0 ? options.batchIndex : -1;
    r.batchLimit = options.batchIndex >= 0 ? 1 : options.batchLimit;
    r.nextCommands = gaps_.nextCommands;
    r.notes.assign(std::begin(kWorklistNotes), std::end(kWorklistNotes));
    // Made from the options alone at this point; its counts and lists follow at the end of the
    // constructor, when the counting is done.
    r.operatorPacket = WorklistOperatorPacketFor(project, m, options, gaps_.nextCommands);

    // Remembered so that a batch left empty can be dropped when source filters are in force and
    // kept when there are none.
    const bool source_filtered =
        !base::TrimSpace(options.sourceStatus).empty() || !base::TrimSpace(options.sourceReadiness).empty();
    WorklistTotals& totals = r.totals;
    WorklistCounting counting;
    for (const EvidenceSectionQueue& q : gaps_.collectionPlan.missingSectionQueues) {
      if (!WorklistQueueMatches(options, q)) continue;
      // This reference holds for one pass of the loop only, as the next emplace_back may move the
      // queues.
      PlannedQueue& pq = queues_.emplace_back();
      // gaps_ is const and lives as long as the plan, so the address stays good.
      pq.queue = &q;
      // Filled by position. The empty braces are the batches, and the last 0 is omittedBatches,
      // which is set once the batches are planned.
      pq.head = {q.artifactType,
                 q.section,
                 q.missing,
                 q.requiredShapeKey,
                 q.manifestStatusField,
                 q.pageSize,
                 q.batchCount,
                 WorklistQueueCommand(project, m, -1, options, q),
                 {},
                 0};
      const std::string type = contract::NormalizeArtifactType(q.artifactType);
      totals.queues++;
      // Saturating, so a huge count stops at the int64_t limit and does not overflow.
      totals.missingSections = contract::SaturatingAdd(totals.missingSections, q.missing);
      if (IsQueryReadback(q)) totals.queryReadbackQueues++;

      // Describes this queue to QueueArtifacts and to the suggested file name; offset, limit and
      // index are set batch by batch below. The printed commands start from the caller's options
      // instead.
      GapOptions batch_options = options;
      batch_options.artifactType = type;
      batch_options.evidenceSection = q.section;
      batch_options.sectionStatus = "missing";
      const std::vector<int64_t> range = BatchRange(q, options);
      // With no batch in range the list is not asked for, which can spare building the list of
      // every artifact.
      const std::vector<const ArtifactCollectionAction*> pages =
          range.empty() ? std::vector<const ArtifactCollectionAction*>{} : QueueArtifacts(batch_options, cwd);
      for (int64_t b : range) {
        batch_options.offset = contract::SaturatingMul(q.pageSize, b);
        batch_options.limit = q.pageSize;
        // Clamped, so a page that starts past the end is empty. With a page size of 25 and 60
        // artifacts, batch 2 has offset 50, begins at 50 and ends at 50 + min(10, 25) = 60.
        const size_t begin =
            static_cast<size_t>(std::min<int64_t>(batch_options.offset, static_cast<int64_t>(pages.size())));
        const size_t end = begin + std::min<size_t>(pages.size() - begin, static_cast<size_t>(q.pageSize));
        PlannedBatch batch{b, batch_options.offset, {}};
        for (size_t i = begin; i < end; ++i) {
          // Source filters work inside a page that is already cut. A page of 25 with 4 matches is
          // a batch of 4 and is not topped up from the next page, so a batch index means the same
          // page with and without these filters.
          if (WorklistSourceFiltersKeep(read_root_, *pages[i], options.sourceStatus, options.sourceReadiness))
            batch.artifacts.push_back(pages[i]);
        }
        // Left before anything is counted, so a batch emptied by the filters shows up only in
        // omittedBatches.
        if (batch.artifacts.empty() && source_filtered) continue;

        const auto count = static_cast<int64_t>(batch.artifacts.size());
        totals.batches++;
        totals.artifacts = contract::SaturatingAdd(totals.artifacts, count);
        if (IsQueryReadback(q))
          totals.queryReadbackArtifacts = contract::SaturatingAdd(totals.queryReadbackArtifacts, count);
        for (const ArtifactCollectionAction* a : batch.artifacts) {
          // Keyed by address: an artifact met again under another queue finds the record made
          // before. It is still counted for each listing, which is how duplicates come to light.
          auto found = sources_.find(a);
          if (found == sources_.end()) found = sources_.emplace(a, SourceRecord(read_root_, *a)).first;
          CountRecord(found->second, counting, totals);
        }
        batch_options.batchIndex = b;
        // The name is made from this batch's own options, index included. The same path goes into
        // the save command and both import commands, so what is saved is what gets imported.
        const std::string path = WorklistSuggestedPath(project, batch_options);
        const WorklistImportCommands import = WorklistImportCommandsFor(project, path);
        // Paired with the push to pq.batches below. Readers match the two lists by a running
        // index, so one push without the other would give all later batches the wrong file and
        // commands.
        r.batchSaveCommands.push_back(
            {type, q.section, b, batch.offset, q.pageSize, count, path,
             contract::SaveCommand(WorklistQueueCommand(project, m, b, options, q), path), import.dryRun,
             import.execute});
        pq.batches.push_back(std::move(batch));
      }
      // Covers batches past the limit, batches not chosen and batches emptied by source filters: 5
      // batches with 2 planned leave 3.
      pq.head.omittedBatches = std::max<int64_t>(0, q.batchCount - static_cast<int64_t>(pq.batches.size()));
      totals.omittedBatches = contract::SaturatingAdd(totals.omittedBatches, pq.head.omittedBatches);
    }
    // Has to wait for the last queue, since any of them can add targets and sources.
    CountSources(counting, totals);
    r.sourceEvidenceSections = WorklistEvidenceSectionSummaries(
        counting.sourceSections, gaps_.collectionPlan.recommendedOrder, project, m, options);

    // Filled last, because the packet repeats the final totals and copies the finished lists.
    WorklistOperatorPacket& p = r.operatorPacket;
    p.artifactReplacementCount = totals.artifacts;
    p.uniqueArtifactFiles = totals.uniqueArtifactFiles;
    p.sourceFiles = contract::SaturatingAdd(totals.sourceFilesPresent, totals.sourceFilesMissing);
    p.targetFiles = totals.uniqueArtifactFiles;
    p.duplicateArtifactRecords = totals.duplicateArtifactRecords;
    p.sourceFilesPresent = totals.sourceFilesPresent;
    p.sourceFilesMissing = totals.sourceFilesMissing;
    p.sourceFilesComplete = totals.sourceFilesComplete;
    p.sourceFilesIncomplete = totals.sourceFilesIncomplete;
    p.batchSaveCommands = r.batchSaveCommands;
    p.sourceEvidenceSections = r.sourceEvidenceSections;
  }

  // Not copyable, because the queues, the batches and the keys of sources_ are addresses inside
  // this object's own members; a copy would still point into the first plan.
  WorklistPlan(const WorklistPlan&) = delete;
  WorklistPlan& operator=(const WorklistPlan&) = delete;

  // The result without its queues.
  const WorklistResult& result() const { return result_; }
  const std::vector<PlannedQueue>& queues() const { return queues_; }

  // The replacement record of an artifact of a batch.
  ArtifactReplacementRecord Record(const ArtifactCollectionAction& a) const {
    // sources_ holds only artifacts of planned batches, and at throws for any other. The cached
    // half is copied into the new record.
    return ReplacementRecord(result_.project, result_.manifestPath, a, sources_.at(&a));
  }

  // The SourceRecord of an artifact of a batch.
  const ArtifactReplacementRecord& Source(const ArtifactCollectionAction& a) const { return sources_.at(&a); }

  // The batch in full, or without its replacement records and artifacts when `withContent` is
  // false; `saved` is its entry of batchSaveCommands.
  WorklistBatch Batch(const PlannedQueue& pq, const PlannedBatch& pb, const WorklistBatchCommand& saved,
                      bool with_content = true) const {
    // An empty list of the same type as a batch's artifacts, so the choice below binds to one of
    // the two and copies neither.
    static const std::vector<const ArtifactCollectionAction*> kNone;
    const std::string_view project = result_.project;
    const EvidenceSectionQueue& q = *pq.queue;
    WorklistBatch batch;
    batch.batchIndex = pb.index;
    batch.offset = pb.offset;
    batch.limit = q.pageSize;
    // Taken from the plan, so it is right even in a batch made without its content.
    batch.count = static_cast<int64_t>(pb.artifacts.size());
    batch.operatorBatch = OperatorBatch(
        project, result_.manifestPath, pb.index, pb.offset, q.pageSize, q,
        with_content ? pb.artifacts : kNone,
        [&](const ArtifactCollectionAction& a) { return sources_.at(&a); }, gaps_.nextCommands);
    batch.command = WorklistQueueCommand(project, result_.manifestPath, pb.index, parsed_.options, q);
    // Copied from the saved entry and not made anew, so the batch and batchSaveCommands name the
    // same file.
    batch.suggestedWorklistPath = saved.suggestedWorklistPath;
    batch.saveWorklistCommand = saved.saveWorklistCommand;
    batch.dryRunImportCommand = saved.dryRunImportCommand;
    batch.executeImportCommand = saved.executeImportCommand;
    if (!with_content) return batch;
    batch.artifacts.reserve(pb.artifacts.size());
    // The actions are copied because the returned batch may outlive the plan, as it does in
    // BuildWorklistResult.
    for (const ArtifactCollectionAction* a : pb.artifacts) batch.artifacts.push_back(*a);
    return batch;
  }

 private:
  // The queue's ordered artifact list. A batch is one page of the list of every artifact the
  // other filters keep, narrowed to the queue's type and missing section: one gap report listing
  // them all serves every batch of every queue.
  std::vector<const ArtifactCollectionAction*> QueueArtifacts(const GapOptions& batch_options,
                                                              const std::string& cwd) {
    // Done on the first call only; later queues reuse the lists.
    if (!every_artifact_) {
      GapOptions all = parsed_.options;
      all.artifactType.clear();
      all.evidenceSection.clear();
      all.sectionStatus.clear();
      // The offset and limit must cover the whole list. The caller's own page would cut it short,
      // and batch offsets would then count from the wrong artifact.
      all.offset = 0;
      all.limit = std::numeric_limits<int64_t>::max();
      // The report differs from gaps_ only by its plan's artifacts: they are taken from gaps_.
      every_artifact_ = CollectionPlanActions(gaps_, all, cwd);
      // What the queues share is judged once for every queue: the filters other than a queue's
      // own type and section, and each artifact's type.
      for (const ArtifactCollectionAction& a : *every_artifact_) {
        if (!CollectionPlanMatches(a.domain, a.operation, a.artifactType, a.status, all, {})) continue;
        // The address stays valid because every_artifact_ is not changed once it has been filled.
        kept_.push_back(&a);
        kept_by_type_[contract::NormalizeArtifactType(a.artifactType)].push_back(&a);
      }
    }
    static const std::vector<const ArtifactCollectionAction*> kNone;
    // Both kept_ and the lists by type follow the order of every_artifact_, so narrowing by type
    // does not change the relative order that the pages are cut from.
    const std::vector<const ArtifactCollectionAction*>* candidates = &kept_;
    // The constructor has normalised this type, as the keys of the map are. A type without
    // artifacts gives an empty list, not an error.
    if (!batch_options.artifactType.empty()) {
      auto found = kept_by_type_.find(batch_options.artifactType);
      candidates = found == kept_by_type_.end() ? &kNone : &found->second;
    }
    std::vector<const ArtifactCollectionAction*> pages;
    for (const ArtifactCollectionAction* a : *candidates) {
      // The section is what differs between queues of one type, so it is tested anew on each call.
      if (CollectionPlanSectionMatches(a->evidenceSectionStatuses, batch_options)) pages.push_back(a);
    }
    return pages;
  }

  // Every batch runs the gap report over the same unchanged files, and a batch made later reads
  // the sources the counting read.
  const contract::CommandReads reads_;
  // Static, since it runs while the members are still being made. It hands its argument back so
  // that the check fits into the initialiser of parsed_.
  static const ParsedGapArgs& Checked(const ParsedGapArgs& parsed) {
    CheckGapOptions(parsed.options);
    return parsed;
  }

  const ParsedGapArgs parsed_;
  const GapResult gaps_;
  const std::string read_root_;
  // Unset until QueueArtifacts first needs it. A set but empty list means there were no artifacts,
  // and it is not built again.
  std::optional<std::vector<ArtifactCollectionAction>> every_artifact_;
  std::vector<const ArtifactCollectionAction*> kept_;  // of everyArtifact_, in order
  std::map<std::string, std::vector<const ArtifactCollectionAction*>> kept_by_type_;
  // A map does not move its entries when it grows, so a reference returned by Source stays valid.
  std::map<const ArtifactCollectionAction*, ArtifactReplacementRecord> sources_;  // SourceRecord of each
  // Its queues stay empty in the plan; callers add them, visit them or print them one by one.
  WorklistResult result_;
  std::vector<PlannedQueue> queues_;
};

// The printed texts of each artifact's replacement record and collection action. An artifact
// listed under several queues prints the same text in each (both depend on the artifact alone),
// so each is made once; they are few beside the batches that repeat them.
struct ArtifactTexts {
  // Two maps, because records are printed one level deeper than actions and a text carries its
  // indentation with it.
  std::map<const ArtifactCollectionAction*, std::string> records, actions;
};

// The text of `make()` at `depth`, made on the first call for `a` (each map is printed at one
// depth only).
template <typename Make>
const std::string& TextFor(std::map<const ArtifactCollectionAction*, std::string>& texts,
                           const ArtifactCollectionAction* a, int depth, const Make& make) {
  // make runs only for an artifact not yet in the map; a repeated one costs a lookup. Adding
  // entries later does not invalidate the returned reference.
  auto found = texts.find(a);
  if (found == texts.end()) found = texts.emplace(a, jsonx::Marshal(make(), jsonx::IndentedAt(depth))).first;
  return found->second;
}

// Prints the batch as ToJSON of the whole batch would print it.
void PrintBatch(JSONStream& json, const WorklistPlan& plan, const PlannedQueue& pq, const PlannedBatch& pb,
                const WorklistBatchCommand& saved, ArtifactTexts& texts) {
  json.OpenObject();
  // Without records and artifacts the operator batch comes last, and the artifacts follow it.
  const ordered_json head = ToJSON(plan.Batch(pq, pb, saved, false));
  for (const auto& [key, value] : head.items()) {
    // Members other than operatorBatch go out as they are. That one is opened by hand, so that its
    // records can be written one at a time before it is closed.
    if (key != "operatorBatch") {
      json.Member(key, value);
      continue;
    }
    json.Key(key);
    json.OpenObject();
    for (const auto& [batchKey, batchValue] : value.items()) json.Member(batchKey, batchValue);
    // An empty batch writes no key at all, just as ToJSON leaves out an empty list.
    if (!pb.artifacts.empty()) {
      json.Key("artifactReplacementRecords");
      json.OpenList();
      for (const ArtifactCollectionAction* a : pb.artifacts)
        json.Text(TextFor(texts.records, a, json.depth(), [&] { return ToJSON(plan.Record(*a)); }));
      json.Close();
    }
    json.Close();
  }
  if (!pb.artifacts.empty()) {
    json.Key("artifacts");
    json.OpenList();
    for (const ArtifactCollectionAction* a : pb.artifacts)
      json.Text(TextFor(texts.actions, a, json.depth(), [&] { return ToJSON(*a); }));
    json.Close();
  }
  json.Close();
}

}  // namespace

WorklistResult BuildWorklistResult(std::string_view project, std::string_view manifest_path,
                                   const std::vector<std::string>& args, const std::string& cwd) {
  return BuildWorklistResult(project, ParseGapArgs(manifest_path, args), cwd);
}

WorklistResult BuildWorklistResult(std::string_view project, const ParsedGapArgs& parsed,
                                   const std::string& cwd) {
  const WorklistPlan plan(project, parsed, cwd);
  // A copy, since the plan is const and the queues still have to be added.
  WorklistResult r = plan.result();
  // Runs on across queues and is not reset: a first queue with 2 batches uses entries 0 and 1, and
  // a second with 3 uses 2 to 4.
  size_t saved = 0;
  for (const PlannedQueue& pq : plan.queues()) {
    WorklistQueue& wq = r.queues.emplace_back(pq.head);
    for (const PlannedBatch& pb : pq.batches)
      wq.batches.push_back(plan.Batch(pq, pb, r.batchSaveCommands[saved++]));
  }
  return r;
}

ReplacementRecordParts PartsOf(const ArtifactReplacementRecord& r) {
  // The lists and the capture task are lent by address, so r has to outlive the parts.
  // VisitWorklistRecords fills the same struct by position from an action and its source record,
  // so a change to its fields has to be made in both places.
  return {&r,
          r.domain,
          r.operation,
          r.artifactType,
          r.path,
          r.suggestedSourcePath,
          r.sourceReadiness,
          r.requiredShapeKey,
          r.manifestStatusField,
          r.replacementStatusTarget,
          &r.requiredEvidenceSections,
          &r.missingEvidenceSections,
          &r.requiredTables,
          &r.runtimeEffects,
          &r.queryReadbackExpectations,
          &r.checklist,
          &r.captureTask};
}

WorklistResult VisitWorklistRecords(std::string_view project, const ParsedGapArgs& parsed,
                                    const std::string& cwd,
                                    const std::function<void(const std::string& worklist_path,
                                                             const ReplacementRecordParts& record)>& visit) {
  const WorklistPlan plan(project, parsed, cwd);
  // A record is its action's fields and its source record's: only an action without a capture
  // task, whose record makes one of its own, has its record made.
  std::map<const ArtifactCollectionAction*, ArtifactReplacementRecord> made;
  size_t saved = 0;
  for (const PlannedQueue& pq : plan.queues()) {
    for (const PlannedBatch& pb : pq.batches) {
      // Advances for an empty batch too, although nothing is visited there; otherwise later
      // batches would be given the wrong path.
      const std::string& path = plan.result().batchSaveCommands[saved++].suggestedWorklistPath;
      for (const ArtifactCollectionAction* a : pb.artifacts) {
        if (a->captureTask.sourceSystem.empty()) {
          // Kept in the map and not made as a temporary, so an artifact listed again hands the
          // visitor the same addresses.
          auto found = made.find(a);
          if (found == made.end()) found = made.emplace(a, plan.Record(*a)).first;
          visit(path, PartsOf(found->second));
          continue;
        }
        const ArtifactReplacementRecord& source = plan.Source(*a);
        // The addresses given to visit lead into the plan here and into made above. Both are gone
        // when this function returns, so a visitor has to copy the lists it wants to keep.
        visit(path,
              {a, a->domain, a->operation, a->artifactType, a->path, source.suggestedSourcePath,
               source.sourceReadiness, a->requiredShapeKey, a->manifestStatusField, kReplacementStatusTarget,
               &a->requiredEvidenceSections, &source.missingEvidenceSections, &a->requiredTables,
               &a->runtimeEffects, &a->queryReadbackExpectations, &a->replacementChecklist, &a->captureTask});
      }
    }
  }
  // Carries totals, commands and notes but no queues, as their records have already gone to the
  // visitor.
  return plan.result();
}

void PrintWorklist(std::ostream& out, std::string_view project, std::string_view manifest_path,
                   const std::vector<std::string>& args, const std::string& cwd) {
  // The plan is complete before the stream is opened, so an error while planning leaves nothing
  // half printed.
  const WorklistPlan plan(project, ParseGapArgs(manifest_path, args), cwd);
  const WorklistResult& r = plan.result();
  // Shared by all queues, since the same artifact can appear in several of them.
  ArtifactTexts texts;
  JSONStream json(out);
  json.OpenObject();
  // The result without queues prints every other member in its place; the queues go after the
  // batch limit, each batch made, printed and let go in turn.
  const nlohmann::ordered_json head = ToJSON(r);
  for (const auto& [key, value] : head.items()) {
    json.Member(key, value);
    // With no queues nothing is added, as in ToJSON, and the loop goes on with the members that
    // follow batchLimit.
    if (key != "batchLimit" || plan.queues().empty()) continue;
    json.Key("queues");
    json.OpenList();
    // Declared outside the queue loop because batchSaveCommands is one list for all queues.
    size_t saved = 0;
    for (const PlannedQueue& pq : plan.queues()) {
      json.OpenObject();
      WorklistQueue queue = pq.head;
      queue.omittedBatches = 0;  // written after the batches
      const nlohmann::ordered_json queue_head = ToJSON(queue);
      // The copy holds no batches and 0 omitted ones, so ToJSON leaves both keys out and only the
      // leading members are printed here.
      for (const auto& [queueKey, queueValue] : queue_head.items()) json.Member(queueKey, queueValue);
      if (!pq.batches.empty()) {
        json.Key("batches");
        json.OpenList();
        for (const PlannedBatch& pb : pq.batches)
          PrintBatch(json, plan, pq, pb, r.batchSaveCommands[saved++], texts);
        json.Close();
      }
      // Reads the plan's own number, not the cleared copy, and leaves the key out at 0 as ToJSON
      // does.
      if (pq.head.omittedBatches != 0) json.Member("omittedBatches", pq.head.omittedBatches);
      json.Close();
    }
    json.Close();
  }
  json.Close();
}

}  // namespace vellora::livereplay::planning
