// The collection plan of the gap report: once every operation is judged, each evidence file
// becomes passed, failed, missing or pending work; the plan counts them by type and by evidence
// section, lists the filtered page of actionable artifacts with everything needed to capture or
// repair each one, prints page and queue commands, and closes with the runbook from evidence
// collection to the final audits. Reads artifact files (for their sections); writes nothing and
// never fails.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/fixtures/capture_task.h"
#include "livereplay/planning/options.h"
#include "livereplay/planning/queues.h"

namespace vellora::livereplay::planning {

struct GapResult;
struct GapOperation;

// JSON: artifactType, total, pending, missing, failed, passed.
struct ArtifactTypeCollection {
  std::string artifactType;
  int64_t total = 0;
  int64_t pending = 0;
  int64_t missing = 0;
  int64_t failed = 0;
  int64_t passed = 0;
};

nlohmann::ordered_json ToJSON(const ArtifactTypeCollection& counts);

// One actionable artifact; JSON in field order, evidenceSectionStatuses and the three catalog
// lists left out when empty.
struct ArtifactCollectionAction {
  std::string domain;
  std::string operation;
  std::string artifactType;
  std::string path;
  std::string status;  // "failed", "missing" or "pending"
  std::string nextAction;
  std::string requiredShapeKey;
  std::string manifestStatusField;
  contract::StringList requiredEvidenceSections;
  std::vector<evidence::EvidenceSectionStatus> evidenceSectionStatuses;
  contract::StringList replacementChecklist;
  contract::StringList requiredTables;
  contract::StringList runtimeEffects;             // setup-svc and metadata-service only
  contract::StringList queryReadbackExpectations;  // query-readback only
  fixtures::ArtifactCaptureTask captureTask;
};

nlohmann::ordered_json ToJSON(const ArtifactCollectionAction& action);

// JSON: step, status, then commands and notes when not empty.
struct CollectionPlanRunbookStep {
  std::string step;
  std::string status;
  contract::StringList commands;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const CollectionPlanRunbookStep& step);

// JSON in field order; artifactTypes null when there is no artifact; evidenceSections,
// missingSectionQueues, nextArtifacts, filters and runbook left out when empty or absent.
struct CollectionPlan {
  std::string status;
  int64_t totalArtifacts = 0;
  int64_t pendingArtifacts = 0;
  int64_t missingArtifacts = 0;
  int64_t failedArtifacts = 0;
  int64_t passedArtifacts = 0;
  int64_t queryReadbackArtifacts = 0;
  std::vector<ArtifactTypeCollection> artifactTypes;
  std::vector<EvidenceSectionSummary> evidenceSections;
  std::vector<EvidenceSectionQueue> missingSectionQueues;
  std::vector<ArtifactCollectionAction> nextArtifacts;
  int64_t nextArtifactOffset = 0;
  int64_t nextArtifactLimit = 0;
  int64_t totalNextArtifacts = 0;
  int64_t omittedNextArtifacts = 0;
  std::optional<CollectionPlanFilters> filters;
  CollectionPlanPageCommands pageCommands;
  std::vector<CollectionPlanRunbookStep> runbook;
  contract::StringList recommendedOrder;
  contract::StringList notes;
};

nlohmann::ordered_json ToJSON(const CollectionPlan& plan);

// Sets `report.collectionPlan` from its project, manifest path, domains, totals and next
// commands. Every artifact is counted whatever the filters; the filters and paging choose only
// nextArtifacts. `cwd` resolves a relative project for reading.
void FinalizeCollectionPlan(GapResult& report, const GapOptions& options, const std::string& cwd = "");

// The nextArtifacts FinalizeCollectionPlan would give the report under `options`, without the rest
// of the plan: for a report already finalized under other options.
std::vector<ArtifactCollectionAction> CollectionPlanActions(const GapResult& report,
                                                            const GapOptions& options,
                                                            const std::string& cwd = "");

// "failed", "missing", "pending" or "passed": an entry of the failed, then missing, then pending
// list naming the path (holding it, or its contract form, as a substring), else by the
// operation's status.
std::string CollectionArtifactStatus(std::string_view path, const GapOperation& gap);

// repair_<type>_artifact, collect_<type>_artifact (generate_normalized_diff for a diff or an
// operation waiting for its diff), replace_pending_<type>_artifact; the operation's own next
// action for any other status.
std::string CollectionNextAction(std::string_view status, std::string_view artifact_type,
                                 std::string_view operation_next_action);

// The action of one artifact. `sectionStatuses` are the artifact's, already read; the capture
// task names the project's default manifest.
ArtifactCollectionAction CollectionAction(std::string_view project, std::string_view domain,
                                          std::string_view artifact_type, std::string_view path,
                                          const std::map<std::string, contract::Domain>& domains,
                                          const GapOperation& gap, std::string_view status,
                                          std::vector<evidence::EvidenceSectionStatus> section_statuses);

// At most 20 non-blank batch commands of the queues, queue by queue.
contract::StringList CollectionPlanRunbookEvidenceCommands(const std::vector<EvidenceSectionQueue>& queues);

// The runbook steps, blank commands dropped.
std::vector<CollectionPlanRunbookStep> CollectionPlanRunbook(const GapResult& report,
                                                             const CollectionPlan& plan);

}  // namespace vellora::livereplay::planning
