// The gap report: the read-only status view of an in-progress live replay evidence tree. For
// every catalog domain and operation it reads the manifest entry and each listed evidence file
// and says what is missing, pending or failed, what to do next and how far the tree is from
// strict verification; its collection plan turns that into per-artifact work. It accepts no
// evidence as verified and writes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/contract/parity_matrix.h"
#include "livereplay/contract/stages.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/planning/collection_plan.h"
#include "livereplay/planning/gap_commands.h"
#include "livereplay/planning/options.h"

namespace vellora::livereplay::planning {

inline constexpr std::string_view kGapMode = contract::ScanWord(contract::Stage::kGaps);

// JSON: operation, status, nextAction, the three evidence lists (left out when empty),
// evidenceFiles (always, [] when empty).
struct GapOperation {
  std::string operation;
  std::string status;
  std::string nextAction;
  contract::StringList missingEvidence;
  contract::StringList pendingEvidence;
  contract::StringList failedEvidence;
  contract::StringList evidenceFiles;
  // Never written: the evidence-section statuses of each listed file read while judging the
  // operation (by the listed path), so the collection plan reads no file twice.
  std::map<std::string, std::vector<evidence::EvidenceSectionStatus>> sectionStatuses;
};

struct GapDomain {
  std::string domain;
  std::string status;
  std::vector<GapOperation> operations;
};

struct GapTotals {
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t completeOperations = 0;
  int64_t missingOperations = 0;
  int64_t pendingOperations = 0;
  int64_t failedOperations = 0;
  int64_t readyForDiffOperations = 0;
  int64_t missingFiles = 0;
  int64_t pendingFiles = 0;
  int64_t failedArtifacts = 0;
};

// JSON in field order; contractVersion, contractFingerprint and blockingIssues left out when
// empty.
struct GapResult {
  std::string mode{kGapMode};
  std::string project;
  bool readOnly = true;
  std::string status;
  std::string manifestPath;
  std::string contractVersion;
  std::string contractFingerprint;
  contract::MatrixContract matrixContract;
  GapTotals totals;
  CollectionPlan collectionPlan;
  std::vector<GapDomain> domains;
  contract::StringList blockingIssues;
  GapCommands nextCommands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const GapOperation& operation);
nlohmann::ordered_json ToJSON(const GapDomain& domain);
nlohmann::ordered_json ToJSON(const GapTotals& totals);
nlohmann::ordered_json ToJSON(const GapResult& result);

// The report for `project` (as given; relative paths against `cwd`, the process's folder when
// empty). Throws only for the arguments: the option parser's errors, or "--source-status and
// --source-readiness are supported only by setup-svc-live-replay-capture-plan/worklist where
// documented". A missing or broken manifest is reported in the result.
GapResult BuildGapResult(std::string_view project, std::string_view manifest_path,
                         const std::vector<std::string>& args, const std::string& cwd = "");

// The report for options already parsed (`parsed.manifestPath` trimmed, as ParseGapArgs leaves
// it): what a sibling planning word calls. Throws only for the source filters, as above.
GapResult BuildGapResult(std::string_view project, const ParsedGapArgs& parsed, const std::string& cwd = "");

// Fills every catalog domain of a report whose manifest cannot be used: each operation
// "missing_manifest_operation" with its required fields as missing evidence, each domain
// "missing_manifest".
void PopulateMissingGapDomains(GapResult& result);

// The gap of one catalog operation against its manifest entry (nullptr when there is none):
// status fields, the file contract, and each expected file read and judged.
GapOperation BuildOperationGap(std::string_view project, std::string_view operation,
                               const nlohmann::json* manifest_operation, const contract::Domain& row,
                               const std::string& cwd = "");

// Both source types verified and neither source status field failed.
bool GapSourceReady(const std::set<std::string>& verified, const GapOperation& gap);

// The source is ready and the normalized diff is pending or missing.
bool GapNeedsNormalizedDiff(const std::set<std::string>& verified, const GapOperation& gap);

// The action of the first pending entry naming a status field; "replace_pending_artifacts".
std::string GapNextPendingAction(const contract::StringList& pending);

void AccumulateGapTotals(GapTotals& totals, const GapOperation& gap);

// The seven next commands for the project and the resolved manifest path, and the find-out of the
// applies an apply capture left unknown when there are any (read from `cwd`).
GapCommands GapNextCommands(std::string_view project, std::string_view manifest_path, const std::string& cwd = "");

}  // namespace vellora::livereplay::planning
