/*
 * Turns the source checklist into an in-memory import packet, runs it through the evidence import
 * as a dry run and folds the outcome into one printable result. BuildSourceValidateResult sets the
 * order: options are defaulted, the checklist is built, sources leading out of the project are
 * appended, and the packet is made from that final list before totals, status and commands are
 * filled in. The same packet is given inline in the printed import commands, so they act on the
 * batch that was checked. The ToJSON overloads fix the member order of the output.
 */
#include "livereplay/planning/source_validate.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/fixtures/capture_task.h"
#include "livereplay/import/repair_queues.h"
#include "livereplay/planning/source_checklist.h"
#include "livereplay/planning/source_checklist_commands.h"
#include "livereplay/planning/source_health.h"
#include "livereplay/planning/worklist_json.h"

namespace vellora::livereplay::planning {

using nlohmann::ordered_json;

namespace {

ordered_json ToJSON(const SourceValidateTotals& t) {
  return ordered_json{{"sourceFiles", t.sourceFiles},
                      {"artifacts", t.artifacts},
                      {"readyArtifacts", t.readyArtifacts},
                      {"failedArtifacts", t.failedArtifacts},
                      {"skippedDuplicateRecords", t.skippedDuplicateRecords}};
}

ordered_json ToJSON(const SourceValidateOperator& p) {
  ordered_json out{{"purpose", p.purpose},
                   {"sourceFiles", p.sourceFiles},
                   {"artifactCount", p.artifactCount},
                   {"readyArtifacts", p.readyArtifacts},
                   {"failedArtifacts", p.failedArtifacts},
                   {"skippedDuplicateRecords", p.skippedDuplicateRecords},
                   {"repairQueueCount", p.repairQueueCount}};
  // An empty list is left out, while repairQueueCount above still prints 0.
  if (!p.repairQueues.empty()) out["repairQueues"] = JSONList(p.repairQueues);
  out["issueKinds"] = p.issueKinds;
  out["sourceChecklistCommand"] = p.sourceChecklistCommand;
  out["sourceHealthCommand"] = p.sourceHealthCommand;
  out["dryRunImportCommand"] = p.dryRunImportCommand;
  out["approvedImportCommand"] = p.approvedImportCommand;
  out["manifestSyncCommand"] = p.manifestSyncCommand;
  out["evidenceVerifyCommand"] = p.evidenceVerifyCommand;
  out["completionAuditCommand"] = p.completionAuditCommand;
  return out;
}

// Needs totals and importDryRun to be set already. With 0 source files the dry run is not looked
// at; otherwise its status, its failed count and its blocking issues must all be good. For
// example, 3 files with 1 failed artifact are blocked even when the run's status is dry_run_ready.
std::string SourceValidateStatus(const SourceValidateResult& r) {
  if (r.totals.sourceFiles == 0) return "no_sources";
  const auto& run = r.importDryRun;
  if (run.status == "dry_run_ready" && run.failedArtifacts <= 0 && run.blockingIssues.empty()) {
    return "ready_for_import_dry_run";
  }
  return "blocked_source_validation";
}

// Whether something stands at the source path but the safe-path rule will not read it there (a
// link, or a folder on the way, leading out of the project). Such a source reads as "missing" to
// the readiness filters, yet the import names it, so the validator must put it before the import.
bool SourceLeadsOutOfProject(std::string_view project, std::string_view source_path, const std::string& cwd) {
  if (base::TrimSpace(source_path).empty()) return false;
  // Absolute even when the process's own folder is the run's: the containment check needs it.
  const std::string root = base::AbsPath(base::PathFromCwd(project, cwd), base::CurrentDir());
  const std::string path = base::JoinPaths(root, source_path);
  // Lstat looks at a link itself and not at its target, so a final link is found here even when it
  // dangles. Nothing there, or a folder, is an ordinary missing source and answers false.
  const std::optional<base::FileInfo> info = base::LstatIfExists(path);
  if (!info.has_value() || info->IsDir()) return false;
  // ContainedPath is called only for its throw: a normal return means the path stays in the
  // project, an Error means the rule refuses it.
  try {
    base::ContainedPath(root, path, "read");
    return false;
  } catch (const Error&) {
    return true;
  }
}

}  // namespace

ordered_json ToJSON(const SourceValidateResult& r) {
  ordered_json out;
  AppendSourceScanHead(out, r);
  // The counts are printed flat here and again under totals. Both come from r.totals, so they
  // cannot differ, but artifactCount is named artifacts there.
  out["sourceFiles"] = r.totals.sourceFiles;
  out["artifactCount"] = r.totals.artifacts;
  out["readyArtifacts"] = r.totals.readyArtifacts;
  out["failedArtifacts"] = r.totals.failedArtifacts;
  out["skippedDuplicateRecords"] = r.totals.skippedDuplicateRecords;
  out["totals"] = ToJSON(r.totals);
  // Kept in a local so that artifacts can be copied out of the printed run; when the run leaves
  // the key out, so does this result.
  ordered_json run = ToJSON(r.importDryRun);
  out["importDryRun"] = run;
  if (run.contains("artifacts")) out["artifacts"] = run["artifacts"];
  out["repairSummary"] = ToJSON(r.importDryRun.repairSummary);
  PutNonEmpty(out, "blockingIssues", r.importDryRun.blockingIssues);
  out["recommendedRunbook"] = r.recommendedRunbook;
  out["operatorPacket"] = ToJSON(r.operatorPacket);
  out["notes"] = r.notes;
  return out;
}

nlohmann::json SourceValidateImportPacket(const SourceChecklistResult& checklist) {
  // Starts as an array so that an empty checklist gives an empty list; a default json value would
  // print null.
  nlohmann::json records = nlohmann::json::array();
  for (const auto& item : checklist.sources) {
    records.push_back(nlohmann::json{{"domain", item.domain},
                                     {"operation", item.operation},
                                     {"artifactType", item.artifactType},
                                     {"path", item.targetPath},
                                     {"sourcePath", item.sourcePath},
                                     {"missingEvidenceSections", item.missingEvidenceSections},
                                     {"requiredEvidenceSections", item.requiredEvidenceSections},
                                     {"requiredTables", item.requiredTables},
                                     {"runtimeEffects", item.runtimeEffects},
                                     {"queryReadbackExpectations", item.queryReadbackExpectations},
                                     {"captureTask", nlohmann::json(ToJSON(item.captureTask))}});
  }
  return nlohmann::json{{"mode", kSourceValidatePacketMode},
                        {"manifestPath", checklist.manifestPath},
                        {"sourceRoot", ""},
                        {"artifactReplacementRecords", std::move(records)}};
}

std::string SourceValidateScanCommand(std::string_view project, std::string_view manifest_path,
                                      std::string_view scan_word, const GapOptions& options) {
  // The suffix is built from the options as they stand at the call, so a readiness defaulted by
  // BuildSourceValidateResult is part of it.
  return "vellora scan vador " + contract::ShellPath(project) + " " + std::string(scan_word) + " " +
         contract::ShellPath(manifest_path) +
         SourceHealthFilterSuffix(CollectionPlanFiltersFromOptions(options));
}

SourceValidateResult BuildSourceValidateResult(std::string_view project, std::string_view manifest_path,
                                               const std::vector<std::string>& args, const std::string& cwd) {
  ParsedGapArgs parsed = ParseGapArgs(manifest_path, args);
  // A reference, because the default set on the next line has to reach BuildSourceChecklistResult
  // through parsed.
  GapOptions& options = parsed.options;
  // Applies only when neither filter was given. Adding complete to a lone status of missing would
  // ask for sources that are both absent and complete.
  if (options.sourceReadiness.empty() && options.sourceStatus.empty()) options.sourceReadiness = "complete";
  SourceChecklistResult checklist = BuildSourceChecklistResult(project, parsed, cwd);
  // A source leading out of the project reads as missing, so a list filtered to complete does not
  // show it and a second checklist is needed. When readiness is already missing, the first list
  // holds those items and adding them again would double them.
  if (options.sourceStatus.empty() && options.sourceReadiness != "missing") {
    GapOptions missing = options;
    missing.sourceReadiness = "missing";
    SourceChecklistResult unread = BuildSourceChecklistResult(project, {missing, parsed.manifestPath}, cwd);
    // Ordinary missing sources are dropped here. The second checklist is not used afterwards, so
    // the kept items can be moved out of it.
    for (SourceChecklistItem& item : unread.sources) {
      if (SourceLeadsOutOfProject(project, item.sourcePath, cwd))
        checklist.sources.push_back(std::move(item));
    }
  }

  SourceValidateResult r;
  // Built after the additions above, so that the records, the sourceFiles total and the inline
  // batch describe the same list.
  const nlohmann::json import_packet = SourceValidateImportPacket(checklist);
  r.importDryRun = import::BuildEvidenceImportApplyResult(project, import_packet, false, "", cwd);
  const auto& run = r.importDryRun;
  r.project = std::string(project);
  r.manifestPath = checklist.manifestPath;
  r.sourceRoot = checklist.sourceRoot;
  r.captureRoot = checklist.captureRoot;
  r.filters = checklist.filters;
  // Filled by position in the order of SourceValidateTotals. The first number is the checklist's
  // size and the other four come from the import run, so sourceFiles and artifacts need not agree.
  r.totals = {static_cast<int64_t>(checklist.sources.size()), run.artifactCount, run.passedArtifacts,
              run.failedArtifacts, run.skippedDuplicateRecords};
  // Has to follow the totals: before them SourceValidateStatus would see 0 source files and answer
  // no_sources.
  r.status = SourceValidateStatus(r);

  const std::string p = contract::ShellPath(project);
  const std::string m = contract::ShellPath(checklist.manifestPath);
  // The batch this validation read, given inline: the import lines run as printed.
  const std::string batch = contract::InputOrInlineArgument("", import_packet);
  // Filled by position: neighbouring values share the types int64_t and string, so two swapped
  // values would still compile. issueKinds is the number of entries in issueCounts, not the sum of
  // their counts.
  r.operatorPacket = {
      "Validate mirrored capture source files through the same strict artifact checks used by "
      "evidence-import, "
      "without writing evidence.",
      r.totals.sourceFiles,
      run.artifactCount,
      run.passedArtifacts,
      run.failedArtifacts,
      run.skippedDuplicateRecords,
      static_cast<int64_t>(run.repairSummary.repairQueues.size()),
      run.repairSummary.repairQueues,
      static_cast<int64_t>(run.repairSummary.issueCounts.size()),
      SourceChecklistCommand(project, checklist.manifestPath, options),
      SourceValidateScanCommand(project, checklist.manifestPath,
                                contract::ScanWord(contract::Stage::kSourceHealth), options),
      contract::EvidenceImportCommand(project, batch, false),
      contract::EvidenceImportCommand(project, batch, true),
      "vellora apply vador " + p + " " + std::string(contract::ApplyWord(contract::Stage::kManifestSync)) +
          " " + m + " --execute --approval " +
          std::string(contract::ApprovalPhrase(contract::Stage::kManifestSync)),
      "vellora scan vador " + p + " " + std::string(contract::ScanWord(contract::Stage::kEvidence)) + " " + m,
      "vellora scan vador " + p + " " + std::string(contract::ScanWord(contract::Stage::kCompletionAudit)) +
          " " + m};
  r.recommendedRunbook = {
      "Run source-health to identify repair queues before validating large source batches.",
      "Use source-validate with --source-readiness complete before evidence-import.",
      "Only run evidence-import --dry-run/--execute after source-validate reports ready_for_import_dry_run.",
      "Run manifest sync, strict evidence verification, bundle, promotion, and completion audit after "
      "approved "
      "imports."};
  r.notes = {
      "This read-only validator uses the evidence-import dry-run validator against mirrored source capture "
      "files.",
      "It does not write evidence artifacts, execute setup-svc, execute MetadataService writes, sync "
      "manifests, "
      "write bundles, promote matrices, or mark artifacts passed.",
      "By default it validates --source-readiness complete candidates; pass --source-readiness incomplete to "
      "inspect why current placeholders fail strict import validation."};
  return r;
}

}  // namespace vellora::livereplay::planning
