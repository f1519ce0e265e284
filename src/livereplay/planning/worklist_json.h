// JSON helpers the worklist and the source checklist results share. Include only from .cpp files:
// it pulls in the full JSON header.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vellora::livereplay::planning {

// Each item through its ToJSON, in order; [] for none.
template <typename T>
nlohmann::ordered_json JSONList(const std::vector<T>& items) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const T& item : items) out.push_back(ToJSON(item));
  return out;
}

// Sets `key` only when the value is not empty.
template <typename T>
void PutNonEmpty(nlohmann::ordered_json& out, const char* key, const T& value) {
  if (!value.empty()) out[key] = value;
}

}  // namespace vellora::livereplay::planning
