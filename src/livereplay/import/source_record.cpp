#include "livereplay/import/source_record.h"

#include <nlohmann/json.hpp>

namespace vellora::livereplay::import {

nlohmann::json ToJSON(const ImportedSource& source) {
  return nlohmann::json{{"digest", source.digest}, {"size", source.size}, {"modifiedNs", source.modifiedNs}};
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
  auto number = [&](const char* key) -> int64_t {
    auto it = record->find(key);
    return it != record->end() && it->is_number_integer() ? it->get<int64_t>() : -1;
  };
  out.size = number("size");
  out.modifiedNs = number("modifiedNs");
  return out;
}

}  // namespace vellora::livereplay::import
