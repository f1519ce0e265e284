// The source execution packet: the source checklist's mirrored sources grouped by artifact type,
// capture mode and source system, each group with its capture batch, the approval-gated capture
// commands, a post-capture check, the save and import commands of its complete batch and the
// completion audit; around them the runbook, its Markdown form and the two batch scripts with
// their suggested paths and save commands. Read-only: calls no service and writes nothing.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/stages.h"
#include "livereplay/planning/source_execution_packet_records.h"
#include "livereplay/planning/source_scan_head.h"

namespace vellora::livereplay::planning {

inline constexpr std::string_view kSourceExecutionMode =
    contract::ScanWord(contract::Stage::kSourceExecutionPacket);

// JSON in field order; readiness counts left out when 0, every path and command left out when
// empty.
struct SourceExecutionOperatorPacket {
  std::string purpose;
  std::string sourceRoot;
  std::string captureRoot;
  SourceExecutionPacketTotals totals;
  int64_t operatorBatchCount = 0;
  int64_t runbookStepCount = 0;
  int64_t batchSaveCommandCount = 0;
  int64_t importBatchSaveCommandCount = 0;
  std::string batchSaveScriptPath;
  std::string saveBatchSaveScriptCommand;
  std::string importBatchSaveScriptPath;
  std::string saveImportBatchSaveScriptCommand;
  std::string runbookMarkdownPath;
  std::string saveRunbookMarkdownCommand;
  std::string completionAuditCommand;
  evidence::DatasourceReadiness metadataServiceDatasource;
  contract::StringList stopConditions;
};

nlohmann::ordered_json ToJSON(const SourceExecutionOperatorPacket& packet);

// The printed document. The top-level group fields are filled only when there is exactly one
// group; the counts are then the group's, else the totals.
struct SourceExecutionPacketResult : SourceScanHead {
  SourceExecutionPacketResult() : SourceScanHead(kSourceExecutionMode, kSourceChecklistMode) {}

  evidence::DatasourceReadiness metadataServiceDatasource;
  SourceExecutionPacketTotals totals;
  std::vector<SourceExecutionPacketGroup> groups;
  std::vector<SourceExecutionOperatorBatch> operatorBatches;
  SourceExecutionOperatorPacket operatorPacket;
  std::vector<SourceExecutionRunbookStep> executionRunbook;
  contract::StringList batchSaveCommands;
  std::string batchSaveScript;
  std::string batchSaveScriptPath;
  std::string saveBatchSaveScriptCommand;
  contract::StringList importBatchSaveCommands;
  std::string importBatchSaveScript;
  std::string importBatchSaveScriptPath;
  std::string saveImportBatchSaveScriptCommand;
  std::string runbookMarkdown;
  std::string runbookMarkdownPath;
  std::string saveRunbookMarkdownCommand;
  std::optional<SourceExecutionPacketGroup> group;  // the single group
  std::optional<SourceExecutionOperatorBatch> operatorBatch;
  contract::StringList nextSteps;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const SourceExecutionPacketResult& result);

// Prints ToJSON(result) in the house form (two-space indentation, a final line feed) without
// building it.
void PrintSourceExecutionPacket(std::ostream& out, const SourceExecutionPacketResult& result);

// The packet for `project` (printed as given; read against `cwd`). Throws the option parser's
// errors and the source checklist's, unchanged.
SourceExecutionPacketResult BuildSourceExecutionPacketResult(std::string_view project,
                                                             std::string_view manifest_arg,
                                                             const std::vector<std::string>& args,
                                                             const std::string& cwd = "");

// The groups of the checklist items, ordered by type rank, type, capture mode and source system.
std::vector<SourceExecutionPacketGroup> SourceExecutionGroups(std::string_view project,
                                                              std::string_view manifest_path,
                                                              std::vector<SourceChecklistItem> items);

// "type|mode|system" (type normalized, the others trimmed); "" when the type normalizes to "".
std::string SourceExecutionGroupKey(std::string_view artifact_type, std::string_view capture_mode,
                                    std::string_view source_system);

// setup-svc 10, metadata-service 20, query-readback 30, normalized-diff 40, cleanup 50, other 100.
int SourceExecutionArtifactOrder(std::string_view artifact_type);

// The dry-run and approved capture commands of a type and mode pair; both "" for a pair without
// a capture stage.
struct SourceExecutionCaptureCommandPair {
  std::string dryRun;
  std::string execute;
};

SourceExecutionCaptureCommandPair SourceExecutionCaptureCommands(std::string_view project,
                                                                 std::string_view manifest_path,
                                                                 std::string_view batch_path,
                                                                 std::string_view artifact_type,
                                                                 std::string_view capture_mode);

std::string SourceExecutionNextAction(std::string_view artifact_type, std::string_view capture_mode);
std::string SourceExecutionGate(std::string_view artifact_type);

}  // namespace vellora::livereplay::planning
