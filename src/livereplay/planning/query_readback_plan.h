// The query-readback capture plan: the query-readback items of the source checklist, one per
// mirrored "query-readback.json" capture source, each turned into a capture request with the
// readback commands to run, the pending artifact shape to fill and the commands that check, batch
// and import the finished source. Read-only: it calls no service, writes no file and marks
// nothing passed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/stages.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/source_scan_head.h"

namespace vellora::livereplay::planning {

inline constexpr std::string_view kQueryReadbackCapturePlanMode =
    contract::ScanWord(contract::Stage::kQueryReadbackCapturePlan);

// JSON in field order; the four counts are over the returned requests only, and `limit` is the
// parsed limit only when paging was asked for, else 0.
struct QueryReadbackCaptureTotals {
  int64_t queryReadbackSources = 0;
  int64_t totalQueryReadbackSources = 0;
  int64_t returnedQueryReadbackSources = 0;
  int64_t offset = 0;
  int64_t limit = 0;
  int64_t omittedQueryReadbackSources = 0;
  int64_t domainOperations = 0;
  int64_t requiredTables = 0;
  int64_t expectations = 0;
};

nlohmann::ordered_json ToJSON(const QueryReadbackCaptureTotals& totals);

// One capture request. JSON in field order; requiredTables, queryReadbackExpectations,
// missingEvidenceSections and scannerCommand left out when empty; requiredEvidenceSections always.
struct QueryReadbackCaptureItem {
  std::string domain;
  std::string operation;
  std::string sourcePath;
  std::string targetPath;
  std::string sourceReadiness;
  contract::StringList requiredTables;
  contract::StringList queryReadbackExpectations;
  contract::StringList requiredEvidenceSections;
  contract::StringList missingEvidenceSections;
  nlohmann::json captureArtifactShape;
  std::string scannerCommand;
  contract::StringList recommendedReadbackCommands;
  std::string postCaptureCheckCommand;
  std::string completeWorklistCommand;
  std::string dryRunImportCommand;
  std::string approvedImportCommand;
};

nlohmann::ordered_json ToJSON(const QueryReadbackCaptureItem& item);

// JSON in field order; sourceReadiness left out when empty.
struct QueryReadbackOperator {
  std::string purpose;
  int64_t queryReadbackSources = 0;
  std::string sourceReadiness;
  std::string recommendedBatchCommand;
  std::string savePlanCommand;
  std::string postCaptureCheckCommand;
  std::string dryRunImportCommand;
  std::string approvedImportCommand;
  std::string completionAuditCommand;
};

nlohmann::ordered_json ToJSON(const QueryReadbackOperator& packet);

// JSON in field order; filters left out when absent; captureRequests always an array.
struct QueryReadbackCapturePlanResult : SourceScanHead {
  QueryReadbackCapturePlanResult() : SourceScanHead(kQueryReadbackCapturePlanMode, kSourceChecklistMode) {}

  int64_t queryReadbackSources = 0;
  int64_t totalQueryReadbackSources = 0;
  int64_t returnedQueryReadbackSources = 0;
  int64_t omittedQueryReadbackSources = 0;
  QueryReadbackCaptureTotals totals;
  std::vector<QueryReadbackCaptureItem> captureRequests;
  QueryReadbackOperator operatorPacket;
  contract::StringList stopConditions;
  contract::StringList nextSteps;
};

nlohmann::ordered_json ToJSON(const QueryReadbackCapturePlanResult& result);

// The plan for `project` (printed as given; files read against `cwd`). `manifestPath` blank lets
// a first argument that is not an option name the manifest. Throws the option parser's errors
// and the source checklist's, unchanged.
QueryReadbackCapturePlanResult BuildQueryReadbackCapturePlanResult(std::string_view project,
                                                                   std::string_view manifest_path,
                                                                   const std::vector<std::string>& args,
                                                                   const std::string& cwd = "");

// The plan for words already parsed (`parsed.manifestPath` trimmed, as ParseGapArgs leaves it);
// `explicitPaging` as QueryReadbackCapturePlanPagingExplicit says of the words. Throws the source
// checklist's errors.
QueryReadbackCapturePlanResult BuildQueryReadbackCapturePlanResult(std::string_view project,
                                                                   const ParsedGapArgs& parsed,
                                                                   bool explicitPaging,
                                                                   const std::string& cwd = "");

// True when an argument, trimmed and lower-cased, is "--offset" or "--limit" or starts with
// "--offset=" or "--limit=".
bool QueryReadbackCapturePlanPagingExplicit(const std::vector<std::string>& args);

// "vellora scan vador P setup-svc-live-replay-query-readback-capture-plan M" and the option words
// without the batch, the default page left out; every value quoted. The plan's options always set
// the readiness, so the line always spells it.
std::string QueryReadbackCapturePlanCommand(std::string_view project, std::string_view manifest_path,
                                            const GapOptions& options);

// project/outputs/setup-svc-live-replay/query-readback-capture-plan[-domain][-operation]
// -readiness-R[-offset-O-limit-L].json, each part a filename token.
std::string QueryReadbackCapturePlanSuggestedPath(std::string_view project, const GapOptions& options);

// The worklist command of the complete query-readback batch of one domain and operation.
std::string QueryReadbackCompleteWorklistCommand(std::string_view project, std::string_view manifest_path,
                                                 std::string_view domain, std::string_view operation);

// The standard-catalog and field-map scans, then the one-item capture plan of the domain and
// operation when both are set.
contract::StringList QueryReadbackRecommendedCommands(std::string_view project, std::string_view domain,
                                                      std::string_view operation);

struct QueryReadbackCaptureStats {
  int64_t domainOperations = 0;
  int64_t requiredTables = 0;
  int64_t expectations = 0;
};

// Distinct domain/operation pairs (both set), table names (trimmed, lower-cased) and expectation
// names (trimmed); blanks ignored.
QueryReadbackCaptureStats QueryReadbackCaptureStatsFor(const std::vector<QueryReadbackCaptureItem>& requests);

// The pending thirteen-key shape; `project` is the project identity. Copied lists stay as given
// (blanks included); rows and checks only for non-blank names.
nlohmann::json QueryReadbackArtifactShape(std::string_view project, std::string_view domain,
                                          std::string_view operation,
                                          const contract::StringList& required_tables,
                                          const contract::StringList& expectations);

}  // namespace vellora::livereplay::planning
