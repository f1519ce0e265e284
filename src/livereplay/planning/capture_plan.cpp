/*
 * Builds a capture plan from a replay packet and writes it out as ordered JSON.
 * BuildCapturePlanResult parses the options, builds the packet and a summary of its capture
 * sources, then walks the packet's artifacts. For each one it reads the source state from disk,
 * applies the source filters, and only then counts it and adds its checklist and capture task. The
 * page is cut after the walk, so the filtered totals, section summaries and queues describe every
 * page and not just the one returned. The operator packet is created before the walk and completed
 * after it, once those numbers exist.
 */
#include "livereplay/planning/capture_plan.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"
#include "livereplay/fixtures/artifact_template.h"
#include "livereplay/packet/packet.h"
#include "livereplay/planning/capture_source.h"
#include "livereplay/planning/gap_report.h"
#include "livereplay/planning/worklist_json.h"
#include "metadata/domain_vocabulary.h"

namespace vellora::livereplay::planning {
namespace {

using nlohmann::ordered_json;

constexpr const char* kCapturePlanNotes[] = {
    "This read-only capture plan lists unique canonical replay artifacts and their mirrored source capture "
    "status.",
    "It does not call setup-svc, MetadataService, query APIs, normalized diff generation, cleanup, evidence "
    "import, manifest sync, or promotion.",
    "Use --source-status missing to plan capture work, --source-status present to review captured files, and "
    "--source-readiness complete to isolate structurally complete captures before import.",
    "Each artifact reuses the same required sections, shape keys, table coverage, runtime effects, and "
    "query-readback expectations as the strict evidence gate.",
};

// The option list in this message mirrors the check at the top of BuildCapturePlanResult; a change
// to which options are accepted has to be made in both places.
[[noreturn]] void RefuseCapturePlanOptions() {
  throw Error(
      "setup-svc-live-replay-capture-plan supports only --domain, --operation, --artifact-type, "
      "--evidence-section, --section-status, --source-status, --source-readiness, --offset, and --limit");
}

// Only assembles command text; nothing is run. The worklist and import commands come ready-made
// from the summary, while the later ones are put together here from the contract's stage words and
// approval phrases, so they follow the contract if a word changes.
contract::StringList CapturePlanNextSteps(std::string_view project, std::string_view manifest,
                                          const CaptureSourceSummary& s) {
  const std::string p = contract::ShellPath(project);
  const std::string m = contract::ShellPath(manifest);
  // The order is the order of work: list missing, present and complete sources, dry-run the
  // import, execute it, sync the manifest, scan the evidence, apply the evidence bundle, and audit
  // completion last.
  return {
      s.missingWorklistCommand,
      s.presentWorklistCommand,
      s.completeWorklistCommand,
      s.dryRunImportCommand,
      s.executeImportCommand,
      "vellora apply vador " + p + " " + std::string(contract::ApplyWord(contract::Stage::kManifestSync)) +
          " " + m + " --execute --approval " +
          std::string(contract::ApprovalPhrase(contract::Stage::kManifestSync)),
      "vellora scan vador " + p + " " + std::string(contract::ScanWord(contract::Stage::kEvidence)) + " " + m,
      "vellora apply vador " + p + " " + std::string(contract::ApplyWord(contract::Stage::kEvidenceBundle)) +
          " " + m + " --execute --approval " +
          std::string(contract::ApprovalPhrase(contract::Stage::kEvidenceBundle)),
      "vellora scan vador " + p + " " + std::string(contract::ScanWord(contract::Stage::kCompletionAudit)) +
          " " + m,
  };
}

// The artifact of one packet path with its source read under `readRoot`.
CapturePlanArtifact NewCapturePlanArtifact(std::string_view read_root, const PacketArtifactRef& ref) {
  // The capture task and checklist stay empty here; BuildCapturePlanResult fills them only for
  // artifacts that pass the filters. The order of assignments matters, because later fields are
  // derived from artifactType, suggestedSourcePath and requiredEvidenceSections.
  CapturePlanArtifact a;
  a.domain = ref.domain->domain;
  a.operation = ref.operation->operation;
  a.artifactType = ref.artifactType;
  a.path = ref.path;
  a.suggestedSourcePath = contract::WorklistSuggestedSourcePath(ref.path);
  a.suggestedSourceExists = contract::WorklistSuggestedSourceExists(read_root, a.suggestedSourcePath);
  a.requiredShapeKey = RequiredShapeKey(a.artifactType);
  a.manifestStatusField = evidence::ManifestStatusField(a.artifactType);
  a.requiredEvidenceSections = evidence::RequiredEvidenceSections(a.artifactType);
  // The file is looked up under the read root, but the artifact keeps the path without that root,
  // so the output does not depend on where the project lies on disk.
  a.sourceEvidenceSections = evidence::EvidenceSectionStatusesAtPath(
      base::JoinPaths(read_root, a.suggestedSourcePath), a.requiredEvidenceSections);
  for (const auto& s : a.sourceEvidenceSections) {
    if (!s.present) a.missingEvidenceSections.push_back(s.section);
  }
  // Existence is tested first, so an absent file is "missing" and not "incomplete", even though
  // its sections may be listed as missing too. For an existing file, one absent section is enough:
  // three of four present gives "incomplete", four of four gives "complete".
  if (!a.suggestedSourceExists) {
    a.sourceReadiness = "missing";
  } else {
    a.sourceReadiness = a.missingEvidenceSections.empty() ? "complete" : "incomplete";
  }
  a.requiredTables = ref.requiredTables;
  a.runtimeEffects = ref.runtimeEffects;
  a.queryReadbackExpectations = ref.queryReadbackExpectations;
  return a;
}

// The filters combine with AND, and an empty option filters nothing. Needs an artifact whose
// source has already been read, since it compares the existence flag, the readiness word and the
// section statuses.
bool CapturePlanSourcePasses(const GapOptions& o, const CapturePlanArtifact& a) {
  if (o.sourceStatus == "present" && !a.suggestedSourceExists) return false;
  if (o.sourceStatus == "missing" && a.suggestedSourceExists) return false;
  if (!o.sourceReadiness.empty() && o.sourceReadiness != a.sourceReadiness) return false;
  // Without a section option the artifact passes here, so one with no section statuses at all is
  // not dropped by the section match below.
  if (o.evidenceSection.empty() && o.sectionStatus.empty()) return true;
  return CollectionPlanSectionMatches(a.sourceEvidenceSections, o);
}

}  // namespace

ordered_json ToJSON(const CapturePlanTotals& t) {
  // The braces become a JSON object only because each entry is a pair that starts with a string;
  // an entry of another shape would turn the whole value into an array. ordered_json keeps the
  // pairs in the order written.
  return ordered_json{{"artifactFiles", t.artifactFiles},
                      {"sourceFilesPresent", t.sourceFilesPresent},
                      {"sourceFilesMissing", t.sourceFilesMissing},
                      {"sourceFilesComplete", t.sourceFilesComplete},
                      {"sourceFilesIncomplete", t.sourceFilesIncomplete},
                      {"filteredArtifactFiles", t.filteredArtifactFiles},
                      {"queryReadbackArtifacts", t.queryReadbackArtifacts},
                      {"setupSvcArtifacts", t.setupSvcArtifacts},
                      {"metadataServiceArtifacts", t.metadataServiceArtifacts},
                      {"normalizedDiffArtifacts", t.normalizedDiffArtifacts},
                      {"cleanupArtifacts", t.cleanupArtifacts},
                      {"sourceEvidenceSections", t.sourceEvidenceSections},
                      {"sourceEvidencePresent", t.sourceEvidencePresent},
                      {"sourceEvidenceMissing", t.sourceEvidenceMissing}};
}

ordered_json ToJSON(const CapturePlanArtifact& a) {
  ordered_json out = ordered_json::object();
  out["domain"] = a.domain;
  out["operation"] = a.operation;
  out["artifactType"] = a.artifactType;
  out["path"] = a.path;
  out["suggestedSourcePath"] = a.suggestedSourcePath;
  out["suggestedSourceExists"] = a.suggestedSourceExists;
  out["sourceReadiness"] = a.sourceReadiness;
  out["requiredShapeKey"] = a.requiredShapeKey;
  out["manifestStatusField"] = a.manifestStatusField;
  out["requiredEvidenceSections"] = a.requiredEvidenceSections;
  if (!a.sourceEvidenceSections.empty()) {
    out["sourceEvidenceSections"] = JSONList(a.sourceEvidenceSections);
  }
  PutNonEmpty(out, "missingEvidenceSections", a.missingEvidenceSections);
  PutNonEmpty(out, "requiredTables", a.requiredTables);
  PutNonEmpty(out, "runtimeEffects", a.runtimeEffects);
  PutNonEmpty(out, "queryReadbackExpectations", a.queryReadbackExpectations);
  out["captureTask"] = ToJSON(a.captureTask);
  out["checklist"] = a.checklist;
  return out;
}

ordered_json ToJSON(const CapturePlanResult& r) {
  ordered_json out = ordered_json::object();
  out["mode"] = r.mode;
  out["project"] = r.project;
  out["readOnly"] = r.readOnly;
  out["status"] = r.status;
  out["manifestPath"] = r.manifestPath;
  out["sourceRoot"] = r.sourceRoot;
  out["captureRoot"] = r.captureRoot;
  out["totals"] = ToJSON(r.totals);
  if (r.filters) out["filters"] = ToJSON(*r.filters);
  out["nextArtifactOffset"] = r.nextArtifactOffset;
  out["nextArtifactLimit"] = r.nextArtifactLimit;
  out["totalNextArtifacts"] = r.totalNextArtifacts;
  out["omittedNextArtifacts"] = r.omittedNextArtifacts;
  out["pageCommands"] = ToJSON(r.pageCommands);
  out["operatorPacket"] = ToJSON(r.operatorPacket);
  if (!r.sourceEvidenceSections.empty()) {
    out["sourceEvidenceSections"] = JSONList(r.sourceEvidenceSections);
  }
  if (!r.sourceMissingSectionQueues.empty()) {
    out["sourceMissingSectionQueues"] = JSONList(r.sourceMissingSectionQueues);
  }
  // Null means that this page is empty, not that nothing matched: with an offset past the end,
  // totalNextArtifacts can still be above zero. Both branches must have the same type, hence the
  // explicit ordered_json around nullptr.
  out["artifacts"] = r.artifacts.empty() ? ordered_json(nullptr) : JSONList(r.artifacts);
  out["recommendedNextSteps"] = r.recommendedNextSteps;
  out["notes"] = r.notes;
  return out;
}

GapCommands CapturePlanGapCommands(std::string_view project, std::string_view manifest_path,
                                   const std::string& cwd) {
  return GapNextCommands(project, manifest_path, cwd);
}

void AccumulateCapturePlanTypeTotals(CapturePlanTotals& totals, std::string_view artifact_type) {
  // Maps a type word to a pointer to the member that counts it, so a new type needs one row here
  // and one field in the totals. The keys must be in normalised spelling, because the lookup below
  // uses the normalised word.
  static const std::map<std::string, int64_t CapturePlanTotals::*, std::less<>> kCounters = {
      {"setup-svc", &CapturePlanTotals::setupSvcArtifacts},
      {"metadata-service", &CapturePlanTotals::metadataServiceArtifacts},
      {"query-readback", &CapturePlanTotals::queryReadbackArtifacts},
      {"normalized-diff", &CapturePlanTotals::normalizedDiffArtifacts},
      {"cleanup", &CapturePlanTotals::cleanupArtifacts},
  };
  auto found = kCounters.find(contract::NormalizeArtifactType(artifact_type));
  if (found != kCounters.end()) totals.*(found->second) += 1;
}

CapturePlanResult BuildCapturePlanResult(std::string_view project, std::string_view manifest_path,
                                         const std::vector<std::string>& args, const std::string& cwd) {
  ParsedGapArgs parsed = ParseGapArgs(manifest_path, args);
  GapOptions& options = parsed.options;
  // Runs before the packet is built or a source is read, so a refused call does no work. A
  // negative batchIndex counts as not given. A batch limit typed with the default value cannot be
  // told from an absent one and is accepted.
  if (!options.status.empty() || !options.sourceSystem.empty() || !options.captureMode.empty() ||
      options.batchIndex >= 0 || options.batchLimit != kDefaultBatchLimit) {
    RefuseCapturePlanOptions();
  }
  // Zero stands for no limit given. It is replaced before the options are used for the filters,
  // the operator packet and the page commands, so they all see the same page size.
  if (options.limit == 0) options.limit = kDefaultPageSize;

  const packet::Packet packet = packet::BuildPacket(project, cwd);
  // From here on the resolved manifest path is used, not the manifest_path argument, so that the
  // commands and the printed path agree.
  const std::string manifest = CaptureSourceManifestPath(project, parsed.manifestPath, packet);
  const CaptureSourceSummary summary = CaptureSourceSummaryFor(project, packet, cwd);

  CapturePlanResult r;
  r.project = project;
  r.status = summary.status;
  r.manifestPath = manifest;
  r.sourceRoot = summary.sourceRoot;
  r.captureRoot = summary.captureRoot;
  r.filters = CollectionPlanFiltersFromOptions(options);
  // These five come from the summary and cover the whole packet; the walk below does not touch
  // them, so the filters leave them unchanged.
  r.totals.artifactFiles = summary.artifactFiles;
  r.totals.sourceFilesPresent = summary.sourceFilesPresent;
  r.totals.sourceFilesMissing = summary.sourceFilesMissing;
  r.totals.sourceFilesComplete = summary.sourceFilesComplete;
  r.totals.sourceFilesIncomplete = summary.sourceFilesIncomplete;
  // Works on a copy, so the default of complete sources applies to the operator packet alone. The
  // listing still shows missing and incomplete sources when no source filter was given, and a
  // filter the caller did give is kept as it is.
  GapOptions packet_options = options;
  if (packet_options.sourceStatus.empty() && packet_options.sourceReadiness.empty()) {
    packet_options.sourceReadiness = "complete";
  }
  r.operatorPacket =
      WorklistOperatorPacketFor(project, manifest, packet_options, CapturePlanGapCommands(project, manifest, cwd));
  r.recommendedNextSteps = CapturePlanNextSteps(project, manifest, summary);
  r.notes.assign(std::begin(kCapturePlanNotes), std::end(kCapturePlanNotes));

  // Reading needs an absolute root, with a relative project taken against cwd or, when that is
  // empty, the process's folder. The output and the commands keep the project as it was given.
  const std::string read_root = base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd);
  std::vector<CapturePlanArtifact> passed;
  EvidenceSectionTally tally;
  WalkPacketArtifacts(packet, options, [&](const PacketArtifactRef& ref) {
    // A normalized diff is computed from the two snapshots, never captured: it has no source to
    // plan, and the totals count the same files as the summary's artifactFiles.
    if (!WantsCaptureSource(ref.artifactType)) return;
    CapturePlanArtifact a = NewCapturePlanArtifact(read_root, ref);
    if (!CapturePlanSourcePasses(options, a)) return;
    // Counting starts only after the filters, so this number ends up equal to the size of the
    // passed list.
    r.totals.filteredArtifactFiles++;
    AccumulateCapturePlanTypeTotals(r.totals, a.artifactType);
    for (const auto& s : a.sourceEvidenceSections) {
      // Every section adds to the total and to exactly one of the two other counters: an artifact
      // with three of four sections present adds 4, 3 and 1.
      r.totals.sourceEvidenceSections++;
      (s.present ? r.totals.sourceEvidencePresent : r.totals.sourceEvidenceMissing)++;
      EvidenceSectionTallyAdd(tally, a.artifactType, s.section, s.present);
    }
    a.checklist = fixtures::ArtifactReplacementChecklist(a.artifactType);
    a.captureTask = fixtures::ArtifactCaptureTaskFor(
        project, manifest, a.domain, a.operation,
        {a.artifactType, a.path, a.suggestedSourcePath, a.requiredShapeKey, a.manifestStatusField,
         a.requiredEvidenceSections, a.requiredTables, a.runtimeEffects, a.queryReadbackExpectations});
    // Moves the artifact away, so the totals, the tally and the capture task must have read it
    // before this step.
    passed.push_back(std::move(a));
  });
  const int64_t total = static_cast<int64_t>(passed.size());
  r.totalNextArtifacts = total;
  // The offset is reported as requested, even when it lies past the end and is clamped below.
  r.nextArtifactOffset = options.offset;
  r.nextArtifactLimit = options.limit;

  const contract::StringList type_order = ArtifactTypeOrder();
  // The summaries come from the tally of all filtered artifacts. The queues are derived from these
  // summaries, so this has to run first; both use the same type order.
  r.sourceEvidenceSections =
      CapturePlanEvidenceSectionSummaries(tally, type_order, project, manifest, options);
  r.sourceMissingSectionQueues = EvidenceSectionQueues(r.sourceEvidenceSections, type_order);
  r.operatorPacket.sourceEvidenceSections = r.sourceEvidenceSections;
  r.operatorPacket.sourceMissingSectionQueues = r.sourceMissingSectionQueues;

  // With 45 artifacts, offset 40 and limit 20, start is 40, only 5 remain and end is 45. Offset 60
  // is clamped to 45, which gives an empty page instead of an iterator past the end.
  const int64_t start = std::min(options.offset, total);
  // Written as a difference so a huge limit cannot overflow start + limit.
  const int64_t end = options.limit < total - start ? start + options.limit : total;
  // Moves the page out of the passed list, which leaves those elements unspecified; nothing reads
  // their contents afterwards.
  r.artifacts.assign(std::make_move_iterator(passed.begin() + start),
                     std::make_move_iterator(passed.begin() + end));
  // Counts only the artifacts after this page, not those skipped by the offset: with 45 artifacts,
  // offset 20 and limit 20, it is 5.
  r.omittedNextArtifacts = total - end;
  r.pageCommands = CapturePlanPageCommandsFor(project, manifest, total, options);

  // The replacement count covers the filtered artifacts of all pages, while the four source file
  // numbers below describe the whole packet, so the two need not add up.
  r.operatorPacket.artifactReplacementCount = total;
  r.operatorPacket.sourceFilesPresent = r.totals.sourceFilesPresent;
  r.operatorPacket.sourceFilesMissing = r.totals.sourceFilesMissing;
  r.operatorPacket.sourceFilesComplete = r.totals.sourceFilesComplete;
  r.operatorPacket.sourceFilesIncomplete = r.totals.sourceFilesIncomplete;
  return r;
}

}  // namespace vellora::livereplay::planning
