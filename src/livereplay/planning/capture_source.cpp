/*
 * Measures how far the capture sources of a replay packet have come and turns the counts into
 * copy-ready commands. CaptureSourceSummaryFor drives this: it visits the evidence paths through
 * WalkPacketArtifacts, classifies each mirrored source from its file, and then builds the commands
 * of a group only when that group's counter is above zero. The counters must therefore be final
 * before the status and the command blocks are worked out. ToJSON writes the result out, and the
 * apply-word helpers share one way of cutting an option name out of a word.
 */
#include "livereplay/planning/capture_source.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/command_reads.h"
#include "livereplay/contract/layout.h"
#include "livereplay/evidence/sections.h"
#include "livereplay/planning/source_checklist.h"
#include "livereplay/planning/source_checklist_commands.h"
#include "livereplay/planning/worklist_json.h"
#include "livereplay/planning/worklist_paths.h"
#include "livereplay/verify/predicates.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::livereplay::planning {
namespace {

using nlohmann::ordered_json;

// The options of one group of sources: one source filter, the first page, everything else unset.
GapOptions GroupOptions(std::string_view source_status, std::string_view readiness, int64_t batch_limit) {
  GapOptions options;
  options.sourceStatus = source_status;
  options.sourceReadiness = readiness;
  options.batchLimit = batch_limit;
  return options;
}

// The packet is kept whole because the complete group also takes its import commands from it.
struct GroupCommands {
  std::string worklist;
  std::string checklist;
  WorklistOperatorPacket packet;
};

// Both commands are built from the same options, so the worklist and the checklist of a group are
// saved for the same filter.
GroupCommands GroupCommandsFor(std::string_view project, std::string_view manifest,
                               const GapOptions& options) {
  GroupCommands out;
  out.packet = WorklistOperatorPacketFor(project, manifest, options, {});
  // The summary is printed before the evidence tree exists (the preflight of a new project): each
  // save makes the folder it saves into.
  out.worklist =
      contract::SaveCommand(WorklistCommand(project, manifest, options), out.packet.suggestedWorklistPath);
  out.checklist = contract::SaveCommand(SourceChecklistCommand(project, manifest, options),
                                        SourceChecklistSuggestedPath(project, options));
  return out;
}

// The zero test has to come first: with no artifact files all counters are zero, and the next test
// would report "complete". Incomplete sources count as present, so 5 files with 3 complete and 2
// missing give "partial", 5 incomplete ones also give "partial", and only 5 missing ones give
// "missing".
std::string SummaryStatus(const CaptureSourceSummary& s) {
  if (s.artifactFiles == 0) return "not_available";
  if (s.sourceFilesMissing == 0 && s.sourceFilesIncomplete == 0) return "complete";
  return s.sourceFilesPresent > 0 ? "partial" : "missing";
}

// Cuts at the first "=" before trimming, so " --Approval =x" becomes "--approval" just as
// "--approval" does. The value after the "=" is lost, so callers that need it look at the original
// word.
std::string CutLowerOption(std::string_view word) {
  std::string_view name = word;
  if (auto eq = name.find('='); eq != std::string_view::npos) name = name.substr(0, eq);
  return base::ToLower(base::TrimSpace(name));
}

// Whether a pending source template lacks one of the guide fields a refresh adds.
bool GuideFieldsMissing(const nlohmann::json& object) {
  // A source that is no longer a pending template is exempt, so work already filled in is not
  // counted as a template to refresh.
  if (!IsPendingSourceTemplate(object)) return false;
  if (verify::FirstText(object, {"requiredShapeKey"}).empty()) return true;
  if (verify::FirstText(object, {"manifestStatusField"}).empty()) return true;
  // The array test is needed next to empty(): the JSON library calls a number or a string
  // non-empty, and such a value would otherwise pass for a section list.
  auto sections = object.find("requiredEvidenceSections");
  return sections == object.end() || !sections->is_array() || sections->empty();
}

// The readiness of the artifact's mirrored source (as SourceReadinessFor) and
// whether it is a pending template missing guide fields (GuideFieldsMissing),
// from one read of the file.
struct SourceState {
  // One of "missing", "incomplete" or "complete"; the summary counts anything but the last two as
  // missing.
  std::string readiness;
  bool missingGuideFields = false;
};

// A source that exists but cannot be read or decoded still goes through the section check, with no
// document, instead of being reported as missing.
SourceState SourceStateFor(std::string_view read_root, std::string_view artifact_path) {
  const std::string source = contract::WorklistSuggestedSourcePath(artifact_path);
  // No file there (or a folder): nothing to read for either answer.
  if (!contract::WorklistSuggestedSourceExists(read_root, source)) return {"missing", false};
  nlohmann::json document;
  bool read = true;
  // An Error from reading or decoding ends here, so one broken source does not stop the summary of
  // the others.
  try {
    const std::string path = base::JoinPaths(read_root, source);
    document = metadata::DecodeJSONFileText(path, *contract::ReadTextOnce(path));
  } catch (const Error&) {
    // The assignment did not happen, so the document is still null; the flag also keeps the
    // guide-field count from including a file that was not understood.
    read = false;
  }
  // Anything but a JSON object, such as an array or the null left by a failed read, goes in as a
  // null pointer and so offers no fields to the check.
  const auto statuses = evidence::EvidenceSectionStatusesOf(
      document.is_object() ? &document : nullptr,
      evidence::RequiredEvidenceSections(contract::ArtifactType(artifact_path)));
  // One absent section makes the source incomplete. On an empty status list all_of holds, which
  // gives "complete".
  const bool complete =
      std::all_of(statuses.begin(), statuses.end(), [](const auto& s) { return s.present; });
  return {complete ? "complete" : "incomplete", read && GuideFieldsMissing(document)};
}

}  // namespace

ordered_json ToJSON(const CaptureSourceSummary& s) {
  ordered_json out = ordered_json::object();
  out["status"] = s.status;
  out["sourceRoot"] = s.sourceRoot;
  out["captureRoot"] = s.captureRoot;
  out["artifactFiles"] = s.artifactFiles;
  out["sourceFiles"] = s.sourceFiles;
  out["sourceFilesPresent"] = s.sourceFilesPresent;
  out["sourceFilesMissing"] = s.sourceFilesMissing;
  out["sourceFilesComplete"] = s.sourceFilesComplete;
  out["sourceFilesIncomplete"] = s.sourceFilesIncomplete;
  out["sourceTemplatesMissingGuideFields"] = s.sourceTemplatesMissingGuideFields;
  if (!s.missingEvidenceSectionCounts.empty())
    out["missingEvidenceSectionCounts"] = JSONList(s.missingEvidenceSectionCounts);
  if (!s.nextSourceQueueCommands.empty())
    out["nextSourceQueueCommands"] = JSONList(s.nextSourceQueueCommands);
  PutNonEmpty(out, "pageWorklistSaveCommands", s.pageWorklistSaveCommands);
  PutNonEmpty(out, "pageSourceChecklistSaveCommands", s.pageSourceChecklistSaveCommands);
  // The table holds pointers, so no text is copied, and its order is the order of the keys in the
  // output because ordered_json keeps insertion order.
  const std::pair<const char*, const std::string*> texts[] = {
      {"pageSaveScript", &s.pageSaveScript},
      {"pageSaveScriptPath", &s.pageSaveScriptPath},
      {"savePageSaveScriptCommand", &s.savePageSaveScriptCommand},
      {"sourceExecutionPacketPath", &s.sourceExecutionPacketPath},
      {"saveSourceExecutionPacketCommand", &s.saveSourceExecutionPacketCommand},
      {"sourceExecutionBatchScriptPath", &s.sourceExecutionBatchScriptPath},
      {"saveSourceExecutionBatchScriptCommand", &s.saveSourceExecutionBatchScriptCommand},
      {"sourceExecutionImportScriptPath", &s.sourceExecutionImportScriptPath},
      {"saveSourceExecutionImportScriptCommand", &s.saveSourceExecutionImportScriptCommand},
      {"captureSourceWorkspaceDryRunCommand", &s.captureSourceWorkspaceDryRunCommand},
      {"captureSourceWorkspaceExecuteCommand", &s.captureSourceWorkspaceExecuteCommand},
      {"captureSourceWorkspaceRefreshCommand", &s.captureSourceWorkspaceRefreshCommand},
      {"missingWorklistCommand", &s.missingWorklistCommand},
      {"missingSourceChecklistCommand", &s.missingSourceChecklistCommand},
      {"presentWorklistCommand", &s.presentWorklistCommand},
      {"presentSourceChecklistCommand", &s.presentSourceChecklistCommand},
      {"incompleteWorklistCommand", &s.incompleteWorklistCommand},
      {"incompleteSourceChecklistCommand", &s.incompleteSourceChecklistCommand},
      {"completeWorklistCommand", &s.completeWorklistCommand},
      {"completeSourceChecklistCommand", &s.completeSourceChecklistCommand},
      {"dryRunImportCommand", &s.dryRunImportCommand},
      {"executeImportCommand", &s.executeImportCommand},
  };
  for (const auto& [key, value] : texts) PutNonEmpty(out, key, *value);
  return out;
}

// The type is normalised before it is compared, so callers can pass it as the path gave it.
bool WantsCaptureSource(std::string_view artifact_type) {
  return contract::NormalizeArtifactType(artifact_type) != "normalized-diff";
}

void WalkPacketArtifacts(const packet::Packet& packet, const GapOptions& options,
                         const std::function<void(const PacketArtifactRef&)>& visit) {
  const std::map<std::string, contract::Domain> catalog = DomainContractMap();
  // Shared by all domains and operations of one walk, so a file named by two operations is visited
  // once, under the first one reached. An operation skipped by a filter does not claim its paths.
  std::set<std::string> met;
  for (const auto& domain : packet.domains) {
    const std::string name = metadata::NormalizeDomain(domain.domain);
    // The filter values are compared as they stand with normalised names, so the options must
    // already hold the normalised domain, the trimmed lower-case operation and the normalised
    // artifact type.
    if (!options.domain.empty() && options.domain != name) continue;
    auto found = catalog.find(name);
    // A domain the catalog does not know still has its files visited, only with empty catalog
    // lists.
    const contract::Domain row = found == catalog.end() ? contract::Domain{} : found->second;
    for (const auto& op : domain.operations) {
      if (!options.operation.empty() && options.operation != base::ToLower(base::TrimSpace(op.operation))) {
        continue;
      }
      for (const std::string& file : op.evidenceFiles) {
        // The domain and operation pointers lead into the caller's packet, and the ref itself
        // lives only for this turn of the loop, so a visitor that wants to keep it must copy it
        // and keep the packet alive.
        PacketArtifactRef ref{&domain, &op, base::TrimSpace(file), "", {}, {}, {}};
        if (ref.path.empty() || !met.insert(ref.path).second) continue;
        ref.artifactType = contract::ArtifactType(ref.path);
        if (!options.artifactType.empty() &&
            options.artifactType != contract::NormalizeArtifactType(ref.artifactType)) {
          continue;
        }
        ref.requiredTables = row.requiredTables;
        if (ref.artifactType == "setup-svc" || ref.artifactType == "metadata-service") {
          ref.runtimeEffects = row.runtimeEffects;
        }
        if (ref.artifactType == "query-readback")
          ref.queryReadbackExpectations = row.queryReadbackExpectations;
        visit(ref);
      }
    }
  }
}

std::string CaptureSourceManifestPath(std::string_view project, std::string_view manifest_arg,
                                      const packet::Packet& packet) {
  if (base::TrimSpace(manifest_arg).empty()) return packet.manifestPath;
  return contract::ManifestPathFor(project, manifest_arg);
}

// Both fields must agree: once the status has moved on from "pending" the object is no longer a
// template, whatever the other field says.
bool IsPendingSourceTemplate(const nlohmann::json& object) {
  if (!object.is_object()) return false;
  return verify::FirstText(object, {"status"}) == "pending" &&
         verify::FirstText(object, {"sourceTemplateStatus"}) == "incomplete";
}

// The result ends after the option words, so a caller can append " --dry-run", or " --execute"
// with the approval phrase, directly to it.
std::string CaptureSourceWorkspaceCommand(std::string_view project, std::string_view manifest_path,
                                          const GapOptions& options) {
  const contract::StringList words = OptionWords(WithoutBatch(options), PageWords::kAlways);
  return "vellora apply vador " + contract::ShellPath(project) + " " +
         std::string(kCaptureSourceWorkspaceMode) + " " + contract::ShellPath(manifest_path) + " " +
         ShellWords(words);
}

CaptureSourceSummary CaptureSourceSummaryFor(std::string_view project, const packet::Packet& packet,
                                             const std::string& cwd) {
  CaptureSourceSummary s;
  s.sourceRoot = kCaptureSourceRoot;
  s.captureRoot = base::JoinPaths(project, kCaptureSourceRoot);
  const std::string read_root = base::AbsPath(project, cwd.empty() ? base::CurrentDir() : cwd);
  // Walks with empty options, so the counters cover the whole packet and not one filtered page.
  WalkPacketArtifacts(packet, {}, [&](const PacketArtifactRef& ref) {
    if (!WantsCaptureSource(ref.artifactType)) return;
    s.artifactFiles++;
    const SourceState state = SourceStateFor(read_root, ref.path);
    const std::string& readiness = state.readiness;
    if (readiness == "complete") {
      s.sourceFilesComplete++;
      s.sourceFilesPresent++;
    } else if (readiness == "incomplete") {
      s.sourceFilesIncomplete++;
      s.sourceFilesPresent++;
    } else {
      s.sourceFilesMissing++;
    }
    // Counted beside the three readiness groups and not as one of them, so it does not enter the
    // sum below.
    if (state.missingGuideFields) s.sourceTemplatesMissingGuideFields++;
  });
  // Equals artifactFiles, because each counted file took exactly one of the three branches: 2
  // complete, 1 incomplete and 3 missing give 3 present and 6 in all.
  s.sourceFiles = s.sourceFilesPresent + s.sourceFilesMissing;
  s.status = SummaryStatus(s);

  const std::string& manifest = packet.manifestPath;
  const std::string phrase = " --execute --approval " +
                             std::string(contract::ApprovalPhrase(contract::Stage::kCaptureSourceWorkspace));
  // These options serve the layout commands first and the refresh command later, where only the
  // source status changes.
  GapOptions workspace = GroupOptions("missing", "", kDefaultBatchLimit);
  workspace.limit = 0;
  if (s.sourceFilesMissing > 0) {
    const std::string base = CaptureSourceWorkspaceCommand(project, manifest, workspace);
    s.captureSourceWorkspaceDryRunCommand = base + " --dry-run";
    s.captureSourceWorkspaceExecuteCommand = base + phrase;
    // Templates laid out before the tree would carry no identity, and what is captured into them
    // would never join the tree laid out after: without a tree the line lays it out first.
    if (std::error_code ec; !std::filesystem::exists(base::PathFromCwd(manifest, cwd), ec))
      s.captureSourceWorkspaceExecuteCommand =
          contract::LayOutTreeCommand(project) + " && " + s.captureSourceWorkspaceExecuteCommand;
    // The missing group is asked for with a batch limit of 1, unlike the other groups, which use
    // the default.
    GroupCommands missing = GroupCommandsFor(project, manifest, GroupOptions("missing", "", 1));
    s.missingWorklistCommand = missing.worklist;
    s.missingSourceChecklistCommand = missing.checklist;
  }
  if (s.sourceTemplatesMissingGuideFields > 0) {
    // Overwrites the "missing" filter, so this must stay after the block that builds the layout
    // commands from the same object.
    workspace.sourceStatus = "present";
    s.captureSourceWorkspaceRefreshCommand =
        CaptureSourceWorkspaceCommand(project, manifest, workspace) + phrase;
  }
  // Present covers complete and incomplete sources alike, so these commands appear together with
  // those of one or both groups below.
  if (s.sourceFilesPresent > 0) {
    GroupCommands present =
        GroupCommandsFor(project, manifest, GroupOptions("present", "", kDefaultBatchLimit));
    s.presentWorklistCommand = present.worklist;
    s.presentSourceChecklistCommand = present.checklist;
  }
  if (s.sourceFilesIncomplete > 0) {
    GroupCommands incomplete =
        GroupCommandsFor(project, manifest, GroupOptions("", "incomplete", kDefaultBatchLimit));
    s.incompleteWorklistCommand = incomplete.worklist;
    s.incompleteSourceChecklistCommand = incomplete.checklist;
  }
  if (s.sourceFilesComplete > 0) {
    GroupCommands complete =
        GroupCommandsFor(project, manifest, GroupOptions("", "complete", kDefaultBatchLimit));
    s.completeWorklistCommand = complete.worklist;
    s.completeSourceChecklistCommand = complete.checklist;
    // Import commands come from the complete group alone, so both stay empty, and out of the JSON,
    // until at least one source is complete.
    s.dryRunImportCommand = complete.packet.dryRunImportCommand;
    s.executeImportCommand = complete.packet.executeImportCommand;
  }
  return s;
}

// For example, "--domain=a", "--approval", "yes", "--execute" leaves just "--domain=a".
contract::StringList CollectionArgsFromApplyArgs(const contract::StringList& args) {
  contract::StringList out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string name = CutLowerOption(args[i]);
    if (name == "--dry-run" || name == "--execute") continue;
    if (name == "--approval") {
      // In the two-word form the next word is the value and is skipped unread; with "=" the value
      // sits in the same word. The bound covers "--approval" as the last word, where there is
      // nothing to skip.
      if (args[i].find('=') == std::string::npos && i + 1 < args.size()) ++i;
      continue;
    }
    out.push_back(args[i]);
  }
  return out;
}

// Only the words are cut at "=", not the option asked for, so it has to be given bare:
// "--approval" is found in "--approval=x", but "--approval=x" as the option matches nothing.
bool ArgsContainOption(const contract::StringList& args, std::string_view option) {
  const std::string wanted = base::ToLower(base::TrimSpace(option));
  for (const std::string& word : args) {
    if (CutLowerOption(word) == wanted) return true;
  }
  return false;
}

}  // namespace vellora::livereplay::planning
