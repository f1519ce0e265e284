// The completion audit's repair plan: from the repair queues of some failed evidence, one group per
// queue, the primary queue and its command, the next repair commands with a bash script of them,
// the file to save that script in and the command that saves it, the six post-repair commands that
// validate, import, synchronise and re-audit, and the failed evidence per domain and operation. A
// plan for one domain names its script after the domain and filters its post-repair commands by
// it. Every value in a printed command is quoted by ShellPath, and the script holds only the
// queues' commands, built the same way. Pure: nothing here reads or writes a file or throws.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/completion/failed_evidence_lines.h"
#include "livereplay/completion/failed_evidence_summary.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/import/repair_queues.h"

namespace vellora::livereplay::completion {

// JSON in field order; the four commands left out when empty.
struct CompletionRepairPlanGroup {
  std::string sourceSystem;
  std::string artifactType;
  std::string evidenceSection;
  int64_t count = 0;
  int64_t sourceFiles = 0;
  int64_t targetFiles = 0;
  std::string worklistCommand;
  std::string sourceChecklistCommand;
  std::string sourceExecutionCommand;
  std::string saveSourceExecutionPacketCommand;
};

// JSON: domain, operation, failedEvidenceCount, primaryRepairQueue and repairQueues (each left out
// when empty).
struct CompletionRepairPlanDomainOperation {
  std::string domain;
  std::string operation;
  int64_t failedEvidenceCount = 0;
  std::string primaryRepairQueue;
  contract::StringList repairQueues;
};

// JSON in field order (saveNextRepairScript as "saveNextRepairScriptCommand"); the three counts
// always, everything else left out when empty.
struct CompletionRepairPlan {
  int64_t repairQueueCount = 0;
  int64_t totalSourceFiles = 0;
  int64_t totalTargetFiles = 0;
  std::string primarySourceSystem;
  std::string primaryEvidenceSection;
  std::string primaryCommand;
  contract::StringList nextRepairCommands;
  contract::StringList postRepairCommands;
  std::string nextRepairScript;
  std::string nextRepairScriptPath;
  std::string saveNextRepairScript;
  std::vector<CompletionRepairPlanGroup> groups;
  std::vector<CompletionRepairPlanDomainOperation> domainOperations;
};

nlohmann::ordered_json ToJSON(const CompletionRepairPlanGroup& group);
nlohmann::ordered_json ToJSON(const CompletionRepairPlanDomainOperation& operation);
nlohmann::ordered_json ToJSON(const CompletionRepairPlan& plan);

// Puts the record's members, in the order of its JSON form, through `out`, a record writer
// (jsonx/record_tree.h).
template <class Out>
void PutMembers(Out& out, const CompletionRepairPlanDomainOperation& o) {
  out.PutText("domain", o.domain);
  out.PutText("operation", o.operation);
  out.PutInt("failedEvidenceCount", o.failedEvidenceCount);
  if (!o.primaryRepairQueue.empty()) out.PutText("primaryRepairQueue", o.primaryRepairQueue);
  if (!o.repairQueues.empty()) out.PutTexts("repairQueues", o.repairQueues);
}

template <class Out>
void PutMembers(Out& out, const CompletionRepairPlan& plan) {
  auto text = [&out](std::string_view key, const std::string& value) {
    if (!value.empty()) out.PutText(key, value);
  };
  auto texts = [&out](std::string_view key, const contract::StringList& values) {
    if (!values.empty()) out.PutTexts(key, values);
  };
  out.PutInt("repairQueueCount", plan.repairQueueCount);
  out.PutInt("totalSourceFiles", plan.totalSourceFiles);
  out.PutInt("totalTargetFiles", plan.totalTargetFiles);
  text("primarySourceSystem", plan.primarySourceSystem);
  text("primaryEvidenceSection", plan.primaryEvidenceSection);
  text("primaryCommand", plan.primaryCommand);
  texts("nextRepairCommands", plan.nextRepairCommands);
  texts("postRepairCommands", plan.postRepairCommands);
  text("nextRepairScript", plan.nextRepairScript);
  text("nextRepairScriptPath", plan.nextRepairScriptPath);
  text("saveNextRepairScriptCommand", plan.saveNextRepairScript);
  if (!plan.groups.empty()) {
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    for (const CompletionRepairPlanGroup& group : plan.groups) groups.push_back(ToJSON(group));
    out.PutValue("groups", groups);
  }
  if (!plan.domainOperations.empty()) {
    out.PutRecords("domainOperations", plan.domainOperations,
                   [](auto& record, const CompletionRepairPlanDomainOperation& o) { PutMembers(record, o); });
  }
}

// The plan for `queues` (in their order) with its domain operations given; `domainName` empty
// for the whole audit. The post-repair commands, script path and save command exist only when
// there are next repair commands. A queue of normalized diffs gives no repair command: no capture
// source is laid out for a diff (the diff stage writes it from the snapshots), so a packet of its
// sources holds none.
CompletionRepairPlan CompletionRepairPlanFor(
    std::string_view project_path, std::string_view manifest_path, std::string_view domain_name,
    const std::vector<import::EvidenceImportRepairQueue>& queues,
    std::vector<CompletionRepairPlanDomainOperation> domain_operations);

// Leads the plan with `commands` (the import of changed capture sources, changed_sources.h): they
// head its next repair commands and its script, and become its primary command, so that the
// sources already captured are imported before anything is captured again. The post-repair
// commands, script path and save command are made when the plan had no next repair commands.
// Nothing changes when `commands` is empty.
void CompletionRepairPlanLead(CompletionRepairPlan& plan, std::string_view project_path,
                              std::string_view manifest_path, std::string_view domain_name,
                              std::string_view artifact_type, const contract::StringList& commands);

// The groups of `tally`, as its Groups gives them (the lines that name a domain and an operation,
// grouped by that pair, by count descending, then domain, then operation): per group the count of
// lines and the queue names ("type/section") their issues ask for, sorted.
std::vector<CompletionRepairPlanDomainOperation> CompletionRepairPlanDomainOperationsOf(
    const CompletionFailedEvidenceTally& tally,
    const std::vector<const CompletionFailedEvidenceGroup*>& groups);

// "#!/usr/bin/env bash\nset -euo pipefail\n\n" then each non-blank command, trimmed, followed by a
// newline; "" when no command remains.
std::string CompletionRepairPlanScript(const contract::StringList& commands);

// project/outputs/setup-svc-live-replay/repair-plan-next-repair-commands.sh, or
// repair-plan-<domain slug>-next-repair-commands.sh for a domain that is not blank.
std::string CompletionRepairPlanScriptPath(std::string_view project_path, std::string_view domain_name);

// The completion audit piped through jq -r (the whole audit's script, or the named domain's),
// saved to the script path and made executable; every value quoted by ShellPath.
std::string CompletionRepairPlanSaveScriptCommand(std::string_view project_path,
                                                  std::string_view manifest_path,
                                                  std::string_view domain_name, std::string_view script_path);

// Source validate, worklist save, import dry run, approved import, manifest-sync dry run and
// completion audit, for the sources whose readiness is complete (and the domain when not blank).
contract::StringList CompletionRepairPlanPostCommands(std::string_view project_path,
                                                      std::string_view manifest_path,
                                                      std::string_view domain_name);

}  // namespace vellora::livereplay::completion
