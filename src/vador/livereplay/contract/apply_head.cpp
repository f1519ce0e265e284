/*
 * Holds what the apply stages share: the head fields with their approval rule, the order of the
 * JSON keys at both ends of a result, the identity check of a manifest and the audit commands for
 * it. Open must run before RequireApproval, which relies on the execute and approved flags that
 * Open sets. The append functions write into the caller's ordered object, so the place of the keys
 * in the output depends on when they are called.
 */
#include "vador/livereplay/contract/apply_head.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "vador/livereplay/contract/command_line.h"
#include "vador/livereplay/contract/identity.h"
#include "vador/values.h"

namespace vellora::vador {

void setupSvcLiveReplayApplyHead::Open(std::string_view stageMode, std::string_view stageProject,
                                       bool executeRun, std::string_view approval, std::string_view phrase) {
  mode = stageMode;
  project = stageProject;
  readOnly = !executeRun;
  execute = executeRun;
  approvalRequired = true;
  // Approval counts only together with execute and needs an exact match, including case and
  // spaces. A dry run given the right phrase still reports approved as false.
  approved = executeRun && approval == phrase;
  status = "dry_run_ready";
}

void setupSvcLiveReplayApplyHead::RequireApproval(std::string_view action, std::string_view phrase) const {
  // A dry run passes without a phrase. A stage has to call this before its first write, since Open
  // records a missing approval but does not stop on it.
  if (execute && !approved)
    throw Error("refusing to " + std::string(action) + " without --approval " + std::string(phrase));
}

void appendSetupSvcLiveReplayApplyHead(nlohmann::ordered_json& out, const setupSvcLiveReplayApplyHead& head,
                                       setupSvcLiveReplayHeadManifest manifest) {
  out["mode"] = head.mode;
  out["project"] = head.project;
  out["readOnly"] = head.readOnly;
  out["execute"] = head.execute;
  out["approvalRequired"] = head.approvalRequired;
  out["approved"] = head.approved;
  out["status"] = head.status;
  // kPrinted writes the key even for an empty path, kWhenSet writes it for a non-empty path, and
  // any other value leaves it out.
  if (manifest == setupSvcLiveReplayHeadManifest::kPrinted ||
      (manifest == setupSvcLiveReplayHeadManifest::kWhenSet && !head.manifestPath.empty()))
    out["manifestPath"] = head.manifestPath;
}

void appendSetupSvcLiveReplayApplyTail(nlohmann::ordered_json& out, const StringList& blockingIssues,
                                       const StringList& warnings, nlohmann::ordered_json nextCommands,
                                       const StringList& notes) {
  if (!blockingIssues.empty()) out["blockingIssues"] = blockingIssues;
  if (!warnings.empty()) out["warnings"] = warnings;
  // Written even when it is null or empty, unlike the two lists above.
  out["nextCommands"] = std::move(nextCommands);
  out["notes"] = notes;
}

void appendSetupSvcLiveReplayManifestIdentityIssues(StringList& blockingIssues, std::string_view project,
                                                    const nlohmann::json& manifest, const std::string& cwd) {
  auto add = [&](const std::optional<StringList>& issues) {
    // An absent list counts as no issues. The prefix tells these entries apart from issues the
    // caller has already put in the same list.
    for (const std::string& issue : issues.value_or(StringList{}))
      blockingIssues.push_back("manifest: " + issue);
  };
  add(setupSvcLiveReplayContractIdentityIssues(stringValue(manifest, "contractVersion"),
                                               stringValue(manifest, "contractFingerprint")));
  std::string recorded = stringValue(manifest, "project");
  // The "project" key has priority; "projectPath" is consulted when the first yields an empty
  // string.
  if (recorded.empty()) recorded = stringValue(manifest, "projectPath");
  add(setupSvcLiveReplayProjectIdentityIssues(project, recorded, cwd));
}

setupSvcLiveReplayManifestAuditCommands setupSvcLiveReplayManifestAudits(std::string_view project,
                                                                         std::string_view manifest) {
  auto scan = [&](std::string_view word) {
    return setupSvcLiveReplayManifestScanCommand(project, word, manifest);
  };
  // The three commands fill the struct by position, so their order must match that of its members.
  return {scan("setup-svc-live-replay-evidence"), scan("setup-svc-live-replay-promotion"),
          scan("setup-svc-live-replay-completion-audit")};
}

void appendSetupSvcLiveReplayManifestAudits(nlohmann::ordered_json& out,
                                            const setupSvcLiveReplayManifestAuditCommands& commands) {
  out["verifyEvidence"] = commands.verifyEvidence;
  out["promotionAudit"] = commands.promotionAudit;
  out["completionAudit"] = commands.completionAudit;
}

}  // namespace vellora::vador
