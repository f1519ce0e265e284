/*
 * Entry points of the live replay apply modes: each reads its words, calls the builder of its
 * stage and prints the result as JSON. Modes that need an input object go through ReadRequired,
 * the others through ReadOptional, and both hand the remaining words to
 * validationRuleApplyOptions. The approval text is passed on to the stage and not compared here.
 * The builder runs before the print call, so if it throws, nothing has been written to the output
 * by these functions.
 */
#include "vador/livereplay/packet/apply_entries.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "command/invocation.h"
#include "vador/livereplay/bundle/evidence_bundle.h"
#include "vador/livereplay/bundle/promotion.h"
#include "vador/livereplay/capture/apply_capture.h"
#include "vador/livereplay/capture/query_readback_capture.h"
#include "vador/livereplay/capture/query_scan.h"
#include "vador/livereplay/capture/snapshot_from_changes.h"
#include "vador/livereplay/diff/normalized_diff.h"
#include "vador/livereplay/import/evidence_import.h"
#include "vador/livereplay/packet/apply_options.h"
#include "vador/livereplay/packet/packet_validate.h"
#include "vador/livereplay/sync/manifest_sync.h"
#include "vador/livereplay/workspace/capture_source_workspace.h"
#include "vador/livereplay/workspace/evidence_workspace.h"
#include "vador/values.h"

namespace vellora::vador {
namespace {

using Args = std::vector<std::string>;

std::string Label(std::string_view mode) { return fmt::format("vellora apply vador {}", mode); }

// The first argument of a mode that requires one, read as a JSON object, and the options after it.
struct RequiredInput {
  nlohmann::json object;
  setupSvcLiveReplayApplyOptions options;
};

RequiredInput ReadRequired(const client& c, const Args& args, std::string_view mode,
                           std::string_view phrase) {
  // A missing or blank first word ends in the usage text. The phrase is used for that text alone,
  // so the caller must pass the one its stage expects or the usage would mislead.
  if (args.empty() || base::TrimSpace(args[0]).empty()) {
    throw Error(fmt::format(
        "vellora apply vador [projectPath] {} <@packet.json|packetJson> [--dry-run|--execute --approval {}]",
        mode, phrase));
  }
  RequiredInput in;
  // The first word is taken as the input whatever it looks like, so the options have to come after
  // it: a leading --dry-run would be handed to parseObject.
  in.object = parseObject(args[0], Label(mode), c.cwd);
  in.options = validationRuleApplyOptions({args.begin() + 1, args.end()});
  return in;
}

// The words of a mode whose first argument is optional: the manifest argument (or the packet
// argument of the workspace), the words left after it, and the options among those.
struct OptionalInput {
  // Tells an empty first word from none at all, which first alone cannot do because it is "" in
  // both cases.
  bool taken = false;
  std::string first;
  Args rest;
  setupSvcLiveReplayApplyOptions options;
};

OptionalInput ReadOptional(const Args& args) {
  OptionalInput in;
  in.rest = args;
  // A first word starting with "--" is an option, even after leading spaces. For {"m.json",
  // "--dry-run"} first is "m.json" and rest is {"--dry-run"}; for {"--execute"} nothing is taken
  // and rest keeps the word.
  if (!args.empty() && !base::TrimSpace(args[0]).starts_with("--")) {
    in.taken = true;
    in.first = args[0];
    in.rest.erase(in.rest.begin());
  }
  // Parsed after the first word has been removed, so the manifest or packet argument does not
  // reach the option parser.
  in.options = validationRuleApplyOptions(in.rest);
  return in;
}

}  // namespace

std::string setupSvcLiveReplayOptionalFirstArgument(const Args& args) {
  // The same test as in ReadOptional, but the result does not show whether a word was there: no
  // words, a leading option and an empty first word all return "".
  if (args.empty() || base::TrimSpace(args[0]).starts_with("--")) return "";
  return args[0];
}

void applySetupSvcLiveReplayPacket(client& c, std::ostream& out, const Args& args) {
  constexpr std::string_view kMode = "setup-svc-live-replay-packet";
  RequiredInput in = ReadRequired(c, args, kMode, kSetupSvcLiveReplayPacketApprovalPhrase);
  // The packet is decoded from the caller's input and not rebuilt from the project, so the stage
  // judges exactly what was passed in.
  setupSvcLiveReplayPacket packet = decodeSetupSvcLiveReplayPacket(in.object);
  writePrettyJSON(out, toJSON(setupSvcLiveReplayPacketApplyResult(c.projectPath, in.options.execute,
                                                                  in.options.approval, packet)));
}

void applySetupSvcLiveReplayWorkspace(client& c, std::ostream& out, const Args& args) {
  constexpr std::string_view kMode = kSetupSvcLiveReplayWorkspaceMode;
  OptionalInput in = ReadOptional(args);
  // This mode is the one that needs the taken flag. A given argument is parsed and decoded, and an
  // error there ends the command; the packet is built from the project only when no argument was
  // given, so a bad input is not silently replaced.
  setupSvcLiveReplayPacket packet =
      in.taken ? decodeSetupSvcLiveReplayPacket(parseObject(in.first, Label(kMode), c.cwd))
               : buildSetupSvcLiveReplayPacket(c.projectPath, c.cwd);
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayWorkspaceApplyResult(
                           c.projectPath, in.options.execute, in.options.approval, packet, c.cwd)));
}

void applySetupSvcLiveReplayCaptureSourceWorkspace(client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  // The stage gets the leftover words in addition to the parsed options, because rest still holds
  // words that the options struct may not carry. The manifest argument is passed separately and is
  // no longer among them.
  writePrettyJSON(out,
                  toJSON(buildSetupSvcLiveReplayCaptureSourceWorkspaceApplyResult(
                      c.projectPath, in.first, in.rest, in.options.execute, in.options.approval, c.cwd)));
}

void applySetupSvcLiveReplayNormalizedDiff(client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  // When no manifest argument was given, first is empty and the stage receives that empty string;
  // no default path is filled in here. The manifest sync, evidence bundle and matrix promotion
  // modes work the same way.
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayNormalizedDiffApplyResult(
                           c.projectPath, in.first, in.options.execute, in.options.approval, c.cwd)));
}

void applySetupSvcLiveReplayManifestSync(client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayManifestSyncApplyResult(
                           c.projectPath, in.first, in.options.execute, in.options.approval, c.cwd)));
}

void applySetupSvcLiveReplayEvidenceBundle(client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayEvidenceBundleApplyResult(
                           c.projectPath, in.first, in.options.execute, in.options.approval, c.cwd)));
}

void applySetupSvcLiveReplayEvidenceImport(client& c, std::ostream& out, const Args& args) {
  constexpr std::string_view kMode = "setup-svc-live-replay-evidence-import";
  // The object goes to the stage as parsed, without the packet decoding that the packet and
  // workspace modes do.
  RequiredInput in = ReadRequired(c, args, kMode, kSetupSvcLiveReplayEvidenceImportApprovalPhrase);
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayEvidenceImportApplyResult(
                           c.projectPath, in.object, in.options.execute, in.options.approval, c.cwd)));
}

void applySetupSvcLiveReplayQueryReadbackCapture(client& c, std::ostream& out, const Args& args) {
  // The remaining words also carry the stage's filters.
  OptionalInput in = ReadOptional(args);
  // Receives the whole client instead of just its project path and working directory, as do the
  // two MetadataService captures and the snapshot mode below.
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayQueryReadbackCaptureApplyResult(
                           c, in.first, in.rest, in.options.execute, in.options.approval)));
}

void applySetupSvcLiveReplayMetadataServiceQueryScanCapture(client& c, std::ostream& out, const Args& args) {
  // Mode name and approval phrase are a pair belonging to one stage; when copying this pattern for
  // another mode, change both together with the builder.
  RequiredInput in = ReadRequired(c, args, kSetupSvcLiveReplayQueryScanCaptureMode,
                                  kSetupSvcLiveReplayMetadataServiceQueryScanCaptureApprovalPhrase);
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayMetadataServiceQueryScanCaptureResult(
                           c, in.object, in.options.execute, in.options.approval)));
}

void applySetupSvcLiveReplayMetadataServiceApplyCapture(client& c, std::ostream& out, const Args& args) {
  RequiredInput in = ReadRequired(c, args, kSetupSvcLiveReplayApplyCaptureMode,
                                  kSetupSvcLiveReplayMetadataServiceApplyCaptureApprovalPhrase);
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayMetadataServiceApplyCaptureResult(
                           c, in.object, in.options.execute, in.options.approval)));
}

void applySetupSvcLiveReplaySnapshotFromChanges(client& c, std::ostream& out, const Args& args) {
  RequiredInput in = ReadRequired(c, args, kSetupSvcLiveReplaySnapshotFromChangesMode,
                                  kSetupSvcLiveReplaySnapshotFromChangesApprovalPhrase);
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplaySnapshotFromChangesApplyResult(
                           c, in.object, in.options.execute, in.options.approval)));
}

void applySetupSvcLiveReplayMatrixPromotion(client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  writePrettyJSON(out, toJSON(buildSetupSvcLiveReplayMatrixPromotionApplyResult(
                           c.projectPath, in.first, in.options.execute, in.options.approval, c.cwd)));
}

}  // namespace vellora::vador
