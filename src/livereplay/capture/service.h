// What the MetadataService capture stages share around the service and their output: the
// endpoint paths they call, the one fetch whose answer must be a JSON object, the artifact
// writer (confined to the project), the datasource gate of an approved execute, and the texts
// of the copy-ready commands they print.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/safe_writer.h"
#include "livereplay/evidence/datasource_readiness.h"
#include "metadata/connection.h"

namespace vellora::livereplay::capture {

inline constexpr std::string_view kStandardCatalogPath = "/metadata/v1/scans/standard-catalog";
inline constexpr std::string_view kFieldMapPath = "/metadata/v1/scans/field-map";
inline constexpr std::string_view kPlansPath = "/metadata/v1/plans";

// "/metadata/v1/plans/" + the trimmed id escaped as one path segment: the plan read back.
std::string PlanPath(std::string_view plan_id);
// The same + ":apply".
std::string PlanApplyPath(std::string_view plan_id);
// "/metadata/v1/operations/" + the trimmed id escaped as one path segment + "/changes".
std::string OperationChangesPath(std::string_view operation_id);

// One request through WriteJSON into a buffer: "GET" in any letter case goes without a body,
// any other method with `body` (null when none). Gives the answer as a JSON object ({} for a
// blank answer). Throws the request's error unchanged, the reader's error for an answer that is
// not JSON, and "expected a JSON object, found ..." for another JSON value.
nlohmann::json FetchJSON(metadata::Client& c, std::string_view method, std::string_view path,
                         const nlohmann::json* body = nullptr);

// The same request, its answer read as any JSON value ({} for a blank answer).
nlohmann::json FetchAnyJSON(metadata::Client& c, std::string_view method, std::string_view path,
                            const nlohmann::json* body = nullptr);

// Writes `value` two-space-indented (keys ascending) with a trailing line feed at `path`
// (trimmed; relative paths joined to `project`): encoded first, then the folders (0755), then
// the file (0644, replaced atomically), through the tree's writer. Relative `project` is taken
// from the writer's working folder. Throws the encoding error before anything is made, "refusing
// to write <path>: outside <project>" for a target outside the project (lexically or through a
// symbolic link), or the file system's error.
void WriteJSONArtifact(const contract::TreeWriter& writer, std::string_view project, std::string_view path,
                       const nlohmann::json& value);

// The blocking issues of an approved execute whose datasource is not ready: one
// "metadataServiceDatasource: missing <name>" per missing variable, then the default-H2 issue
// when the URL looks like it, and "metadataServiceDatasource: not ready for real datasource
// replay" when neither applied. Empty when ready.
contract::StringList DatasourceGateIssues(const evidence::DatasourceReadiness& readiness);

// The packet's capture records (SnapshotFromChangesItems). When it holds none
// the stage is blocked: status "blocked" and `missingIssue` appended to the blocking issues.
std::vector<const nlohmann::json*> CaptureRecordsOrBlock(const nlohmann::json& packet,
                                                         contract::ApplyHead& head,
                                                         contract::StringList& blocking_issues,
                                                         std::string_view missing_issue);

// The opening of a MetadataService capture stage whose head is open: the approval refusal
// (throws "refusing to <action> without --approval <phrase>"), then for an execute the
// datasource gate (status "blocked_metadata_service_datasource", the blocking issues replaced by
// the gate's), then the packet's records as above. Returns the records; empty when blocked.
std::vector<const nlohmann::json*> OpenCaptureStage(contract::ApplyHead& head,
                                                    contract::StringList& blocking_issues,
                                                    const evidence::DatasourceReadiness& datasource,
                                                    const nlohmann::json& packet, std::string_view action,
                                                    std::string_view phrase, std::string_view missing_issue);

// What every capture stage result ends with, around the stage's own artifacts.
struct CaptureStageTail {
  int64_t writtenFiles = 0;
  int64_t passedArtifacts = 0;
  int64_t failedArtifacts = 0;
  contract::StringList blockingIssues;
  contract::StringList warnings;
  std::map<std::string, std::string> nextCommands;
};

// The tail: writtenFiles, passedArtifacts, failedArtifacts, artifacts (left out when empty),
// blockingIssues and warnings (left out when empty), nextCommands (keys ascending).
void WriteStageTail(nlohmann::ordered_json& out, const CaptureStageTail& tail,
                    nlohmann::ordered_json artifacts);

// Copy-ready command lines, the project through ShellPath and `argument` (a placeholder such as
// "<@packet.json>") as it stands:
// "vellora apply vador <project> <mode> <argument> --execute --approval <phrase>".
std::string ApprovedApplyCommand(std::string_view project, std::string_view mode, std::string_view argument,
                                 std::string_view phrase);
// The evidence import, as a dry run or approved, of the file the capture was given (`input_file`,
// as typed after "@"): the capture fills the sources its records name, so the same records import
// them. "<@complete-worklist.json>" only when the input came inline and there is no file to name.
std::string ImportCommand(std::string_view project, bool approved, std::string_view input_file);

}  // namespace vellora::livereplay::capture
