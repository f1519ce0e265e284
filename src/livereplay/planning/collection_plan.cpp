/*
 * Turns a gap report into a plan of the evidence still to collect, replace or repair, with counts,
 * a page of next actions, queues of missing sections and a runbook. FinalizeCollectionPlan and
 * CollectionPlanActions both go through ForEachCollectionArtifact, which settles the status and
 * section flags of a file before their callbacks filter and page it, so both select the same files
 * for the same options. The plan is filled in dependency order: tallies feed section summaries,
 * summaries feed queues, and the runbook reads the queues, status and page commands. The finished
 * plan is moved into the report, and the ToJSON overloads shape it for output.
 */
#include "livereplay/planning/collection_plan.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/layout.h"
#include "livereplay/fixtures/artifact_template.h"
#include "livereplay/planning/gap_report.h"
#include "livereplay/planning/source_change.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::planning {
namespace {

using nlohmann::ordered_json;
using Plan = CollectionPlan;
using Step = CollectionPlanRunbookStep;

// Also the sign that the list was filled: the runbook compares the list's size with this same
// constant to decide whether to add the note about the full queues.
constexpr size_t kMaxRunbookCommands = 20;

constexpr std::string_view kPlanNotes[] = {
    "Collection plan is read-only and summarizes the current artifact files needed for strict evidence "
    "verification.",
    "Replace pending artifacts with real setup-svc, MetadataService, query/readback, normalized-diff, and "
    "cleanup "
    "proof before manifest sync or promotion.",
    "Query-readback artifacts are counted explicitly because read APIs are part of the parity contract, not "
    "optional smoke checks.",
    "Use --domain, --operation, --artifact-type, --status, --evidence-section, --section-status, --offset, "
    "and "
    "--limit to page through large live replay evidence work queues.",
};

// Joins the general notes only when the walk found at least one passed file overtaken by its
// source.
constexpr std::string_view kSupersededNote =
    "A passed artifact whose capture source was written after it and holds other structurally complete "
    "evidence is pending again: import that source (a --source-readiness complete worklist) or put the "
    "source back as it was imported.";

// The notes kN1 to kN7 follow the order of the runbook steps. Only kN2 has no step of its own: it
// joins kN1 when the command list is full.
constexpr std::string_view kN1 =
    "Replace pending or failed artifact files with real setup-svc, MetadataService, query/readback, "
    "normalized-diff, and cleanup proof before manifest sync.";
constexpr std::string_view kN2 =
    "Command list is bounded; continue with collectionPlan.missingSectionQueues[*].batchCommands and "
    "pageCommands for the full queue.";
constexpr std::string_view kN3 =
    "Run after setup-svc and MetadataService snapshot artifacts are real passed evidence.";
constexpr std::string_view kN4 =
    "Manifest sync derives operation status fields from artifact JSON files; strict evidence verification "
    "remains the gate.";
constexpr std::string_view kN5 =
    "This must pass before evidence bundle writing, promotion, or final completion audit.";
constexpr std::string_view kN6 =
    "Bundle writing is approval-gated and records current manifest/artifact SHA-256 coverage for promotion.";
constexpr std::string_view kN7 =
    "Promotion remains read-only until the separate matrix-promotion apply command is explicitly approved.";

// An empty cwd stands for the current directory.
std::string Absolute(std::string_view path, const std::string& cwd) {
  return base::AbsPath(path, cwd.empty() ? base::CurrentDir() : cwd);
}

// An empty list leaves no key behind, so readers of the JSON have to take an absent key as an
// empty list.
void PutList(ordered_json& out, std::string_view key, const contract::StringList& list) {
  if (!list.empty()) out[std::string(key)] = list;
}

// The ToJSON overload is chosen by the element type. An empty vector gives an empty array and not
// null, so callers that want the key left out test for emptiness first.
template <typename T>
ordered_json ListJSON(const std::vector<T>& items) {
  ordered_json out = ordered_json::array();
  for (const T& item : items) out.push_back(ToJSON(item));
  return out;
}

// Entries are searched as text, since the path may stand inside a longer message. An empty
// contract spelling has to be skipped: find() on an empty string succeeds in every entry, and
// every file would then count as named.
bool NamesPath(const contract::StringList& entries, std::string_view path, std::string_view contract) {
  for (const std::string& entry : entries) {
    if ((!contract.empty() && entry.find(contract) != std::string::npos) ||
        entry.find(path) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Moves the type's row and the plan's total together, so the per-type counters add up to the
// plan's. A status outside the three named ones counts as passed, and so each file lands in
// exactly one of the four counters.
void Count(ArtifactTypeCollection& counts, Plan& plan, std::string_view status) {
  if (status == "failed") {
    counts.failed++;
    plan.failedArtifacts++;
  } else if (status == "missing") {
    counts.missing++;
    plan.missingArtifacts++;
  } else if (status == "pending") {
    counts.pending++;
    plan.pendingArtifacts++;
  } else {
    counts.passed++;
    plan.passedArtifacts++;
  }
}

// The worst state present decides: 1 failed and 4 missing files give "repair_failed_artifacts",
// and the missing ones show only once nothing is failed. With no artifacts at all the counters are
// zero and the result is "complete".
std::string PlanStatus(const Plan& p) {
  if (p.failedArtifacts > 0) return "repair_failed_artifacts";
  if (p.missingArtifacts > 0) return "collect_missing_artifacts";
  if (p.pendingArtifacts > 0) return "replace_pending_artifacts";
  return "complete";
}

}  // namespace

ordered_json ToJSON(const ArtifactTypeCollection& c) {
  return ordered_json{{"artifactType", c.artifactType}, {"total", c.total},   {"pending", c.pending},
                      {"missing", c.missing},           {"failed", c.failed}, {"passed", c.passed}};
}

ordered_json ToJSON(const ArtifactCollectionAction& a) {
  ordered_json out{{"domain", a.domain},
                   {"operation", a.operation},
                   {"artifactType", a.artifactType},
                   {"path", a.path},
                   {"status", a.status},
                   {"nextAction", a.nextAction},
                   {"requiredShapeKey", a.requiredShapeKey},
                   {"manifestStatusField", a.manifestStatusField},
                   {"requiredEvidenceSections", a.requiredEvidenceSections}};
  if (!a.evidenceSectionStatuses.empty())
    out["evidenceSectionStatuses"] = ListJSON(a.evidenceSectionStatuses);
  // Written even when empty, unlike the three lists after it.
  out["replacementChecklist"] = a.replacementChecklist;
  PutList(out, "requiredTables", a.requiredTables);
  PutList(out, "runtimeEffects", a.runtimeEffects);
  PutList(out, "queryReadbackExpectations", a.queryReadbackExpectations);
  out["captureTask"] = ToJSON(a.captureTask);
  return out;
}

ordered_json ToJSON(const CollectionPlanRunbookStep& s) {
  ordered_json out{{"step", s.step}, {"status", s.status}};
  PutList(out, "commands", s.commands);
  PutList(out, "notes", s.notes);
  return out;
}

ordered_json ToJSON(const CollectionPlan& p) {
  ordered_json out{{"status", p.status},
                   {"totalArtifacts", p.totalArtifacts},
                   {"pendingArtifacts", p.pendingArtifacts},
                   {"missingArtifacts", p.missingArtifacts},
                   {"failedArtifacts", p.failedArtifacts},
                   {"passedArtifacts", p.passedArtifacts},
                   {"queryReadbackArtifacts", p.queryReadbackArtifacts}};
  // An empty list is written as null here and the key stays, whereas the other lists of objects
  // are dropped when empty.
  out["artifactTypes"] = p.artifactTypes.empty() ? ordered_json() : ListJSON(p.artifactTypes);
  if (!p.evidenceSections.empty()) out["evidenceSections"] = ListJSON(p.evidenceSections);
  if (!p.missingSectionQueues.empty()) out["missingSectionQueues"] = ListJSON(p.missingSectionQueues);
  if (!p.nextArtifacts.empty()) out["nextArtifacts"] = ListJSON(p.nextArtifacts);
  out["nextArtifactOffset"] = p.nextArtifactOffset;
  out["nextArtifactLimit"] = p.nextArtifactLimit;
  out["totalNextArtifacts"] = p.totalNextArtifacts;
  out["omittedNextArtifacts"] = p.omittedNextArtifacts;
  if (p.filters) out["filters"] = ToJSON(*p.filters);
  out["pageCommands"] = ToJSON(p.pageCommands);
  if (!p.runbook.empty()) out["runbook"] = ListJSON(p.runbook);
  out["recommendedOrder"] = p.recommendedOrder;
  out["notes"] = p.notes;
  return out;
}

namespace {

// Whether the operation's failed, missing or pending evidence names the file.
// Whether the operation's normalized diff ran and found its two snapshots differ: one of them was
// captured wrong, and a diff has no capture source of its own, so both snapshots are to be captured
// again (the one captured right comes back the same).
bool DiffNotClean(const GapOperation& gap) {
  // Only an entry that begins with this word counts, while NamesPath accepts a match anywhere in
  // the entry.
  return std::ranges::any_of(gap.failedEvidence,
                             [](const std::string& issue) { return issue.starts_with("normalizedDiffNotClean"); });
}

// Does not fall back on the operation's status as CollectionArtifactStatus does, so a caller can
// tell a file that was named itself from one that only shares its operation's failure.
bool NamedByGap(const GapOperation& gap, std::string_view path) {
  const std::string contract = contract::EvidencePathForContract("", path);
  return NamesPath(gap.failedEvidence, path, contract) || NamesPath(gap.missingEvidence, path, contract) ||
         NamesPath(gap.pendingEvidence, path, contract);
}

}  // namespace

// An entry naming the file beats the operation's status, and failed beats missing beats pending
// when several lists name it. For example, in a "missing_evidence" operation whose pendingEvidence
// names one of two files, that file is "pending" and the unnamed one takes "missing" from the
// operation.
std::string CollectionArtifactStatus(std::string_view path, const GapOperation& gap) {
  const std::string contract = contract::EvidencePathForContract("", path);
  if (NamesPath(gap.failedEvidence, path, contract)) return "failed";
  if (NamesPath(gap.missingEvidence, path, contract)) return "missing";
  if (NamesPath(gap.pendingEvidence, path, contract)) return "pending";
  const std::string& s = gap.status;
  if (s == "failed_evidence") return "failed";
  if (s == "missing_evidence" || s == "missing_manifest_operation") return "missing";
  if (s == "pending_evidence") return "pending";
  // The diff is what this operation still lacks, so an unnamed diff file is "missing", while its
  // other unnamed files are reported as "pending".
  if (s == "ready_for_normalized_diff") {
    return contract::ArtifactType(path) == "normalized-diff" ? "missing" : "pending";
  }
  // Any other operation status leaves a file that no list names as passed.
  return "passed";
}

// The dashes become underscores to fit the action words: a missing "metadata-service" file gives
// "collect_metadata_service_artifact", and a failed one "repair_metadata_service_artifact". A
// passed file gets the operation's own next action unchanged.
std::string CollectionNextAction(std::string_view status, std::string_view artifact_type,
                                 std::string_view operation_next_action) {
  std::string u(artifact_type);
  std::replace(u.begin(), u.end(), '-', '_');
  if (status == "failed") return "repair_" + u + "_artifact";
  if (status == "missing") {
    // When the operation itself waits for its diff, a missing file of any type is answered with
    // generating the diff.
    if (artifact_type == "normalized-diff" || operation_next_action == "generate_normalized_diff") {
      return "generate_normalized_diff";
    }
    return "collect_" + u + "_artifact";
  }
  if (status == "pending") return "replace_pending_" + u + "_artifact";
  return std::string(operation_next_action);
}

// The section statuses are taken by value and moved into the action, so a caller that no longer
// needs its list can move it in without a copy.
ArtifactCollectionAction CollectionAction(std::string_view project, std::string_view domain,
                                          std::string_view artifact_type, std::string_view path,
                                          const std::map<std::string, contract::Domain>& domains,
                                          const GapOperation& gap, std::string_view status,
                                          std::vector<evidence::EvidenceSectionStatus> section_statuses) {
  // A domain absent from the catalog uses this empty row, so its action carries empty tables,
  // effects and expectations instead of failing.
  static const contract::Domain kNoRow;
  auto found = domains.find(metadata::NormalizeDomain(domain));
  const contract::Domain& row = found == domains.end() ? kNoRow : found->second;
  ArtifactCollectionAction a;
  a.domain = domain;
  a.operation = gap.operation;
  a.artifactType = artifact_type;
  a.path = path;
  a.status = status;
  a.nextAction = CollectionNextAction(status, artifact_type, gap.nextAction);
  a.requiredShapeKey = RequiredShapeKey(artifact_type);
  a.manifestStatusField = evidence::ManifestStatusField(artifact_type);
  a.requiredEvidenceSections = evidence::RequiredEvidenceSections(artifact_type);
  a.evidenceSectionStatuses = std::move(section_statuses);
  a.replacementChecklist = fixtures::ArtifactReplacementChecklist(artifact_type);
  a.requiredTables = row.requiredTables;
  if (artifact_type == "setup-svc" || artifact_type == "metadata-service")
    a.runtimeEffects = row.runtimeEffects;
  if (artifact_type == "query-readback") a.queryReadbackExpectations = row.queryReadbackExpectations;
  // Has to come last, because the task is built from the fields just set on the action. A field
  // changed after this point would leave the task and the action saying different things.
  a.captureTask =
      fixtures::ArtifactCaptureTaskFor(project, "", domain, gap.operation,
                                       {a.artifactType, a.path, contract::WorklistSuggestedSourcePath(path),
                                        a.requiredShapeKey, a.manifestStatusField, a.requiredEvidenceSections,
                                        a.requiredTables, a.runtimeEffects, a.queryReadbackExpectations});
  return a;
}

// Takes the batch commands in queue order and stops at the cap. Two queues with 15 and 10 commands
// give all of the first and 5 of the second.
contract::StringList CollectionPlanRunbookEvidenceCommands(const std::vector<EvidenceSectionQueue>& queues) {
  contract::StringList out;
  for (const auto& queue : queues) {
    for (const std::string& command : queue.batchCommands) {
      // Tested before each command is added, so the list cannot grow past the cap; blank commands
      // are skipped and use up no place.
      if (out.size() == kMaxRunbookCommands) return out;
      if (!base::TrimSpace(command).empty()) out.push_back(command);
    }
  }
  return out;
}

// The steps are listed in the order they are to be run. The first two depend on the state of the
// plan, while the four after them are added every time, with a status that names the step they
// wait for. The plan must already hold its status, section queues and page commands.
std::vector<Step> CollectionPlanRunbook(const GapResult& report, const Plan& plan) {
  const GapCommands& next = report.nextCommands;
  std::vector<Step> steps;
  if (plan.missingArtifacts + plan.pendingArtifacts + plan.failedArtifacts > 0) {
    Step s{"collect_or_replace_evidence", plan.status, {}, {std::string(kN1)}};
    s.commands = CollectionPlanRunbookEvidenceCommands(plan.missingSectionQueues);
    // Goes by the size alone, so the note also appears when the queues held exactly 20 commands.
    if (s.commands.size() == kMaxRunbookCommands) s.notes.emplace_back(kN2);
    // Open files need not have a queue command, so the step then points to the current page of the
    // plan instead.
    if (s.commands.empty()) s.commands.push_back(plan.pageCommands.currentPage);
    steps.push_back(std::move(s));
  }
  // The step is left out while evidence is still open and no operation is ready for its diff.
  if (report.totals.readyForDiffOperations > 0 || plan.status == "complete") {
    steps.push_back({"generate_normalized_diffs",
                     report.totals.readyForDiffOperations > 0 ? "ready" : "pending",
                     {next.generateDiffs},
                     {std::string(kN3)}});
  }
  steps.push_back(
      {"sync_manifest_status", "after_artifact_replacement", {next.syncManifest}, {std::string(kN4)}});
  steps.push_back({"verify_evidence", "after_manifest_sync", {next.verifyEvidence}, {std::string(kN5)}});
  steps.push_back({"write_evidence_bundle", "after_evidence_passes", {next.writeBundle}, {std::string(kN6)}});
  steps.push_back({"promotion_and_completion_audit",
                   "after_bundle_passes",
                   {next.promotionAudit, next.completionAudit},
                   {std::string(kN7)}});
  // Runs over all steps at the end, so a next command the report left blank is not printed as an
  // empty entry. The step itself stays, with its status and notes.
  for (Step& s : steps) {
    std::erase_if(s.commands, [](const std::string& c) { return base::TrimSpace(c).empty(); });
  }
  return steps;
}

namespace {

// Of the statuses CollectionArtifactStatus can give, only "passed" is turned down.
bool IsActionable(std::string_view status) {
  return status == "failed" || status == "missing" || status == "pending";
}

// Calls `visit(domain, gap, path, type, status, sections)` for every evidence file of the report's
// operations in the plan's order, with its artifact type, its status and its section statuses (as
// the operation recorded them, else read from the file), which `visit` may take. `domains` is
// DomainContractMap(). Returns how many passed files were found superseded by their sources.
template <typename Visit>
int64_t ForEachCollectionArtifact(const GapResult& report, const std::map<std::string, contract::Domain>& domains,
                               const std::string& cwd, const Visit& visit) {
  // Used only to read section statuses; the check for a changed source gets the project as written
  // together with cwd.
  const std::string abs_project = Absolute(report.project, cwd);
  int64_t superseded_files = 0;
  for (const auto& domain : report.domains) {
    // Looked up once per domain and possibly not found, which is why it is tested before it is
    // used below.
    const auto row = domains.find(metadata::NormalizeDomain(domain.domain));
    for (const auto& gap : domain.operations) {
      for (const std::string& path : gap.evidenceFiles) {
        const std::string type = contract::ArtifactType(path);
        std::string status = CollectionArtifactStatus(path, gap);
        auto read = gap.sectionStatuses.find(path);
        // This is a copy, so neither the downgrade below nor a visitor that moves the list away
        // touches what the report has recorded.
        auto sections = read != gap.sectionStatuses.end()
                            ? read->second
                            : evidence::EvidenceSectionStatuses(abs_project, path,
                                                                evidence::RequiredEvidenceSections(type));
        // Passed evidence whose source was captured again since its import waits for that source
        // as a placeholder waits for its first: the worklists offer it for import. A failed
        // operation marks all its files failed while the verifier may name only one of them (a
        // dirty diff names the diff): a file it does not name keeps its own standing for this, so
        // the snapshot re-captured to mend that diff is offered too.
        const bool own_passed =
            status == "passed" || (gap.status == "failed_evidence" && !NamedByGap(gap, path));
        // The order of the tests matters: the catalog row is read only after it is known to exist,
        // and the source is compared only for files that stand as passed on their own.
        const bool superseded =
            own_passed && row != domains.end() &&
            SourceChangedSinceImport(report.project, path, gap.operation, row->second, cwd);
        if (superseded) {
          // Also replaces a "failed" that the file merely inherited from its operation, so a
          // snapshot captured again is counted as pending.
          status = "pending";
          superseded_files++;
        }
        // Affects the section flags only: a snapshot behind a dirty diff keeps the status it
        // already has unless it is superseded as well.
        const bool recapture = (type == "setup-svc" || type == "metadata-service") && DiffNotClean(gap);
        if (superseded || recapture ||
            NamesPath(gap.failedEvidence, path, contract::EvidencePathForContract("", path))) {
          // A file the verifier rejects (or a newer source replaces, or a dirty diff disowns)
          // proves no more than a pending one: only its identity counts, so its sections join the
          // missing-section queues, and the worklists built on them offer its capture source (a
          // sound source then replaces it by import, a wrong one is captured again).
          for (evidence::EvidenceSectionStatus& s : sections) {
            // Sections already absent keep the status they had, and identity sections stay
            // present. A file with an identity section and two others, all present, ends up with
            // two missing sections.
            if (s.present && !evidence::IsIdentitySection(s.section)) s = {s.section, "missing", false};
          }
        }
        // Passed files are visited too, since the plan counts them; leaving them out of the action
        // list is up to the visitor.
        visit(domain, gap, path, type, status, sections);
      }
    }
  }
  return superseded_files;
}

}  // namespace

// Gives the page of actions that FinalizeCollectionPlan would put into nextArtifacts for the same
// report and options, without the counts, queues and runbook. The walk cannot be stopped early, so
// files beyond the page are still examined.
std::vector<ArtifactCollectionAction> CollectionPlanActions(const GapResult& report,
                                                            const GapOptions& options,
                                                            const std::string& cwd) {
  std::vector<ArtifactCollectionAction> actions;
  const auto domain_map = DomainContractMap();
  int64_t position = 0;
  ForEachCollectionArtifact(
      report, domain_map, cwd,
      [&](const GapDomain& domain, const GapOperation& gap, const std::string& path, const std::string& type,
          const std::string& status, std::vector<evidence::EvidenceSectionStatus>& sections) {
        // The filter reads the section statuses, so it has to run before they are moved into the
        // action.
        if (!IsActionable(status) ||
            !CollectionPlanMatches(domain.domain, gap.operation, type, status, options, sections)) {
          return;
        }
        // The position advances for each matching file, also for those before the offset. With
        // offset 2 and limit 3, seven matches at positions 0 to 6 give the files at 2, 3 and 4.
        if (position++ < options.offset || static_cast<int64_t>(actions.size()) >= options.limit) return;
        actions.push_back(CollectionAction(report.project, domain.domain, type, path, domain_map, gap, status,
                                           std::move(sections)));
      });
  return actions;
}

// Expects the report's domains, operations, project, manifest path and next commands to be filled
// in already, as they are read here and not computed.
void FinalizeCollectionPlan(GapResult& report, const GapOptions& options, const std::string& cwd) {
  Plan plan;
  plan.recommendedOrder = ArtifactTypeOrder();
  plan.notes.assign(std::begin(kPlanNotes), std::end(kPlanNotes));
  plan.nextArtifactOffset = options.offset;
  plan.nextArtifactLimit = options.limit;
  plan.filters = CollectionPlanFiltersFromOptions(options);

  std::map<std::string, ArtifactTypeCollection> by_type;
  // Gives each recommended type a named row before the walk, even if no file of that type turns
  // up.
  for (const std::string& type : plan.recommendedOrder) by_type[type].artifactType = type;
  EvidenceSectionTally tally;
  const auto domainMap = DomainContractMap();
  const int64_t superseded = ForEachCollectionArtifact(
      report, domainMap, cwd,
      [&](const GapDomain& domain, const GapOperation& gap, const std::string& path, const std::string& type,
          const std::string& status, std::vector<evidence::EvidenceSectionStatus>& sections) {
        auto& counts = by_type[type];
        // A type outside the recommended order gets its row from the lookup just above, still
        // unnamed, so the name is set here.
        counts.artifactType = type;
        // Tallies and counters are updated before the filter, so they describe the whole report
        // while nextArtifacts follows the options. The tally must also come before the sections
        // are moved into an action.
        for (const auto& s : sections) EvidenceSectionTallyAdd(tally, type, s.section, s.present);
        counts.total++;
        plan.totalArtifacts++;
        if (type == "query-readback") plan.queryReadbackArtifacts++;
        Count(counts, plan, status);
        if (!IsActionable(status) ||
            !CollectionPlanMatches(domain.domain, gap.operation, type, status, options, sections)) {
          return;
        }
        // Counts each match, whether or not it reaches the page. With offset 2, limit 3 and seven
        // matches the total is 7, three files are listed and omittedNextArtifacts is 2; the two
        // before the offset are not counted as omitted.
        const int64_t position = plan.totalNextArtifacts++;
        if (position < options.offset) return;
        if (static_cast<int64_t>(plan.nextArtifacts.size()) < options.limit) {
          plan.nextArtifacts.push_back(CollectionAction(report.project, domain.domain, type, path, domainMap,
                                                        gap, status, std::move(sections)));
        } else {
          plan.omittedNextArtifacts++;
        }
      });

  if (superseded > 0) plan.notes.emplace_back(kSupersededNote);
  // Recommended types come first, in their given order, and types without files are dropped.
  for (const std::string& type : plan.recommendedOrder) {
    if (by_type[type].total > 0) plan.artifactTypes.push_back(by_type[type]);
  }
  // The remaining types follow in the map's order, which is alphabetical, so the output is stable
  // from run to run.
  for (const auto& [type, counts] : by_type) {
    const bool recommended = std::find(plan.recommendedOrder.begin(), plan.recommendedOrder.end(), type) !=
                             plan.recommendedOrder.end();
    if (!recommended && counts.total > 0) plan.artifactTypes.push_back(counts);
  }
  // Needs the finished tally, and the queues on the next statement are derived from these
  // summaries.
  plan.evidenceSections =
      EvidenceSectionSummaries(tally, plan.recommendedOrder, report.project, report.manifestPath, options);
  plan.missingSectionQueues = EvidenceSectionQueues(plan.evidenceSections, plan.recommendedOrder);
  // Must precede the runbook, which copies this status into its first step and tests it for the
  // diff step.
  plan.status = PlanStatus(plan);
  plan.pageCommands =
      CollectionPlanPageCommandsFor(report.project, report.manifestPath, plan.totalNextArtifacts, options);
  // Comes after the queues, the status and the page commands because it takes its text from all
  // three.
  plan.runbook = CollectionPlanRunbook(report, plan);
  // Moved in last, so an exception on the way leaves the report with the plan it had before and
  // not with a half-filled one.
  report.collectionPlan = std::move(plan);
}

}  // namespace vellora::livereplay::planning
