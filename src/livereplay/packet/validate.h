// Reading a replay packet back (as the operator stored it) and checking it, in a dry run, against
// the built-in catalog and contract identity: its envelope, its manifest template, every domain
// and every operation. The program never replays setup-service writes itself: an approved
// execute run is refused with a message that sends the operator to collect real evidence.
// Nothing here reads or writes a file.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "livereplay/contract/apply_head.h"
#include "livereplay/contract/catalog.h"
#include "livereplay/packet/packet.h"
#include "livereplay/verify/evidence_scan.h"

namespace vellora::livereplay::packet {

// The packet in `object` (a JSON object, or null read as empty). Throws vellora::Error
// "setup-svc live replay packet JSON is invalid: <reason>" for a member of the wrong JSON type,
// "setup-svc live replay packet mode is invalid: <mode, quoted by base::Quote>" when the mode is not a packet
// mode word, "setup-svc live replay packet contains no domains" when it lists none.
Packet DecodePacket(const nlohmann::json& object);

struct ApplyOperation {
  std::string operation;
  std::string status;
};

// JSON: domain, status, operations (null for a domain missing from the packet).
struct ApplyDomain {
  std::string domain;
  std::string status;
  std::optional<std::vector<ApplyOperation>> operations;
};

// JSON in field order; "domains" null when the contract identity failed; "blockingIssues" and
// "warnings" left out when empty.
// status: "dry_run_ready", "blocked_incomplete_packet", "blocked_manual_evidence_required".
struct ApplyResult : contract::ApplyHead {
  verify::EvidenceTotals totals;
  std::optional<std::vector<ApplyDomain>> domains;
  contract::StringList blockingIssues;
  contract::StringList warnings;
  PacketCommand nextCommands;  // the packet's own commands, unchanged
};

nlohmann::ordered_json ToJSON(const ApplyResult& result);

// The dry run of `packet` for `project`. Throws "refusing to execute setup-svc live replay packet
// without --approval <phrase>" for an execute run without the exact phrase, and "refusing to
// execute setup-svc live replay automatically; collect real evidence into <manifest path> and run
// setup-svc-live-replay-evidence" for one with it (the packet is then not examined). Every
// problem of a dry run is reported in the result, which is then "blocked_incomplete_packet".
// The packet's and its manifest template's project are compared with `project` by the project
// identity rule (contract::SameProject, relative spellings read against `cwd`, the process's
// folder when empty), and its manifest path as it lies under the recorded project or under
// `project`, so a packet saved in the project passes however the project is typed, from any
// working folder and in a copy.
// `packet_file` is the file the packet was read from, as typed after "@" ("" for an inline packet):
// the next commands save the packet there and dry-run it from there.
ApplyResult PacketApplyResult(std::string_view project, bool execute, std::string_view approval,
                              const Packet& packet, const std::string& cwd = "", std::string_view packet_file = "");

// The issue builders of the dry run, each giving its texts in a fixed order (empty when none).
contract::StringList PacketEnvelopeIssues(std::string_view project, const std::vector<contract::Domain>& rows,
                                          const Packet& packet, const std::string& cwd = "");
contract::StringList PacketManifestTemplateIssues(std::string_view project,
                                                  const std::vector<contract::Domain>& rows,
                                                  const contract::Manifest& manifest_template,
                                                  const std::string& cwd = "");
contract::StringList ManifestTemplateOperationIssues(std::string_view domain, std::string_view operation,
                                                     const contract::ManifestOperation& op);
contract::StringList DomainContractIssues(const contract::Domain& row, const PacketDomain& domain);
contract::StringList PacketContractIssues(std::string_view domain, std::string_view operation,
                                          const PacketOperation& op);

}  // namespace vellora::livereplay::packet
