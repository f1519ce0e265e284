/*
 * Regroups a worklist's replacement records by source capture file and writes the resulting
 * checklist as JSON. Records pass one at a time through the gatherer's Add: the first sight of an
 * artifact filters it, tallies its paths and merges its lists into its source's item, while later
 * sights only count it and note the worklist file. Finish, called once after the last Add, turns
 * the items and tallies into the result and, for the whole scope, derives section counts, queue
 * commands, page commands and the operator packet. One set of member-writing templates serves both
 * the JSON tree and the printed stream.
 */
#include "livereplay/planning/source_checklist.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/record_tree.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/planning/capture_source.h"
#include "livereplay/planning/json_stream.h"
#include "livereplay/planning/report_cache.h"
#include "livereplay/planning/worklist_json.h"
#include "livereplay/planning/worklist_paths.h"

namespace vellora::livereplay::planning {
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
  // Distinct targets over all types. Kept apart from the sets by type because a target named under
  // two types belongs to both of their rows but is one file in the totals.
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

// Moves the list through the append and back, so its strings are not copied. The order is that of
// first appearance until Finish sorts the item.
void MergeInto(contract::StringList& list, const contract::StringList& values) {
  list = contract::AppendUniqueStrings(std::move(list), values);
}

// Fills the single-valued members and the capture task from the first record that names the
// source. The evidence lists are left empty on purpose: FirstVisit merges them for the first
// record and later ones alike. The record's captureTask pointer must not be null.
SourceChecklistItem ItemFrom(const ReplacementRecordParts& r, std::string source_path,
                             std::string readiness) {
  SourceChecklistItem item;
  item.sourcePath = std::move(source_path);
  item.targetPath = base::TrimSpace(r.path);
  item.sourceReadiness = std::move(readiness);
  item.domain = r.domain;
  item.operation = r.operation;
  item.artifactType = contract::NormalizeArtifactType(r.artifactType);
  item.requiredShapeKey = r.requiredShapeKey;
  item.manifestStatusField = r.manifestStatusField;
  item.replacementStatusTarget = r.replacementStatusTarget;
  item.captureTask = *r.captureTask;
  return item;
}

}  // namespace

ordered_json ToJSON(const SourceChecklistItem& i) {
  return jsonx::MakeRecord([&](auto& out) { PutMembers(out, i); });
}

ordered_json ToJSON(const SourceChecklistArtifactTypeCount& row) {
  return ordered_json{{"artifactType", row.artifactType},
                      {"records", row.records},
                      {"sourceFiles", row.sourceFiles},
                      {"targetFiles", row.targetFiles}};
}

ordered_json ToJSON(const SourceChecklistReadinessCount& row) {
  return ordered_json{
      {"sourceReadiness", row.sourceReadiness}, {"records", row.records}, {"sourceFiles", row.sourceFiles}};
}

ordered_json ToJSON(const SourceChecklistTotals& t) {
  return ordered_json{
      {"inputWorklists", t.inputWorklists},       {"worklistQueues", t.worklistQueues},
      {"worklistBatches", t.worklistBatches},     {"replacementRecords", t.replacementRecords},
      {"uniqueSourceFiles", t.uniqueSourceFiles}, {"uniqueTargetFiles", t.uniqueTargetFiles}};
}

ordered_json ToJSON(const SourceChecklistOperatorPacket& p) {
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
  // Optional members are added one after another rather than in the initialiser above, because
  // ordered_json keeps insertion order: a member left out leaves no gap, and those after it keep
  // their place.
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

namespace {

// Written against a writer type so that ToJSON and PrintSourceChecklist run the same code. A
// member added here appears in both forms at the same place; adding it to one of the callers
// instead would make them differ.
template <class Out>
void PutResultMembers(Out& out, const SourceChecklistResult& r) {
  PutMembers(out, static_cast<const SourceScanHead&>(r));
  // The counts stand both at the top level and inside "totals". Both are read from r.totals, so
  // they cannot disagree.
  out.PutInt("sourceFiles", r.totals.uniqueSourceFiles);
  out.PutInt("targetFiles", r.totals.uniqueTargetFiles);
  out.PutInt("replacementRecords", r.totals.replacementRecords);
  out.PutInt("worklistQueues", r.totals.worklistQueues);
  out.PutInt("worklistBatches", r.totals.worklistBatches);
  out.PutInt("missingSectionKinds", r.missingSectionKinds);
  out.PutInt("nextQueueCount", r.nextQueueCount);
  // The same number as nextQueueCount under a second key; the result has no field of its own for
  // it.
  out.PutInt("repairQueueCount", r.nextQueueCount);
  out.PutValue("totals", ToJSON(r.totals));
  out.PutValue("artifactTypeCounts", JSONList(r.artifactTypeCounts));
  out.PutValue("sourceReadinessCounts", JSONList(r.sourceReadinessCounts));
  if (!r.missingEvidenceSectionCounts.empty()) {
    out.PutValue("missingEvidenceSectionCounts", JSONList(r.missingEvidenceSectionCounts));
  }
  if (!r.nextSourceQueueCommands.empty())
    out.PutValue("nextSourceQueueCommands", JSONList(r.nextSourceQueueCommands));
  if (!r.pageWorklistSaveCommands.empty())
    out.PutTexts("pageWorklistSaveCommands", r.pageWorklistSaveCommands);
  if (!r.pageSourceChecklistSaveCommands.empty())
    out.PutTexts("pageSourceChecklistSaveCommands", r.pageSourceChecklistSaveCommands);
  if (!r.pageSaveScript.empty()) out.PutText("pageSaveScript", r.pageSaveScript);
  if (!r.pageSaveScriptPath.empty()) out.PutText("pageSaveScriptPath", r.pageSaveScriptPath);
  if (!r.savePageSaveScriptCommand.empty())
    out.PutText("savePageSaveScriptCommand", r.savePageSaveScriptCommand);
  // Items are handed to the writer one at a time, so printing needs no JSON tree of the sources,
  // the part that grows with the worklist. The smaller parts around it are built as values first.
  out.PutRecords("sources", r.sources, [](auto& item, const SourceChecklistItem& i) { PutMembers(item, i); });
  out.PutValue("operatorPacket", ToJSON(r.operatorPacket));
  out.PutTexts("notes", r.notes);
}

}  // namespace

ordered_json ToJSON(const SourceChecklistResult& r) {
  return jsonx::MakeRecord([&](auto& out) { PutResultMembers(out, r); });
}

void PrintSourceChecklist(std::ostream& out, const SourceChecklistResult& r) {
  PrintRecord(out, [&](JSONStream& json) { PutResultMembers(json, r); });
}

// An empty option filters nothing. Only the task's text is trimmed here, so an option with spaces
// around it would match no task.
bool SourceCaptureMatches(const GapOptions& o, const fixtures::ArtifactCaptureTask& task) {
  if (!o.sourceSystem.empty() && o.sourceSystem != base::TrimSpace(task.sourceSystem)) return false;
  if (!o.captureMode.empty() && o.captureMode != base::TrimSpace(task.captureMode)) return false;
  return true;
}

// Merging leaves the lists in the order the records were visited; sorting makes their order depend
// on their content alone. The capture task is not touched.
void SortChecklistItem(SourceChecklistItem& item) {
  for (contract::StringList* list :
       {&item.missingEvidenceSections, &item.requiredEvidenceSections, &item.requiredTables,
        &item.runtimeEffects, &item.queryReadbackExpectations, &item.worklistFiles, &item.checklist}) {
    std::sort(list->begin(), list->end());
  }
}

std::vector<SourceChecklistSectionCount> SourceChecklistMissingSectionCounts(
    const std::vector<SourceChecklistItem>& items) {
  // The sets hold views of the items' texts (and of each item's type, made once beside them).
  struct Sets {
    std::set<std::string_view> sources, targets, types;
  };
  std::vector<std::string> types;
  // The sets below keep views into these strings, and a short string holds its characters inside
  // itself, so a vector that grew would leave those views dangling. One type at most is added per
  // item, so this reservation rules out any growth; an extra emplace_back in the loop would break
  // that.
  types.reserve(items.size());
  // Keyed by views into the items' own lists, which stay alive and unchanged for the whole call.
  // The ordered map also gives the rows their ascending order.
  std::map<std::string_view, Sets> by_section;
  for (const SourceChecklistItem& item : items) {
    const std::string_view source = base::TrimSpaceView(item.sourcePath);
    if (source.empty()) continue;
    const std::string_view target = base::TrimSpaceView(item.targetPath);
    const std::string_view type = types.emplace_back(contract::NormalizeArtifactType(item.artifactType));
    for (const std::string& entry : item.missingEvidenceSections) {
      const std::string_view section = base::TrimSpaceView(entry);
      if (section.empty()) continue;
      // Sets, so that a row counts files and not mentions: two items with different sources, one
      // shared target and one type give a row of 2 sources, 1 target and 1 type.
      Sets& sets = by_section[section];
      sets.sources.insert(source);
      if (!target.empty()) sets.targets.insert(target);
      if (!type.empty()) sets.types.insert(type);
    }
  }
  std::vector<SourceChecklistSectionCount> rows;
  for (const auto& [section, sets] : by_section) {
    rows.push_back({std::string(section),
                    static_cast<int64_t>(sets.sources.size()),
                    static_cast<int64_t>(sets.targets.size()),
                    {sets.types.begin(), sets.types.end()}});
  }
  return rows;
}

SourceChecklistOperatorPacket SourceChecklistOperatorPacketFor(std::string_view project,
                                                               std::string_view manifest_path,
                                                               const GapOptions& options,
                                                               const GapCommands& next) {
  SourceChecklistOperatorPacket p;
  p.purpose = "collect_real_replay_evidence_by_unique_source_capture_file";
  p.suggestedChecklistPath = SourceChecklistSuggestedPath(project, options);
  // The save command is given the same suggested path that the packet shows, so the two must be
  // set in this order.
  p.saveChecklistCommand = contract::SaveCommand(SourceChecklistCommand(project, manifest_path, options),
                                                 p.suggestedChecklistPath);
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
  // Keeps a reference to the options, which must outlive the gatherer.
  explicit ChecklistGatherer(const GapOptions& options) : options_(options) {}

  void Add(const std::string& worklist_path, const ReplacementRecordParts& rec) {
    // A record visited again (its artifact is in another batch) counts again and names its
    // batch's worklist file; everything else it holds is in the tallies and its item already.
    auto [found, first] = seen_.try_emplace(rec.artifact);
    Seen& seen = found->second;
    if (first) seen = FirstVisit(rec);
    // A record the filters refused stays in seen_ with a null item, so its later visits end here
    // without being filtered again.
    if (seen.item == nullptr) return;  // left out by the capture filters
    // Visits are counted here, files in FirstVisit. An artifact met in 3 batches adds 3 to its
    // type, its readiness and the total, but 1 source file, and its item lists up to 3 worklist
    // files.
    seen.byType->records++;
    seen.byReadiness->records++;
    const std::string_view worklist_file = base::TrimSpaceView(worklist_path);
    contract::StringList& files = seen.item->worklistFiles;
    if (!worklist_file.empty() && std::find(files.begin(), files.end(), worklist_file) == files.end())
      files.emplace_back(worklist_file);
    // Raised together with the type and readiness counts, so the rows of either table add up to
    // this total.
    records_++;
  }

  SourceChecklistResult Finish(std::string_view project, const WorklistResult& worklist,
                               ChecklistScope scope = ChecklistScope::kWhole);

 private:
  // Where a record kept by the filters went.
  struct Seen {
    SourceChecklistItem* item = nullptr;
    ChecklistTally::Type* byType = nullptr;
    ChecklistTally::Readiness* byReadiness = nullptr;
  };

  // Does all the work that depends on the record's content, so a repeated visit can skip it.
  // Returns null pointers when the filters leave the record out, before any tally is touched, so
  // no row with zero records appears.
  Seen FirstVisit(const ReplacementRecordParts& rec) {
    if (!SourceCaptureMatches(options_, *rec.captureTask) || !WantsCaptureSource(rec.artifactType)) return {};
    std::string key = base::TrimSpace(rec.suggestedSourcePath);
    const std::string target = base::TrimSpace(rec.path);
    // A record without a suggested source is filed under its target path. With neither path it
    // still gets an item, under the empty key; the file sets here and the missing-section counts
    // pass over that key.
    if (key.empty()) key = target;
    std::string readiness = base::TrimSpace(rec.sourceReadiness);
    if (readiness.empty()) readiness = "unknown";
    // Taken from this record and not from the item it joins. A source whose records differ in type
    // or readiness is therefore counted in several rows, while its item shows the words of the
    // first record.
    Seen seen{nullptr, &tally_.byType[contract::NormalizeArtifactType(rec.artifactType)],
              &tally_.byReadiness[readiness]};
    if (!target.empty()) {
      tally_.targets.insert(target);
      seen.byType->targets.insert(target);
    }
    if (!key.empty()) {
      seen.byType->sources.insert(key);
      seen.byReadiness->sources.insert(key);
    }
    auto found = items_.find(key);
    // Looked up first so that an item, with its copy of the capture task, is built only for a new
    // source. Later records of the same source add to the lists below and change nothing else.
    if (found == items_.end()) found = items_.emplace(key, ItemFrom(rec, key, readiness)).first;
    SourceChecklistItem& item = found->second;
    MergeInto(item.missingEvidenceSections, *rec.missingEvidenceSections);
    MergeInto(item.requiredEvidenceSections, *rec.requiredEvidenceSections);
    MergeInto(item.requiredTables, *rec.requiredTables);
    MergeInto(item.runtimeEffects, *rec.runtimeEffects);
    MergeInto(item.queryReadbackExpectations, *rec.queryReadbackExpectations);
    MergeInto(item.checklist, *rec.checklist);
    seen.item = &item;
    return seen;
  }

  const GapOptions& options_;
  ChecklistTally tally_;
  std::map<std::string, SourceChecklistItem> items_;  // ordered by source key
  std::map<const void*, Seen> seen_;                  // by record
  int64_t records_ = 0;
};

}  // namespace

SourceChecklistResult BuildSourceChecklistResult(std::string_view project, std::string_view manifest_path,
                                                 const std::vector<std::string>& args, const std::string& cwd,
                                                 ChecklistScope scope) {
  return BuildSourceChecklistResult(project, ParseGapArgs(manifest_path, args), cwd, scope);
}

SourceChecklistResult BuildSourceChecklistResult(std::string_view project, const ParsedGapArgs& parsed,
                                                 const std::string& cwd, ChecklistScope scope) {
  // Declared before the visit and held until the function returns, so the command's reads stay
  // open while the worklist is gathered and the checklist finished.
  const contract::CommandReads reads;
  ChecklistGatherer gathered(parsed.options);
  // Records go to the gatherer as they are visited; what comes back supplies the status, tree id,
  // manifest path, totals and next commands that Finish needs.
  const WorklistResult head = VisitWorklistRecords(
      project, parsed, cwd, [&](const std::string& worklist_path, const ReplacementRecordParts& rec) {
        gathered.Add(worklist_path, rec);
      });
  return gathered.Finish(project, head, scope);
}

SourceChecklistResult SourceChecklistFromWorklistForTesting(std::string_view project,
                                                            const GapOptions& options,
                                                            const WorklistResult& worklist) {
  ChecklistGatherer gathered(options);
  for (const WorklistQueue& queue : worklist.queues) {
    for (const WorklistBatch& batch : queue.batches) {
      for (const ArtifactReplacementRecord& rec : batch.operatorBatch.artifactReplacementRecords)
        gathered.Add(batch.suggestedWorklistPath, PartsOf(rec));
    }
  }
  return gathered.Finish(project, worklist);
}

// Moves the items out of the gatherer, after which the pointers in seen_ lead to emptied items.
// Call it once, with no Add after it.
SourceChecklistResult ChecklistGatherer::Finish(std::string_view project, const WorklistResult& worklist,
                                                ChecklistScope scope) {
  const GapOptions& options = options_;
  const std::string& m = worklist.manifestPath;

  SourceChecklistResult r;
  r.project = project;
  r.evidenceTreeId = worklist.evidenceTreeId;
  r.status = worklist.status;
  r.manifestPath = m;
  r.sourceRoot = "captures";
  r.captureRoot = base::JoinPaths(project, "captures");
  r.filters = CollectionPlanFiltersFromOptions(options);
  // Queues and batches are the worklist's own totals and do not shrink when the gatherer's filters
  // drop records. Only the record count reflects what Add kept.
  r.totals.worklistQueues = worklist.totals.queues;
  r.totals.worklistBatches = worklist.totals.batches;
  r.totals.replacementRecords = records_;
  r.notes.assign(std::begin(kChecklistNotes), std::end(kChecklistNotes));

  ChecklistTally& tally = tally_;
  std::map<std::string, SourceChecklistItem>& items = items_;
  // The map's order makes the sources ascend by source key. The section counts below read
  // r.sources, so the items have to be moved there first.
  for (auto& [key, item] : items) {
    SortChecklistItem(item);
    r.sources.push_back(std::move(item));
  }
  r.totals.uniqueSourceFiles = static_cast<int64_t>(r.sources.size());
  // Counted from the tally because an item shows only its first record's target: one source whose
  // records name two targets gives 1 source file and 2 target files.
  r.totals.uniqueTargetFiles = SizeOf(tally.targets);
  for (const auto& [type, t] : tally.byType) {
    r.artifactTypeCounts.push_back({type, t.records, SizeOf(t.sources), SizeOf(t.targets)});
  }
  for (const auto& [word, t] : tally.byReadiness) {
    r.sourceReadinessCounts.push_back({word, t.records, SizeOf(t.sources)});
  }
  // What follows is derived from the fields already set and changes none of them, so the shorter
  // scope agrees with the whole one up to here.
  if (scope == ChecklistScope::kSources) return r;

  r.missingEvidenceSectionCounts = SourceChecklistMissingSectionCounts(r.sources);
  r.missingSectionKinds = static_cast<int64_t>(r.missingEvidenceSectionCounts.size());
  // The order of these steps matters: queue commands are made from the section counts, page
  // commands from the queue commands, and the script from both page lists. Moving one up would
  // feed it an empty list.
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
  // Assigns the whole packet, so it has to come before the lines that copy in counts, queues and
  // page fields; done later, it would reset them to zero and empty.
  p = SourceChecklistOperatorPacketFor(project, m, options, worklist.nextCommands);
  p.sourceFiles = r.totals.uniqueSourceFiles;
  p.targetFiles = r.totals.uniqueTargetFiles;
  p.replacementRecords = r.totals.replacementRecords;
  p.worklistQueues = r.totals.worklistQueues;
  p.worklistBatches = r.totals.worklistBatches;
  p.missingSectionKinds = r.missingSectionKinds;
  p.nextQueueCount = r.nextQueueCount;
  // Filled from the same count as the line above, matching what PutResultMembers writes at the top
  // level.
  p.repairQueueCount = r.nextQueueCount;
  p.nextSourceQueueCommands = r.nextSourceQueueCommands;
  p.pageWorklistSaveCommands = r.pageWorklistSaveCommands;
  p.pageSourceChecklistSaveCommands = r.pageSourceChecklistSaveCommands;
  p.pageSaveScript = r.pageSaveScript;
  p.pageSaveScriptPath = r.pageSaveScriptPath;
  p.savePageSaveScriptCommand = r.savePageSaveScriptCommand;
  return r;
}

}  // namespace vellora::livereplay::planning
