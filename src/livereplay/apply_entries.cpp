#include "livereplay/apply_entries.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "jsonx/writer.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/capture/apply_capture.h"
#include "livereplay/capture/packet_records.h"
#include "livereplay/capture/query_readback_capture.h"
#include "livereplay/capture/query_scan.h"
#include "livereplay/capture/snapshot_from_changes.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/stages.h"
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

// The first argument of a mode that requires one, read as a JSON object, the file it was read
// from (as typed after "@"; "" for inline JSON), and the options after it.
struct RequiredInput {
  nlohmann::json object;
  std::string file;
  contract::ApplyOptions options;
};

RequiredInput ReadRequired(const metadata::Client& c, const Args& args, contract::Stage stage) {
  if (args.empty() || base::TrimSpace(args[0]).empty()) throw Error(contract::ApplyUsage(stage));
  RequiredInput in;
  in.object = metadata::ParseObject(args[0], Label(contract::ApplyWord(stage)), c.cwd);
  if (const std::string typed = base::TrimSpace(args[0]); typed.starts_with('@')) in.file = typed.substr(1);
  in.options = contract::ValidationRuleApplyOptions({args.begin() + 1, args.end()});
  return in;
}

// The words of a mode whose first argument is optional: the manifest argument (or the packet
// argument of the workspace), the words left after it, and the options among those.
struct OptionalInput {
  bool taken = false;
  std::string first;
  Args rest;
  contract::ApplyOptions options;
};

OptionalInput ReadOptional(const Args& args) {
  OptionalInput in;
  in.rest = args;
  if (!args.empty() && !base::TrimSpace(args[0]).starts_with("--")) {
    in.taken = true;
    in.first = args[0];
    in.rest.erase(in.rest.begin());
  }
  in.options = contract::ValidationRuleApplyOptions(in.rest);
  return in;
}

}  // namespace

std::string OptionalFirstArgument(const Args& args) {
  if (args.empty() || base::TrimSpace(args[0]).starts_with("--")) return "";
  return args[0];
}

void ApplyPacket(metadata::Client& c, std::ostream& out, const Args& args) {
  RequiredInput in = ReadRequired(c, args, contract::Stage::kPacket);
  packet::Packet packet = packet::DecodePacket(in.object);
  jsonx::Print(out,
               ToJSON(packet::PacketApplyResult(c.projectPath, in.options.execute, in.options.approval,
                                                packet, c.cwd)),
               jsonx::kIndented);
}

void ApplyWorkspace(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  packet::Packet packet = in.taken
                              ? packet::DecodePacket(metadata::ParseObject(
                                    in.first, Label(contract::ApplyWord(contract::Stage::kWorkspace)), c.cwd))
                              : packet::BuildPacket(c.projectPath, c.cwd);
  jsonx::Print(out,
               ToJSON(workspace::BuildWorkspaceApplyResult(c.projectPath, in.options.execute,
                                                           in.options.approval, packet, c.cwd)),
               jsonx::kIndented);
}

void ApplyCaptureSourceWorkspace(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  jsonx::Print(out,
               ToJSON(workspace::BuildCaptureSourceWorkspaceApplyResult(
                   c.projectPath, in.first, in.rest, in.options.execute, in.options.approval, c.cwd)),
               jsonx::kIndented);
}

void ApplyNormalizedDiff(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  jsonx::Print(out,
               ToJSON(diff::BuildNormalizedDiffApplyResult(c.projectPath, in.first, in.options.execute,
                                                           in.options.approval, c.cwd)),
               jsonx::kIndented);
}

void ApplyManifestSync(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  jsonx::Print(out,
               ToJSON(sync::BuildManifestSyncApplyResult(c.projectPath, in.first, in.options.execute,
                                                         in.options.approval, c.cwd)),
               jsonx::kIndented);
}

void ApplyEvidenceBundle(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  jsonx::Print(out,
               ToJSON(bundle::BuildEvidenceBundleApplyResult(c.projectPath, in.first, in.options.execute,
                                                             in.options.approval, c.cwd)),
               jsonx::kIndented);
}

void ApplyEvidenceImport(metadata::Client& c, std::ostream& out, const Args& args) {
  RequiredInput in = ReadRequired(c, args, contract::Stage::kEvidenceImport);
  jsonx::Print(out,
               ToJSON(import::BuildEvidenceImportApplyResult(c.projectPath, in.object, in.options.execute,
                                                             in.options.approval, c.cwd)),
               jsonx::kIndented);
}

void ApplyQueryReadbackCapture(metadata::Client& c, std::ostream& out, const Args& args) {
  // The remaining words also carry the stage's filters.
  OptionalInput in = ReadOptional(args);
  jsonx::Print(out,
               ToJSON(capture::BuildQueryReadbackCaptureApplyResult(c, in.first, in.rest, in.options.execute,
                                                                    in.options.approval)),
               jsonx::kIndented);
}

void ApplyMetadataServiceQueryScanCapture(metadata::Client& c, std::ostream& out, const Args& args) {
  RequiredInput in = ReadRequired(c, args, contract::Stage::kQueryScanCapture);
  jsonx::Print(out,
               ToJSON(capture::BuildMetadataServiceQueryScanCaptureResult(
                   c, capture::WithOperationRecords(in.object), in.options.execute, in.options.approval)),
               jsonx::kIndented);
}

void ApplyMetadataServiceApplyCapture(metadata::Client& c, std::ostream& out, const Args& args) {
  RequiredInput in = ReadRequired(c, args, contract::Stage::kApplyCapture);
  jsonx::Print(
      out,
      ToJSON(capture::BuildMetadataServiceApplyCaptureResult(
          c, capture::WithOperationRecords(in.object), in.options.execute, in.options.approval, in.file)),
      jsonx::kIndented);
}

void ApplySnapshotFromChanges(metadata::Client& c, std::ostream& out, const Args& args) {
  RequiredInput in = ReadRequired(c, args, contract::Stage::kSnapshotFromChanges);
  jsonx::Print(out,
               ToJSON(capture::BuildSnapshotFromChangesApplyResult(
                   c, capture::WithOperationRecords(in.object), in.options.execute, in.options.approval)),
               jsonx::kIndented);
}

void ApplyMatrixPromotion(metadata::Client& c, std::ostream& out, const Args& args) {
  OptionalInput in = ReadOptional(args);
  jsonx::Print(out,
               ToJSON(bundle::BuildMatrixPromotionApplyResult(c.projectPath, in.first, in.options.execute,
                                                              in.options.approval, c.cwd)),
               jsonx::kIndented);
}

}  // namespace vellora::livereplay
