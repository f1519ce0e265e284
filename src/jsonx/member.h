// Tolerant reading of decoded JSON from outside: a member that may be missing from an object
// that may not be an object.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace vellora::jsonx {

// `object[key]`, or null when `object` is not an object or has no such member.
inline const nlohmann::json& Member(const nlohmann::json& object, std::string_view key) {
  static const nlohmann::json kAbsent;
  if (!object.is_object()) return kAbsent;
  auto it = object.find(key);
  return it == object.end() ? kAbsent : *it;
}

}  // namespace vellora::jsonx
