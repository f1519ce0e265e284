/*
 * Holds the steps that the live replay capture stages share: request paths, JSON fetches through
 * the client, artifact writing, the gates at the start of a stage, the closing fields of its JSON
 * result, and the command lines offered next. A stage hands over its head and issue list by
 * reference, and the datasource and record gates write their refusal there. An empty record list
 * therefore tells the stage to stop, with the reason already filled in. The fetch helpers report
 * trouble by throwing, so a caller that wants to carry on has to catch.
 */
#include "vador/livereplay/capture/service.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "base/ascii.h"
#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "vador/livereplay/capture/records.h"
#include "vador/livereplay/contract/command_line.h"
#include "vador/livereplay/contract/layout.h"
#include "vador/livereplay/contract/safe_writer.h"
#include "vador/livereplay/packet/apply_options.h"

namespace vellora::vador {

// The id is trimmed and then escaped; ":apply" is joined afterwards, so the escaping does not
// touch its colon.
std::string setupSvcLiveReplayPlanApplyPath(std::string_view planId) {
  return std::string(kSetupSvcLiveReplayPlansPath) + "/" + base::PathEscape(base::TrimSpace(planId)) +
         ":apply";
}

// A blank id would give "/metadata/v1/operations//changes";
// setupSvcLiveReplayFetchOperationChanges rejects one before it builds the path.
std::string setupSvcLiveReplayOperationChangesPath(std::string_view operationId) {
  return "/metadata/v1/operations/" + base::PathEscape(base::TrimSpace(operationId)) + "/changes";
}

nlohmann::json setupSvcLiveReplayFetchAnyJSON(client& c, std::string_view method, std::string_view path,
                                              const nlohmann::json* body) {
  // "get" in any casing goes out as "GET" and loses its body; another method is sent as spelled,
  // together with the body.
  const bool get = base::AsciiToLower(method) == "get";
  std::ostringstream buffer;
  c.writeJSON(buffer, get ? "GET" : std::string(method), std::string(path), get ? nullptr : body);
  return jsonx::Parse(buffer.str());
}

nlohmann::json setupSvcLiveReplayFetchJSON(client& c, std::string_view method, std::string_view path,
                                           const nlohmann::json* body) {
  nlohmann::json value = setupSvcLiveReplayFetchAnyJSON(c, method, path, body);
  // An array or a scalar parses well but is refused here, so callers can look up keys without
  // testing the type.
  if (!value.is_object()) throw Error(jsonx::NotAnObjectText(value));
  return value;
}

void writeJSONArtifact(std::string_view project, std::string_view path, const nlohmann::json& value,
                       const std::string& cwd) {
  // Marshalled before the write starts, so a value that cannot be turned into text throws while
  // the file is still untouched.
  std::string text = jsonx::Marshal(value, jsonx::kIndented);
  writeSetupSvcLiveReplayFile(std::string(project), setupSvcLiveReplayResolveEvidenceFile(project, path),
                              text, cwd);
}

StringList setupSvcLiveReplayDatasourceGateIssues(const setupSvcLiveReplayDatasourceReadiness& readiness) {
  StringList issues;
  // The ready flag decides alone: when it is set, missing names and the H2 flag are not looked at.
  if (readiness.readyForRealDatasource) return issues;
  for (const std::string& name : readiness.missing)
    issues.push_back("metadataServiceDatasource: missing " + name);
  if (readiness.jdbcUrlLooksDefaultH2) {
    issues.push_back("metadataServiceDatasource: default H2 datasource is not valid live replay evidence");
  }
  // Not ready, yet without a specific reason: the general line keeps the list non-empty, because
  // setupSvcLiveReplayOpenCaptureStage takes an empty list for an open gate.
  if (issues.empty()) issues.push_back("metadataServiceDatasource: not ready for real datasource replay");
  return issues;
}

std::vector<const nlohmann::json*> setupSvcLiveReplayCaptureRecordsOrBlock(const nlohmann::json& packet,
                                                                           setupSvcLiveReplayApplyHead& head,
                                                                           StringList& blockingIssues,
                                                                           std::string_view missingIssue) {
  std::vector<const nlohmann::json*> records = setupSvcLiveReplaySnapshotFromChangesItems(packet);
  if (records.empty()) {
    head.status = "blocked";
    blockingIssues.emplace_back(missingIssue);
  }
  return records;
}

// The gates run in the order approval, datasource, records. Only an executing run needs a real
// datasource, so a dry run goes straight on to the records.
std::vector<const nlohmann::json*> setupSvcLiveReplayOpenCaptureStage(
    setupSvcLiveReplayApplyHead& head, StringList& blockingIssues,
    const setupSvcLiveReplayDatasourceReadiness& datasource, const nlohmann::json& packet,
    std::string_view action, std::string_view phrase, std::string_view missingIssue) {
  head.RequireApproval(action, phrase);
  if (head.execute) {
    StringList gate = setupSvcLiveReplayDatasourceGateIssues(datasource);
    if (!gate.empty()) {
      head.status = "blocked_metadata_service_datasource";
      // Replaces whatever the list held, whereas the missing-records issue is appended to it.
      blockingIssues = std::move(gate);
      return {};
    }
  }
  return setupSvcLiveReplayCaptureRecordsOrBlock(packet, head, blockingIssues, missingIssue);
}

void setupSvcLiveReplayWriteStageTail(nlohmann::ordered_json& out,
                                      const setupSvcLiveReplayCaptureStageTail& tail,
                                      nlohmann::ordered_json artifacts) {
  out["writtenFiles"] = tail.writtenFiles;
  out["passedArtifacts"] = tail.passedArtifacts;
  out["failedArtifacts"] = tail.failedArtifacts;
  // Empty lists are left out, while the three counts and nextCommands are written even when zero
  // or empty, so a reader must take an absent list as an empty one.
  if (!artifacts.empty()) out["artifacts"] = std::move(artifacts);
  if (!tail.blockingIssues.empty()) out["blockingIssues"] = tail.blockingIssues;
  if (!tail.warnings.empty()) out["warnings"] = tail.warnings;
  out["nextCommands"] = tail.nextCommands;
}

// The phrase is the value of --approval, so no word may be put between those two.
std::string setupSvcLiveReplayApprovedApplyCommand(std::string_view project, std::string_view mode,
                                                   std::string_view argument, std::string_view phrase) {
  return ShellCommand("vellora apply vador")
      .Path(project)
      .Word(mode)
      .Word(argument)
      .Word("--execute --approval")
      .Word(phrase)
      .Text();
}

std::string setupSvcLiveReplayImportCommand(std::string_view project, bool approved) {
  constexpr std::string_view kMode = "setup-svc-live-replay-evidence-import";
  constexpr std::string_view kArgument = "<@complete-worklist.json>";
  if (approved) {
    return setupSvcLiveReplayApprovedApplyCommand(project, kMode, kArgument,
                                                  kSetupSvcLiveReplayEvidenceImportApprovalPhrase);
  }
  return ShellCommand("vellora apply vador")
      .Path(project)
      .Word(kMode)
      .Word(kArgument)
      .Word("--dry-run")
      .Text();
}

}  // namespace vellora::vador
