// The head every approval-gated live replay apply stage starts its result with: which stage ran
// on which project, whether it was an approved execute, and its status. Stage results derive from
// ApplyHead, so the fields keep their names, and print it first through
// AppendApplyHead.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "livereplay/contract/catalog.h"

namespace vellora::livereplay::contract {

struct ApplyHead {
  std::string mode;
  std::string project;
  bool readOnly = true;
  bool execute = false;
  bool approvalRequired = true;
  bool approved = false;
  std::string status;
  std::string manifestPath;  // not printed by every stage

  // Starts a run: readOnly is !execute, approvalRequired true, approved only for an execute
  // with exactly `phrase`, status "dry_run_ready". manifestPath is left as it is.
  void Open(std::string_view stage_mode, std::string_view stage_project, bool execute_run,
            std::string_view approval, std::string_view phrase);

  // Throws Error "refusing to <action> without --approval <phrase>" for an execute run that was
  // not approved; does nothing otherwise.
  void RequireApproval(std::string_view action, std::string_view phrase) const;
};

// Where manifestPath goes in the printed head: after status, after status when not empty, or
// nowhere.
enum class HeadManifest { kPrinted, kWhenSet, kLeftOut };

// Appends mode, project, readOnly, execute, approvalRequired, approved, status and then
// manifestPath as `manifest` says, in that order, to the ordered object `out`.
void AppendApplyHead(nlohmann::ordered_json& out, const ApplyHead& head,
                     HeadManifest manifest = HeadManifest::kPrinted);

// Appends the tail a stage result ends with, in order: blockingIssues and warnings (each left
// out when empty), nextCommands, notes.
void AppendApplyTail(nlohmann::ordered_json& out, const StringList& blocking_issues,
                     const StringList& warnings, nlohmann::ordered_json next_commands,
                     const StringList& notes);

// Appends to `blockingIssues`, each behind "manifest: ", the contract identity issues of the
// manifest's contractVersion and contractFingerprint, then its project identity issues
// (DocumentProjectIssues: its evidence tree identity, else its "project" or "projectPath" by the
// path rule) against `project`, relative paths taken from `cwd`.
void AppendManifestIdentityIssues(StringList& blocking_issues, std::string_view project,
                                  const nlohmann::json& manifest, const std::string& cwd);

// The three read-only scans of the evidence manifest that a manifest stage suggests after its
// own approved run: the evidence verification, the promotion audit and the completion audit.
struct ManifestAuditCommands {
  std::string verifyEvidence;
  std::string promotionAudit;
  std::string completionAudit;
};

// "vellora scan vador <project> <scan> <manifest>" for each of the three, paths quoted.
ManifestAuditCommands ManifestAudits(std::string_view project, std::string_view manifest);

// Appends verifyEvidence, promotionAudit and completionAudit, in that order, to `out`.
void AppendManifestAudits(nlohmann::ordered_json& out, const ManifestAuditCommands& commands);

}  // namespace vellora::livereplay::contract
