// Reading a stored replay packet into its record.
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "cli/invocation.h"
#include "jsonx/record_codec.h"
#include "livereplay/contract/apply_options.h"
#include "livereplay/contract/stages.h"
#include "livereplay/packet/validate.h"

namespace vellora::livereplay::packet {
namespace {

// An operator may have edited the packet: each member reads its own spelling first, and messages
// give the path with list positions ("domains[0].operations[1].status: expected a string, found a
// number").
constexpr jsonx::ReadRules kPacketRules{
    .match = jsonx::KeyMatch::kEachMember, .naming = jsonx::Naming::kPath, .top = "packet"};

}  // namespace

Packet DecodePacket(const nlohmann::json& object) {
  Packet packet;
  try {
    jsonx::DecodeRecord(object, packet, kPacketRules);
  } catch (const Error&) {
    RethrowWrapped("setup-svc live replay packet JSON is invalid: ");
  }
  // The packet names the apply mode that reads it by any of that row's words.
  if (!cli::InList(contract::StageOf(contract::Stage::kPacket).apply, packet.mode,
                   cli::Match::kTrimmedLowerCase)) {
    throw Error("setup-svc live replay packet mode is invalid: " + base::Quote(packet.mode));
  }
  if (packet.domains.empty()) throw Error("setup-svc live replay packet contains no domains");
  return packet;
}

}  // namespace vellora::livereplay::packet
