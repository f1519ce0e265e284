// How the evidence import reads its packet: which objects of it are import records (the record
// walk, shared with the repair summary, which looks a failed artifact's record up again) and the
// copy-ready command hints a saved worklist or batch carries. A worklist, a source checklist and a
// source execution packet all serve as packets as they are. Pure: nothing here reads a file or
// throws.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace vellora::livereplay::import {

// The record objects of the packet, in walk order, repeats kept (pointers into `packet`):
// "artifacts", "artifactReplacementRecords", "replacements", "evidenceArtifacts"; "items" of a
// source execution packet; "operatorBatch".artifactReplacementRecords; "batch".
// artifactReplacementRecords then "batch".artifacts; for each batch of "batches" (then of each
// queue of "queues") its artifactReplacementRecords and those of its "operatorBatch". Elements
// that are not objects, and keys that hold no array, give nothing.
std::vector<const nlohmann::json*> EvidenceImportRecords(const nlohmann::json& packet);

// The four command hints of a packet; each empty when no merged object has one.
struct EvidenceImportPacketHints {
  std::string suggestedWorklistPath;
  std::string saveCurrentWorklist;
  std::string dryRunCurrentImport;
  std::string executeCurrentImport;
};

// Fills each hint still empty from the object: suggestedWorklistPath|worklistPath,
// saveWorklistCommand, dryRunImportCommand|dryRunImport, executeImportCommand|executeImport.
void MergeEvidenceImportPacketCommands(EvidenceImportPacketHints& hints, const nlohmann::json& object);

// The packet, its "operatorPacket" and "operatorBatch"; then its "batches" until a batch merge
// leaves a dry-run or save hint set; only when no batch stopped the walk, the batches of its
// "queues" (each with its "operatorBatch"), under the same stop rule.
EvidenceImportPacketHints EvidenceImportPacketCommands(const nlohmann::json& packet);

}  // namespace vellora::livereplay::import
