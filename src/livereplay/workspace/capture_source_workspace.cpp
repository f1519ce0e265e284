/*
 * Lays out JSON templates for capture sources that do not exist yet and brings pending ones up to
 * date, as a dry run or an approved write. BuildCaptureSourceWorkspaceApplyResult drives a run: it
 * parses the options, builds the packet, selects records, cuts them to an offset and limit window,
 * then creates, refreshes or skips one file per record. Creating and refreshing share the same
 * pieces, a stamped placeholder and a guide merged through a key-sorted map, so both give the same
 * layout. Writes go through a TreeWriter that must be claimed first, and a source that is no
 * longer a pending template is left as it is. RefreshCaptureSourceTemplates reuses the refresh
 * step for the whole packet, outside the approval flow.
 */
#include "livereplay/workspace/capture_source_workspace.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/ordered_copy.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/tree_identity.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/fixtures/artifact_template.h"
#include "livereplay/fixtures/capture_task.h"
#include "livereplay/planning/capture_source.h"
#include "livereplay/planning/queues.h"
#include "livereplay/planning/worklist_paths.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::workspace {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Put on the result before the approval check and the tree claim, so dry, applied and blocked
// results carry the same notes.
constexpr const char* kCaptureSourceWorkspaceNotes[] = {
    "This command initializes mirrored capture source JSON templates under "
    "captures/outputs/setup-svc-live-replay.",
    "It does not call setup-svc, MetadataService writes, query APIs, normalized diff generation, evidence "
    "import, manifest sync, bundle writing, promotion, or matrix updates.",
    "Existing capture source files are skipped so real captured evidence is not overwritten.",
    "Pending source templates are intentionally incomplete; replace them with real evidence before "
    "importing.",
};

// Given only to a dry run that reaches its end; an execute run, blocked or not, leaves the
// warnings empty.
constexpr const char* kCaptureSourceWorkspaceWarnings[] = {
    "Dry run only; no capture source files were written.",
    "Use --execute only to create incomplete capture source templates for real evidence collection.",
};

// The keys a refresh copies from a fresh placeholder: the identity and the catalog lists.
constexpr const char* kCaptureSourceIdentityKeys[] = {
    "contractVersion",
    "contractFingerprint",
    "project",
    "domain",
    "operation",
    "artifactType",
    "requiredTables",
    "runtimeEffects",
    "queryReadbackExpectations",
    contract::kTreeIdKey.data(),
};

// Caps only the list of paths shown in the result; the totals still count every file of the
// window.
constexpr int64_t kCaptureSourceSampleFiles = 10;

using KeyedValues = std::map<std::string, ordered_json>;

// Integers keep their exact type through the copy (no double in between).
ordered_json CaptureSourceOrdered(const json& value) { return contract::OrderedCopy(value); }

// Empties the map into an object that keeps insertion order. Since std::map iterates in ascending
// key order, the top-level keys come out sorted whatever order the layers were merged in; nested
// objects keep the order they were given.
ordered_json CaptureSourceSortedObject(KeyedValues&& values) {
  ordered_json out = ordered_json::object();
  for (auto& [key, value] : values) out[key] = std::move(value);
  return out;
}

// Stamped with the evidence tree's identity, which an import carries into the evidence file.
json CaptureSourcePlaceholder(std::string_view project, const packet::Packet& packet,
                              const CaptureSourceWorkspaceRecord& r, const std::string& cwd) {
  // Built from the packet and the record alone, never from a file already in place, so a refresh
  // can use it as the current truth for the identity keys.
  json placeholder = fixtures::ArtifactTemplate(
      {std::string(project), r.domain, r.operation, r.targetPath, packet.contractVersion,
       packet.contractFingerprint, r.requiredTables, r.runtimeEffects, r.queryReadbackExpectations});
  // The id is worked out from project and cwd, so both callers pass the writer's cwd; another
  // directory could stamp the id of a different tree.
  contract::StampTree(placeholder, contract::ProjectTreeId(project, cwd));
  return placeholder;
}

// Lays the guide over what is already in the map: a key present in both takes the guide's value,
// so this must run after the placeholder or the old file has been put in. The guide's values are
// moved out, and it should not be read afterwards.
void PutGuide(KeyedValues& values, ordered_json&& guide) {
  for (auto it = guide.begin(); it != guide.end(); ++it) values[it.key()] = std::move(it.value());
}

// Thrown before the packet is built or the tree claimed, so a refused option leaves nothing
// behind.
[[noreturn]] void RefuseUnsupportedOptions() {
  throw Error(fmt::format(
      "{} supports only --domain, --operation, --artifact-type, --source-status, --source-readiness, "
      "--offset, and --limit",
      planning::kCaptureSourceWorkspaceMode));
}

// Looks at the parsed values, not at the words typed: a filter counts as given when it is not
// empty, a batch index when it is 0 or more, and a batch limit when it differs from the default. A
// new field in GapOptions that this command cannot honour has to be added here, or it would be
// silently accepted.
bool CaptureSourceOptionsUnsupported(const planning::GapOptions& o) {
  return !o.status.empty() || !o.evidenceSection.empty() || !o.sectionStatus.empty() ||
         !o.sourceSystem.empty() || !o.captureMode.empty() || o.batchIndex >= 0 ||
         o.batchLimit != planning::kDefaultBatchLimit;
}

// The commands follow the order of the work: write the templates, look at what is present, list
// the complete sources, then import them dry and for real. Only the first one repeats the caller's
// own filters.
CaptureSourceWorkspaceCommands CaptureSourceCommands(std::string_view project, std::string_view manifest,
                                                     const planning::GapOptions& options) {
  // The worklist path is derived from options that ask for complete sources, because the worklist
  // command below is run with that readiness. A source status left in the copy would go into the
  // path's options without being part of that command.
  planning::GapOptions complete = options;
  complete.sourceStatus.clear();
  complete.sourceReadiness = "complete";
  const std::string worklist = planning::WorklistSuggestedPath(project, complete);
  const std::string p = contract::ShellPath(project);
  const std::string m = contract::ShellPath(manifest);
  // Takes the same path the worklist command redirects its output to, so the two import commands
  // read the file that step produced.
  const planning::WorklistImportCommands import = planning::WorklistImportCommandsFor(project, worklist);
  return {
      planning::CaptureSourceWorkspaceCommand(project, manifest, options) + " --execute --approval " +
          std::string(contract::ApprovalPhrase(contract::Stage::kCaptureSourceWorkspace)),
      "vellora scan vador " + p + " " + std::string(contract::ScanWord(contract::Stage::kCapturePlan)) + " " +
          m + " --source-status present",
      "vellora scan vador " + p + " " + std::string(contract::ScanWord(contract::Stage::kWorklist)) + " " +
          m + " --source-readiness complete > " + contract::ShellPath(worklist),
      import.dryRun,
      import.execute,
  };
}

}  // namespace

// Keys are written in the order set here, since ordered_json keeps insertion order. Filters,
// sample files, blocking issues and warnings are left out when empty, so a reader must treat a
// missing key as nothing to report; the totals are always written, zeros included.
ordered_json ToJSON(const CaptureSourceWorkspaceApplyResult& r) {
  ordered_json out = ordered_json::object();
  out["mode"] = r.mode;
  out["project"] = r.project;
  out["readOnly"] = r.readOnly;
  out["execute"] = r.execute;
  out["approvalRequired"] = r.approvalRequired;
  out["approved"] = r.approved;
  out["status"] = r.status;
  out["manifestPath"] = r.manifestPath;
  out["sourceRoot"] = r.sourceRoot;
  out["captureRoot"] = r.captureRoot;
  out["contractVersion"] = r.contractVersion;
  out["contractFingerprint"] = r.contractFingerprint;
  if (r.filters) out["filters"] = ToJSON(*r.filters);
  const auto& t = r.totals;
  out["totals"] = ordered_json{{"artifactFiles", t.artifactFiles},
                               {"filteredArtifactFiles", t.filteredArtifactFiles},
                               {"plannedFiles", t.plannedFiles},
                               {"writtenFiles", t.writtenFiles},
                               {"refreshedExistingFiles", t.refreshedExistingFiles},
                               {"skippedExistingFiles", t.skippedExistingFiles},
                               {"sourceFilesPresent", t.sourceFilesPresent},
                               {"sourceFilesMissing", t.sourceFilesMissing},
                               {"sourceFilesComplete", t.sourceFilesComplete},
                               {"sourceFilesIncomplete", t.sourceFilesIncomplete}};
  if (!r.sampleFiles.empty()) out["sampleFiles"] = r.sampleFiles;
  if (!r.blockingIssues.empty()) out["blockingIssues"] = r.blockingIssues;
  if (!r.warnings.empty()) out["warnings"] = r.warnings;
  const auto& c = r.nextCommands;
  out["nextCommands"] = ordered_json{{"prepareCaptureSources", c.prepareCaptureSources},
                                     {"capturePlan", c.capturePlan},
                                     {"completeWorklist", c.completeWorklist},
                                     {"dryRunImport", c.dryRunImport},
                                     {"executeImport", c.executeImport}};
  out["notes"] = r.notes;
  return out;
}

// Walks the packet's artifacts and keeps those that want a capture source and pass the source
// filters. Records stay in walk order, which is what offset and limit later count over, so a
// changed order would shift the windows of callers that page through the files. Existence is a
// snapshot taken here; the writing steps check again.
std::vector<CaptureSourceWorkspaceRecord> CaptureSourceWorkspaceRecords(std::string_view read_root,
                                                                        const packet::Packet& packet,
                                                                        const planning::GapOptions& options) {
  std::vector<CaptureSourceWorkspaceRecord> records;
  planning::WalkPacketArtifacts(packet, options, [&](const planning::PacketArtifactRef& ref) {
    if (!planning::WantsCaptureSource(ref.artifactType)) return;
    CaptureSourceWorkspaceRecord r;
    r.suggestedSourcePath = contract::WorklistSuggestedSourcePath(ref.path);
    r.suggestedSourceExists = contract::WorklistSuggestedSourceExists(read_root, r.suggestedSourcePath);
    if (options.sourceStatus == "present" && !r.suggestedSourceExists) return;
    if (options.sourceStatus == "missing" && r.suggestedSourceExists) return;
    // Asked last and only when a readiness was given, so artifacts already dropped by the source
    // status never have their readiness worked out. It is looked up by the artifact's target path,
    // not by the suggested source path.
    if (!options.sourceReadiness.empty() &&
        options.sourceReadiness != evidence::SourceReadinessFor(read_root, ref.path)) {
      return;
    }
    // The fields below are filled only for artifacts that passed every filter, and they are all
    // that the template and its guide need from the artifact.
    r.domain = ref.domain->domain;
    r.operation = ref.operation->operation;
    r.artifactType = ref.artifactType;
    r.targetPath = ref.path;
    r.requiredTables = ref.requiredTables;
    r.runtimeEffects = ref.runtimeEffects;
    r.queryReadbackExpectations = ref.queryReadbackExpectations;
    records.push_back(std::move(r));
  });
  return records;
}

// The part of a template that tells whoever collects the evidence what is expected. It depends
// only on the project, manifest path and record, so a refresh can rebuild it whole and replace an
// outdated one.
ordered_json CaptureSourceTemplateGuide(std::string_view project, std::string_view manifest_path,
                                        const CaptureSourceWorkspaceRecord& r) {
  const std::string shape_key = planning::RequiredShapeKey(r.artifactType);
  const std::string status_field = evidence::ManifestStatusField(r.artifactType);
  const contract::StringList sections = evidence::RequiredEvidenceSections(r.artifactType);
  const fixtures::ArtifactCaptureTask task = fixtures::ArtifactCaptureTaskFor(
      project, manifest_path, r.domain, r.operation,
      {r.artifactType, r.targetPath, r.suggestedSourcePath, shape_key, status_field, sections,
       r.requiredTables, r.runtimeEffects, r.queryReadbackExpectations});
  // The status is a fixed text here, so each refresh that rewrites a template sets it back to
  // incomplete.
  return ordered_json{{"requiredShapeKey", shape_key},        {"manifestStatusField", status_field},
                      {"requiredEvidenceSections", sections}, {"captureTask", ToJSON(task)},
                      {"targetEvidencePath", r.targetPath},   {"sourceTemplateStatus", "incomplete"}};
}

// Merges two layers, the placeholder first and the guide over it, then sorts the top-level keys.
// Nothing is read from an existing source, which is why this is used for new files and for
// replacing links, while a refresh merges with the old content instead.
ordered_json CaptureSourceTemplate(std::string_view project, std::string_view manifest_path,
                                   const packet::Packet& packet, const CaptureSourceWorkspaceRecord& r,
                                   const std::string& cwd) {
  KeyedValues values;
  const json placeholder = CaptureSourcePlaceholder(project, packet, r, cwd);
  for (const auto& [key, value] : placeholder.items()) {
    values[key] = CaptureSourceOrdered(value);
  }
  PutGuide(values, CaptureSourceTemplateGuide(project, manifest_path, r));
  return CaptureSourceSortedObject(std::move(values));
}

// The caller takes false to mean that no file was created and goes on to judge what stands at the
// path, so the result must not be ignored.
bool WriteCaptureSourceTemplate(const contract::TreeWriter& writer, std::string_view project,
                                std::string_view manifest_path, const packet::Packet& packet,
                                const CaptureSourceWorkspaceRecord& r) {
  return writer.CreateJSON(std::string(project), base::JoinPaths(project, r.suggestedSourcePath),
                           CaptureSourceTemplate(project, manifest_path, packet, r, writer.cwd()));
}

// Returns true only when the file was rewritten. False covers three cases: the source is no longer
// a pending template, it already records the tree named by unless_tree, or the merge changes no
// value. Text that is not a JSON object throws, so a caller that goes through many files must
// decide whether one bad file ends its run.
bool RefreshCaptureSourceTemplate(const contract::TreeWriter& writer, std::string_view project,
                                  std::string_view manifest_path, const packet::Packet& packet,
                                  const CaptureSourceWorkspaceRecord& r, std::string_view unless_tree) {
  const std::string& cwd = writer.cwd();
  const std::string read_root = base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd);
  const std::string text = base::ReadFile(base::JoinPaths(read_root, r.suggestedSourcePath));
  // Read as every file the tool rewrites is read: integers keep their digits, -0 stays -0.
  json before;
  // The parser's error is replaced by one naming the source's path, since the caller passes only
  // the message on to its blocking issues.
  try {
    before = jsonx::Parse(text);
  } catch (const Error&) {
    throw Error(fmt::format("{}: invalid JSON", r.suggestedSourcePath));
  }
  if (!before.is_object())
    throw Error(fmt::format("{}: {}", r.suggestedSourcePath, jsonx::NotAnObjectText(before)));
  // Guards real evidence: this check has to stay ahead of the merge and the write, or captured
  // content would get its identity keys and guide overwritten.
  if (!planning::IsPendingSourceTemplate(before)) return false;
  // An empty unless_tree switches this shortcut off, and the template is then compared in full.
  if (!unless_tree.empty() && contract::RecordedTreeId(before) == unless_tree) return false;

  // Three layers, later ones winning: everything in the old file, the identity keys of a fresh
  // placeholder, then the guide. A key that only the old file has is therefore kept.
  KeyedValues values;
  for (const auto& [key, value] : before.items()) values[key] = CaptureSourceOrdered(value);
  const json placeholder = CaptureSourcePlaceholder(project, packet, r, cwd);
  // Only the listed keys are taken from the placeholder, so what someone has already filled in
  // under its other keys is not reset to blank. A listed key the placeholder lacks is passed over
  // and keeps the file's old value.
  for (const char* key : kCaptureSourceIdentityKeys) {
    if (auto it = placeholder.find(key); it != placeholder.end()) values[key] = CaptureSourceOrdered(*it);
  }
  PutGuide(values, CaptureSourceTemplateGuide(project, manifest_path, r));
  const ordered_json after = CaptureSourceSortedObject(std::move(values));
  // Compared as values: the capture task is written in its field order while the file read back
  // has its keys sorted, so comparing texts would rewrite every up-to-date template.
  if (contract::MapCopy(after) == before) return false;
  writer.WriteJSON(std::string(project), base::JoinPaths(project, r.suggestedSourcePath), after);
  return true;
}

// Refreshes the pending templates that do not yet record the given tree and returns how many were
// rewritten. An Error on one file is swallowed and the walk goes on, so the count alone does not
// tell a skipped file from one that failed.
int RefreshCaptureSourceTemplates(const contract::TreeWriter& writer, std::string_view project,
                                  std::string_view manifest_path, const packet::Packet& packet,
                                  std::string_view tree) {
  if (tree.empty()) return 0;  // a tree from before identities has none to give
  const std::string& cwd = writer.cwd();
  const std::string read_root = base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd);
  int refreshed = 0;
  for (const CaptureSourceWorkspaceRecord& r : CaptureSourceWorkspaceRecords(read_root, packet, {})) {
    // This pass never creates a template; a source that was absent when the records were made is
    // passed over.
    if (!r.suggestedSourceExists) continue;
    try {
      if (RefreshCaptureSourceTemplate(writer, project, manifest_path, packet, r, tree)) ++refreshed;
    } catch (const Error&) {
      // Not a template this run can read: the import names it when it is offered.
    }
  }
  return refreshed;
}

// The order matters: options are checked first, then approval, then the tree is claimed, and only
// then are records made and files written. Bad options and a missing approval throw, while a
// failed claim or write is reported in the result's status and blocking issues, so callers must
// check both.
CaptureSourceWorkspaceApplyResult BuildCaptureSourceWorkspaceApplyResult(
    std::string_view project, std::string_view manifest_arg, const contract::StringList& args, bool execute,
    std::string_view approval, const std::string& cwd) {
  const contract::StringList words = planning::CollectionArgsFromApplyArgs(args);
  planning::ParsedGapArgs parsed = planning::ParseGapArgs(manifest_arg, words);
  planning::GapOptions& options = parsed.options;
  if (CaptureSourceOptionsUnsupported(options)) RefuseUnsupportedOptions();
  // Whatever limit the parser left is dropped unless --limit was typed; 0 is read below as no
  // limit, so a plain run covers every selected file.
  if (!planning::ArgsContainOption(words, "--limit")) options.limit = 0;
  // Missing sources are the default only when neither filter is given. With a readiness alone,
  // adding this status would drop the existing files the caller asked about.
  if (options.sourceStatus.empty() && options.sourceReadiness.empty()) options.sourceStatus = "missing";

  const packet::Packet packet = packet::BuildPacket(project, cwd);
  const std::string manifest = planning::CaptureSourceManifestPath(project, parsed.manifestPath, packet);
  const planning::CaptureSourceSummary summary = planning::CaptureSourceSummaryFor(project, packet, cwd);

  CaptureSourceWorkspaceApplyResult r;
  r.mode = planning::kCaptureSourceWorkspaceMode;
  r.project = project;
  r.execute = execute;
  // A dry run reports false even when the right phrase was passed, because approval counts only
  // together with execute.
  r.approved = execute && approval == contract::ApprovalPhrase(contract::Stage::kCaptureSourceWorkspace);
  r.status = "dry_run_ready";
  r.manifestPath = manifest;
  r.sourceRoot = summary.sourceRoot;
  r.captureRoot = summary.captureRoot;
  r.contractVersion = packet.contractVersion;
  r.contractFingerprint = packet.contractFingerprint;
  r.filters = planning::CollectionPlanFiltersFromOptions(options);
  // The summary is taken without the options and before any write, so these counts describe the
  // whole project as it stood at the start; only the filtered and planned counts below follow the
  // filters.
  r.totals.artifactFiles = summary.artifactFiles;
  r.totals.sourceFilesPresent = summary.sourceFilesPresent;
  r.totals.sourceFilesMissing = summary.sourceFilesMissing;
  r.totals.sourceFilesComplete = summary.sourceFilesComplete;
  r.totals.sourceFilesIncomplete = summary.sourceFilesIncomplete;
  r.notes.assign(std::begin(kCaptureSourceWorkspaceNotes), std::end(kCaptureSourceWorkspaceNotes));
  r.nextCommands = CaptureSourceCommands(project, manifest, options);
  // Thrown before the tree is claimed, so an unapproved run takes no claim and writes nothing.
  if (execute && !r.approved) {
    throw Error(fmt::format("refusing to prepare setup-svc capture source workspace without --approval {}",
                            contract::ApprovalPhrase(contract::Stage::kCaptureSourceWorkspace)));
  }

  // One run at a time lays templates out: the identity they are stamped with is the tree's.
  std::optional<contract::TreeWriter> writer;
  // A dry run never claims, so the writer stays empty and must not be used on that path. When the
  // claim fails, the result returns with its filtered and planned counts still unset, as no
  // records were made.
  if (execute && !contract::ClaimTreeOrBlock(writer, project, cwd, r.status, r.blockingIssues,
                                             "blocked_capture_source_write"))
    return r;
  const std::string read_root = base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd);
  const auto records = CaptureSourceWorkspaceRecords(read_root, packet, options);
  const int64_t n = static_cast<int64_t>(records.size());
  r.totals.filteredArtifactFiles = n;
  // An offset past the end becomes n, giving an empty window rather than an index out of range.
  // With 25 records, offset 20 and limit 10, only 5 remain, so the end is 25; limit 3 ends at 23;
  // offset 40 gives start and end 25 and no planned files.
  const int64_t start = std::min(options.offset, n);
  // Written as a difference so a huge limit cannot overflow start + limit.
  const int64_t end = options.limit > 0 && options.limit < n - start ? start + options.limit : n;
  r.totals.plannedFiles = end - start;
  for (int64_t i = start; i < end; ++i) {
    const auto& record = records[static_cast<size_t>(i)];
    // Sampled before the file is handled, so in a run that stops on an error the failing path may
    // be listed although it was not written.
    if (static_cast<int64_t>(r.sampleFiles.size()) < kCaptureSourceSampleFiles) {
      r.sampleFiles.push_back(record.suggestedSourcePath);
    }
    // Must leave the loop body here, as the writer below is empty in a dry run. Existing files are
    // simply counted as skipped, though an execute run may refresh some of them, so the two counts
    // can differ.
    if (!execute) {
      if (record.suggestedSourceExists) r.totals.skippedExistingFiles++;
      continue;
    }
    try {
      // Where no source is, a link (wherever it leads) is no source and gives way to the template;
      // a folder ends the run, with the step that moves it aside (the writer's own check words it
      // for a folder with files).
      const std::string place = base::JoinPaths(project, record.suggestedSourcePath);
      // The place is examined only where no source was found; an existing one gets kOpen, which
      // matches neither special case below and falls through to the refresh.
      const contract::FilePlace at = record.suggestedSourceExists
                                         ? contract::FilePlace::kOpen
                                         : contract::CheckFilePlace(std::string(project), place, cwd);
      if (at == contract::FilePlace::kEmptyFolder) {
        throw Error("refusing to write " + place +
                    ": a folder stands where the file belongs; move it aside (" +
                    contract::MoveAsideCommand(place, cwd) + ") and run this command again");
      }
      // Written outright instead of through the create-or-refresh step, so what the link leads to
      // is never read as a template; the continue keeps the file from being counted twice.
      if (at == contract::FilePlace::kLink) {
        writer->WriteJSON(std::string(project), place,
                          CaptureSourceTemplate(project, manifest, packet, record, writer->cwd()));
        r.totals.writtenFiles++;
        continue;
      }
      // Decided per file as it is written: a source that came after the records were made is
      // judged as it now stands (refreshed only while it is a pending template), never replaced.
      if (!record.suggestedSourceExists &&
          WriteCaptureSourceTemplate(*writer, project, manifest, packet, record)) {
        r.totals.writtenFiles++;
      } else if (RefreshCaptureSourceTemplate(*writer, project, manifest, packet, record)) {
        r.totals.refreshedExistingFiles++;
      } else {
        r.totals.skippedExistingFiles++;
      }
    } catch (const Error& e) {
      // The first failure ends the run. Files written before it stay in place and in the totals,
      // so planned minus written, refreshed and skipped tells how many were not completed.
      // Returning here also keeps the final status below from replacing the blocked one.
      r.status = "blocked_capture_source_write";
      r.blockingIssues.push_back(e.what());
      return r;
    }
  }
  // Reached only when no file failed. A window that is empty or holds nothing but skipped files
  // gives nothing_to_write, while a single refresh is enough for applied.
  if (execute) {
    r.status =
        r.totals.writtenFiles == 0 && r.totals.refreshedExistingFiles == 0 ? "nothing_to_write" : "applied";
  } else {
    r.warnings.assign(std::begin(kCaptureSourceWorkspaceWarnings), std::end(kCaptureSourceWorkspaceWarnings));
  }
  return r;
}

}  // namespace vellora::livereplay::workspace
