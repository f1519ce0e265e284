// Reading a stored replay packet into its record.
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "cli/invocation.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/packet/record_reader.h"
#include "livereplay/packet/validate.h"

namespace vellora::livereplay::packet {
namespace {

void ReadManifestOperation(RecordReader& r, contract::ManifestOperation& op) {
  r.String("operation", op.operation)
      .String("setupSvcEvidenceStatus", op.setupSvcEvidenceStatus)
      .String("metadataServiceEvidenceStatus", op.metadataServiceEvidenceStatus)
      .String("queryEvidenceStatus", op.queryEvidenceStatus)
      .String("normalizedDiffStatus", op.normalizedDiffStatus)
      .String("cleanupStatus", op.cleanupStatus)
      .Strings("evidenceFiles", op.evidenceFiles)
      .Strings("notes", op.notes);
}

void ReadManifest(RecordReader& r, contract::Manifest& m) {
  r.String("mode", m.mode)
      .String("project", m.project)
      .String("status", m.status)
      .String("contractVersion", m.contractVersion)
      .String("contractFingerprint", m.contractFingerprint)
      .Objects("domains", m.domains, [](RecordReader& d, contract::ManifestDomain& domain) {
        d.String("domain", domain.domain).Objects("operations", domain.operations, ReadManifestOperation);
      });
}

void ReadPacketOperation(RecordReader& r, PacketOperation& op) {
  r.String("operation", op.operation)
      .String("status", op.status)
      .Bool("readOnly", op.readOnly)
      .Strings("requiredEvidence", op.requiredEvidence)
      .Strings("evidenceFiles", op.evidenceFiles)
      .Strings("operatorSteps", op.operatorSteps);
}

void ReadPacketDomain(RecordReader& r, PacketDomain& d) {
  r.String("domain", d.domain)
      .String("status", d.status)
      .Strings("requiredTables", d.requiredTables)
      .Strings("runtimeEffects", d.runtimeEffects)
      .Strings("queryReadbackExpectations", d.queryReadbackExpectations)
      .Objects("operations", d.operations, ReadPacketOperation);
}

void ReadPacket(RecordReader& r, Packet& p) {
  r.String("mode", p.mode)
      .String("project", p.project)
      .String("generatedAt", p.generatedAt)
      .Bool("readOnly", p.readOnly)
      .Bool("execute", p.execute)
      .Bool("approvalRequired", p.approvalRequired)
      .String("approvalPhrase", p.approvalPhrase)
      .String("status", p.status)
      .String("manifestPath", p.manifestPath)
      .String("contractVersion", p.contractVersion)
      .String("contractFingerprint", p.contractFingerprint)
      .Object("totals",
              [&](RecordReader& t) {
                t.Int("domains", p.totals.domains)
                    .Int("operations", p.totals.operations)
                    .Int("writeOperations", p.totals.writeOperations)
                    .Int("queryOperations", p.totals.queryOperations);
              })
      .Object("commands",
              [&](RecordReader& c) {
                c.String("generatePacket", p.commands.generatePacket)
                    .String("dryRunPacket", p.commands.dryRunPacket)
                    .String("verifyEvidence", p.commands.verifyEvidence)
                    .String("evidenceDirectory", p.commands.evidenceDirectory);
              })
      .Object("matrixContract",
              [&](RecordReader& m) {
                m.String("path", p.matrixContract.path)
                    .String("status", p.matrixContract.status)
                    .Strings("issues", p.matrixContract.issues);
              })
      .Objects("domains", p.domains, ReadPacketDomain)
      .Object("manifestTemplate", [&](RecordReader& m) { ReadManifest(m, p.manifestTemplate); })
      .Strings("blockingIssues", p.blockingIssues)
      .Strings("stopConditions", p.stopConditions)
      .Strings("notes", p.notes);
}

}  // namespace

Packet DecodePacket(const nlohmann::json& object) {
  Packet packet;
  try {
    RecordReader reader(object, "");
    ReadPacket(reader, packet);
  } catch (const Error&) {
    RethrowWrapped("setup-svc live replay packet JSON is invalid: ");
  }
  if (!cli::InList(contract::kPacketModeWords, packet.mode, cli::Match::kTrimmedLowerCase)) {
    throw Error("setup-svc live replay packet mode is invalid: " + base::Quote(packet.mode));
  }
  if (packet.domains.empty()) throw Error("setup-svc live replay packet contains no domains");
  return packet;
}

}  // namespace vellora::livereplay::packet
