/*
 * Walks domains, operations and evidence files in three nested loops and appends one flat record
 * per file whose path yields an artifact type. Elements of the wrong type or with an empty name
 * are skipped rather than failing the packet, and a walk that finds nothing returns the input
 * unchanged.
 */
#include "livereplay/capture/packet_records.h"

#include "livereplay/capture/records.h"
#include "livereplay/contract/layout.h"

namespace vellora::livereplay::capture {

using nlohmann::json;

namespace {

std::string Text(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

json WithOperationRecords(const json& input) {
  if (!input.is_object()) return input;
  auto domains = input.find("domains");
  if (domains == input.end() || !domains->is_array()) return input;
  // Checked before the walk because the records built below replace any "artifacts" member.
  if (!SnapshotFromChangesItems(input).empty()) return input;
  json records = json::array();
  for (const json& domain : *domains) {
    if (!domain.is_object()) continue;
    const std::string name = Text(domain, "domain");
    auto operations = domain.find("operations");
    if (name.empty() || operations == domain.end() || !operations->is_array()) continue;
    for (const json& operation : *operations) {
      if (!operation.is_object()) continue;
      const std::string op = Text(operation, "operation");
      auto files = operation.find("evidenceFiles");
      if (op.empty() || files == operation.end() || !files->is_array()) continue;
      for (const json& file : *files) {
        if (!file.is_string()) continue;
        const std::string type = contract::ArtifactType(file.get<std::string>());
        if (type.empty()) continue;
        // Two files of one operation with the same type give two records; duplicates are kept.
        records.push_back({{"domain", name}, {"operation", op}, {"artifactType", type}});
      }
    }
  }
  if (records.empty()) return input;
  json out = input;
  out["artifacts"] = std::move(records);
  return out;
}

}  // namespace vellora::livereplay::capture
