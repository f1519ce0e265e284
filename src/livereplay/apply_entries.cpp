#include "livereplay/apply_entries.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/capture/apply_capture.h"
#include "livereplay/capture/query_readback_capture.h"
#include "livereplay/capture/query_scan.h"
#include "livereplay/capture/snapshot_from_changes.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/diff/normalized_diff.h"
#include "livereplay/import/evidence_import.h"
#include "livereplay/packet/validate.h"
#include "livereplay/sync/manifest_sync.h"
#include "livereplay/workspace/capture_source_workspace.h"
#include "livereplay/workspace/evidence_workspace.h"
#include "metadata/values.h"

namespace vellora::livereplay {
namespace {

using Args = std::vector<std::string>;

std::string Label(std::string_view mode) { return fmt::format("vellora apply vador {}", mode); }

// The first argument of a mode that requires one, read as a JSON object, and the options after it.
struct RequiredInput {
  nlohmann::json object;
  ApplyOptions options;
};

RequiredInput ReadRequired(const metadata::Client& c, const Args& args, std::string_view mode,
                           std::string_view phrase) {
  if (args.empty() || base::TrimSpace(args[0]).empty()) {
    throw Error(fmt::format(
        "vellora apply vador [projectPath] {} <@packet.json|packetJson> [--dry-run|--execute --approval {}]",
        mode, phrase));
  }
  RequiredInput in;
  in.object = metadata::ParseObject(args[0], Label(mode), c.cwd);
  in.options = ValidationRuleApplyOptions({args.begin() + 1, args.end()});
  return in;
}

// The words of a mode whose first argument is optional: the manifest argument (or the packet
// argument of the workspace), the words left after it, and the options among those.
struct OptionalInput {
  bool taken = false;
  std::string first;
  Args rest;
  ApplyOptions options;
};

OptionalInput ReadOptional(const Args& args) {
  OptionalInput in;
  in.rest = args;
  if (!args.empty() && !base::TrimSpace(args[0]).starts_with("--")) {
    in.taken = true;
    in.first = args[0];
    in.rest.erase(in.rest.begin());
  }
  in.options = ValidationRuleApplyOptions(in.rest);
  return in;
}

}  // namespace

std::string OptionalFirstArgument(const Args& args) {
  if (args.empty() || base::TrimSpace(args[0]).starts_with("--")) return "";
  return args[0];
}

void ApplySetupSvcLiveReplayPacket(metadata::Client& c, std::ostream& out, const Args& args) {
  constexpr std::string_view kMode = "setup-svc-live-replay-packet";
  RequiredInput in = ReadRequired(c, args, kMode, kSetupSvcLiveReplayPacketApprovalPhrase);
  Packet packet = DecodeSetupSvcLiveReplayPacket(in.object);
  metadata::WritePrettyJSON(
      out, ToJSON(PacketApplyResult(c.projectPath, in.options.execute, in.options.approval, packet)));
}

void ApplySetupSvcLiveReplayWorkspace(metadata::Client& c, std::ostream& out, const Args& args) {
  constexpr std::string_view kMode = kSetupSvcLiveReplayWorkspaceMode;
  OptionalInput in = ReadOptional(args);
  Packet packet = in.taken
                      ? DecodeSetupSvcLiveReplayPacket(metadata::ParseObject(in.first, Label(kMode), c.cwd))
                      : BuildSetupSvcLiveReplayPacket(c.projectPath, c.cwd);
  metadata::WritePrettyJSON(out, ToJSON(BuildSetupSvcLiveReplayWorkspaceApplyResult(
                                     c.projectPath, in.options.execute, in.options.approval, packet, c.cwd)));
}

void ApplySetupSvcLiveReplayCaptureSourceWorkspace(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  metadata::WritePrettyJSON(
      out, ToJSON(BuildSetupSvcLiveReplayCaptureSourceWorkspaceApplyResult(
               c.projectPath, in.first, in.rest, in.options.execute, in.options.approval, c.cwd)));
}

void ApplySetupSvcLiveReplayNormalizedDiff(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  metadata::WritePrettyJSON(out,
                            ToJSON(BuildSetupSvcLiveReplayNormalizedDiffApplyResult(
                                c.projectPath, in.first, in.options.execute, in.options.approval, c.cwd)));
}

void ApplySetupSvcLiveReplayManifestSync(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  metadata::WritePrettyJSON(
      out, ToJSON(BuildSetupSvcLiveReplayManifestSyncApplyResult(c.projectPath, in.first, in.options.execute,
                                                                 in.options.approval, c.cwd)));
}

void ApplySetupSvcLiveReplayEvidenceBundle(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  metadata::WritePrettyJSON(out,
                            ToJSON(BuildSetupSvcLiveReplayEvidenceBundleApplyResult(
                                c.projectPath, in.first, in.options.execute, in.options.approval, c.cwd)));
}

void ApplySetupSvcLiveReplayEvidenceImport(metadata::Client& c, std::ostream& out, const Args& args) {
  constexpr std::string_view kMode = "setup-svc-live-replay-evidence-import";
  RequiredInput in = ReadRequired(c, args, kMode, kSetupSvcLiveReplayEvidenceImportApprovalPhrase);
  metadata::WritePrettyJSON(out,
                            ToJSON(BuildSetupSvcLiveReplayEvidenceImportApplyResult(
                                c.projectPath, in.object, in.options.execute, in.options.approval, c.cwd)));
}

void ApplySetupSvcLiveReplayQueryReadbackCapture(metadata::Client& c, std::ostream& out, const Args& args) {
  // The remaining words also carry the stage's filters.
  OptionalInput in = ReadOptional(args);
  metadata::WritePrettyJSON(out, ToJSON(BuildSetupSvcLiveReplayQueryReadbackCaptureApplyResult(
                                     c, in.first, in.rest, in.options.execute, in.options.approval)));
}

void ApplySetupSvcLiveReplayMetadataServiceQueryScanCapture(metadata::Client& c, std::ostream& out,
                                                            const Args& args) {
  RequiredInput in = ReadRequired(c, args, kSetupSvcLiveReplayQueryScanCaptureMode,
                                  kSetupSvcLiveReplayMetadataServiceQueryScanCaptureApprovalPhrase);
  metadata::WritePrettyJSON(out, ToJSON(BuildSetupSvcLiveReplayMetadataServiceQueryScanCaptureResult(
                                     c, in.object, in.options.execute, in.options.approval)));
}

void ApplySetupSvcLiveReplayMetadataServiceApplyCapture(metadata::Client& c, std::ostream& out,
                                                        const Args& args) {
  RequiredInput in = ReadRequired(c, args, kSetupSvcLiveReplayApplyCaptureMode,
                                  kSetupSvcLiveReplayMetadataServiceApplyCaptureApprovalPhrase);
  metadata::WritePrettyJSON(out, ToJSON(BuildSetupSvcLiveReplayMetadataServiceApplyCaptureResult(
                                     c, in.object, in.options.execute, in.options.approval)));
}

void ApplySetupSvcLiveReplaySnapshotFromChanges(metadata::Client& c, std::ostream& out, const Args& args) {
  RequiredInput in = ReadRequired(c, args, kSetupSvcLiveReplaySnapshotFromChangesMode,
                                  kSetupSvcLiveReplaySnapshotFromChangesApprovalPhrase);
  metadata::WritePrettyJSON(out, ToJSON(BuildSetupSvcLiveReplaySnapshotFromChangesApplyResult(
                                     c, in.object, in.options.execute, in.options.approval)));
}

void ApplySetupSvcLiveReplayMatrixPromotion(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  metadata::WritePrettyJSON(out,
                            ToJSON(BuildSetupSvcLiveReplayMatrixPromotionApplyResult(
                                c.projectPath, in.first, in.options.execute, in.options.approval, c.cwd)));
}

}  // namespace vellora::livereplay
