#include "livereplay/contract/apply_head.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "metadata/values.h"

namespace vellora::livereplay {

void ApplyHead::Open(std::string_view stageMode, std::string_view stageProject, bool executeRun,
                     std::string_view approval, std::string_view phrase) {
  mode = stageMode;
  project = stageProject;
  readOnly = !executeRun;
  execute = executeRun;
  approvalRequired = true;
  approved = executeRun && approval == phrase;
  status = "dry_run_ready";
}

void ApplyHead::RequireApproval(std::string_view action, std::string_view phrase) const {
  if (execute && !approved)
    throw Error("refusing to " + std::string(action) + " without --approval " + std::string(phrase));
}

void appendSetupSvcLiveReplayApplyHead(nlohmann::ordered_json& out, const ApplyHead& head,
                                       HeadManifest manifest) {
  out["mode"] = head.mode;
  out["project"] = head.project;
  out["readOnly"] = head.readOnly;
  out["execute"] = head.execute;
  out["approvalRequired"] = head.approvalRequired;
  out["approved"] = head.approved;
  out["status"] = head.status;
  if (manifest == HeadManifest::kPrinted ||
      (manifest == HeadManifest::kWhenSet && !head.manifestPath.empty()))
    out["manifestPath"] = head.manifestPath;
}

void appendSetupSvcLiveReplayApplyTail(nlohmann::ordered_json& out, const StringList& blockingIssues,
                                       const StringList& warnings, nlohmann::ordered_json nextCommands,
                                       const StringList& notes) {
  if (!blockingIssues.empty()) out["blockingIssues"] = blockingIssues;
  if (!warnings.empty()) out["warnings"] = warnings;
  out["nextCommands"] = std::move(nextCommands);
  out["notes"] = notes;
}

void appendSetupSvcLiveReplayManifestIdentityIssues(StringList& blockingIssues, std::string_view project,
                                                    const nlohmann::json& manifest, const std::string& cwd) {
  auto add = [&](const std::optional<StringList>& issues) {
    for (const std::string& issue : issues.value_or(StringList{}))
      blockingIssues.push_back("manifest: " + issue);
  };
  add(ContractIdentityIssues(metadata::stringValue(manifest, "contractVersion"),
                             metadata::stringValue(manifest, "contractFingerprint")));
  std::string recorded = metadata::stringValue(manifest, "project");
  if (recorded.empty()) recorded = metadata::stringValue(manifest, "projectPath");
  add(ProjectIdentityIssues(project, recorded, cwd));
}

ManifestAuditCommands ManifestAudits(std::string_view project, std::string_view manifest) {
  auto scan = [&](std::string_view word) { return ManifestScanCommand(project, word, manifest); };
  return {scan("setup-svc-live-replay-evidence"), scan("setup-svc-live-replay-promotion"),
          scan("setup-svc-live-replay-completion-audit")};
}

void appendSetupSvcLiveReplayManifestAudits(nlohmann::ordered_json& out,
                                            const ManifestAuditCommands& commands) {
  out["verifyEvidence"] = commands.verifyEvidence;
  out["promotionAudit"] = commands.promotionAudit;
  out["completionAudit"] = commands.completionAudit;
}

}  // namespace vellora::livereplay
