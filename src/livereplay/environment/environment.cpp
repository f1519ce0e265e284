/*
 * Gathers the facts about a project's environment and turns them into a verdict with advice.
 * BuildEnvironmentResult collects the facts first, then JudgeEnvironment derives gates, blocking
 * issues, overall status, next commands and notes from them; the ToJSON functions lay out what is
 * already there. Gates and overall status are worked out separately from the same facts, so the
 * condition that makes a gate block and the one behind the matching blocked status must change
 * together.
 */
#include "livereplay/environment/environment.h"

#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/packet/packet.h"

namespace vellora::livereplay::environment {
namespace {

using nlohmann::ordered_json;
using Result = EnvironmentResult;

// One word serves as the result's "mode" and as the command word in the rerun advice, so the two
// cannot drift apart.
constexpr std::string_view kMode = contract::ScanWord(contract::Stage::kEnvironment);

constexpr std::string_view kNotes[] = {
    "This command is read-only and does not call setup-svc writes, MetadataService writes, evidence import, "
    "bundle writes, promotion, or matrix updates.",
    "Secret values are intentionally not emitted; token fields are reported only as configured/not "
    "configured.",
    "Use this before live replay capture to verify local service reachability and evidence-workspace "
    "readiness.",
};

// The summary for the gate, not the "config" member: "profile" is written even when empty, and the
// setup-svc and api-svc addresses are left out.
ordered_json ProjectConfigSummary(const EnvironmentConfig& c) {
  return {{"profile", c.configProfile},
          {"setupSvcConfigured", c.setupSvcConfigured},
          {"apiSvcConfigured", c.apiSvcConfigured},
          {"accessTokenConfigured", c.accessTokenConfigured},
          {"metadataServiceConfigured", c.metadataServiceConfigured},
          {"metadataServiceEndpoint", c.metadataServiceEndpoint},
          {"metadataServiceTokenSource", c.metadataServiceTokenSource}};
}

// Unlike ToJSON of an EndpointCheck, this keeps httpCode 0 and an empty error, so the summary has
// the same three keys whatever the outcome.
ordered_json HealthSummary(const EndpointCheck& check) {
  return {{"url", check.url}, {"httpCode", check.httpCode}, {"error", check.error}};
}

ordered_json CaptureSourceSummaryJSON(const planning::CaptureSourceSummary& s) {
  return {{"artifactFiles", s.artifactFiles},
          {"sourceFiles", s.sourceFiles},
          {"sourceFilesPresent", s.sourceFilesPresent},
          {"sourceFilesMissing", s.sourceFilesMissing},
          {"sourceFilesComplete", s.sourceFilesComplete},
          {"sourceFilesIncomplete", s.sourceFilesIncomplete}};
}

// Leaves out the audit's status, which becomes the gate's own status, and gives the repair queues
// only as their number.
ordered_json CompletionAuditSummary(const EnvironmentAudit& a) {
  return {{"matrixContractStatus", a.matrixContractStatus},
          {"matrixVerifiedDomains", a.matrixVerifiedDomains},
          {"matrixNonVerifiedDomains", a.matrixNonVerifiedDomains},
          {"evidenceVerifiedOperations", a.evidenceVerifiedOperations},
          {"completedOperations", a.completedOperations},
          {"failedEvidenceTotal", a.failedEvidenceTotal},
          {"repairQueueCount", a.repairQueueCount}};
}

// The order here is also the order of blockingIssues. Only the first two gates can block; the
// other three report their status and leave the decision to OverallStatus.
std::vector<completion::PreflightGate> Gates(const Result& r) {
  const bool configured = r.config.configFileExists;
  // The slots are filled by index below, so a sixth gate needs a larger size here too.
  std::vector<completion::PreflightGate> gates(5);
  gates[0] = {"project_config", configured ? "passed" : "missing",
              !configured,      ProjectConfigSummary(r.config),
              std::nullopt,     "Create or select vellora-cli.config.json before replay."};
  // Blocking follows `reachable`, not the status text: a 401 answer is "reachable_auth_required"
  // and does not block, while a 503 or a blank address does.
  gates[1] = {"metadata_service_health",
              r.metadataService.status,
              !r.metadataService.reachable,
              HealthSummary(r.metadataService),
              std::nullopt,
              "Start MetadataService or fix VELLORA_METADATA_SERVICE_URL before replay."};
  gates[2] = {"metadata_service_datasource",
              r.metadataServiceDatasource.status,
              false,
              completion::DatasourceGateSummary(r.metadataServiceDatasource),
              r.metadataServiceDatasource,
              "Set real MDS_* datasource variables before live MetadataService apply/query replay."};
  gates[3] = {"capture_sources",
              r.captureSources.status,
              false,
              CaptureSourceSummaryJSON(r.captureSources),
              std::nullopt,
              "Refresh capture source templates, then replace incomplete sources with real replay evidence."};
  gates[4] = {"completion_audit",
              r.completionAudit.status,
              false,
              CompletionAuditSummary(r.completionAudit),
              std::nullopt,
              "Completion remains blocked until live replay evidence, bundle, promotion, and matrix "
              "verification all pass."};
  return gates;
}

// The first match wins, so the order is the priority. A project without a configuration file stays
// "blocked_missing_project_config" even when MetadataService answers and the completion audit has
// passed.
std::string OverallStatus(const Result& r) {
  if (!r.config.configFileExists) return "blocked_missing_project_config";
  if (!r.metadataService.reachable) return "blocked_metadata_service_unreachable";
  if (r.completionAudit.status == "passed") return "passed";
  // Tested before the missing files: with 2 incomplete and 5 missing source files the status is
  // "evidence_collection_in_progress", because work on the evidence has already begun.
  if (r.captureSources.sourceFilesIncomplete > 0 ||
      r.completionAudit.status == "blocked_live_replay_evidence")
    return "evidence_collection_in_progress";
  if (r.captureSources.sourceFilesMissing > 0) return "ready_for_capture_source_workspace";
  return "ready_for_replay_capture";
}

// The advice for an unreachable service comes first, since the later steps build on it; the last
// four commands are given in every state.
contract::StringList NextCommands(const Result& r) {
  // Returns the command still open, without Text(), so that a caller can append flags, as the
  // source health command does.
  auto scan = [&](std::string_view word) {
    return contract::ShellCommand("vellora").Word("scan").Word("vador").Path(r.project).Word(word);
  };
  contract::StringList out;
  if (!r.metadataService.reachable) {
    out.push_back("Start MetadataService at " + contract::ShellPath(r.metadataService.url) + ", then rerun " +
                  scan(kMode).Text());
    const std::string& hint = r.metadataServiceDatasource.startCommandHint;
    // A blank hint would show up as an empty command, so it is dropped; any other is passed on
    // untrimmed.
    if (!base::TrimSpace(hint).empty()) out.push_back(hint);
  }
  out.push_back(contract::ShellCommand("vellora").Word("capabilities").Word("vador").Path(r.project).Text());
  out.push_back(scan(contract::ScanWord(contract::Stage::kPreflight)).Text());
  out.push_back(scan(contract::ScanWord(contract::Stage::kSourceHealth))
                    .Word("--source-readiness")
                    .Word("incomplete")
                    .Text());
  out.push_back(scan(contract::ScanWord(contract::Stage::kCompletionAudit)).Text());
  return out;
}

}  // namespace

nlohmann::ordered_json ToJSON(const EnvironmentAudit& audit) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = audit.status;
  out["manifestPath"] = audit.manifestPath;
  out["matrixContractStatus"] = audit.matrixContractStatus;
  out["matrixVerifiedDomains"] = audit.matrixVerifiedDomains;
  out["matrixNonVerifiedDomains"] = audit.matrixNonVerifiedDomains;
  out["evidenceVerifiedOperations"] = audit.evidenceVerifiedOperations;
  out["completedOperations"] = audit.completedOperations;
  out["failedEvidenceTotal"] = audit.failedEvidenceTotal;
  out["repairQueueCount"] = audit.repairQueueCount;
  if (!audit.repairQueues.empty()) {
    // `queues` refers into `out`, whose members ordered_json keeps in a vector. Adding another key
    // to `out` may move them, so the array has to be filled before that.
    nlohmann::ordered_json& queues = out["repairQueues"] = nlohmann::ordered_json::array();
    for (const auto& queue : audit.repairQueues) queues.push_back(ToJSON(queue));
  }
  return out;
}

nlohmann::ordered_json ToJSON(const EnvironmentResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["mode"] = kMode;
  out["project"] = result.project;
  out["readOnly"] = true;
  out["status"] = result.status;
  out["config"] = ToJSON(result.config);
  out["metadataService"] = ToJSON(result.metadataService);
  out["metadataServiceDatasource"] = ToJSON(result.metadataServiceDatasource);
  out["captureSources"] = ToJSON(result.captureSources);
  out["completionAudit"] = ToJSON(result.completionAudit);
  // The same holds here: the gates are pushed before "blockingIssues" is added, and the reference
  // must not be used afterwards.
  nlohmann::ordered_json& gates = out["gates"] = nlohmann::ordered_json::array();
  for (const auto& gate : result.gates) gates.push_back(ToJSON(gate));
  if (!result.blockingIssues.empty()) out["blockingIssues"] = result.blockingIssues;
  out["nextCommands"] = result.nextCommands;
  out["notes"] = result.notes;
  return out;
}

// Can be called again after a fact has changed, as each derived member is rebuilt.
void JudgeEnvironment(EnvironmentResult& result) {
  result.gates = Gates(result);
  result.blockingIssues.clear();
  for (const auto& gate : result.gates) {
    // A missing configuration file, for example, gives "project_config: missing". This loop reads
    // result.gates, so the gates must be set first.
    if (gate.blocking) result.blockingIssues.push_back(gate.name + ": " + gate.status);
  }
  result.status = OverallStatus(result);
  result.nextCommands = NextCommands(result);
  result.notes.assign(std::begin(kNotes), std::end(kNotes));
}

// The facts do not depend on one another, but JudgeEnvironment reads them all and so has to run
// last. `base_url` goes both to the configuration facts and to the probe.
EnvironmentResult BuildEnvironmentResult(std::string_view project, std::string_view base_url,
                                         const std::string& cwd, std::chrono::milliseconds probe_limit) {
  EnvironmentResult result;
  result.project = project;
  result.captureSources = planning::CaptureSourceSummaryFor(project, packet::BuildPacket(project, cwd), cwd);
  result.completionAudit = EnvironmentAuditFor(project, cwd);
  result.config = EnvironmentConfigFor(project, base_url, cwd);
  result.metadataService = EndpointHealth(base_url, probe_limit);
  result.metadataServiceDatasource = evidence::DatasourceReadinessFor();
  JudgeEnvironment(result);
  return result;
}

}  // namespace vellora::livereplay::environment
