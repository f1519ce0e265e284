/*
 * Carries the capture stages' traffic with the metadata service and the common frame of their
 * results. A stage opens with the approval check, the datasource gate when it executes, and the
 * search for records; a refusal on the way is recorded in the head's status and the blocking
 * issues. Requests are buffered whole before they are parsed, and artifacts go out through the
 * tree writer. The closing helpers write the fields and command lines that end a stage's report.
 */
#include "livereplay/capture/service.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "base/ascii.h"
#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/capture/records.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::capture {

std::string PlanPath(std::string_view plan_id) {
  // Trimming comes before escaping, or outer blanks would become part of the id. A slash inside
  // the id is escaped too: " p/1 " ends the path with "p%2F1".
  return std::string(kPlansPath) + "/" + base::PathEscape(base::TrimSpace(plan_id));
}

// The suffix is added after escaping, so its colon stays literal.
std::string PlanApplyPath(std::string_view plan_id) { return PlanPath(plan_id) + ":apply"; }

std::string OperationChangesPath(std::string_view operation_id) {
  return "/metadata/v1/operations/" + base::PathEscape(base::TrimSpace(operation_id)) + "/changes";
}

nlohmann::json FetchAnyJSON(metadata::Client& c, std::string_view method, std::string_view path,
                            const nlohmann::json* body) {
  const bool get = base::AsciiToLower(method) == "get";
  // MetadataService's scans only read, whatever their method.
  std::optional<httpclient::ScopedReads> reads;
  if (path.starts_with("/metadata/v1/scans")) reads.emplace();
  std::ostringstream buffer;
  // A GET drops `body` even when the caller passed one; another method is sent in the caller's
  // spelling.
  c.WriteJSON(buffer, get ? "GET" : std::string(method), std::string(path), get ? nullptr : body);
  return jsonx::Parse(buffer.str());
}

nlohmann::json FetchJSON(metadata::Client& c, std::string_view method, std::string_view path,
                         const nlohmann::json* body) {
  nlohmann::json value = FetchAnyJSON(c, method, path, body);
  // Callers look up keys in the answer, so an array or a scalar stops here instead of failing
  // later at a lookup.
  if (!value.is_object()) throw Error(jsonx::NotAnObjectText(value));
  return value;
}

void WriteJSONArtifact(const contract::TreeWriter& writer, std::string_view project, std::string_view path,
                       const nlohmann::json& value) {
  // The whole text exists before the writer is called, so a value that cannot be encoded leaves no
  // file behind.
  std::string text = jsonx::Marshal(value, jsonx::kIndented);
  writer.WriteFile(std::string(project), contract::ResolveEvidenceFile(project, path), text);
}

contract::StringList DatasourceGateIssues(const evidence::DatasourceReadiness& readiness) {
  contract::StringList issues;
  // The ready flag decides alone: when it is set, the missing names and the H2 mark are not looked
  // at.
  if (readiness.readyForRealDatasource) return issues;
  for (const std::string& name : readiness.missing)
    issues.push_back("metadataServiceDatasource: missing " + name);
  if (readiness.jdbcUrlLooksDefaultH2) {
    issues.push_back("metadataServiceDatasource: default H2 datasource is not valid live replay evidence");
  }
  // A datasource that is not ready must give at least one issue, because OpenCaptureStage tests
  // this list for emptiness and not the flag.
  if (issues.empty()) issues.push_back("metadataServiceDatasource: not ready for real datasource replay");
  return issues;
}

std::vector<const nlohmann::json*> CaptureRecordsOrBlock(const nlohmann::json& packet,
                                                         contract::ApplyHead& head,
                                                         contract::StringList& blocking_issues,
                                                         std::string_view missing_issue) {
  std::vector<const nlohmann::json*> records = SnapshotFromChangesItems(packet);
  if (records.empty()) {
    head.status = "blocked";
    // Appended, so issues the caller collected earlier stay, unlike at the datasource gate, which
    // replaces them.
    blocking_issues.emplace_back(missing_issue);
  }
  return records;
}

std::vector<const nlohmann::json*> OpenCaptureStage(contract::ApplyHead& head,
                                                    contract::StringList& blocking_issues,
                                                    const evidence::DatasourceReadiness& datasource,
                                                    const nlohmann::json& packet, std::string_view action,
                                                    std::string_view phrase, std::string_view missing_issue) {
  // Comes first because it throws: without the approval neither the head's status nor the issues
  // are changed by the steps below.
  head.RequireApproval(action, phrase);
  // A dry run skips the gate, so it can list a packet's records with no datasource ready.
  if (head.execute) {
    contract::StringList gate = DatasourceGateIssues(datasource);
    if (!gate.empty()) {
      head.status = "blocked_metadata_service_datasource";
      blocking_issues = std::move(gate);
      // The packet is not searched after a closed gate, so `missing_issue` is not reported with
      // it. The caller tells the two empty results apart by the head's status.
      return {};
    }
  }
  return CaptureRecordsOrBlock(packet, head, blocking_issues, missing_issue);
}

void WriteStageTail(nlohmann::ordered_json& out, const CaptureStageTail& tail,
                    nlohmann::ordered_json artifacts) {
  // Insertion order is the order in the report. Counts and nextCommands are written even when zero
  // or empty, so readers can rely on these keys.
  out["writtenFiles"] = tail.writtenFiles;
  out["passedArtifacts"] = tail.passedArtifacts;
  out["failedArtifacts"] = tail.failedArtifacts;
  if (!artifacts.empty()) out["artifacts"] = std::move(artifacts);
  if (!tail.blockingIssues.empty()) out["blockingIssues"] = tail.blockingIssues;
  if (!tail.warnings.empty()) out["warnings"] = tail.warnings;
  out["nextCommands"] = tail.nextCommands;
}

std::string ApprovedApplyCommand(std::string_view project, std::string_view mode, std::string_view argument,
                                 std::string_view phrase) {
  // The approval phrase is the last word, directly after its flag; a word added behind
  // `--approval` would take its place.
  return contract::ShellCommand("vellora apply vador")
      .Path(project)
      .Word(mode)
      .Word(argument)
      .Word("--execute --approval")
      .Word(phrase)
      .Text();
}

std::string ImportCommand(std::string_view project, bool approved, std::string_view input_file) {
  // The placeholder is handed over as the fallback for an empty `input_file`; the choice is made
  // by InputArgument.
  return contract::EvidenceImportCommand(project, contract::InputArgument(input_file, "<@complete-worklist.json>"),
                                         approved);
}

}  // namespace vellora::livereplay::capture
