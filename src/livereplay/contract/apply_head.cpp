/*
 * Fills, checks and prints the parts that the results of apply stages share. A run begins with
 * Open, which settles the approval state that RequireApproval then reads, so that check belongs
 * after Open and ahead of any write. The Append functions for head and tail add to one ordered
 * object, so the order of the calls is the order of the output. The other helpers collect identity
 * issues of a manifest and build the audit commands suggested for it.
 */
#include "livereplay/contract/apply_head.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/stages.h"
#include "livereplay/contract/tree_identity.h"
#include "metadata/values.h"

namespace vellora::livereplay::contract {

void ApplyHead::Open(std::string_view stage_mode, std::string_view stage_project, bool execute_run,
                     std::string_view approval, std::string_view phrase) {
  mode = stage_mode;
  project = stage_project;
  readOnly = !execute_run;
  execute = execute_run;
  approvalRequired = true;
  // A dry run given the right phrase still counts as not approved. An execute run with a wrong
  // phrase is only recorded here; RequireApproval is what refuses it.
  approved = execute_run && approval == phrase;
  // Set for execute runs too, so the word stands until the stage puts its own outcome in its
  // place.
  status = "dry_run_ready";
}

void ApplyHead::RequireApproval(std::string_view action, std::string_view phrase) const {
  // The decision rests on the stored flags; the phrase passed here serves only the message.
  if (execute && !approved)
    throw Error("refusing to " + std::string(action) + " without --approval " + std::string(phrase));
}

void AppendApplyHead(nlohmann::ordered_json& out, const ApplyHead& head, HeadManifest manifest) {
  out["mode"] = head.mode;
  out["project"] = head.project;
  out["readOnly"] = head.readOnly;
  out["execute"] = head.execute;
  out["approvalRequired"] = head.approvalRequired;
  out["approved"] = head.approved;
  out["status"] = head.status;
  // kPrinted writes the key even when the path is empty, and kLeftOut fails both tests.
  if (manifest == HeadManifest::kPrinted ||
      (manifest == HeadManifest::kWhenSet && !head.manifestPath.empty()))
    out["manifestPath"] = head.manifestPath;
}

void AppendApplyTail(nlohmann::ordered_json& out, const StringList& blocking_issues,
                     const StringList& warnings, nlohmann::ordered_json next_commands,
                     const StringList& notes) {
  if (!blocking_issues.empty()) out["blockingIssues"] = blocking_issues;
  if (!warnings.empty()) out["warnings"] = warnings;
  // Next commands and notes are written even when empty, unlike the two lists above.
  out["nextCommands"] = std::move(next_commands);
  out["notes"] = notes;
}

void AppendManifestIdentityIssues(StringList& blocking_issues, std::string_view project,
                                  const nlohmann::json& manifest, const std::string& cwd) {
  // An absent result counts as no issues. Both checks below run, so a contract mismatch does not
  // hide a project mismatch.
  auto add = [&](const std::optional<StringList>& issues) {
    for (const std::string& issue : issues.value_or(StringList{}))
      blocking_issues.push_back("manifest: " + issue);
  };
  add(ContractIdentityIssues(metadata::StringValue(manifest, "contractVersion"),
                             metadata::StringValue(manifest, "contractFingerprint")));
  add(DocumentProjectIssues(project, manifest, cwd));
}

ManifestAuditCommands ManifestAudits(std::string_view project, std::string_view manifest) {
  auto scan = [&](std::string_view word) { return ManifestScanCommand(project, word, manifest); };
  // Filled by position: the three fields are all strings, so this order must match their
  // declaration.
  return {scan(ScanWord(Stage::kEvidence)), scan(ScanWord(Stage::kPromotion)),
          scan(ScanWord(Stage::kCompletionAudit))};
}

void AppendManifestAudits(nlohmann::ordered_json& out, const ManifestAuditCommands& commands) {
  out["verifyEvidence"] = commands.verifyEvidence;
  out["promotionAudit"] = commands.promotionAudit;
  out["completionAudit"] = commands.completionAudit;
}

}  // namespace vellora::livereplay::contract
