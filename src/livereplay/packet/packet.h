// The replay packet: the read-only work order of a live replay. For every catalog domain and
// operation it lists the manifest status fields to fill, the evidence files to collect and the
// operator's steps; it carries a pending manifest template, the copy-ready commands of the next
// steps, the stop conditions of a replay window and the parity matrix check. Building one reads
// the parity matrix and the clock, writes nothing and never fails.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "jsonx/record_flags.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/contract/manifest_record.h"
#include "livereplay/contract/parity_matrix.h"
#include "livereplay/contract/stages.h"

namespace vellora::livereplay::packet {

inline constexpr std::string_view kPacketMode = contract::ScanWord(contract::Stage::kPacket);
inline constexpr std::string_view kPacketReady = "ready_for_manual_evidence_collection";

// JSON: domains, operations, writeOperations, queryOperations.
struct PacketTotals {
  static constexpr std::string_view kTypeName = "PacketTotals";
  int64_t domains = 0;
  int64_t operations = 0;
  int64_t writeOperations = 0;
  int64_t queryOperations = 0;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("domains", r.domains);
    v("operations", r.operations);
    v("writeOperations", r.writeOperations);
    v("queryOperations", r.queryOperations);
  }
};

// The next commands. Project and manifest paths in the three command lines are quoted by
// ShellPath; evidenceDirectory is a plain path.
struct PacketCommand {
  static constexpr std::string_view kTypeName = "PacketCommand";
  std::string generatePacket;
  std::string dryRunPacket;
  std::string verifyEvidence;
  std::string evidenceDirectory;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("generatePacket", r.generatePacket);
    v("dryRunPacket", r.dryRunPacket);
    v("verifyEvidence", r.verifyEvidence);
    v("evidenceDirectory", r.evidenceDirectory);
  }
};

struct PacketOperation {
  static constexpr std::string_view kTypeName = "PacketOperation";
  std::string operation;
  std::string status;
  bool readOnly = false;  // true for the operation named exactly "query"
  contract::StringList requiredEvidence;
  contract::StringList evidenceFiles;
  contract::StringList operatorSteps;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("operation", r.operation);
    v("status", r.status);
    v("readOnly", r.readOnly);
    v("requiredEvidence", r.requiredEvidence);
    v("evidenceFiles", r.evidenceFiles);
    v("operatorSteps", r.operatorSteps);
  }
};

struct PacketDomain {
  static constexpr std::string_view kTypeName = "PacketDomain";
  std::string domain;
  std::string status;
  contract::StringList requiredTables;  // lists print [] when empty
  contract::StringList runtimeEffects;
  contract::StringList queryReadbackExpectations;
  std::vector<PacketOperation> operations;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("domain", r.domain);
    v("status", r.status);
    v("requiredTables", r.requiredTables);
    v("runtimeEffects", r.runtimeEffects);
    v("queryReadbackExpectations", r.queryReadbackExpectations);
    v("operations", r.operations);
  }
};

// JSON in field order; "blockingIssues" left out when empty.
struct Packet {
  static constexpr std::string_view kTypeName = "Packet";
  std::string mode;
  std::string project;
  std::string generatedAt;  // UTC, whole seconds, "Z"
  bool readOnly = false;
  bool execute = false;
  bool approvalRequired = false;
  std::string approvalPhrase;
  std::string status;  // kPacketReady or "blocked_parity_matrix_contract"
  std::string manifestPath;
  std::string contractVersion;
  std::string contractFingerprint;
  PacketTotals totals;
  PacketCommand commands;
  contract::MatrixContract matrixContract;
  std::vector<PacketDomain> domains;
  contract::Manifest manifestTemplate;
  contract::StringList blockingIssues;  // "parityMatrix: " + each matrix issue
  contract::StringList stopConditions;
  contract::StringList notes;

  template <class V, class Self>
  static void Visit(V& v, Self& r) {
    v("mode", r.mode);
    v("project", r.project);
    v("generatedAt", r.generatedAt);
    v("readOnly", r.readOnly);
    v("execute", r.execute);
    v("approvalRequired", r.approvalRequired);
    v("approvalPhrase", r.approvalPhrase);
    v("status", r.status);
    v("manifestPath", r.manifestPath);
    v("contractVersion", r.contractVersion);
    v("contractFingerprint", r.contractFingerprint);
    v("totals", r.totals);
    v("commands", r.commands);
    v("matrixContract", r.matrixContract);
    v("domains", r.domains);
    v("manifestTemplate", r.manifestTemplate);
    v("blockingIssues", r.blockingIssues, jsonx::kOmitEmpty);
    v("stopConditions", r.stopConditions);
    v("notes", r.notes);
  }
};

nlohmann::ordered_json ToJSON(const PacketTotals& totals);
nlohmann::ordered_json ToJSON(const PacketCommand& commands);

// The packet's commands for `project` (as typed) and its manifest: the packet saved to
// `packet_file` (as typed after "@"; the saved packet file in the working folder when empty) and
// dry-run from there.
PacketCommand PacketCommands(std::string_view project, std::string_view manifest_path,
                             std::string_view packet_file = "");
nlohmann::ordered_json ToJSON(const PacketOperation& operation);
nlohmann::ordered_json ToJSON(const PacketDomain& domain);
nlohmann::ordered_json ToJSON(const Packet& packet);

// The packet of `project` (the path as the user gave it) with the current time; `cwd` is the
// command's working folder, where a relative project's parity matrix is looked for.
Packet BuildPacket(std::string_view project, const std::string& cwd = "");

// The operator steps of one operation: capture, MetadataService run, readback, diff, the cleanup
// step when `write`, and the verify command for `project`.
contract::StringList OperatorSteps(std::string_view project, std::string_view domain,
                                   std::string_view operation, bool write);

}  // namespace vellora::livereplay::packet
