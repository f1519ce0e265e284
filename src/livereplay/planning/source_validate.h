// The source validator: the mirrored capture files of the source checklist (by default only the
// complete ones) put through the evidence-import stage as a dry run, so they meet the same strict
// artifact checks an import applies before it writes. Reports whether the sources are ready for a
// real import dry run, which artifacts fail and why, the import's repair queues and the commands
// that follow. The import packet lives only in memory: nothing is written, executed or synced.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/import/evidence_import.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/source_scan_head.h"

namespace vellora::livereplay::planning {

struct SourceChecklistResult;

inline constexpr std::string_view kSourceValidateMode = contract::ScanWord(contract::Stage::kSourceValidate);
inline constexpr std::string_view kSourceValidatePacketMode =
    "setup-svc-live-replay-source-validate-import-packet";

// JSON: sourceFiles, artifacts, readyArtifacts, failedArtifacts, skippedDuplicateRecords.
struct SourceValidateTotals {
  int64_t sourceFiles = 0;
  int64_t artifacts = 0;
  int64_t readyArtifacts = 0;
  int64_t failedArtifacts = 0;
  int64_t skippedDuplicateRecords = 0;
};

// JSON in field order; repairQueues left out when empty.
struct SourceValidateOperator {
  std::string purpose;
  int64_t sourceFiles = 0;
  int64_t artifactCount = 0;
  int64_t readyArtifacts = 0;
  int64_t failedArtifacts = 0;
  int64_t skippedDuplicateRecords = 0;
  int64_t repairQueueCount = 0;
  std::vector<import::EvidenceImportRepairQueue> repairQueues;
  int64_t issueKinds = 0;
  std::string sourceChecklistCommand;
  std::string sourceHealthCommand;
  std::string dryRunImportCommand;
  std::string approvedImportCommand;
  std::string manifestSyncCommand;
  std::string evidenceVerifyCommand;
  std::string completionAuditCommand;
};

// JSON in field order: filters left out when none, artifacts and blockingIssues when empty (both
// taken from the embedded import result), repairSummary always.
struct SourceValidateResult : SourceScanHead {
  SourceValidateResult() : SourceScanHead(kSourceValidateMode, kSourceChecklistMode) {}

  SourceValidateTotals totals;
  import::EvidenceImportApplyResult importDryRun;
  contract::StringList recommendedRunbook;
  SourceValidateOperator operatorPacket;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const SourceValidateResult& result);

// The validation for `project` (printed as given; read against `cwd`). Without --source-readiness
// and --source-status the checklist is built for --source-readiness complete. Throws the option
// parser's, the checklist's and the import stage's errors (the packet's manifest unreadable or not
// JSON) unchanged; every problem of the sources themselves is part of the result.
SourceValidateResult BuildSourceValidateResult(std::string_view project, std::string_view manifest_path,
                                               const std::vector<std::string>& args,
                                               const std::string& cwd = "");

// The in-memory import packet: one replacement record per checklist item, in order, its source
// path counted from the project (sourceRoot "").
nlohmann::json SourceValidateImportPacket(const SourceChecklistResult& checklist);

// "vellora scan vador P <word> M" and the filter suffix of `options`' filters, P and M quoted.
std::string SourceValidateScanCommand(std::string_view project, std::string_view manifest_path,
                                      std::string_view scan_word, const GapOptions& options);

}  // namespace vellora::livereplay::planning
