// The preflight: every gate of the setup-svc live replay in one read-only report. It builds the
// replay packet and its capture-source summary, dry-runs the packet, and runs the readiness,
// datasource, coverage, gap, evidence-bundle and completion audits on the default manifest; from
// their eight gates it derives one status and the commands to run next. It writes nothing, sends
// nothing to MetadataService (loading the configuration for the readiness gate may resolve
// credentials, as every configuration load does) and never fails: every problem is a status.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/completion/audit.h"
#include "livereplay/completion/preflight_gate.h"
#include "livereplay/contract/stages.h"
#include "livereplay/evidence/coverage.h"
#include "livereplay/evidence/datasource_readiness.h"
#include "livereplay/evidence/readiness.h"
#include "livereplay/packet/packet.h"
#include "livereplay/packet/validate.h"
#include "livereplay/planning/capture_source.h"
#include "livereplay/planning/gap_report.h"
#include "livereplay/planning/source_checklist.h"

namespace vellora::livereplay::completion {

inline constexpr std::string_view kPreflightMode = contract::ScanWord(contract::Stage::kPreflight);

// JSON in field order; blockingIssues left out when empty; nextCommands null when absent. The
// list is absent when the chosen commands are none, except that a copy of the completion audit's
// own commands is always present (printed [] when the audit has none).
struct PreflightResult {
  std::string mode{kPreflightMode};
  std::string project;
  bool readOnly = true;
  // "blocked_preflight", "passed", "blocked_evidence_bundle", "ready_for_matrix_status_update",
  // "ready_for_approved_live_replay" or "evidence_collection_in_progress".
  std::string status;
  std::string manifestPath;
  std::string packetPathHint;
  packet::PacketTotals totals;
  std::vector<PreflightGate> gates;  // the eight gates, in their fixed order
  evidence::DatasourceReadiness metadataServiceDatasource;
  planning::CaptureSourceSummary captureSources;
  contract::StringList blockingIssues;  // "<gate name>: <gate status>", in gate order
  std::optional<contract::StringList> nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const PreflightResult& result);

// The preflight of `project` (as given; relative paths read against `cwd`, the process's folder
// when empty) with the MetadataService address `BaseURL` of the connection.
PreflightResult BuildPreflightResult(std::string_view project, std::string_view base_url,
                                     const std::string& cwd = "");

// What the preflight gathers, in the order it gathers it.
struct PreflightInputs {
  std::string manifestPath;
  packet::PacketTotals packetTotals;
  planning::CaptureSourceSummary captureSources;
  packet::ApplyResult packetDryRun;
  evidence::Readiness readiness;
  evidence::DatasourceReadiness datasource;
  evidence::CoverageResult coverage;
  planning::GapResult gaps;
  bundle::EvidenceBundleScanResult bundle;
  CompletionAuditResult completionAudit;
};

// The report judged from gathered (and refreshed) inputs: gates, blocking issues, status and next
// commands. The evidence-collection commands of the gap report read the project's capture sources
// (against `cwd`).
PreflightResult PreflightFromInputs(std::string_view project, const PreflightInputs& inputs,
                                    const std::string& cwd = "");

// The eight gates: readiness, metadata_service_datasource, packet_dry_run, coverage, gaps,
// capture_sources, evidence_bundle, completion_audit. Only a blocking gate carries a next action;
// the datasource and capture-source gates never block.
std::vector<PreflightGate> PreflightGates(const PreflightInputs& inputs);

// Fills the summary's section counts, queue commands, page-save fields and the six source
// execution fields from a source checklist built with "--source-readiness incomplete": the
// execution packet and script paths and save commands for readiness "incomplete" and limit 25 on
// the checklist's manifest, all commands naming `project`.
void PreflightRefreshCaptureSources(planning::CaptureSourceSummary& summary, std::string_view project,
                                    const planning::SourceChecklistResult& checklist);

// When the summary has incomplete sources: `commands` with the summary's three source-execution
// save commands (packet, batch script, import script) appended, each trimmed, blanks and texts
// already listed skipped. Otherwise `commands` unchanged.
contract::StringList PreflightAppendSourceExecutionCommands(contract::StringList commands,
                                                            const planning::CaptureSourceSummary& summary);

// The five commands of a fresh start: save the packet, dry-run it, create the workspace with the
// approval phrase, then the gap report and the completion audit; the project quoted.
contract::StringList PreflightDefaultCommands(std::string_view project);

}  // namespace vellora::livereplay::completion
