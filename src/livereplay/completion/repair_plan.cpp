/*
 * Turns repair queues into a plan and into the shell text that carries it out.
 * CompletionRepairPlanFor folds the queues into groups, totals and a list of distinct commands,
 * from which FinishScript derives the script, its path, its save command and the post-repair
 * commands. CompletionRepairPlanLead works on a plan already built: it puts other commands in
 * front and runs FinishScript again. The operations per domain come from the failed evidence tally
 * in a separate step, and the plan only stores them.
 */
#include "livereplay/completion/repair_plan.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/record_tree.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/source_validate.h"
#include "livereplay/planning/worklist_paths.h"
#include "metadata/values.h"

namespace vellora::livereplay::completion {
namespace {

// Shared by the save command and the last post-repair command, so both run the same audit.
constexpr std::string_view kCompletionAuditWord = contract::ScanWord(contract::Stage::kCompletionAudit);

// An empty value leaves the key out altogether instead of printing an empty string.
void PutIfSet(nlohmann::ordered_json& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}

// The command that refreshes a queue's capture sources: its most specific command that is set.
std::string RepairCommand(const import::EvidenceImportRepairQueue& queue) {
  // The order of the list is the preference: execution packet, then checklist, then worklist, each
  // with its saving form ahead of the plain one. The caller copes with an empty result.
  return metadata::FirstString({queue.saveSourceExecutionPacketCommand, queue.sourceExecutionCommand,
                                queue.saveSourceChecklistCommand, queue.sourceChecklistCommand,
                                queue.saveWorklistCommand, queue.worklistCommand});
}

// The values are matched to the struct's fields by position, so a reordering there would swap
// strings without a compile error. The source system is the trimmed artifact type, while
// artifactType keeps the text as it came.
CompletionRepairPlanGroup Group(const import::EvidenceImportRepairQueue& queue) {
  return {base::TrimSpace(queue.artifactType),
          queue.artifactType,
          queue.evidenceSection,
          queue.count,
          queue.sourceFiles,
          queue.targetFiles,
          queue.worklistCommand,
          queue.sourceChecklistCommand,
          queue.sourceExecutionCommand,
          queue.saveSourceExecutionPacketCommand};
}

// The script of the plan's next repair commands and, when there are some, the post-repair
// commands, the script's path and its save command.
void FinishScript(CompletionRepairPlan& plan, std::string_view project_path, std::string_view manifest_path,
                  std::string_view domain_name) {
  // Derived afresh from the whole command list, so running this a second time after the list has
  // changed replaces the old script. With no commands the script becomes empty and the return
  // below leaves the other three fields untouched.
  plan.nextRepairScript = CompletionRepairPlanScript(plan.nextRepairCommands);
  if (plan.nextRepairCommands.empty()) return;
  plan.postRepairCommands = CompletionRepairPlanPostCommands(project_path, manifest_path, domain_name);
  plan.nextRepairScriptPath = CompletionRepairPlanScriptPath(project_path, domain_name);
  // Uses the path set just above, so the save command writes to the same file that the plan names.
  plan.saveNextRepairScript =
      CompletionRepairPlanSaveScriptCommand(project_path, manifest_path, domain_name, plan.nextRepairScriptPath);
}

}  // namespace

nlohmann::ordered_json ToJSON(const CompletionRepairPlanGroup& group) {
  nlohmann::ordered_json out = {
      {"sourceSystem", group.sourceSystem},       {"artifactType", group.artifactType},
      {"evidenceSection", group.evidenceSection}, {"count", group.count},
      {"sourceFiles", group.sourceFiles},         {"targetFiles", group.targetFiles}};
  PutIfSet(out, "worklistCommand", group.worklistCommand);
  PutIfSet(out, "sourceChecklistCommand", group.sourceChecklistCommand);
  PutIfSet(out, "sourceExecutionCommand", group.sourceExecutionCommand);
  PutIfSet(out, "saveSourceExecutionPacketCommand", group.saveSourceExecutionPacketCommand);
  return out;
}

// Field order and the rules for leaving fields out live in PutMembers, a template over the writer;
// a new field belongs there and not here.
nlohmann::ordered_json ToJSON(const CompletionRepairPlanDomainOperation& operation) {
  return jsonx::MakeRecord([&](auto& out) { PutMembers(out, operation); });
}

nlohmann::ordered_json ToJSON(const CompletionRepairPlan& plan) {
  return jsonx::MakeRecord([&](auto& out) { PutMembers(out, plan); });
}

// Every queue gives a group and adds to the totals, but not every queue gives a command. With a
// snapshot queue of 3 source files and a normalized-diff queue of 2, the plan has two groups and
// totalSourceFiles 5, and only the first queue can supply a command.
CompletionRepairPlan CompletionRepairPlanFor(
    std::string_view project_path, std::string_view manifest_path, std::string_view domain_name,
    const std::vector<import::EvidenceImportRepairQueue>& queues,
    std::vector<CompletionRepairPlanDomainOperation> domain_operations) {
  CompletionRepairPlan plan;
  plan.repairQueueCount = static_cast<int64_t>(queues.size());
  for (const auto& queue : queues) {
    plan.groups.push_back(Group(queue));
    plan.totalSourceFiles += queue.sourceFiles;
    plan.totalTargetFiles += queue.targetFiles;
    // Stands after the group and the totals on purpose: a diff queue is still counted and listed,
    // and is skipped only for the primary fields and the commands.
    if (contract::NormalizeArtifactType(queue.artifactType) == "normalized-diff") continue;
    std::string command = RepairCommand(queue);
    // Tests the command, not the source system, so a queue without a command is only a provisional
    // primary: the next non-diff queue overwrites its names. If no queue has a command, the names
    // of the last non-diff queue remain beside an empty primaryCommand.
    if (plan.primaryCommand.empty()) {
      plan.primarySourceSystem = base::TrimSpace(queue.artifactType);
      plan.primaryEvidenceSection = queue.evidenceSection;
      plan.primaryCommand = command;
    }
    // Queues may share a command, and it should run once, at its first position: A, B, A becomes
    // A, B. The string can be moved because primaryCommand took its own copy above.
    if (!command.empty() && std::find(plan.nextRepairCommands.begin(), plan.nextRepairCommands.end(),
                                      command) == plan.nextRepairCommands.end())
      plan.nextRepairCommands.push_back(std::move(command));
  }
  plan.domainOperations = std::move(domain_operations);
  // Has to follow the loop, since the script is made from the finished command list.
  FinishScript(plan, project_path, manifest_path, domain_name);
  return plan;
}

void CompletionRepairPlanLead(CompletionRepairPlan& plan, std::string_view project_path,
                              std::string_view manifest_path, std::string_view domain_name,
                              std::string_view artifact_type, const contract::StringList& commands) {
  // Returning here keeps the primary fields and script that the plan already has.
  if (commands.empty()) return;
  contract::StringList next = commands;
  for (std::string& command : plan.nextRepairCommands)
    if (std::find(next.begin(), next.end(), command) == next.end()) next.push_back(std::move(command));
  plan.nextRepairCommands = std::move(next);
  plan.primarySourceSystem = base::TrimSpace(artifact_type);
  // The old section belonged to the queue that led before; the new lead comes with an artifact
  // type only.
  plan.primaryEvidenceSection.clear();
  // Read from the parameter because the local list has already been moved away.
  plan.primaryCommand = commands.front();
  FinishScript(plan, project_path, manifest_path, domain_name);
}

// The groups must be non-null and belong to this tally, because their queues are looked up in it.
// The output keeps the order of the groups given.
std::vector<CompletionRepairPlanDomainOperation> CompletionRepairPlanDomainOperationsOf(
    const CompletionFailedEvidenceTally& tally,
    const std::vector<const CompletionFailedEvidenceGroup*>& groups) {
  std::vector<CompletionRepairPlanDomainOperation> out;
  out.reserve(groups.size());
  for (const CompletionFailedEvidenceGroup* group : groups) {
    CompletionRepairPlanDomainOperation& o = out.emplace_back();
    o.domain = group->domain;
    o.operation = group->operation;
    o.failedEvidenceCount = group->count;
    const std::span<const uint32_t> queues = tally.Queues(*group);
    o.repairQueues.reserve(queues.size());
    // The tally holds queues as ids into its key table; each id is resolved to the queue name, in
    // the tally's order.
    for (const uint32_t id : queues) o.repairQueues.push_back(tally.keys().key(id).queue);
    // The primary queue is just the first name in that order, not the one with the most failures.
    if (!o.repairQueues.empty()) o.primaryRepairQueue = o.repairQueues.front();
  }
  return out;
}

// The script runs under set -e and pipefail, so it stops at the first command that fails and the
// order of the commands matters. Blank entries add no line.
std::string CompletionRepairPlanScript(const contract::StringList& commands) {
  std::string body;
  for (const std::string& command : commands) {
    const std::string line = base::TrimSpace(command);
    if (!line.empty()) body += line + "\n";
  }
  // A header without commands is not returned, so an empty string means that there is nothing to
  // run.
  if (body.empty()) return "";
  return "#!/usr/bin/env bash\nset -euo pipefail\n\n" + body;
}

std::string CompletionRepairPlanScriptPath(std::string_view project_path, std::string_view domain_name) {
  const std::string domain = base::TrimSpace(domain_name);
  // A blank domain selects the name for the whole audit; otherwise the slug keeps the scripts of
  // different domains apart in the same directory.
  const std::string name =
      domain.empty() ? "repair-plan-next-repair-commands.sh"
                     : "repair-plan-" + contract::RepairQueueSlug(domain) + "-next-repair-commands.sh";
  return base::JoinPaths(project_path, contract::kRoot, name);
}

std::string CompletionRepairPlanSaveScriptCommand(std::string_view project_path,
                                                  std::string_view manifest_path,
                                                  std::string_view domain_name,
                                                  std::string_view script_path) {
  // In jq, // empty prints nothing when the script is absent, where a plain lookup would print the
  // word null into the file. The domain is quoted as a string inside the filter, and the whole
  // filter is quoted once more for the shell below.
  const std::string filter =
      base::TrimSpace(domain_name).empty()
          ? std::string(".repairPlan.nextRepairScript // empty")
          : ".domains[] | select(.domain==" + base::Quote(domain_name) + ") | .repairPlan.nextRepairScript // empty";
  // The && lets chmod run only after the save command has succeeded.
  return contract::SaveCommand(contract::ManifestScanCommand(project_path, kCompletionAuditWord, manifest_path) +
                                   " | jq -r " + contract::ShellPath(filter),
                               script_path) +
         " && chmod +x " + contract::ShellPathArgument(script_path);
}

contract::StringList CompletionRepairPlanPostCommands(std::string_view project_path,
                                                      std::string_view manifest_path,
                                                      std::string_view domain_name) {
  // The same options go to the validation, the worklist path and the worklist command, so all of
  // them speak of the same selection of sources.
  planning::GapOptions options;
  options.domain = base::TrimSpace(domain_name);
  options.sourceReadiness = "complete";
  options.offset = 0;
  options.limit = 0;
  options.batchIndex = 0;
  options.batchLimit = planning::kDefaultBatchLimit;
  // The path is fixed first because the save command writes the worklist there and both import
  // commands are built from it.
  const std::string worklist = planning::WorklistSuggestedPath(project_path, options);
  const auto import = planning::WorklistImportCommandsFor(project_path, worklist);
  // The order is the order of use: the second command writes the worklist that the third and
  // fourth import, first as a dry run. The manifest sync is printed only as a dry run, and the
  // audit comes last so that it sees the repaired state.
  return {
      planning::SourceValidateScanCommand(project_path, manifest_path,
                                          contract::ScanWord(contract::Stage::kSourceValidate), options),
      contract::SaveCommand(planning::WorklistCommand(project_path, manifest_path, options), worklist),
      import.dryRun,
      import.execute,
      contract::ShellCommand("vellora")
          .Word("apply")
          .Word("vador")
          .Path(project_path)
          .Word(contract::ApplyWord(contract::Stage::kManifestSync))
          .Path(manifest_path)
          .Word("--dry-run")
          .Text(),
      contract::ManifestScanCommand(project_path, kCompletionAuditWord, manifest_path),
  };
}

}  // namespace vellora::livereplay::completion
