/*
 * Collects pointers to record objects from a packet and copies its command texts into hints, by
 * looking up fixed key names. The lookup helpers answer a missing key or a wrong type with nullptr
 * or an empty list, so both walks skip such parts silently. The record walk goes through the whole
 * list of places, while the command walk may return after a batch. Returned records point into the
 * packet, which must outlive them and stay unchanged while they are used.
 */
#include "livereplay/import/records.h"

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/unicode.h"
#include "livereplay/contract/stages.h"
#include "livereplay/verify/predicates.h"
#include "metadata/values.h"

namespace vellora::livereplay::import {
namespace {

using Json = nlohmann::json;
using Records = std::vector<const Json*>;

// Comes from the stage table that also names the scan commands, so a packet's mode and the command
// word cannot drift apart.
constexpr std::string_view kSourceExecutionPacketMode =
    contract::ScanWord(contract::Stage::kSourceExecutionPacket);

// `object[key]` when `object` is an object holding the key; otherwise nullptr.
const Json* Member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const Json* ObjectMember(const Json& object, std::string_view key) {
  const Json* member = Member(object, key);
  return member != nullptr && member->is_object() ? member : nullptr;
}

// The object elements of `object[key]` when it is an array.
Records Objects(const Json& object, std::string_view key) {
  Records out;
  const Json* list = Member(object, key);
  if (list == nullptr || !list->is_array()) return out;
  for (const Json& element : *list)
    if (element.is_object()) out.push_back(&element);
  return out;
}

void AppendObjects(Records& out, const Json& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    Records found = Objects(object, key);
    out.insert(out.end(), found.begin(), found.end());
  }
}

// A batch's own records, then those of its operator batch.
void AppendBatch(Records& out, const Json& batch) {
  AppendObjects(out, batch, {"artifactReplacementRecords"});
  if (const Json* operator_batch = ObjectMember(batch, "operatorBatch"))
    AppendObjects(out, *operator_batch, {"artifactReplacementRecords"});
}

// A worklist path or an execute command alone does not end the walk; only these two hints do.
bool Stops(const EvidenceImportPacketHints& hints) {
  return !hints.dryRunCurrentImport.empty() || !hints.saveCurrentWorklist.empty();
}

// The first text found wins, so the order of merging is the order of precedence.
void Fill(std::string& hint, const Json& object, std::initializer_list<std::string_view> keys) {
  if (hint.empty()) hint = verify::FirstText(object, keys);
}

}  // namespace

Records EvidenceImportRecords(const Json& packet) {
  Records out;
  AppendObjects(out, packet,
                {"artifacts", "artifactReplacementRecords", "replacements", "evidenceArtifacts"});
  // An "items" array in a packet of another mode is ignored.
  if (metadata::StringValue(packet, "mode") == kSourceExecutionPacketMode)
    AppendObjects(out, packet, {"items"});
  if (const Json* operator_batch = ObjectMember(packet, "operatorBatch"))
    AppendObjects(out, *operator_batch, {"artifactReplacementRecords"});
  if (const Json* batch = ObjectMember(packet, "batch"))
    AppendObjects(out, *batch, {"artifactReplacementRecords", "artifacts"});
  // Order matters to the repair summary, which keeps the last record of a path: one in a queue's
  // batch replaces one from "artifacts".
  for (const Json* batch : Objects(packet, "batches")) AppendBatch(out, *batch);
  for (const Json* queue : Objects(packet, "queues"))
    for (const Json* batch : Objects(*queue, "batches")) AppendBatch(out, *batch);
  return out;
}

void MergeEvidenceImportPacketCommands(EvidenceImportPacketHints& hints, const Json& object) {
  Fill(hints.suggestedWorklistPath, object, {"suggestedWorklistPath", "worklistPath"});
  Fill(hints.saveCurrentWorklist, object, {"saveWorklistCommand"});
  Fill(hints.dryRunCurrentImport, object, {"dryRunImportCommand", "dryRunImport"});
  Fill(hints.executeCurrentImport, object, {"executeImportCommand", "executeImport"});
}

EvidenceImportPacketHints EvidenceImportPacketCommands(const Json& packet) {
  EvidenceImportPacketHints hints;
  MergeEvidenceImportPacketCommands(hints, packet);
  for (std::string_view key : {"operatorPacket", "operatorBatch"})
    if (const Json* object = ObjectMember(packet, key)) MergeEvidenceImportPacketCommands(hints, *object);
  // The stop test follows a batch merge only: hints of the packet itself never skip the batches.
  for (const Json* batch : Objects(packet, "batches")) {
    // With a dry-run hint from the packet and three batches, batch 0 is still merged and may fill
    // the worklist path; then the walk returns, and batches 1 and 2 and the queues go unread.
    MergeEvidenceImportPacketCommands(hints, *batch);
    if (Stops(hints)) return hints;
  }
  for (const Json* queue : Objects(packet, "queues")) {
    for (const Json* batch : Objects(*queue, "batches")) {
      MergeEvidenceImportPacketCommands(hints, *batch);
      if (Stops(hints)) return hints;
      // Merged after its batch, so it fills only what the batch left empty.
      if (const Json* operator_batch = ObjectMember(*batch, "operatorBatch")) {
        MergeEvidenceImportPacketCommands(hints, *operator_batch);
        if (Stops(hints)) return hints;
      }
    }
  }
  return hints;
}

}  // namespace vellora::livereplay::import
