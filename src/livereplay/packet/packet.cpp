/*
 * Builds the replay packet from the contract catalog and the parity matrix check. BuildPacket
 * fills the header first, then walks the catalog once, producing for each operation both a work
 * item and a pending entry of the manifest template, so the two lists cannot drift apart.
 * PacketCommands and OperatorSteps supply the command lines and the instructions. The validator in
 * this namespace checks a returned packet against the same catalog helpers, so a change to a
 * status, path or list here has to be matched there.
 */
#include "livereplay/packet/packet.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/paths.h"
#include "base/timefmt.h"
#include "jsonx/record_codec.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/command_line.h"
#include "livereplay/contract/identity.h"
#include "livereplay/contract/layout.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::packet {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kStopConditions[] = {
    "Stop before any write unless the tenant/window is disposable or explicitly rollback-approved.",
    "Stop if a setup-svc baseline operation cannot be queried back with a stable metadata id.",
    "Stop if MetadataService apply does not return a VERIFIED operation id.",
    "Stop if normalized setup-svc and MetadataService snapshots differ outside documented normalizers.",
    "Stop if cleanup cannot remove disposable replay metadata after write operations.",
};

constexpr std::string_view kNotes[] = {
    "This packet is a manual live replay contract, not proof of parity by itself.",
    "Leave every manifest status as pending until the corresponding setup-svc, MetadataService, "
    "query/readback, diff, and cleanup evidence has been collected.",
    "The evidence verifier accepts only passed statuses with readable JSON evidence files; pending, failed, "
    "or missing artifacts keep matrix entries covered, not verified.",
};

constexpr std::string_view kTemplateNote =
    "Replace pending statuses with passed only after attaching real evidence.";

}  // namespace

PacketCommand PacketCommands(std::string_view project, std::string_view manifest_path,
                             std::string_view packet_file) {
  auto scan = [&] { return contract::ShellCommand("vellora").Word("scan").Word("vador").Path(project); };
  PacketCommand out;
  // Saving and dry-running come from one call, so both commands are made from the same project and
  // packet file.
  contract::SavedPacketCommands packet = contract::SavePacketAndDryRun(project, packet_file);
  out.generatePacket = std::move(packet.save);
  out.dryRunPacket = std::move(packet.dry_run);
  out.verifyEvidence = scan().Word(contract::ScanWord(contract::Stage::kEvidence)).Path(manifest_path).Text();
  out.evidenceDirectory = base::JoinPaths(project, contract::kRoot);
  return out;
}

namespace {

// Starts a manifest entry with its evidence still to be collected. The file list is copied from
// the packet operation, so it must be filled in before this is called.
contract::ManifestOperation TemplateOperation(const PacketOperation& op) {
  contract::ManifestOperation out;
  out.operation = op.operation;
  out.setupSvcEvidenceStatus = "pending";
  out.metadataServiceEvidenceStatus = "pending";
  out.queryEvidenceStatus = "pending";
  out.normalizedDiffStatus = "pending";
  // A query writes nothing to clean up, so its cleanupStatus stays blank;
  // ManifestTemplateOperationIssues rejects "pending" there just as it rejects a blank for a
  // write.
  if (!op.readOnly) out.cleanupStatus = "pending";
  out.evidenceFiles = op.evidenceFiles;
  out.notes = {std::string(kTemplateNote)};
  return out;
}

}  // namespace

// EncodeRecord works from the Visit function of the type, so a new field reaches the JSON only
// once Visit names it.
ordered_json ToJSON(const PacketTotals& totals) { return jsonx::EncodeRecord(totals); }

ordered_json ToJSON(const PacketCommand& commands) { return jsonx::EncodeRecord(commands); }

ordered_json ToJSON(const PacketOperation& operation) { return jsonx::EncodeRecord(operation); }

ordered_json ToJSON(const PacketDomain& domain) { return jsonx::EncodeRecord(domain); }

ordered_json ToJSON(const Packet& packet) { return jsonx::EncodeRecord(packet); }

Packet BuildPacket(std::string_view project, const std::string& cwd) {
  std::vector<contract::Domain> rows = contract::CatalogDomains();
  Packet p;
  p.mode = kPacketMode;
  p.project = project;
  p.manifestPath = contract::ManifestPathFor(project, "");
  p.contractVersion = contract::kContractVersion;
  p.contractFingerprint = contract::ExpectedContractFingerprint();
  p.matrixContract = contract::MatrixContractStatus(project, cwd);
  p.generatedAt = base::FormatRFC3339(base::Now());
  p.readOnly = true;
  p.execute = false;
  p.approvalRequired = true;
  p.approvalPhrase = contract::ApprovalPhrase(contract::Stage::kPacket);
  // Ready is the starting assumption; the matrix check below may replace it.
  p.status = kPacketReady;
  p.commands = PacketCommands(project, p.manifestPath);
  p.manifestTemplate.mode = contract::ScanWord(contract::Stage::kEvidence);
  p.manifestTemplate.project = project;
  p.manifestTemplate.status = "pending";
  // The template repeats the contract identity because the validator checks it separately from the
  // packet's own.
  p.manifestTemplate.contractVersion = p.contractVersion;
  p.manifestTemplate.contractFingerprint = p.contractFingerprint;
  p.stopConditions.assign(std::begin(kStopConditions), std::end(kStopConditions));
  p.notes.assign(std::begin(kNotes), std::end(kNotes));
  // A failed matrix blocks the packet but does not cut it short: domains, steps and template are
  // still filled in. PacketEnvelopeIssues later refuses such a packet, since its status is not
  // kPacketReady.
  if (p.matrixContract.status != "passed") {
    p.status = "blocked_parity_matrix_contract";
    for (const std::string& issue : p.matrixContract.issues)
      p.blockingIssues.push_back("parityMatrix: " + issue);
  }
  // The rows are taken by mutable reference so that their lists can be moved into the packet. The
  // domain name and the operations are still read further down and must not be moved.
  for (contract::Domain& row : rows) {
    PacketDomain domain;
    domain.domain = row.domain;
    domain.status = "pending_approved_replay";
    domain.requiredTables = std::move(row.requiredTables);
    domain.runtimeEffects = std::move(row.runtimeEffects);
    domain.queryReadbackExpectations = std::move(row.queryReadbackExpectations);
    contract::ManifestDomain manifest_domain;
    manifest_domain.domain = row.domain;
    for (const std::string& name : row.operations) {
      PacketOperation op;
      op.operation = name;
      op.status = "pending_evidence";
      op.readOnly = name == "query";
      // Each operation raises exactly one of the two counters, so they add up to
      // totals.operations: two writes and a query give 2, 1 and 3.
      ++(op.readOnly ? p.totals.queryOperations : p.totals.writeOperations);
      op.requiredEvidence = contract::RequiredEvidence(name);
      op.evidenceFiles = contract::EvidenceFiles(row.domain, name, !op.readOnly);
      op.operatorSteps = OperatorSteps(project, row.domain, name, !op.readOnly);
      // The template entry has to be made before the next line moves op away, or it would copy an
      // emptied file list.
      manifest_domain.operations.push_back(TemplateOperation(op));
      domain.operations.push_back(std::move(op));
      ++p.totals.operations;
    }
    p.domains.push_back(std::move(domain));
    p.manifestTemplate.domains.push_back(std::move(manifest_domain));
    ++p.totals.domains;
  }
  return p;
}

// A write gets six steps and a query five: four common ones, the cleanup step for writes only, and
// the verify command last.
contract::StringList OperatorSteps(std::string_view project, std::string_view domain,
                                   std::string_view operation, bool write) {
  std::string d(domain);
  std::string o(operation);
  contract::StringList steps = {
      "Capture setup-svc " + d + " " + o + " request/response and affected metadata snapshots.",
      "Run MetadataService parity operation for " + d + " " + o +
          " through plan/apply or read-only scan as appropriate.",
      "Capture VADOR query/readback payload and verify required relationships from the parity matrix.",
      "Run normalized diff and attach the diff artifact to the manifest.",
  };
  // Cleanup is placed after the diff, because removing the replay metadata earlier would take away
  // what the snapshots and the readback have to show.
  if (write) {
    steps.push_back(
        "Clean up disposable replay metadata and attach cleanup evidence before setting "
        "cleanupStatus=passed.");
  }
  // Unlike verifyEvidence in PacketCommands, this command names no manifest path.
  steps.push_back("Verify with: " + contract::ShellCommand("vellora")
                                        .Word("scan")
                                        .Word("vador")
                                        .Path(project)
                                        .Word(contract::ScanWord(contract::Stage::kEvidence))
                                        .Text());
  return steps;
}

}  // namespace vellora::livereplay::packet
