/*
 * Groups source capture files by artifact type, capture mode and source system, and works out the
 * commands an operator needs to save, capture, check, import and audit each group.
 * BuildSourceExecutionPacketResult drives the work: it takes the sources of the checklist,
 * SourceExecutionGroups splits them, and OperatorBatchFor turns each group into a batch of
 * commands. Totals, scripts, the runbook and the operator packet are then derived from those, so
 * the order of the steps matters. Small tables decide the capture stage, rank and wording for a
 * type. PutPacketMembers writes the result both to a JSON value and to a stream, which keeps the
 * field order of the two alike.
 */
#include "livereplay/planning/source_execution_packet.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/record_tree.h"
#include "livereplay/contract/apply_journal.h"
#include "livereplay/contract/apply_runs.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/unique_strings.h"
#include "livereplay/planning/collection_plan.h"
#include "livereplay/planning/json_stream.h"
#include "livereplay/planning/source_execution_runbook.h"
#include "livereplay/planning/source_paths.h"
#include "livereplay/planning/worklist_json.h"

namespace vellora::livereplay::planning {

using nlohmann::ordered_json;

namespace {

constexpr std::string_view kMetadataService = "metadata-service";

// The stage that captures an artifact type: its word and approval phrase come from the stage table.
struct CaptureRow {
  std::string_view artifactType;
  std::string_view captureMode;
  contract::Stage stage;
  bool batchArgument;  // "@" and the batch path; else the manifest path
};

// Type and mode together pick a row, which is why metadata-service can appear twice. A pair that
// is not listed, such as any setup-svc or cleanup group, gets no capture commands and is marked
// for manual capture in OperatorBatchFor.
constexpr CaptureRow kCaptureRows[] = {
    {"metadata-service", "vador_plan_apply_snapshot_capture", contract::Stage::kApplyCapture, true},
    {"metadata-service", "vador_scan_snapshot_capture", contract::Stage::kQueryScanCapture, true},
    {"query-readback", "vador_query_readback_capture", contract::Stage::kQueryReadbackCapture, false},
    {"normalized-diff", "approval_gated_generated_diff", contract::Stage::kNormalizedDiff, false},
};

// The rank sorts groups, lower first. The two texts tell the operator what to do next and what the
// source must contain before it is imported.
struct TypeRow {
  std::string_view artifactType;
  int rank;
  std::string_view nextAction;
  std::string_view gate;
};

// The ranks follow the dependencies that the gate texts state: metadata-service evidence comes
// after setup-svc evidence, and a normalized diff needs the snapshots of both. Changing a rank
// changes the order of the groups, and of the operator batches built from them.
constexpr TypeRow kTypeRows[] = {
    {"setup-svc", 10,
     "Run setup-svc reference create/update/delete/query flow, capture table snapshots and runtime effects, "
     "then "
     "replace mirrored source JSON.",
     "source JSON must contain passed setup-svc tableSnapshots and runtimeEffectChecks before importing this "
     "batch."},
    {"metadata-service", 20,
     "Run VADOR plan/apply for the same domain/operation, capture table snapshots and runtime effects, then "
     "replace "
     "mirrored source JSON.",
     "source JSON must contain passed MetadataService tableSnapshots and runtimeEffectChecks for the same "
     "domain/operation after setup-svc evidence exists."},
    {"query-readback", 30,
     "Run VADOR query/readback scanner, capture readback tables, relationship checks, expectation checks, "
     "and clean "
     "counters.",
     "source JSON must contain query/readback tables, shape proof, relationships, expectation checks, and "
     "clean "
     "counters after write evidence exists."},
    {"normalized-diff", 40,
     "Generate normalized diff from completed setup-svc and metadata-service snapshots with approval-gated "
     "normalized-diff command.",
     "source JSON must be generated from completed setup-svc and MetadataService snapshots and prove zero "
     "normalized diff counters."},
    {"cleanup", 50,
     "Run cleanup verifier after replay, capture residual/orphan counters and cleanup command effects.",
     "source JSON must prove deleted/removed evidence and zero residual counters after replay cleanup."},
};

// Used for a type that is not in the table. Rank 100 puts it after cleanup at 50, and its empty
// type name keeps it out of the metadata-service branch in SourceExecutionNextAction.
constexpr TypeRow kOtherType = {"", 100, "Replace mirrored source JSON with real evidence.",
                                "source JSON must satisfy every required evidence section before import."};

// The metadata-service next actions that depend on the capture mode.
constexpr std::pair<std::string_view, std::string_view> kMetadataServiceActions[] = {
    {"vador_scan_snapshot_capture",
     "Run approval-gated MetadataService query scan capture for metadata-service/query records, then replace "
     "mirrored source JSON with strict tableSnapshots and runtimeEffectChecks."},
    {"vador_plan_apply_snapshot_capture",
     "Run approval-gated MetadataService apply capture for write records, then hydrate snapshots from "
     "operation "
     "changes."},
};

// The argument is normalized before the lookup, so the names in the table must be written in
// normalized form or they will not match. The returned reference points to a constant table entry
// and stays valid.
const TypeRow& TypeRowFor(std::string_view artifact_type) {
  const std::string type = contract::NormalizeArtifactType(artifact_type);
  for (const TypeRow& row : kTypeRows) {
    if (row.artifactType == type) return row;
  }
  return kOtherType;
}

// Distinct non-blank values, compared as stored.
template <typename F>
int64_t CountDistinct(const std::vector<const SourceChecklistItem*>& items, F value) {
  // The value functions passed in return an empty string for a blank or incomplete value, so
  // testing for empty is enough to leave those out. The values "a.json", "a.json" and "" count as
  // 1.
  std::set<std::string> seen;
  for (const auto* item : items) {
    std::string v = value(*item);
    if (!v.empty()) seen.insert(std::move(v));
  }
  return static_cast<int64_t>(seen.size());
}

// Only a value made up of whitespace becomes empty; any other is returned untrimmed, so "a.json"
// and " a.json" count as two.
std::string NonBlank(const std::string& v) { return base::TrimSpace(v).empty() ? "" : v; }

// Both parts are needed. An item with a domain but no operation adds nothing to the count, while
// "orders" and "create" give "orders/create".
std::string DomainOperation(const SourceChecklistItem& i) {
  if (base::TrimSpace(i.domain).empty() || base::TrimSpace(i.operation).empty()) return "";
  return i.domain + "/" + i.operation;
}

struct ItemCounts {
  int64_t sourceFiles, targetFiles, domainOperations, artifactTypes;
};

ItemCounts CountItems(const std::vector<const SourceChecklistItem*>& items) {
  // The values are filled in by position and must stay in the order of the fields of ItemCounts.
  // Each count is of distinct values and not of items: two items with one source path and two
  // target paths give 1 source file and 2 target files.
  return {CountDistinct(items, [](const auto& i) { return NonBlank(i.sourcePath); }),
          CountDistinct(items, [](const auto& i) { return NonBlank(i.targetPath); }),
          CountDistinct(items, DomainOperation),
          CountDistinct(items, [](const auto& i) { return NonBlank(i.artifactType); })};
}

std::string CompletionAuditCommand(std::string_view project, std::string_view manifest_path) {
  return contract::ManifestScanCommand(project, contract::ScanWord(contract::Stage::kCompletionAudit),
                                       manifest_path);
}

// The same complete batch serves both forms; the flag separates the dry run from the approved
// import.
std::string ImportCommand(std::string_view project, std::string_view complete_batch, bool approved) {
  return contract::EvidenceImportCommand(project, contract::ImportArgument(complete_batch), approved);
}

// Whether the group's capture is the apply capture.
bool IsApplyCaptureGroup(const SourceExecutionPacketGroup& g) {
  // The table is searched instead of naming the mode here, so this stays in step with
  // SourceExecutionCaptureCommands. The group's type is compared directly because
  // SourceExecutionGroups has already normalized it.
  return std::any_of(std::begin(kCaptureRows), std::end(kCaptureRows), [&](const CaptureRow& row) {
    return row.stage == contract::Stage::kApplyCapture && row.artifactType == g.artifactType &&
           row.captureMode == base::TrimSpace(g.captureMode);
  });
}

// The hydrate of every record the apply capture applied across its runs (the latest run's hydrate
// packet, which carries the earlier runs' records), for the group whose capture is the apply
// capture; "" for another group, or before any record was applied.
std::string AppliedRecordsHydrateCommand(std::string_view project, const SourceExecutionPacketGroup& g,
                                         const std::string& cwd) {
  if (!IsApplyCaptureGroup(g)) return "";
  // The lookup depends on the apply results present at the time of the call, so the same group may
  // have no hydrate command in one packet and have one in a packet built after an apply.
  const std::string packet = contract::LatestApplyHydratePacket(project, contract::kDefaultApplyResultsDir, cwd);
  if (packet.empty()) return "";
  return contract::ShellCommand("vellora apply vador")
      .Path(project)
      .Word(contract::ApplyWord(contract::Stage::kSnapshotFromChanges))
      .Word(contract::ImportArgument(base::JoinPaths(project, packet)))
      .Word("--execute --approval")
      .Word(contract::ApprovalPhrase(contract::Stage::kSnapshotFromChanges))
      .Text();
}

// Copies the group's identity and counts, then adds the commands for the later steps. Apart from
// the two apply-outcome lookups, which use cwd, the fields follow from the group, the project and
// the manifest path.
SourceExecutionOperatorBatch OperatorBatchFor(std::string_view project, std::string_view manifest_path,
                                              const SourceExecutionPacketGroup& g,
                                              const evidence::DatasourceReadiness& readiness, const std::string& cwd) {
  SourceExecutionOperatorBatch b;
  b.artifactType = g.artifactType;
  b.sourceSystem = g.sourceSystem;
  b.captureMode = g.captureMode;
  b.sourceFiles = g.sourceFiles;
  b.targetFiles = g.targetFiles;
  b.domainOperations = g.domainOperations;
  b.evidenceSections = g.evidenceSections;
  b.batchPath = g.suggestedBatchPath;
  b.suggestedBatchPath = g.suggestedBatchPath;
  b.saveBatchCommand = g.saveBatchCommand;
  // The capture batch uses the readiness of the group, but the import batch asks for "complete",
  // so the import is built from sources that have been replaced with real evidence. One group
  // therefore has two different batch files.
  b.suggestedImportBatchPath =
      SourceExecutionBatchPathForMode(project, g.artifactType, g.captureMode, "complete");
  // The bare command is kept next to the wrapped one because they serve different consumers: the
  // save scripts take the bare command together with its target, and the printed command lists
  // take the form that SaveCommand builds.
  b.saveImportBatchCommandProper =
      SourceExecutionBatchCommandForMode(project, manifest_path, g.artifactType, g.captureMode, "complete");
  b.saveImportBatchCommand =
      contract::SaveCommand(b.saveImportBatchCommandProper, b.suggestedImportBatchPath);
  b.nextAction = SourceExecutionNextAction(g.artifactType, g.captureMode);
  // Batches of other types leave this field unset, since the datasource matters only to
  // metadata-service capture.
  if (g.artifactType == kMetadataService) b.metadataServiceDatasource = readiness;
  // Where the capture takes a batch, it reads the path that saveBatchCommand writes to, so that
  // command has to be run before either capture command.
  const auto capture = SourceExecutionCaptureCommands(project, manifest_path, g.suggestedBatchPath,
                                                      g.artifactType, g.captureMode);
  b.dryRunCaptureCommand = capture.dryRun;
  b.executeCaptureCommand = capture.execute;
  b.hydrateSnapshotsCommand = AppliedRecordsHydrateCommand(project, g, cwd);
  if (IsApplyCaptureGroup(g)) b.findOutApplyOutcomesCommand = contract::ApplyOutcomesFindOutCommand(project, cwd);
  // True when no row of kCaptureRows fits the group. A cleanup group, for example, gets two empty
  // commands and is left to the operator.
  b.manualCaptureRequired = capture.dryRun.empty() && capture.execute.empty();
  b.postCaptureCheckCommand = g.postCaptureCheckCommand;
  b.dryRunImportCommand = ImportCommand(project, b.suggestedImportBatchPath, false);
  b.approvedImportCommand = ImportCommand(project, b.suggestedImportBatchPath, true);
  b.completionAuditCommand = CompletionAuditCommand(project, manifest_path);
  return b;
}

// Adds the trimmed command, carried with its target, when it is not blank and not yet listed.
void AddSaveCommand(contract::StringList& texts, std::vector<SaveTarget>& records, const std::string& text,
                    const std::string& command, const std::string& target) {
  // Duplicates are found by the trimmed text, but the record keeps the command and target as
  // given. Both vectors grow together or not at all, so the same index refers to the same save in
  // each.
  const std::string trimmed = base::TrimSpace(text);
  if (trimmed.empty() || std::find(texts.begin(), texts.end(), trimmed) != texts.end()) return;
  texts.push_back(trimmed);
  records.push_back({command, target});
}

}  // namespace

std::string SourceExecutionGroupKey(std::string_view artifact_type, std::string_view capture_mode,
                                    std::string_view source_system) {
  const std::string type = contract::NormalizeArtifactType(artifact_type);
  // A key without a type identifies no group, so the result is empty instead of bare separators. A
  // blank mode or system is allowed and leaves its place empty, as in
  // "metadata-service|vador_scan_snapshot_capture|".
  if (type.empty()) return "";
  return type + "|" + base::TrimSpace(capture_mode) + "|" + base::TrimSpace(source_system);
}

int SourceExecutionArtifactOrder(std::string_view artifact_type) { return TypeRowFor(artifact_type).rank; }

std::string SourceExecutionNextAction(std::string_view artifact_type, std::string_view capture_mode) {
  const TypeRow& row = TypeRowFor(artifact_type);
  // Only metadata-service wording depends on the mode. An unknown or blank mode falls through to
  // the general action of the type.
  if (row.artifactType == kMetadataService) {
    const std::string mode = base::TrimSpace(capture_mode);
    for (const auto& [m, action] : kMetadataServiceActions) {
      if (m == mode) return std::string(action);
    }
  }
  return std::string(row.nextAction);
}

std::string SourceExecutionGate(std::string_view artifact_type) {
  return std::string(TypeRowFor(artifact_type).gate);
}

SourceExecutionCaptureCommandPair SourceExecutionCaptureCommands(std::string_view project,
                                                                 std::string_view manifest_path,
                                                                 std::string_view batch_path,
                                                                 std::string_view artifact_type,
                                                                 std::string_view capture_mode) {
  const std::string type = contract::NormalizeArtifactType(artifact_type);
  const std::string mode = base::TrimSpace(capture_mode);
  // Both type and mode must match, and an unknown pair ends at the empty result below, which
  // OperatorBatchFor reads as manual capture.
  for (const CaptureRow& row : kCaptureRows) {
    if (row.artifactType != type || row.captureMode != mode) continue;
    contract::ShellCommand command("vellora");
    command.Word("apply").Word("vador").Path(project).Word(contract::ApplyWord(row.stage));
    if (row.batchArgument) {
      // The stages marked in the table work on the saved batch; the others read the manifest
      // directly.
      command.Word(contract::ImportArgument(batch_path));
    } else {
      command.Path(manifest_path);
    }
    // The copy has to be taken before --dry-run is added, or the execute command would carry that
    // word too. Up to this point the two commands are identical, so the dry run covers the same
    // input as the real run.
    contract::ShellCommand execute = command;
    command.Word("--dry-run");
    execute.Word("--execute").Word("--approval").Word(contract::ApprovalPhrase(row.stage));
    return {command.Text(), execute.Text()};
  }
  return {};
}

// The items are taken by value and moved into their groups. A caller that needs its list
// afterwards must pass a copy.
std::vector<SourceExecutionPacketGroup> SourceExecutionGroups(std::string_view project,
                                                              std::string_view manifest_path,
                                                              std::vector<SourceChecklistItem> items) {
  std::vector<SourceExecutionPacketGroup> groups;
  // The four unions of each group, gathered across its items.
  struct Unions {
    contract::UniqueStringList evidenceSections, requiredTables, runtimeEffects, queryReadbackExpectations;
  };
  // Entry i belongs to groups[i]. That holds only until the groups are sorted at the end, so the
  // unions are emptied into the groups before then.
  std::vector<std::unique_ptr<Unions>> unions;
  // Holds indexes and not pointers, because groups may reallocate as it grows.
  std::map<std::string, size_t> by_key;
  for (SourceChecklistItem& item : items) {
    const std::string type = contract::NormalizeArtifactType(item.artifactType);
    const std::string mode = base::TrimSpace(item.captureTask.captureMode);
    const std::string system = base::TrimSpace(item.captureTask.sourceSystem);
    // A blank type still forms a group here, unlike in SourceExecutionGroupKey, which returns an
    // empty key for it.
    const std::string key = type + "|" + mode + "|" + system;
    // The current size is the index that a new group will get: the third distinct key is stored
    // with 2. For a known key, emplace changes nothing and returns the stored index.
    auto [at, created] = by_key.emplace(key, groups.size());
    if (created) {
      SourceExecutionPacketGroup g;
      g.artifactType = type;
      g.sourceSystem = system;
      g.captureMode = mode;
      // The first item of a group sets its readiness, with blank read as "incomplete". The value
      // goes into the batch path and the save command, so the order of the incoming items has an
      // effect here.
      g.readiness = base::TrimSpace(item.sourceReadiness);
      if (g.readiness.empty()) g.readiness = "incomplete";
      g.suggestedBatchPath = SourceExecutionBatchPathForMode(project, type, mode, g.readiness);
      g.saveBatchCommandProper =
          SourceExecutionBatchCommandForMode(project, manifest_path, type, mode, g.readiness);
      g.saveBatchCommand = contract::SaveCommand(g.saveBatchCommandProper, g.suggestedBatchPath);
      // Selects the same type and mode as the group, but asks for sources that are now complete,
      // so after the capture it shows which files have really been replaced.
      contract::ShellCommand check("vellora");
      check.Word("scan").Word("vador").Path(project).Word(kSourceChecklistMode).Path(manifest_path);
      check.Option("--artifact-type", type)
          .Option("--capture-mode", mode)
          .Word("--source-readiness")
          .Word("complete");
      g.postCaptureCheckCommand = check.Text();
      groups.push_back(std::move(g));
      // Added in the same branch as the group, which keeps the two vectors the same length.
      unions.push_back(std::make_unique<Unions>());
    }
    Unions& u = *unions[at->second];
    u.evidenceSections.Append(item.missingEvidenceSections);
    u.requiredTables.Append(item.requiredTables);
    u.runtimeEffects.Append(item.runtimeEffects);
    u.queryReadbackExpectations.Append(item.queryReadbackExpectations);
    // The item must be moved last, because the four unions above still read its lists.
    groups[at->second].items.push_back(std::move(item));
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i].evidenceSections = unions[i]->evidenceSections.Take();
    groups[i].requiredTables = unions[i]->requiredTables.Take();
    groups[i].runtimeEffects = unions[i]->runtimeEffects.Take();
    groups[i].queryReadbackExpectations = unions[i]->queryReadbackExpectations.Take();
  }
  for (SourceExecutionPacketGroup& g : groups) {
    // Puts each item's own contents in order before the item is counted and written out.
    for (auto& item : g.items) SortChecklistItem(item);
    std::vector<const SourceChecklistItem*> ptrs;
    // These pointers serve only the count that follows. They are dropped before the next group,
    // and the vector is not resized while they are in use.
    for (const auto& item : g.items) ptrs.push_back(&item);
    const ItemCounts counts = CountItems(ptrs);
    g.sourceFiles = counts.sourceFiles;
    g.targetFiles = counts.targetFiles;
    g.domainOperations = counts.domainOperations;
    // Stable, so items with the same source path, such as one source serving two targets, stay in
    // the order of the checklist.
    std::stable_sort(g.items.begin(), g.items.end(),
                     [](const auto& a, const auto& b) { return a.sourcePath < b.sourcePath; });
    // Sorting the merged lists makes the output independent of which item named a section or table
    // first.
    for (contract::StringList* list :
         {&g.evidenceSections, &g.requiredTables, &g.runtimeEffects, &g.queryReadbackExpectations})
      std::sort(list->begin(), list->end());
  }
  // Known types are ordered by rank. Unknown ones all share rank 100, so the type name separates
  // them, followed by mode and system. Within metadata-service, the plan-apply capture comes
  // before the scan capture, because "vador_plan" sorts before "vador_scan". make_tuple turns each
  // cref into a plain reference, so the comparison copies no strings.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(SourceExecutionArtifactOrder(a.artifactType), std::cref(a.artifactType),
                           std::cref(a.captureMode), std::cref(a.sourceSystem)) <
           std::make_tuple(SourceExecutionArtifactOrder(b.artifactType), std::cref(b.artifactType),
                           std::cref(b.captureMode), std::cref(b.sourceSystem));
  });
  return groups;
}

// Fills the result from top to bottom, each block using fields set by the ones before it: groups,
// totals, operator batches, scripts and runbook, and last the operator packet that repeats the
// main values.
SourceExecutionPacketResult BuildSourceExecutionPacketResult(std::string_view project,
                                                             std::string_view manifest_arg,
                                                             const std::vector<std::string>& args,
                                                             const std::string& cwd) {
  const ParsedGapArgs parsed = ParseGapArgs(manifest_arg, args);
  const GapOptions& options = parsed.options;
  SourceChecklistResult checklist =
      BuildSourceChecklistResult(project, parsed, cwd, ChecklistScope::kSources);
  SourceExecutionPacketResult r;
  r.project = std::string(project);
  r.evidenceTreeId = checklist.evidenceTreeId;
  r.status = checklist.status;
  r.manifestPath = checklist.manifestPath;
  r.sourceRoot = checklist.sourceRoot;
  r.captureRoot = checklist.captureRoot;
  r.filters = checklist.filters;
  r.metadataServiceDatasource = evidence::DatasourceReadinessFor();
  // Commands below use the path resolved by the checklist and not the raw argument. This is a
  // reference into the result, so manifestPath must not be changed after this line.
  const std::string& m = r.manifestPath;
  // The sources are moved out of the checklist here. Later code may still read its other members,
  // such as sourceReadinessCounts, but not the sources.
  r.groups = SourceExecutionGroups(project, m, std::move(checklist.sources));

  std::vector<const SourceChecklistItem*> all;
  contract::StringList sections;
  for (const auto& g : r.groups) {
    for (const auto& item : g.items) {
      // Points into the items held by the groups, so the groups must not be sorted or changed
      // before CountItems has run.
      all.push_back(&item);
      for (const std::string& s : item.missingEvidenceSections) {
        if (!base::TrimSpace(s).empty()) sections.push_back(s);
      }
    }
  }
  const ItemCounts counts = CountItems(all);
  SourceExecutionPacketTotals& t = r.totals;
  // Distinct over all groups together. A source path that occurs in two groups counts once here
  // but twice in groupedSourceFiles, which adds up the counts of the groups; a difference between
  // the two shows such overlap.
  t.sourceFiles = counts.sourceFiles;
  t.targetFiles = counts.targetFiles;
  t.artifactTypes = counts.artifactTypes;
  t.domainOperations = counts.domainOperations;
  t.evidenceSections = static_cast<int64_t>(std::set<std::string>(sections.begin(), sections.end()).size());
  // These three totals come from the rows of the checklist and not from the groups. A readiness
  // other than the three names adds to none of them.
  for (const auto& row : checklist.sourceReadinessCounts) {
    if (row.sourceReadiness == "incomplete") t.incompleteSourceFiles += row.sourceFiles;
    if (row.sourceReadiness == "complete") t.completeSourceFiles += row.sourceFiles;
    if (row.sourceReadiness == "missing") t.missingSourceFiles += row.sourceFiles;
  }
  t.captureGroups = static_cast<int64_t>(r.groups.size());
  for (const auto& g : r.groups) {
    t.groupedSourceFiles += g.sourceFiles;
    t.groupedTargetFiles += g.targetFiles;
  }

  std::vector<SaveTarget> batch_records, import_records;
  for (const auto& g : r.groups) {
    // One batch is added for each group in the same order, so groups[i] and operatorBatches[i]
    // belong together. The runbook receives both lists, and the single-group case below relies on
    // it too.
    r.operatorBatches.push_back(OperatorBatchFor(project, m, g, r.metadataServiceDatasource, cwd));
    // Valid only within this pass, since the next push_back may move the batches.
    const auto& b = r.operatorBatches.back();
    AddSaveCommand(r.batchSaveCommands, batch_records, g.saveBatchCommand, g.saveBatchCommandProper,
                   g.suggestedBatchPath);
    AddSaveCommand(r.importBatchSaveCommands, import_records, b.saveImportBatchCommand,
                   b.saveImportBatchCommandProper, b.suggestedImportBatchPath);
  }
  // Built before the markdown further down, which takes these steps as its input.
  r.executionRunbook = SourceExecutionRunbook(r.groups, r.operatorBatches);
  // Made from the bare commands with their targets, not from the wrapped texts in
  // batchSaveCommands.
  r.batchSaveScript = SourceExecutionBatchSaveScript(batch_records);
  r.batchSaveScriptPath = SourceExecutionScriptSuggestedPath(project, options);
  r.saveBatchSaveScriptCommand =
      SourceExecutionSaveBatchScriptCommand(project, m, r.batchSaveScriptPath, options);
  r.importBatchSaveScript = SourceExecutionImportBatchSaveScript(import_records);
  r.importBatchSaveScriptPath = SourceExecutionImportScriptSuggestedPath(project, options);
  r.saveImportBatchSaveScriptCommand =
      SourceExecutionSaveImportBatchScriptCommand(project, m, r.importBatchSaveScriptPath, options);
  r.runbookMarkdown = SourceExecutionRunbookMarkdown(project, m, r.executionRunbook, t);
  r.runbookMarkdownPath = SourceExecutionRunbookMarkdownSuggestedPath(project, options);
  r.saveRunbookMarkdownCommand =
      SourceExecutionSaveRunbookMarkdownCommand(project, m, r.runbookMarkdownPath, options);

  // A summary of values already set above, so this block must stay after them; moved earlier, it
  // would copy empty paths and zero counts.
  SourceExecutionOperatorPacket& p = r.operatorPacket;
  p.purpose =
      "Save capture batches, run the gated capture commands, then import only complete source evidence.";
  p.sourceRoot = r.sourceRoot;
  p.captureRoot = r.captureRoot;
  p.totals = t;
  p.operatorBatchCount = static_cast<int64_t>(r.operatorBatches.size());
  p.runbookStepCount = static_cast<int64_t>(r.executionRunbook.size());
  p.batchSaveCommandCount = static_cast<int64_t>(r.batchSaveCommands.size());
  p.importBatchSaveCommandCount = static_cast<int64_t>(r.importBatchSaveCommands.size());
  p.batchSaveScriptPath = r.batchSaveScriptPath;
  p.saveBatchSaveScriptCommand = r.saveBatchSaveScriptCommand;
  p.importBatchSaveScriptPath = r.importBatchSaveScriptPath;
  p.saveImportBatchSaveScriptCommand = r.saveImportBatchSaveScriptCommand;
  p.runbookMarkdownPath = r.runbookMarkdownPath;
  p.saveRunbookMarkdownCommand = r.saveRunbookMarkdownCommand;
  p.completionAuditCommand = CompletionAuditCommand(project, m);
  p.metadataServiceDatasource = r.metadataServiceDatasource;
  p.stopConditions = {
      "Do not execute MetadataService capture unless metadataServiceDatasource.readyForRealDatasource is "
      "true.",
      "Do not save complete import batches until source-checklist reports sourceReadiness complete.",
      "Do not run matrix promotion until strict evidence verification and evidence bundle verification pass.",
  };
  // When the filters leave exactly one group, it is also copied out on its own, and
  // PutPacketMembers then writes its details at the top level. With no groups or with several,
  // both fields stay unset.
  if (r.groups.size() == 1) {
    r.group = r.groups.front();
    r.operatorBatch = r.operatorBatches.front();
  }
  r.nextSteps = {
      "Replace each mirrored source JSON listed by groups/captureModeGroups with real evidence matching "
      "missingEvidenceSections.",
      "Run setup-svc-live-replay-source-checklist --source-readiness complete after sources are replaced.",
      "Dry-run and then approved execute setup-svc-live-replay-evidence-import for complete worklists.",
      "Run manifest sync, evidence verifier, evidence bundle, promotion dry-run/execute, then completion "
      "audit.",
  };
  r.notes = {
      "This read-only execution packet groups unique source capture files by artifact type, source system, "
      "and "
      "capture mode.",
      "It is an operator packet for evidence replacement and does not call setup-svc, MetadataService, query "
      "APIs, "
      "normalized diff generation, cleanup, import, bundle, promotion, or completion audit.",
      "Query-readback is included as a first-class group because query APIs must prove readback tables, "
      "relationships, expectation checks, and clean counters.",
  };
  return r;
}

ordered_json ToJSON(const SourceExecutionOperatorPacket& p) {
  const auto& t = p.totals;
  ordered_json out{{"purpose", p.purpose},
                   {"sourceRoot", p.sourceRoot},
                   {"captureRoot", p.captureRoot},
                   {"sourceFiles", t.sourceFiles},
                   {"targetFiles", t.targetFiles}};
  // The readiness counts are left out here when zero, while PutPacketMembers writes them even at
  // 0. A reader of this object must treat a missing count as zero.
  if (t.incompleteSourceFiles != 0) out["incompleteSourceFiles"] = t.incompleteSourceFiles;
  if (t.completeSourceFiles != 0) out["completeSourceFiles"] = t.completeSourceFiles;
  if (t.missingSourceFiles != 0) out["missingSourceFiles"] = t.missingSourceFiles;
  out["artifactTypes"] = t.artifactTypes;
  out["domainOperations"] = t.domainOperations;
  out["evidenceSectionCount"] = t.evidenceSections;
  out["captureGroups"] = t.captureGroups;
  out["operatorBatchCount"] = p.operatorBatchCount;
  out["runbookStepCount"] = p.runbookStepCount;
  out["batchSaveCommandCount"] = p.batchSaveCommandCount;
  out["importBatchSaveCommandCount"] = p.importBatchSaveCommandCount;
  PutNonEmpty(out, "batchSaveScriptPath", p.batchSaveScriptPath);
  PutNonEmpty(out, "saveBatchSaveScriptCommand", p.saveBatchSaveScriptCommand);
  PutNonEmpty(out, "importBatchSaveScriptPath", p.importBatchSaveScriptPath);
  PutNonEmpty(out, "saveImportBatchSaveScriptCommand", p.saveImportBatchSaveScriptCommand);
  PutNonEmpty(out, "runbookMarkdownPath", p.runbookMarkdownPath);
  PutNonEmpty(out, "saveRunbookMarkdownCommand", p.saveRunbookMarkdownCommand);
  out["completionAuditCommand"] = p.completionAuditCommand;
  out["metadataServiceDatasource"] = ToJSON(p.metadataServiceDatasource);
  out["stopConditions"] = p.stopConditions;
  return out;
}

namespace {

// Works for any writer that offers these Put calls: the record behind ToJSON or the JSONStream
// behind PrintSourceExecutionPacket. The order of the calls is the order of the fields, and a
// change here reaches both outputs.
template <class Out>
void PutPacketMembers(Out& out, const SourceExecutionPacketResult& r) {
  // This helper and the next one leave out a key when its value is empty. Calling out.PutTexts
  // directly, as is done for nextSteps and notes, skips that test.
  auto texts = [&out](std::string_view key, const contract::StringList& list) {
    if (!list.empty()) out.PutTexts(key, list);
  };
  auto text = [&out](std::string_view key, const std::string& value) {
    if (!value.empty()) out.PutText(key, value);
  };
  // The cast selects the overload for the shared head fields, which come first in the output.
  PutMembers(out, static_cast<const SourceScanHead&>(r));
  out.PutValue("metadataServiceDatasource", ToJSON(r.metadataServiceDatasource));
  out.PutValue("totals", ToJSON(r.totals));
  // The same groups are written in full under both names, so a reader may use either key.
  for (std::string_view key : {"captureModeGroups", "groups"}) {
    out.PutRecords(key, r.groups,
                   [](auto& group, const SourceExecutionPacketGroup& g) { PutMembers(group, g); });
  }
  out.PutValue("operatorBatches", JSONList(r.operatorBatches));
  out.PutValue("operatorPacket", ToJSON(r.operatorPacket));
  if (!r.executionRunbook.empty()) out.PutValue("executionRunbook", JSONList(r.executionRunbook));
  texts("batchSaveCommands", r.batchSaveCommands);
  text("batchSaveScript", r.batchSaveScript);
  text("batchSaveScriptPath", r.batchSaveScriptPath);
  text("saveBatchSaveScriptCommand", r.saveBatchSaveScriptCommand);
  texts("importBatchSaveCommands", r.importBatchSaveCommands);
  text("importBatchSaveScript", r.importBatchSaveScript);
  text("importBatchSaveScriptPath", r.importBatchSaveScriptPath);
  text("saveImportBatchSaveScriptCommand", r.saveImportBatchSaveScriptCommand);
  text("runbookMarkdown", r.runbookMarkdown);
  text("runbookMarkdownPath", r.runbookMarkdownPath);
  text("saveRunbookMarkdownCommand", r.saveRunbookMarkdownCommand);
  // Null unless there was exactly one group. The checks on it below decide whether the details of
  // that group appear at the top level.
  const auto* g = r.group ? &*r.group : nullptr;
  if (g) {
    text("artifactType", g->artifactType);
    text("sourceSystem", g->sourceSystem);
    text("captureMode", g->captureMode);
  }
  const auto& t = r.totals;
  out.PutInt("captureGroups", t.captureGroups);
  out.PutInt("artifactTypes", t.artifactTypes);
  // With a single group, the file and domain counts are taken from it; otherwise they are the
  // totals. The readiness and section counts come from the totals in both cases.
  out.PutInt("sourceFiles", g ? g->sourceFiles : t.sourceFiles);
  out.PutInt("targetFiles", g ? g->targetFiles : t.targetFiles);
  out.PutInt("sourceFilesIncomplete", t.incompleteSourceFiles);
  out.PutInt("sourceFilesComplete", t.completeSourceFiles);
  out.PutInt("sourceFilesMissing", t.missingSourceFiles);
  out.PutInt("domainOperations", g ? g->domainOperations : t.domainOperations);
  out.PutInt("evidenceSectionCount", t.evidenceSections);
  if (g) {
    texts("evidenceSections", g->evidenceSections);
    texts("requiredTables", g->requiredTables);
    texts("runtimeEffects", g->runtimeEffects);
    texts("queryReadbackExpectations", g->queryReadbackExpectations);
    text("suggestedBatchPath", g->suggestedBatchPath);
    text("saveBatchCommand", g->saveBatchCommand);
    text("postCaptureCheckCommand", g->postCaptureCheckCommand);
    if (!g->items.empty())
      out.PutRecords("items", g->items,
                     [](auto& item, const SourceChecklistItem& i) { PutMembers(item, i); });
  }
  if (r.operatorBatch) out.PutValue("operatorBatch", ToJSON(*r.operatorBatch));
  out.PutTexts("nextSteps", r.nextSteps);
  out.PutTexts("notes", r.notes);
}

}  // namespace

ordered_json ToJSON(const SourceExecutionPacketResult& r) {
  return jsonx::MakeRecord([&](auto& out) { PutPacketMembers(out, r); });
}

// Sends the members straight to the stream instead of first building the whole value that ToJSON
// returns.
void PrintSourceExecutionPacket(std::ostream& out, const SourceExecutionPacketResult& r) {
  PrintRecord(out, [&](JSONStream& json) { PutPacketMembers(json, r); });
}

}  // namespace vellora::livereplay::planning
