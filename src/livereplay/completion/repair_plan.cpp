#include "livereplay/completion/repair_plan.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/record_tree.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/source_validate.h"
#include "livereplay/planning/worklist_paths.h"
#include "metadata/values.h"

namespace vellora::livereplay {
namespace {

constexpr std::string_view kCompletionAuditWord = "setup-svc-live-replay-completion-audit";

void PutIfSet(nlohmann::ordered_json& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}

// The command that refreshes a queue's capture sources: its most specific command that is set.
std::string RepairCommand(const EvidenceImportRepairQueue& queue) {
  return metadata::firstString({queue.saveSourceExecutionPacketCommand, queue.sourceExecutionCommand,
                                queue.saveSourceChecklistCommand, queue.sourceChecklistCommand,
                                queue.saveWorklistCommand, queue.worklistCommand});
}

CompletionRepairPlanGroup Group(const EvidenceImportRepairQueue& queue) {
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

}  // namespace

nlohmann::ordered_json toJSON(const CompletionRepairPlanGroup& group) {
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

nlohmann::ordered_json toJSON(const CompletionRepairPlanDomainOperation& operation) {
  return jsonx::MakeRecord([&](auto& out) { PutMembers(out, operation); });
}

nlohmann::ordered_json toJSON(const CompletionRepairPlan& plan) {
  return jsonx::MakeRecord([&](auto& out) { PutMembers(out, plan); });
}

CompletionRepairPlan buildSetupSvcLiveReplayCompletionRepairPlan(
    std::string_view projectPath, std::string_view manifestPath, std::string_view domainName,
    const std::vector<EvidenceImportRepairQueue>& queues, const StringList& lines) {
  return CompletionRepairPlanFor(projectPath, manifestPath, domainName, queues,
                                 CompletionRepairPlanDomainOperations(lines));
}

CompletionRepairPlan CompletionRepairPlanFor(
    std::string_view projectPath, std::string_view manifestPath, std::string_view domainName,
    const std::vector<EvidenceImportRepairQueue>& queues,
    std::vector<CompletionRepairPlanDomainOperation> domainOperations) {
  CompletionRepairPlan plan;
  plan.repairQueueCount = static_cast<int64_t>(queues.size());
  for (const auto& queue : queues) {
    plan.groups.push_back(Group(queue));
    plan.totalSourceFiles += queue.sourceFiles;
    plan.totalTargetFiles += queue.targetFiles;
    std::string command = RepairCommand(queue);
    if (plan.primaryCommand.empty()) {
      plan.primarySourceSystem = base::TrimSpace(queue.artifactType);
      plan.primaryEvidenceSection = queue.evidenceSection;
      plan.primaryCommand = command;
    }
    if (!command.empty() && std::find(plan.nextRepairCommands.begin(), plan.nextRepairCommands.end(),
                                      command) == plan.nextRepairCommands.end())
      plan.nextRepairCommands.push_back(std::move(command));
  }
  plan.domainOperations = std::move(domainOperations);
  plan.nextRepairScript = CompletionRepairPlanScript(plan.nextRepairCommands);
  if (!plan.nextRepairCommands.empty()) {
    plan.postRepairCommands = CompletionRepairPlanPostCommands(projectPath, manifestPath, domainName);
    plan.nextRepairScriptPath = CompletionRepairPlanScriptPath(projectPath, domainName);
    plan.saveNextRepairScript = CompletionRepairPlanSaveScriptCommand(projectPath, manifestPath, domainName,
                                                                      plan.nextRepairScriptPath);
  }
  return plan;
}

std::vector<CompletionRepairPlanDomainOperation> CompletionRepairPlanDomainOperations(
    const StringList& lines) {
  CompletionRepairQueueKeyTable keys;
  CompletionFailedEvidenceTally tally(keys, lines.size());
  for (const std::string& line : lines) tally.Add(ReadCompletionFailedEvidence(line, keys));
  return CompletionRepairPlanDomainOperationsOf(keys, tally.Groups());
}

std::vector<CompletionRepairPlanDomainOperation> CompletionRepairPlanDomainOperationsOf(
    const CompletionRepairQueueKeyTable& keys,
    const std::vector<const CompletionFailedEvidenceGroup*>& groups) {
  std::vector<CompletionRepairPlanDomainOperation> out;
  out.reserve(groups.size());
  for (const CompletionFailedEvidenceGroup* group : groups) {
    CompletionRepairPlanDomainOperation& o = out.emplace_back();
    o.domain = group->domain;
    o.operation = group->operation;
    o.failedEvidenceCount = group->count;
    o.repairQueues.reserve(group->queues.size());
    for (const uint32_t id : group->queues) o.repairQueues.push_back(keys.key(id).queue);
    if (!o.repairQueues.empty()) o.primaryRepairQueue = o.repairQueues.front();
  }
  return out;
}

std::string CompletionRepairPlanScript(const StringList& commands) {
  std::string body;
  for (const std::string& command : commands) {
    const std::string line = base::TrimSpace(command);
    if (!line.empty()) body += line + "\n";
  }
  if (body.empty()) return "";
  return "#!/usr/bin/env bash\nset -euo pipefail\n\n" + body;
}

std::string CompletionRepairPlanScriptPath(std::string_view projectPath, std::string_view domainName) {
  const std::string domain = base::TrimSpace(domainName);
  const std::string name = domain.empty()
                               ? "repair-plan-next-repair-commands.sh"
                               : "repair-plan-" + RepairQueueSlug(domain) + "-next-repair-commands.sh";
  return base::JoinPaths(projectPath, kSetupSvcLiveReplayRoot, name);
}

std::string CompletionRepairPlanSaveScriptCommand(std::string_view projectPath, std::string_view manifestPath,
                                                  std::string_view domainName, std::string_view scriptPath) {
  const std::string filter =
      base::TrimSpace(domainName).empty()
          ? std::string(".repairPlan.nextRepairScript")
          : ".domains[] | select(.domain==" + base::Quote(domainName) + ") | .repairPlan.nextRepairScript";
  const std::string script = shellPath(scriptPath);
  return ManifestScanCommand(projectPath, kCompletionAuditWord, manifestPath) + " | jq -r " +
         shellPath(filter) + " > " + script + " && chmod +x " + script;
}

StringList CompletionRepairPlanPostCommands(std::string_view projectPath, std::string_view manifestPath,
                                            std::string_view domainName) {
  GapOptions options;
  options.domain = base::TrimSpace(domainName);
  options.sourceReadiness = "complete";
  options.offset = 0;
  options.limit = 0;
  options.batchIndex = 0;
  options.batchLimit = kSetupSvcLiveReplayDefaultBatchLimit;
  const std::string worklist = WorklistSuggestedPath(projectPath, options);
  const auto import = WorklistImportCommandsFor(projectPath, worklist);
  return {
      SourceValidateScanCommand(projectPath, manifestPath, "setup-svc-live-replay-source-validate", options),
      SaveCommand(WorklistCommand(projectPath, manifestPath, options), worklist),
      import.dryRun,
      import.execute,
      ShellCommand("vellora")
          .Word("apply")
          .Word("vador")
          .Path(projectPath)
          .Word("setup-svc-live-replay-manifest-sync")
          .Path(manifestPath)
          .Word("--dry-run")
          .Text(),
      ManifestScanCommand(projectPath, kCompletionAuditWord, manifestPath),
  };
}

}  // namespace vellora::livereplay
