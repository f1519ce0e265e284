/*
 * Entry points that run one apply stage each: they read the call's words, hand them to the stage's
 * builder and print the result it returns. ReadRequired serves stages that cannot start without a
 * JSON object, ReadOptional those whose first argument may be left out. The execute and approval
 * options are passed on to the builders untested, so what they permit is decided there. Stages on
 * recorded batches first complete the packet through BatchRecords or WithOperationRecords.
 */
#include "livereplay/apply_entries.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "livereplay/bundle/evidence_bundle.h"
#include "livereplay/bundle/promotion.h"
#include "livereplay/capture/apply_capture.h"
#include "livereplay/capture/packet_records.h"
#include "livereplay/capture/query_readback_capture.h"
#include "livereplay/capture/query_scan.h"
#include "livereplay/capture/snapshot_from_changes.h"
#include "livereplay/contract/apply_journal.h"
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

// The command as a user would type it, given to ParseObject to name the source of the argument.
std::string Label(std::string_view mode) { return fmt::format("vellora apply vador {}", mode); }

// The first argument of a mode that requires one, read as a JSON object, the file it was read
// from (as typed after "@"; "" for inline JSON), and the options after it.
struct RequiredInput {
  // `object` is already parsed; `file` is kept beside it because the parsed object no longer tells
  // where it came from.
  nlohmann::json object;
  std::string file;
  contract::ApplyOptions options;
};

// The file an input argument names, as typed after "@"; "" for inline JSON.
std::string TypedFile(std::string_view argument) {
  // Trimmed first, so " @a.json " gives "a.json". Text not starting with '@', an empty argument
  // included, gives "".
  const std::string typed = base::TrimSpace(argument);
  return typed.starts_with('@') ? typed.substr(1) : std::string();
}

// Throws the stage's usage before anything is parsed when the first word is missing, blank or an
// option. The packet is parsed before the options are read, so a fault in it is reported first.
RequiredInput ReadRequired(const StageCall& call, contract::Stage stage) {
  const Args& args = call.words;
  // An option in the packet's place means the packet was left out: the usage names it.
  if (args.empty() || base::TrimSpace(args[0]).empty() || base::TrimSpace(args[0]).starts_with("--"))
    throw Error(contract::ApplyUsage(stage));
  RequiredInput in;
  in.object = metadata::ParseObject(args[0], Label(contract::ApplyWord(stage)), call.cwd);
  in.file = TypedFile(args[0]);
  // Skipping the first word is valid because an empty list was refused above.
  in.options = contract::ValidationRuleApplyOptions({args.begin() + 1, args.end()});
  return in;
}

// The words of a mode whose first argument is optional: the manifest argument (or the packet
// argument of the workspace), the words left after it, and the options among those.
struct OptionalInput {
  // Tells an argument given as "" from one left out, since `first` is empty in both cases. When
  // false, `rest` holds all the words.
  bool taken = false;
  std::string first;
  Args rest;
  contract::ApplyOptions options;
};

// The words {"@m.json", "--x"} give first "@m.json" and rest {"--x"}; {"--x"} alone gives taken
// false and rest {"--x"}. An empty first word counts as taken, unlike in ReadRequired, which
// refuses it.
OptionalInput ReadOptional(const Args& args) {
  OptionalInput in;
  in.rest = args;
  if (!args.empty() && !base::TrimSpace(args[0]).starts_with("--")) {
    in.taken = true;
    // Kept as typed: trimming serves only the test for an option.
    in.first = args[0];
    in.rest.erase(in.rest.begin());
  }
  // Read from `rest` after the erase, so the first argument is not taken for an option.
  in.options = contract::ValidationRuleApplyOptions(in.rest);
  return in;
}

}  // namespace

// Uses the same test as ReadOptional, and the two must agree on what counts as a first argument.
// The result "" does not tell an empty argument from a missing one.
std::string OptionalFirstArgument(const Args& args) {
  if (args.empty() || base::TrimSpace(args[0]).starts_with("--")) return "";
  return args[0];
}

void ApplyPacket(const StageCall& call) {
  RequiredInput in = ReadRequired(call, contract::Stage::kPacket);
  // Decoded before the result is built, so a packet that DecodePacket refuses does not reach the
  // stage.
  packet::Packet packet = packet::DecodePacket(in.object);
  PrintResult(call, packet::PacketApplyResult(call.project, in.options.execute, in.options.approval, packet,
                                              call.cwd, in.file));
}

// Takes the packet from the argument or, when none was given, builds it from the project. The
// choice rests on `taken`, so an argument given as "" goes to ParseObject rather than quietly
// selecting the built packet. With no argument TypedFile returns "", the same as for inline JSON.
void ApplyWorkspace(const StageCall& call) {
  OptionalInput in = ReadOptional(call.words);
  packet::Packet packet =
      in.taken ? packet::DecodePacket(metadata::ParseObject(
                     in.first, Label(contract::ApplyWord(contract::Stage::kWorkspace)), call.cwd))
               : packet::BuildPacket(call.project, call.cwd);
  PrintResult(call, workspace::BuildWorkspaceApplyResult(call.project, in.options.execute, in.options.approval,
                                                         packet, call.cwd, TypedFile(in.first)));
}

// The builder gets the remaining words as well as the options read from them.
void ApplyCaptureSourceWorkspace(const StageCall& call) {
  OptionalInput in = ReadOptional(call.words);
  PrintResult(call, workspace::BuildCaptureSourceWorkspaceApplyResult(
                        call.project, in.first, in.rest, in.options.execute, in.options.approval, call.cwd));
}

// `first` goes on unparsed, "" when it was left out; reading it is the builder's part. The
// manifest sync, evidence bundle and matrix promotion stages below work the same way.
void ApplyNormalizedDiff(const StageCall& call) {
  OptionalInput in = ReadOptional(call.words);
  PrintResult(call, diff::BuildNormalizedDiffApplyResult(call.project, in.first, in.options.execute,
                                                         in.options.approval, call.cwd));
}

void ApplyManifestSync(const StageCall& call) {
  OptionalInput in = ReadOptional(call.words);
  PrintResult(call, sync::BuildManifestSyncApplyResult(call.project, in.first, in.options.execute,
                                                       in.options.approval, call.cwd));
}

void ApplyEvidenceBundle(const StageCall& call) {
  OptionalInput in = ReadOptional(call.words);
  PrintResult(call, bundle::BuildEvidenceBundleApplyResult(call.project, in.first, in.options.execute,
                                                           in.options.approval, call.cwd));
}

// The object goes to the builder as parsed, without the packet decoding of ApplyPacket.
void ApplyEvidenceImport(const StageCall& call) {
  RequiredInput in = ReadRequired(call, contract::Stage::kEvidenceImport);
  PrintResult(call, import::BuildEvidenceImportApplyResult(call.project, in.object, in.options.execute,
                                                           in.options.approval, call.cwd, in.file));
}

// Works on the call's connection; unlike the project stages, its builder is given no working
// directory.
void ApplyQueryReadbackCapture(const StageCall& call) {
  // The remaining words also carry the stage's filters.
  OptionalInput in = ReadOptional(call.words);
  PrintResult(call, capture::BuildQueryReadbackCaptureApplyResult(call.connection, in.first, in.rest,
                                                                  in.options.execute, in.options.approval));
}

// Adds the operation records directly, without the journal step of BatchRecords.
void ApplyMetadataServiceQueryScanCapture(const StageCall& call) {
  RequiredInput in = ReadRequired(call, contract::Stage::kQueryScanCapture);
  PrintResult(call, capture::BuildMetadataServiceQueryScanCaptureResult(
                        call.connection, capture::WithOperationRecords(in.object), in.options.execute,
                        in.options.approval, in.file));
}

// The packet's records; for a batch an apply capture run wrote while it went on, those its
// journal says.
nlohmann::json BatchRecords(const StageCall& call, const nlohmann::json& packet) {
  // The journal's records go in first, so that WithOperationRecords works on the packet they have
  // completed.
  return capture::WithOperationRecords(contract::WithJournalRecords(call.project, packet, call.cwd));
}

void ApplyMetadataServiceApplyCapture(const StageCall& call) {
  RequiredInput in = ReadRequired(call, contract::Stage::kApplyCapture);
  const capture::MetadataServiceApplyCaptureResult r = capture::BuildMetadataServiceApplyCaptureResult(
      call.connection, BatchRecords(call, in.object), in.options.execute, in.options.approval, in.file);
  // `err` may be null, and the messages are then dropped. They are written and flushed before the
  // result is printed, so they are out even if printing fails. No line break is added: each
  // message must carry its own.
  if (call.err != nullptr) {
    for (const std::string& told : r.outcomeUnknown) *call.err << told;
    call.err->flush();
  }
  PrintResult(call, r);
}

// Goes through the same BatchRecords as the apply capture, so both stages see a batch's journal in
// the same way.
void ApplySnapshotFromChanges(const StageCall& call) {
  RequiredInput in = ReadRequired(call, contract::Stage::kSnapshotFromChanges);
  PrintResult(call, capture::BuildSnapshotFromChangesApplyResult(call.connection, BatchRecords(call, in.object),
                                                                 in.options.execute, in.options.approval, in.file));
}

// A missing first argument reaches the builder as "".
void ApplyMatrixPromotion(const StageCall& call) {
  OptionalInput in = ReadOptional(call.words);
  PrintResult(call, bundle::BuildMatrixPromotionApplyResult(call.project, in.first, in.options.execute,
                                                            in.options.approval, call.cwd));
}

}  // namespace vellora::livereplay
