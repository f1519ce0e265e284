/*
 * Turns a live-replay worklist into a checklist with one entry for each source capture file, and
 * renders the result as ordered JSON. Building can start from raw gap arguments or from a finished
 * worklist. Records that pass the capture filter are merged by source path while tallies collect
 * the distinct files. The merged entries then yield missing-section counts, the counts yield queue
 * commands, and those yield page commands and a script, so the stages must run in that order. The
 * operator packet comes last because it copies figures from the finished result.
 */
#include "vador/livereplay/planning/source_checklist.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/paths.h"
#include "base/unicode.h"
#include "vador/livereplay/contract/command_line.h"
#include "vador/livereplay/contract/layout.h"
#include "vador/livereplay/planning/report_cache.h"
#include "vador/livereplay/planning/shared.h"
#include "vador/livereplay/planning/worklist_json.h"
#include "vador/livereplay/planning/worklist_paths.h"

namespace vellora::vador {
namespace {

using nlohmann::ordered_json;

// Copied into the notes of each result, whatever the worklist holds, so the wording is part of the
// JSON output.
constexpr const char* kChecklistNotes[] = {
    "This read-only checklist groups expanded missing-section replacement records by mirrored source capture "
    "file.",
    "Complete every source file before importing it through a --source-readiness complete worklist.",
    "All live replay evidence gates still require setup-svc-live-replay-evidence, bundle, promotion, and "
    "completion-audit to pass.",
};

// Copied into the operator packet rather than the result's own notes. The order here is the order
// in the JSON array.
constexpr const char* kChecklistStopConditions[] = {
    "Do not import a source file until its sourceReadiness is complete.",
    "Do not mark any artifact passed until every missingEvidenceSection has real replay evidence.",
    "Do not run matrix promotion until strict evidence verification and evidence bundle verification pass.",
};

// Converts to the signed 64-bit type used by the count fields, so call sites need no cast of their
// own.
int64_t SizeOf(const std::set<std::string>& set) { return static_cast<int64_t>(set.size()); }

// The tallies of step 5, by normalised type and by readiness word.
struct ChecklistTally {
  // Distinct targets over all types. It is kept apart from the sets in byType because a target
  // listed under two types would be counted twice if those were summed.
  std::set<std::string> targets;
  // The record count rises with each record, while the sets hold a path once. Three records for
  // one source and two targets give 3 records, 1 source and 2 targets.
  struct Type {
    int64_t records = 0;
    std::set<std::string> sources, targets;
  };
  // One source can appear under several readiness words when its records disagree, so the source
  // counts of these rows may add up to more than the number of distinct files.
  struct Readiness {
    int64_t records = 0;
    std::set<std::string> sources;
  };
  // Ordered maps make the count rows come out sorted by type or readiness word, whatever order the
  // worklist had.
  std::map<std::string, Type> byType;
  std::map<std::string, Readiness> byReadiness;
};

// Moves the list into the helper and assigns the returned list back, so the caller's list is
// replaced by the merged one. The values must not refer to the same list, which is moved from
// during the call.
void MergeInto(StringList& list, const StringList& values) {
  list = setupSvcLiveReplayAppendUniqueStrings(std::move(list), values);
}

// Fills the single-valued fields of a new entry and leaves its evidence, table, effect and
// worklist lists empty. The caller merges those for each record, including the one that created
// the entry, so filling them here would do the work twice.
setupSvcLiveReplaySourceChecklistItem ItemFrom(const setupSvcLiveReplayArtifactReplacementRecord& r,
                                               std::string sourcePath, std::string readiness) {
  setupSvcLiveReplaySourceChecklistItem item;
  item.sourcePath = std::move(sourcePath);
  item.targetPath = base::TrimSpace(r.path);
  item.sourceReadiness = std::move(readiness);
  item.domain = r.domain;
  item.operation = r.operation;
  // Uses the same normalising call as the tallies and the section counts, so a type is spelled
  // alike in entries and in count rows.
  item.artifactType = setupSvcLiveReplayNormalizeArtifactType(r.artifactType);
  item.requiredShapeKey = r.requiredShapeKey;
  item.manifestStatusField = r.manifestStatusField;
  item.replacementStatusTarget = r.replacementStatusTarget;
  item.captureTask = r.captureTask;
  return item;
}

}  // namespace

// Single-valued fields are written even when blank, whereas the lists go through the non-empty
// helper. Readers should therefore expect list keys to be absent, but can rely on the path,
// readiness and type keys.
ordered_json toJSON(const setupSvcLiveReplaySourceChecklistItem& i) {
  ordered_json out{{"sourcePath", i.sourcePath},
                   {"targetPath", i.targetPath},
                   {"sourceReadiness", i.sourceReadiness},
                   {"domain", i.domain},
                   {"operation", i.operation},
                   {"artifactType", i.artifactType},
                   {"requiredShapeKey", i.requiredShapeKey},
                   {"manifestStatusField", i.manifestStatusField},
                   {"replacementStatusTarget", i.replacementStatusTarget}};
  setupSvcLiveReplayPutNonEmpty(out, "missingEvidenceSections", i.missingEvidenceSections);
  setupSvcLiveReplayPutNonEmpty(out, "requiredEvidenceSections", i.requiredEvidenceSections);
  setupSvcLiveReplayPutNonEmpty(out, "requiredTables", i.requiredTables);
  setupSvcLiveReplayPutNonEmpty(out, "runtimeEffects", i.runtimeEffects);
  setupSvcLiveReplayPutNonEmpty(out, "queryReadbackExpectations", i.queryReadbackExpectations);
  setupSvcLiveReplayPutNonEmpty(out, "worklistFiles", i.worklistFiles);
  // Placed between the lists on purpose of key order: ordered_json keeps insertion order, so
  // moving this line changes the output layout.
  out["captureTask"] = toJSON(i.captureTask);
  setupSvcLiveReplayPutNonEmpty(out, "checklist", i.checklist);
  return out;
}

ordered_json toJSON(const setupSvcLiveReplaySourceChecklistArtifactTypeCount& row) {
  return ordered_json{{"artifactType", row.artifactType},
                      {"records", row.records},
                      {"sourceFiles", row.sourceFiles},
                      {"targetFiles", row.targetFiles}};
}

ordered_json toJSON(const setupSvcLiveReplaySourceChecklistReadinessCount& row) {
  return ordered_json{
      {"sourceReadiness", row.sourceReadiness}, {"records", row.records}, {"sourceFiles", row.sourceFiles}};
}

ordered_json toJSON(const setupSvcLiveReplaySourceChecklistTotals& t) {
  return ordered_json{
      {"inputWorklists", t.inputWorklists},       {"worklistQueues", t.worklistQueues},
      {"worklistBatches", t.worklistBatches},     {"replacementRecords", t.replacementRecords},
      {"uniqueSourceFiles", t.uniqueSourceFiles}, {"uniqueTargetFiles", t.uniqueTargetFiles}};
}

// The packet repeats figures of the surrounding result so that it can be read alone. Counts are
// written even at zero, while the command lists and script fields are written through checks for
// emptiness.
ordered_json toJSON(const setupSvcLiveReplaySourceChecklistOperatorPacket& p) {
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
    out["nextSourceQueueCommands"] = setupSvcLiveReplayJSONList(p.nextSourceQueueCommands);
  setupSvcLiveReplayPutNonEmpty(out, "pageWorklistSaveCommands", p.pageWorklistSaveCommands);
  setupSvcLiveReplayPutNonEmpty(out, "pageSourceChecklistSaveCommands", p.pageSourceChecklistSaveCommands);
  setupSvcLiveReplayPutNonEmpty(out, "pageSaveScript", p.pageSaveScript);
  setupSvcLiveReplayPutNonEmpty(out, "pageSaveScriptPath", p.pageSaveScriptPath);
  setupSvcLiveReplayPutNonEmpty(out, "savePageSaveScriptCommand", p.savePageSaveScriptCommand);
  out["sourceRoot"] = p.sourceRoot;
  out["captureRoot"] = p.captureRoot;
  // The key is present even without commands: an unset value becomes an explicit JSON null. Both
  // branches are wrapped in ordered_json because the conditional operator needs one common type.
  out["postCaptureCommands"] =
      p.postCaptureCommands ? ordered_json(*p.postCaptureCommands) : ordered_json(nullptr);
  out["stopConditions"] = p.stopConditions;
  return out;
}

// The head is appended first, so its keys precede the others in the ordered output. File, record,
// queue and batch counts appear at top level and again inside totals; both come from r.totals and
// so cannot differ.
ordered_json toJSON(const setupSvcLiveReplaySourceChecklistResult& r) {
  ordered_json out;
  appendSetupSvcLiveReplaySourceScanHead(out, r);
  out["sourceFiles"] = r.totals.uniqueSourceFiles;
  out["targetFiles"] = r.totals.uniqueTargetFiles;
  out["replacementRecords"] = r.totals.replacementRecords;
  out["worklistQueues"] = r.totals.worklistQueues;
  out["worklistBatches"] = r.totals.worklistBatches;
  out["missingSectionKinds"] = r.missingSectionKinds;
  out["nextQueueCount"] = r.nextQueueCount;
  // Written from nextQueueCount, so the two keys carry the same number. The packet gets its repair
  // count from the same field.
  out["repairQueueCount"] = r.nextQueueCount;
  out["totals"] = toJSON(r.totals);
  out["artifactTypeCounts"] = setupSvcLiveReplayJSONList(r.artifactTypeCounts);
  out["sourceReadinessCounts"] = setupSvcLiveReplayJSONList(r.sourceReadinessCounts);
  // An empty list leaves the key out altogether, unlike the type and readiness counts above, which
  // are written even as empty arrays.
  if (!r.missingEvidenceSectionCounts.empty()) {
    out["missingEvidenceSectionCounts"] = setupSvcLiveReplayJSONList(r.missingEvidenceSectionCounts);
  }
  if (!r.nextSourceQueueCommands.empty())
    out["nextSourceQueueCommands"] = setupSvcLiveReplayJSONList(r.nextSourceQueueCommands);
  setupSvcLiveReplayPutNonEmpty(out, "pageWorklistSaveCommands", r.pageWorklistSaveCommands);
  setupSvcLiveReplayPutNonEmpty(out, "pageSourceChecklistSaveCommands", r.pageSourceChecklistSaveCommands);
  setupSvcLiveReplayPutNonEmpty(out, "pageSaveScript", r.pageSaveScript);
  setupSvcLiveReplayPutNonEmpty(out, "pageSaveScriptPath", r.pageSaveScriptPath);
  setupSvcLiveReplayPutNonEmpty(out, "savePageSaveScriptCommand", r.savePageSaveScriptCommand);
  out["sources"] = setupSvcLiveReplayJSONList(r.sources);
  out["operatorPacket"] = toJSON(r.operatorPacket);
  out["notes"] = r.notes;
  return out;
}

// An empty option places no limit on its field, and both fields must pass. Only the task's side is
// trimmed here: option "db" matches a task value of " db ", but an option with blanks around it
// would match nothing. The comparison is case-sensitive.
bool setupSvcLiveReplaySourceCaptureMatches(const setupSvcLiveReplayGapOptions& o,
                                            const setupSvcLiveReplayArtifactCaptureTask& task) {
  if (!o.sourceSystem.empty() && o.sourceSystem != base::TrimSpace(task.sourceSystem)) return false;
  if (!o.captureMode.empty() && o.captureMode != base::TrimSpace(task.captureMode)) return false;
  return true;
}

// Sorts the lists in place through pointers. Merging leaves values in the order the worklist's
// queues supplied them, so without this step the same content in another queue order would give
// different output.
void setupSvcLiveReplaySortChecklistItem(setupSvcLiveReplaySourceChecklistItem& item) {
  for (StringList* list :
       {&item.missingEvidenceSections, &item.requiredEvidenceSections, &item.requiredTables,
        &item.runtimeEffects, &item.queryReadbackExpectations, &item.worklistFiles, &item.checklist}) {
    std::sort(list->begin(), list->end());
  }
}

// Counts distinct files and types for each missing section. If a.json and b.json both lack section
// "readback" and share the target t.json, the row for "readback" has 2 source files, 1 target file
// and the distinct types of both. Rows come out sorted by section name because they are read from
// an ordered map.
std::vector<setupSvcLiveReplaySourceChecklistSectionCount>
setupSvcLiveReplaySourceChecklistMissingSectionCounts(
    const std::vector<setupSvcLiveReplaySourceChecklistItem>& items) {
  struct Sets {
    std::set<std::string> sources, targets, types;
  };
  std::map<std::string, Sets> bySection;
  for (const setupSvcLiveReplaySourceChecklistItem& item : items) {
    const std::string source = base::TrimSpace(item.sourcePath);
    // An entry without a source path adds nothing to any section, since the rows count source
    // files and drive paging over them.
    if (source.empty()) continue;
    const std::string target = base::TrimSpace(item.targetPath);
    const std::string type = setupSvcLiveReplayNormalizeArtifactType(item.artifactType);
    for (const std::string& entry : item.missingEvidenceSections) {
      const std::string section = base::TrimSpace(entry);
      // Tested before the map lookup, because operator[] would otherwise create a row for a blank
      // section name.
      if (section.empty()) continue;
      Sets& sets = bySection[section];
      sets.sources.insert(source);
      // A missing target or type does not drop the entry: the source still counts, so a row may
      // have sources but no targets or types.
      if (!target.empty()) sets.targets.insert(target);
      if (!type.empty()) sets.types.insert(type);
    }
  }
  std::vector<setupSvcLiveReplaySourceChecklistSectionCount> rows;
  for (const auto& [section, sets] : bySection) {
    rows.push_back(
        {section, SizeOf(sets.sources), SizeOf(sets.targets), {sets.types.begin(), sets.types.end()}});
  }
  return rows;
}

// Fills only what follows from the project, options and next commands. The counts, queue commands
// and script fields keep their initial values until the caller copies them from a finished result.
setupSvcLiveReplaySourceChecklistOperatorPacket setupSvcLiveReplaySourceChecklistOperatorPacketFor(
    std::string_view project, std::string_view manifestPath, const setupSvcLiveReplayGapOptions& options,
    const setupSvcLiveReplayGapCommands& next) {
  setupSvcLiveReplaySourceChecklistOperatorPacket p;
  p.purpose = "collect_real_replay_evidence_by_unique_source_capture_file";
  p.suggestedChecklistPath = setupSvcLiveReplaySourceChecklistSuggestedPath(project, options);
  // Uses the path set on the previous line, so the saved file and the suggested path shown in the
  // packet agree.
  p.saveChecklistCommand = setupSvcLiveReplaySaveCommand(
      setupSvcLiveReplaySourceChecklistCommand(project, manifestPath, options), p.suggestedChecklistPath);
  p.sourceRoot = "captures";
  p.captureRoot = base::JoinPaths(project, "captures");
  p.postCaptureCommands = setupSvcLiveReplayWorklistPostReplacementCommands(next);
  p.stopConditions.assign(std::begin(kChecklistStopConditions), std::end(kChecklistStopConditions));
  return p;
}

setupSvcLiveReplaySourceChecklistResult buildSetupSvcLiveReplaySourceChecklistResult(
    std::string_view project, std::string_view manifestPath, const std::vector<std::string>& args,
    const std::string& cwd) {
  // Named so that it lives until the function returns; an unnamed temporary would end at this
  // line, before the worklist is built.
  const setupSvcLiveReplayReportCacheScope cache;
  const setupSvcLiveReplayParsedGapArgs parsed = setupSvcLiveReplayParseGapArgs(manifestPath, args);
  // The worklist is built from arguments regenerated out of the parsed options, so it and the
  // checklist start from the same settings. The temporary worklist lasts until the call returns,
  // which is long enough because the callee returns its result by value.
  return setupSvcLiveReplaySourceChecklistFromWorklist(
      project, parsed.options,
      buildSetupSvcLiveReplayWorklistResult(project, parsed.manifestPath,
                                            setupSvcLiveReplayWorklistOptionArgsFromOptions(parsed.options),
                                            cwd));
}

// Does the whole computation without touching the arguments or the working directory, so a caller
// that already has a worklist can start here. The options should be those the worklist was built
// with, as they go into the filters and the generated commands.
setupSvcLiveReplaySourceChecklistResult setupSvcLiveReplaySourceChecklistFromWorklist(
    std::string_view project, const setupSvcLiveReplayGapOptions& options,
    const setupSvcLiveReplayWorklistResult& worklist) {
  // A reference into the worklist, used only within this call; the result stores its own copy.
  const std::string& m = worklist.manifestPath;

  setupSvcLiveReplaySourceChecklistResult r;
  r.project = project;
  r.status = worklist.status;
  r.manifestPath = m;
  r.sourceRoot = "captures";
  r.captureRoot = base::JoinPaths(project, "captures");
  r.filters = setupSvcLiveReplayCollectionPlanFiltersFromOptions(options);
  // Queue and batch totals are taken from the worklist as it stands, so records dropped by the
  // capture filter below do not lower them.
  r.totals.worklistQueues = worklist.totals.queues;
  r.totals.worklistBatches = worklist.totals.batches;
  r.notes.assign(std::begin(kChecklistNotes), std::end(kChecklistNotes));

  ChecklistTally tally;
  std::map<std::string, setupSvcLiveReplaySourceChecklistItem> items;  // ordered by source key
  for (const setupSvcLiveReplayWorklistQueue& queue : worklist.queues) {
    for (const setupSvcLiveReplayWorklistBatch& batch : queue.batches) {
      const std::string worklistFile = base::TrimSpace(batch.suggestedWorklistPath);
      for (const setupSvcLiveReplayArtifactReplacementRecord& rec :
           batch.operatorBatch.artifactReplacementRecords) {
        // Runs before any tally or merge, so a skipped record leaves no trace in the record
        // totals, the type rows or the entries.
        if (!setupSvcLiveReplaySourceCaptureMatches(options, rec.captureTask)) continue;
        std::string key = base::TrimSpace(rec.suggestedSourcePath);
        const std::string target = base::TrimSpace(rec.path);
        // A record that names no source file is grouped under its target instead. With a blank
        // source and target out/t.json, the key is out/t.json. The key stays empty only if both
        // paths are blank.
        if (key.empty()) key = target;
        const std::string type = setupSvcLiveReplayNormalizeArtifactType(rec.artifactType);
        std::string readiness = base::TrimSpace(rec.sourceReadiness);
        // Gives records without a readiness their own named row, instead of one with an empty
        // label. The entry created from such a record carries the same word.
        if (readiness.empty()) readiness = "unknown";

        // Looking the rows up creates them when absent, so a blank type also gets its own row.
        ChecklistTally::Type& byType = tally.byType[type];
        ChecklistTally::Readiness& byReadiness = tally.byReadiness[readiness];
        byType.records++;
        byReadiness.records++;
        if (!target.empty()) {
          tally.targets.insert(target);
          byType.targets.insert(target);
        }
        // An empty key still counts as a record in both rows above, but not as a source file.
        if (!key.empty()) {
          byType.sources.insert(key);
          byReadiness.sources.insert(key);
        }

        auto found = items.find(key);
        // The first record for a key sets the entry's target, readiness, domain and other single
        // values; later ones add only to the lists. If a.json comes first as "complete" and then
        // as "partial", its entry says "complete", while the readiness rows count the file under
        // both words.
        if (found == items.end()) found = items.emplace(key, ItemFrom(rec, key, readiness)).first;
        setupSvcLiveReplaySourceChecklistItem& item = found->second;
        MergeInto(item.missingEvidenceSections, rec.missingEvidenceSections);
        MergeInto(item.requiredEvidenceSections, rec.requiredEvidenceSections);
        MergeInto(item.requiredTables, rec.requiredTables);
        MergeInto(item.runtimeEffects, rec.runtimeEffects);
        MergeInto(item.queryReadbackExpectations, rec.queryReadbackExpectations);
        MergeInto(item.checklist, rec.checklist);
        // Keeps a batch without a suggested path from adding a blank name. An entry fed by two
        // batches with different paths lists both.
        if (!worklistFile.empty()) MergeInto(item.worklistFiles, {worklistFile});
        r.totals.replacementRecords++;
      }
    }
  }
  // Entries leave the map in key order, which sorts the sources by path. Each is sorted before it
  // is moved out; afterwards the map holds only emptied entries and must not be read again.
  for (auto& [key, item] : items) {
    setupSvcLiveReplaySortChecklistItem(item);
    r.sources.push_back(std::move(item));
  }
  // Counts the entries, one for each map key, so it has to follow the loop that fills the list.
  r.totals.uniqueSourceFiles = static_cast<int64_t>(r.sources.size());
  r.totals.uniqueTargetFiles = SizeOf(tally.targets);
  for (const auto& [type, t] : tally.byType) {
    r.artifactTypeCounts.push_back({type, t.records, SizeOf(t.sources), SizeOf(t.targets)});
  }
  for (const auto& [word, t] : tally.byReadiness) {
    r.sourceReadinessCounts.push_back({word, t.records, SizeOf(t.sources)});
  }

  // Works on the finished entries rather than on the records, so r.sources must be complete by
  // now. A section named by several records of one source counts that source once.
  r.missingEvidenceSectionCounts = setupSvcLiveReplaySourceChecklistMissingSectionCounts(r.sources);
  r.missingSectionKinds = static_cast<int64_t>(r.missingEvidenceSectionCounts.size());
  r.nextSourceQueueCommands =
      setupSvcLiveReplaySourceChecklistQueueCommands(project, m, r.missingEvidenceSectionCounts, options);
  // Can be smaller than missingSectionKinds if a row yields no queue, so it is taken from the
  // queue list and not from the section rows.
  r.nextQueueCount = static_cast<int64_t>(r.nextSourceQueueCommands.size());
  // Gathers the page commands of all queues into two flat lists. The script below is made from
  // these same lists, so the lists in the JSON and the script text stay in step.
  const setupSvcLiveReplaySourceChecklistPageLists pages =
      setupSvcLiveReplaySourceChecklistPageSaveCommands(r.nextSourceQueueCommands);
  r.pageWorklistSaveCommands = pages.worklistSaveCommands;
  r.pageSourceChecklistSaveCommands = pages.sourceChecklistSaveCommands;
  r.pageSaveScript = setupSvcLiveReplaySourceChecklistPageSaveScript(pages.worklistSaveCommands,
                                                                     pages.sourceChecklistSaveCommands);
  r.pageSaveScriptPath = setupSvcLiveReplaySourceChecklistScriptSuggestedPath(project, options);
  // Takes the path chosen just above, so the command writes the script to the location the result
  // reports.
  r.savePageSaveScriptCommand =
      setupSvcLiveReplaySourceChecklistSavePageScriptCommand(project, m, r.pageSaveScriptPath, options);

  // An alias for the packet inside the result, so the assignments below write straight into r.
  setupSvcLiveReplaySourceChecklistOperatorPacket& p = r.operatorPacket;
  // This assignment replaces the whole packet, so it must come before the counts and commands are
  // copied in. Those copies in turn need the result fields above to be final; a field added to
  // both places has to be copied here as well.
  p = setupSvcLiveReplaySourceChecklistOperatorPacketFor(project, m, options, worklist.nextCommands);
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

}  // namespace vellora::vador
