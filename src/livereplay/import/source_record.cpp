/*
 * Turns the import record of an evidence document to and from JSON and computes the digest that
 * tells whether its judged content changed. WrittenDigest leaves the record itself out, so its
 * result can be stored in that record without altering the next digest.
 */
#include "livereplay/import/source_record.h"

#include <nlohmann/json.hpp>

#include "jsonx/writer.h"
#include "livereplay/evidence/judged_read.h"
#include "livereplay/verify/artifact.h"

namespace vellora::livereplay::import {

nlohmann::json ToJSON(const ImportedSource& source) {
  nlohmann::json out{{"digest", source.digest}, {"size", source.size}, {"modifiedNs", source.modifiedNs}};
  if (!source.written.empty()) out["written"] = source.written;
  return out;
}

std::string WrittenDigest(const nlohmann::json& evidence) {
  if (!evidence.is_object()) return verify::SnapshotDigest(jsonx::Marshal(evidence));
  // Copying the kept members into a new object leaves the caller's document untouched; a document
  // that is not an object has no members to drop and is hashed whole.
  nlohmann::json judged = nlohmann::json::object();
  for (const auto& [key, value] : evidence.items()) {
    if (key == kImportedSourceKey) continue;
    bool operator_only = false;
    for (std::string_view member : evidence::kOperatorOnlyMembers) operator_only = operator_only || key == member;
    if (!operator_only) judged[key] = value;
  }
  return verify::SnapshotDigest(jsonx::Marshal(judged));
}

std::optional<ImportedSource> RecordedImportedSource(const nlohmann::json& evidence) {
  if (!evidence.is_object()) return std::nullopt;
  auto record = evidence.find(kImportedSourceKey);
  if (record == evidence.end() || !record->is_object()) return std::nullopt;
  auto digest = record->find("digest");
  if (digest == record->end() || !digest->is_string() || digest->get_ref<const std::string&>().empty())
    return std::nullopt;
  ImportedSource out;
  out.digest = digest->get<std::string>();
  // An absent or non-integer number becomes -1, the default of the struct, so only a missing or
  // empty digest makes the whole record unusable.
  auto number = [&](const char* key) -> int64_t {
    auto it = record->find(key);
    return it != record->end() && it->is_number_integer() ? it->get<int64_t>() : -1;
  };
  out.size = number("size");
  out.modifiedNs = number("modifiedNs");
  if (auto written = record->find("written"); written != record->end() && written->is_string())
    out.written = written->get<std::string>();
  return out;
}

}  // namespace vellora::livereplay::import
