// The capture-source workspace stage: for the selected artifacts it writes a pending, incomplete
// capture source template with a capture guide under captures/ where no source exists, and brings
// the identity and guide of existing pending templates up to date. A source holding anything but
// a pending template is never changed, so captured evidence is never overwritten. Without
// --execute it is a dry run that writes nothing. Every file goes through the live replay safe
// writer (atomic, confined to the project).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/packet/packet.h"
#include "livereplay/planning/options.h"

namespace vellora::livereplay::workspace {

// One selected artifact (never written as JSON).
struct CaptureSourceWorkspaceRecord {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string targetPath;
  std::string suggestedSourcePath;
  bool suggestedSourceExists = false;
  contract::StringList requiredTables;
  contract::StringList runtimeEffects;             // setup-svc and metadata-service only
  contract::StringList queryReadbackExpectations;  // query-readback only
};

struct CaptureSourceWorkspaceTotals {
  int64_t artifactFiles = 0;
  int64_t filteredArtifactFiles = 0;
  int64_t plannedFiles = 0;
  int64_t writtenFiles = 0;
  int64_t refreshedExistingFiles = 0;
  int64_t skippedExistingFiles = 0;
  int64_t sourceFilesPresent = 0;
  int64_t sourceFilesMissing = 0;
  int64_t sourceFilesComplete = 0;
  int64_t sourceFilesIncomplete = 0;
};

struct CaptureSourceWorkspaceCommands {
  std::string prepareCaptureSources;
  std::string capturePlan;
  std::string completeWorklist;
  std::string dryRunImport;
  std::string executeImport;
};

// JSON in field order; filters left out when absent, sampleFiles, blockingIssues and warnings
// when empty.
struct CaptureSourceWorkspaceApplyResult {
  std::string mode;
  std::string project;
  bool readOnly = false;
  bool execute = false;
  bool approvalRequired = true;
  bool approved = false;
  std::string status;  // dry_run_ready, applied, nothing_to_write, blocked_capture_source_write
  std::string manifestPath;
  std::string sourceRoot;
  std::string captureRoot;
  std::string contractVersion;
  std::string contractFingerprint;
  std::optional<planning::CollectionPlanFilters> filters;
  CaptureSourceWorkspaceTotals totals;
  contract::StringList sampleFiles;
  contract::StringList blockingIssues;
  contract::StringList warnings;
  CaptureSourceWorkspaceCommands nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const CaptureSourceWorkspaceApplyResult& result);

// The selected artifacts of `packet`, in packet order, each path once; sources are read under
// `readRoot`.
std::vector<CaptureSourceWorkspaceRecord> CaptureSourceWorkspaceRecords(std::string_view read_root,
                                                                        const packet::Packet& packet,
                                                                        const planning::GapOptions& options);

// The guide keys a template carries; "captureTask" keeps the capture task's field order.
nlohmann::ordered_json CaptureSourceTemplateGuide(std::string_view project, std::string_view manifest_path,
                                                  const CaptureSourceWorkspaceRecord& record);

// The new template of `record`: the pending placeholder, stamped with the project's evidence tree
// identity, with the guide keys put in, top-level keys ascending.
nlohmann::ordered_json CaptureSourceTemplate(std::string_view project, std::string_view manifest_path,
                                             const packet::Packet& packet,
                                             const CaptureSourceWorkspaceRecord& record,
                                             const std::string& cwd = "");

// Creates the new template through the tree's writer, only where nothing stands when it is put
// in place: false, and nothing written, when a source is there by then, however late it came.
// Throws the write error.
bool WriteCaptureSourceTemplate(const contract::TreeWriter& writer, std::string_view project,
                                std::string_view manifest_path, const packet::Packet& packet,
                                const CaptureSourceWorkspaceRecord& record);

// Refreshes an existing pending template (identity and list keys from a fresh placeholder, then
// the guide keys; everything else kept, integers exactly as written). Gives false when the source
// is not a pending template, already up to date, or (with `unless_tree`) already carries that
// tree's identity (the file is then not touched). Throws when the source cannot be read, is not a
// JSON object, or cannot be written.
bool RefreshCaptureSourceTemplate(const contract::TreeWriter& writer, std::string_view project,
                                  std::string_view manifest_path, const packet::Packet& packet,
                                  const CaptureSourceWorkspaceRecord& record,
                                  std::string_view unless_tree = "");

// Brings every pending capture template of the packet's artifacts that does not carry `tree` up to
// date (as RefreshCaptureSourceTemplate): templates laid out before the tree was, or before it had
// its identity, then carry it, so that what is captured into them joins the tree; those that carry
// it are not touched, however the project is typed. A source that is not a template is left to the
// import to judge. Returns the templates rewritten.
int RefreshCaptureSourceTemplates(const contract::TreeWriter& writer, std::string_view project,
                                  std::string_view manifest_path, const packet::Packet& packet,
                                  std::string_view tree);

// The stage for `project` (printed as given; files reached from `cwd` when it is relative) with
// the manifest argument and the apply words (run-mode options included; they are removed here).
// Throws the option parser's errors, the unsupported-options refusal and, for an execute run
// without the exact phrase, the approval refusal, each before anything is written. A write
// failure is reported in the result.
CaptureSourceWorkspaceApplyResult BuildCaptureSourceWorkspaceApplyResult(
    std::string_view project, std::string_view manifest_arg, const contract::StringList& args, bool execute,
    std::string_view approval, const std::string& cwd = "");

}  // namespace vellora::livereplay::workspace
