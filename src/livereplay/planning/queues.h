// Evidence-section summaries, missing-section queues and page commands of the planning results.
// The collection plan, the capture plan and the worklist count, per artifact type and section,
// how many artifact files hold the section; this turns those counts into summaries in a fixed
// order (each with a copy-ready command listing the files that lack the section), queues of the
// largest gaps first with at most ten batch commands, and the current, next and previous page
// commands. Nothing here touches a file or fails. Every value in a printed command is quoted by
// ShellPath; page and batch sums saturate instead of overflowing.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/planning/options.h"

namespace vellora::livereplay::planning {

inline constexpr int64_t kMaxBatchCommands = 10;
// The queue-order position of a section that is not among its type's required sections.
inline constexpr int64_t kUnknownSectionPosition = 1000;

// The type order every planning result uses.
contract::StringList ArtifactTypeOrder();

// The key naming the shape an artifact of `type` must prove, by the type exactly as written:
// "requiredSnapshotShape", "requiredReadbackShape", "requiredDiffShape", "requiredCleanupShape",
// or "" for any other text.
std::string RequiredShapeKey(std::string_view type);

// Which planning word a page command names.
enum class PageKind {
  kCollectionPlan,  // setup-svc-live-replay-gaps, with --status
  kCapturePlan,     // setup-svc-live-replay-capture-plan, without --status
};

// What a queue command was built from, so batch commands are rebuilt from the same inputs
// instead of being patched into the command text.
struct QueueOrigin {
  PageKind kind = PageKind::kCollectionPlan;
  std::string project;
  std::string manifestPath;
  GapOptions options;  // limit above 0
};

// JSON in field order; nextAction and queueCommand left out when empty. queueOrigin is set with
// queueCommand by the queue steps here and is never written; a caller that puts its own command
// in queueCommand clears it.
struct EvidenceSectionSummary {
  std::string artifactType;
  std::string section;
  int64_t total = 0;
  int64_t present = 0;
  int64_t missing = 0;
  std::string nextAction;
  std::string queueCommand;
  std::optional<QueueOrigin> queueOrigin;
};

nlohmann::ordered_json ToJSON(const EvidenceSectionSummary& summary);

// JSON in field order; batchCommands left out when empty, omittedBatchCommands when 0.
struct EvidenceSectionQueue {
  std::string artifactType;
  std::string section;
  int64_t missing = 0;
  std::string requiredShapeKey;
  std::string manifestStatusField;
  int64_t pageSize = 0;
  int64_t batchCount = 0;
  std::string queueCommand;
  contract::StringList batchCommands;
  int64_t omittedBatchCommands = 0;
};

nlohmann::ordered_json ToJSON(const EvidenceSectionQueue& queue);

// JSON: currentPage, then nextPage and previousPage when not empty.
struct CollectionPlanPageCommands {
  std::string currentPage;
  std::string nextPage;
  std::string previousPage;
};

nlohmann::ordered_json ToJSON(const CollectionPlanPageCommands& commands);

// The section tally: (artifact type, section) -> counters, keyed by the type, one NUL and the
// section.
using EvidenceSectionTally = std::map<std::string, EvidenceSectionSummary>;

std::string EvidenceSectionTallyKey(std::string_view artifact_type, std::string_view section);

// Counts one artifact file for (type, section): the entry is made on first sight.
void EvidenceSectionTallyAdd(EvidenceSectionTally& tally, std::string_view artifact_type,
                             std::string_view section, bool present);

// The counted (type, required section) pairs: the types of `typeOrder` first, then the other
// counted types sorted as text, each with its required sections in order. A counted section that
// is not required for its type is left out. Summaries with missing files carry the collection-plan
// queue command (the queue step).
std::vector<EvidenceSectionSummary> EvidenceSectionSummaries(const EvidenceSectionTally& tally,
                                                             const contract::StringList& type_order,
                                                             std::string_view project,
                                                             std::string_view manifest_path,
                                                             const GapOptions& options);

// `summary` with nextAction "collect_missing_evidence_section" and the collection-plan command
// listing the files lacking its section (first page; limit 25 when the options' is 0 or less)
// when it has missing files; otherwise unchanged.
EvidenceSectionSummary EvidenceSectionSummaryWithQueue(std::string_view project,
                                                       std::string_view manifest_path,
                                                       EvidenceSectionSummary summary,
                                                       const GapOptions& options);

// The summaries with the capture-plan command and "capture_missing_source_evidence_section".
std::vector<EvidenceSectionSummary> CapturePlanEvidenceSectionSummaries(
    const EvidenceSectionTally& tally, const contract::StringList& type_order, std::string_view project,
    std::string_view manifest_path, const GapOptions& options);

// One queue per summary with missing files and a queue command, largest gap first (then type
// order, type text, section position, section text; stable).
std::vector<EvidenceSectionQueue> EvidenceSectionQueues(const std::vector<EvidenceSectionSummary>& summaries,
                                                        const contract::StringList& type_order);

// The integer after the first "--limit" word that is followed by an integer above 0; 25 when
// there is none ("--limit=5" is not seen). For a command text whose origin is unknown.
int64_t EvidenceSectionQueuePageSize(std::string_view command);

// `command` with the word after its first "--offset" replaced by `offset`, or with "--offset"
// and `offset` appended; words re-joined with single blanks. For a command text whose origin is
// unknown.
std::string EvidenceSectionQueueCommandWithOffset(std::string_view command, int64_t offset);

// Up to ten commands of `command` at offsets 0, pageSize, 2 x pageSize ... (pageSize 25 when 0 or
// less); none when batchCount is 0 or less.
contract::StringList EvidenceSectionQueueBatchCommands(std::string_view command, int64_t page_size,
                                                       int64_t batch_count);

// "vellora scan vador P <word> M", the set filters (the collection plan's with --status, the
// capture plan's without; never source system or capture mode), "--offset" `offset` "--limit"
// the options' limit.
std::string PageCommand(const QueueOrigin& origin, int64_t offset);

// Current page at the options' offset; next page when the limit is above 0 and offset + limit is
// below `total`; previous page (offset - limit when 0 < limit < offset, else 0) when the offset is
// above 0.
CollectionPlanPageCommands CollectionPlanPageCommandsFor(std::string_view project,
                                                         std::string_view manifest_path, int64_t total,
                                                         const GapOptions& options);
CollectionPlanPageCommands CapturePlanPageCommandsFor(std::string_view project,
                                                      std::string_view manifest_path, int64_t total,
                                                      const GapOptions& options);

}  // namespace vellora::livereplay::planning
