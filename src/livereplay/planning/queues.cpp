/*
 * Turns counts of present and missing evidence sections into ordered summaries, queues of missing
 * work and ready-to-run page commands. EvidenceSectionTallyAdd fills a tally, the two summary
 * builders walk it in type and section order, and EvidenceSectionQueues sizes and sorts batches
 * from the resulting summaries. A summary with gaps carries both its command text and the inputs
 * that text was built from, so batches are normally rendered again from those inputs. A second
 * path edits the command text itself and serves summaries that carry a command but no origin. The
 * callers hold the tally and the results, and no state is kept between calls.
 */
#include "livereplay/planning/queues.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "base/strconv.h"
#include "base/unicode.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/saturating.h"
#include "livereplay/contract/stages.h"
#include "livereplay/evidence/sections.h"

namespace vellora::livereplay::planning {
namespace {

using nlohmann::ordered_json;
using Summary = EvidenceSectionSummary;
using Queue = EvidenceSectionQueue;

struct ShapeKeyRow {
  std::string_view type;
  std::string_view key;
};

constexpr ShapeKeyRow kShapeKeys[] = {
    {"setup-svc", "requiredSnapshotShape"},      {"metadata-service", "requiredSnapshotShape"},
    {"query-readback", "requiredReadbackShape"}, {"normalized-diff", "requiredDiffShape"},
    {"cleanup", "requiredCleanupShape"},
};

// The summary's position in the type order; -1 when it is not there.
int64_t TypePosition(const contract::StringList& type_order, std::string_view type) {
  auto it = std::find(type_order.begin(), type_order.end(), type);
  return it == type_order.end() ? -1 : it - type_order.begin();
}

// A section the type does not require gets 1000, which places it after the required ones when
// queues are sorted.
int64_t SectionPosition(std::string_view type, std::string_view section) {
  const contract::StringList sections = evidence::RequiredEvidenceSections(type);
  auto it = std::find(sections.begin(), sections.end(), section);
  return it == sections.end() ? kUnknownSectionPosition : it - sections.begin();
}

// Each step returns only when the two queues differ on it, so a later key matters only on a tie,
// and two equal queues compare false both ways, as the sort requires. A queue missing 7 files
// comes before one missing 3 whatever their types are.
bool QueueBefore(const Queue& a, const Queue& b, const contract::StringList& type_order) {
  if (a.missing != b.missing) return a.missing > b.missing;
  const int64_t ta = TypePosition(type_order, a.artifactType);
  const int64_t tb = TypePosition(type_order, b.artifactType);
  // Position -1 would otherwise sort a type outside the order ahead of the listed ones. Past this
  // line both types are listed or neither is.
  if ((ta >= 0) != (tb >= 0)) return ta >= 0;
  // Testing ta alone is enough here because tb has the same sign. Two unlisted types both have -1
  // and fall through to the text comparison.
  if (ta >= 0 && ta != tb) return ta < tb;
  if (a.artifactType != b.artifactType) return a.artifactType < b.artifactType;
  const int64_t sa = SectionPosition(a.artifactType, a.section);
  const int64_t sb = SectionPosition(b.artifactType, b.section);
  if (sa != sb) return sa < sb;
  // Reached with different sections only when both are unknown and so share the same position;
  // their text then settles the order.
  return a.section < b.section;
}

// The options copy a queue command lists: the summary's type and section, missing files only,
// from the first page.
GapOptions QueueOptions(const Summary& summary, GapOptions options) {
  // Type, section, section status and offset replace whatever the caller filtered on, while the
  // domain, operation and source filters stay as passed.
  options.artifactType = contract::NormalizeArtifactType(summary.artifactType);
  options.evidenceSection = summary.section;
  options.sectionStatus = "missing";
  options.offset = 0;
  // Keeps the limit of a stored origin above 0, which EvidenceSectionQueues checks before it
  // divides by it and rebuilds commands from it.
  if (options.limit <= 0) options.limit = kDefaultPageSize;
  return options;
}

Summary WithQueue(PageKind kind, std::string_view next_action, std::string_view project,
                  std::string_view manifest_path, Summary summary, const GapOptions& options) {
  // With nothing missing the summary goes back as it came, including any action or command it
  // already held.
  if (summary.missing <= 0) return summary;
  QueueOrigin origin{kind, std::string(project), std::string(manifest_path), QueueOptions(summary, options)};
  summary.nextAction = next_action;
  // The command has to be rendered before the next line moves the origin into the summary.
  summary.queueCommand = PageCommand(origin, 0);
  summary.queueOrigin = std::move(origin);
  return summary;
}

// The counted pairs in output order, before any queue step.
std::vector<Summary> OrderedSummaries(const EvidenceSectionTally& tally,
                                      const contract::StringList& type_order) {
  // A type appears in the tally once per section, so the set reduces it to one entry and also
  // gives the sorted order for types outside type_order.
  std::set<std::string> extra;
  for (const auto& [key, summary] : tally) {
    if (TypePosition(type_order, summary.artifactType) < 0) extra.insert(summary.artifactType);
  }
  contract::StringList types = type_order;
  types.insert(types.end(), extra.begin(), extra.end());
  std::vector<Summary> out;
  // The output follows this list and not the map, whose keys sort as text and would put cleanup
  // before setup-svc. Pairs that were never counted are skipped and do not appear as zero rows.
  for (const std::string& type : types) {
    for (const std::string& section : evidence::RequiredEvidenceSections(type)) {
      auto found = tally.find(EvidenceSectionTallyKey(type, section));
      if (found != tally.end()) out.push_back(found->second);
    }
  }
  return out;
}

// The other command builders here end in this overload. The offset is a separate argument and
// o.offset is not read, so one set of options can serve any number of pages.
std::string PageCommand(PageKind kind, std::string_view project, std::string_view manifest_path,
                        int64_t offset, const GapOptions& o) {
  const bool collection = kind == PageKind::kCollectionPlan;
  contract::ShellCommand command("vellora");
  command.Word("scan").Word("vador").Path(project);
  command.Word(collection ? contract::ScanWord(contract::Stage::kGaps)
                          : contract::ScanWord(contract::Stage::kCapturePlan));
  command.Path(manifest_path);
  // The array points into o, so no filter text is copied. A null pointer marks a filter that the
  // chosen kind does not take, and an empty string one that is not set; both are left out of the
  // command.
  const std::array<std::pair<std::string_view, const std::string*>, 8> filters = {{
      {"--domain", &o.domain},
      {"--operation", &o.operation},
      {"--artifact-type", &o.artifactType},
      {"--status", collection ? &o.status : nullptr},
      {"--evidence-section", &o.evidenceSection},
      {"--section-status", &o.sectionStatus},
      {"--source-status", &o.sourceStatus},
      {"--source-readiness", &o.sourceReadiness},
  }};
  for (const auto& [name, value] : filters) {
    if (value != nullptr && !value->empty()) command.Option(name, *value);
  }
  // Offset and limit are printed even when they are 0, unlike the filters above. Offset 50 with
  // limit 25 ends the command in --offset 50 --limit 25.
  command.Word("--offset").Word(base::Itoa(offset)).Word("--limit").Word(base::Itoa(o.limit));
  return command.Text();
}

// With total 60 and limit 25, offset 25 gives next 50 and previous 0. At offset 50 the next start
// would be 75, which is not below 60, so nextPage stays empty and previous is 25.
CollectionPlanPageCommands PageCommandsFor(PageKind kind, std::string_view project,
                                           std::string_view manifest_path, int64_t total,
                                           const GapOptions& o) {
  CollectionPlanPageCommands out;
  out.currentPage = PageCommand(kind, project, manifest_path, o.offset, o);
  // A sum that wrapped to a negative number would pass the test against total and yield a bogus
  // next page; a saturated one cannot be below total.
  const int64_t next = contract::SaturatingAdd(o.offset, o.limit);
  if (o.limit > 0 && next < total) out.nextPage = PageCommand(kind, project, manifest_path, next, o);
  if (o.offset > 0) {
    // Stops at the first page when the offset is smaller than a page: offset 10 with limit 25 goes
    // back to 0, not to -15.
    const int64_t previous = o.limit > 0 && o.limit < o.offset ? o.offset - o.limit : 0;
    out.previousPage = PageCommand(kind, project, manifest_path, previous, o);
  }
  return out;
}

contract::StringList BatchCommandsFromOrigin(const QueueOrigin& origin, int64_t page_size,
                                             int64_t batch_count) {
  contract::StringList out;
  QueueOrigin page = origin;
  // The printed limit must equal the step between offsets, or consecutive batches would overlap or
  // skip files. The change is made on a copy, so the summary's origin stays as it was.
  page.options.limit = page_size;
  const int64_t count = std::min(batch_count, kMaxBatchCommands);
  // A page size of 25 and three batches give offsets 0, 25 and 50. A batch count of 0 or less
  // never enters the loop.
  for (int64_t i = 0; i < count; ++i) out.push_back(PageCommand(page, contract::SaturatingMul(i, page_size)));
  return out;
}

}  // namespace

std::string RequiredShapeKey(std::string_view type) {
  for (const ShapeKeyRow& row : kShapeKeys) {
    if (row.type == type) return std::string(row.key);
  }
  return "";
}

contract::StringList ArtifactTypeOrder() {
  return {"setup-svc", "metadata-service", "query-readback", "normalized-diff", "cleanup"};
}

ordered_json ToJSON(const EvidenceSectionSummary& s) {
  ordered_json out{{"artifactType", s.artifactType},
                   {"section", s.section},
                   {"total", s.total},
                   {"present", s.present},
                   {"missing", s.missing}};
  if (!s.nextAction.empty()) out["nextAction"] = s.nextAction;
  if (!s.queueCommand.empty()) out["queueCommand"] = s.queueCommand;
  return out;
}

ordered_json ToJSON(const EvidenceSectionQueue& q) {
  ordered_json out{{"artifactType", q.artifactType},
                   {"section", q.section},
                   {"missing", q.missing},
                   {"requiredShapeKey", q.requiredShapeKey},
                   {"manifestStatusField", q.manifestStatusField},
                   {"pageSize", q.pageSize},
                   {"batchCount", q.batchCount},
                   {"queueCommand", q.queueCommand}};
  if (!q.batchCommands.empty()) out["batchCommands"] = q.batchCommands;
  if (q.omittedBatchCommands != 0) out["omittedBatchCommands"] = q.omittedBatchCommands;
  return out;
}

ordered_json ToJSON(const CollectionPlanPageCommands& c) {
  ordered_json out{{"currentPage", c.currentPage}};
  if (!c.nextPage.empty()) out["nextPage"] = c.nextPage;
  if (!c.previousPage.empty()) out["previousPage"] = c.previousPage;
  return out;
}

std::string EvidenceSectionTallyKey(std::string_view artifact_type, std::string_view section) {
  std::string key(artifact_type);
  // The separator is appended as a character because the literal "\0" would append nothing.
  // Without it, type "ab" with section "c" and type "a" with section "bc" would share one entry.
  key += '\0';
  key += section;
  return key;
}

void EvidenceSectionTallyAdd(EvidenceSectionTally& tally, std::string_view artifact_type,
                             std::string_view section, bool present) {
  // A new entry starts with all counters at 0; an existing one is returned untouched and only
  // counted up below.
  auto [it, made] = tally.try_emplace(EvidenceSectionTallyKey(artifact_type, section));
  Summary& s = it->second;
  // The names are stored in the entry because OrderedSummaries reads the type from there and does
  // not split the key.
  if (made) {
    s.artifactType = artifact_type;
    s.section = section;
  }
  s.total = contract::SaturatingAdd(s.total, 1);
  // Exactly one of the two counters moves with each total, so present plus missing equals total
  // until a counter saturates.
  int64_t& counter = present ? s.present : s.missing;
  counter = contract::SaturatingAdd(counter, 1);
}

std::vector<Summary> EvidenceSectionSummaries(const EvidenceSectionTally& tally,
                                              const contract::StringList& type_order,
                                              std::string_view project, std::string_view manifest_path,
                                              const GapOptions& options) {
  std::vector<Summary> out = OrderedSummaries(tally, type_order);
  for (Summary& s : out) s = EvidenceSectionSummaryWithQueue(project, manifest_path, s, options);
  return out;
}

Summary EvidenceSectionSummaryWithQueue(std::string_view project, std::string_view manifest_path,
                                        Summary summary, const GapOptions& options) {
  return WithQueue(PageKind::kCollectionPlan, "collect_missing_evidence_section", project, manifest_path,
                   std::move(summary), options);
}

std::vector<Summary> CapturePlanEvidenceSectionSummaries(const EvidenceSectionTally& tally,
                                                         const contract::StringList& type_order,
                                                         std::string_view project,
                                                         std::string_view manifest_path,
                                                         const GapOptions& options) {
  std::vector<Summary> out = OrderedSummaries(tally, type_order);
  for (Summary& s : out) {
    // The summary is moved into a by-value parameter before the result is assigned back, so the
    // emptied element is refilled at once.
    s = WithQueue(PageKind::kCapturePlan, "capture_missing_source_evidence_section", project, manifest_path,
                  std::move(s), options);
  }
  return out;
}

std::vector<Queue> EvidenceSectionQueues(const std::vector<Summary>& summaries,
                                         const contract::StringList& type_order) {
  std::vector<Queue> out;
  for (const Summary& s : summaries) {
    // A command of blanks only counts as no command, and such a summary yields no queue even
    // though files are missing.
    if (s.missing <= 0 || base::TrimSpace(s.queueCommand).empty()) continue;
    Queue q;
    q.artifactType = s.artifactType;
    q.section = s.section;
    q.missing = s.missing;
    q.requiredShapeKey = RequiredShapeKey(s.artifactType);
    q.manifestStatusField = evidence::ManifestStatusField(s.artifactType);
    q.queueCommand = s.queueCommand;
    // Either branch gives a page size above 0: the origin's limit is tested here, and the text
    // search falls back to the default. The division and remainder below depend on that.
    if (s.queueOrigin && s.queueOrigin->options.limit > 0) {
      q.pageSize = s.queueOrigin->options.limit;
    } else {
      q.pageSize = EvidenceSectionQueuePageSize(s.queueCommand);
    }
    // Rounded up without forming missing + pageSize - 1, which could overflow.
    q.batchCount = s.missing / q.pageSize + (s.missing % q.pageSize != 0 ? 1 : 0);
    // Uses the same condition as the page size above, so offsets and page size come from the same
    // source, either the origin or the command text.
    q.batchCommands = s.queueOrigin && s.queueOrigin->options.limit > 0
                          ? BatchCommandsFromOrigin(*s.queueOrigin, q.pageSize, q.batchCount)
                          : EvidenceSectionQueueBatchCommands(s.queueCommand, q.pageSize, q.batchCount);
    // With 260 files missing and 25 per page there are 11 batches: 10 get a command and 1 is
    // reported as omitted.
    q.omittedBatchCommands =
        std::max<int64_t>(0, q.batchCount - static_cast<int64_t>(q.batchCommands.size()));
    out.push_back(std::move(q));
  }
  // Queues that tie on every key keep the order of their summaries.
  std::stable_sort(out.begin(), out.end(),
                   [&](const Queue& a, const Queue& b) { return QueueBefore(a, b, type_order); });
  return out;
}

int64_t EvidenceSectionQueuePageSize(std::string_view command) {
  const contract::StringList words = base::Fields(command);
  // Comparing i + 1 with the size keeps words[i + 1] in range, and an empty list ends the loop at
  // once, where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] != "--limit") continue;
    try {
      // A value that is not a number or not above 0 does not end the search, so "--limit 0 --limit
      // 40" gives 40.
      int64_t value = base::ParseInt(words[i + 1], 10, 64);
      if (value > 0) return value;
    } catch (const base::NumError&) {
    }
  }
  return kDefaultPageSize;
}

std::string EvidenceSectionQueueCommandWithOffset(std::string_view command, int64_t offset) {
  contract::StringList words = base::Fields(command);
  // Only the first match is changed. With offset 50, "--offset 25 --limit 25" becomes "--offset 50
  // --limit 25".
  auto it = std::find(words.begin(), words.end(), "--offset");
  if (it != words.end() && it + 1 != words.end()) {
    *(it + 1) = base::Itoa(offset);
  } else {
    words.insert(words.end(), {"--offset", base::Itoa(offset)});
  }
  return fmt::format("{}", fmt::join(words, " "));
}

contract::StringList EvidenceSectionQueueBatchCommands(std::string_view command, int64_t page_size,
                                                       int64_t batch_count) {
  contract::StringList out;
  // A step of 0 would put every batch at offset 0 and list the same page again and again.
  if (page_size <= 0) page_size = kDefaultPageSize;
  const int64_t count = std::min(batch_count, kMaxBatchCommands);
  for (int64_t i = 0; i < count; ++i) {
    // Each command is made from the original text, not from the previous batch's command.
    out.push_back(EvidenceSectionQueueCommandWithOffset(command, contract::SaturatingMul(i, page_size)));
  }
  return out;
}

// The offset stored in origin.options is ignored in favour of the argument, which lets batches
// share one origin.
std::string PageCommand(const QueueOrigin& origin, int64_t offset) {
  return PageCommand(origin.kind, origin.project, origin.manifestPath, offset, origin.options);
}

CollectionPlanPageCommands CollectionPlanPageCommandsFor(std::string_view project,
                                                         std::string_view manifest_path, int64_t total,
                                                         const GapOptions& options) {
  return PageCommandsFor(PageKind::kCollectionPlan, project, manifest_path, total, options);
}

// Pages exactly as the collection plan does, but a status set in the options does not show in
// these commands.
CollectionPlanPageCommands CapturePlanPageCommandsFor(std::string_view project,
                                                      std::string_view manifest_path, int64_t total,
                                                      const GapOptions& options) {
  return PageCommandsFor(PageKind::kCapturePlan, project, manifest_path, total, options);
}

}  // namespace vellora::livereplay::planning
