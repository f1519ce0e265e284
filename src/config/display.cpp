/*
 * Builds a printable copy of a configuration object by overwriting the listed secret keys at the
 * top level and in two nested blocks, then the VelloraDev block as a whole. The caller's object is
 * left untouched.
 */
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "config/config.h"
#include "config/internal.h"

namespace vellora::config {
namespace {

constexpr const char* kRedacted = "[REDACTED]";

constexpr std::array<std::string_view, 9> kSecretKeys = {
    "password",      "binding",     "token",
    "accessToken",   "pluginToken", "secretKey",
    "openSecretKey", "safetyMark",  "metadataServiceAccessToken"};

constexpr std::array<std::string_view, 3> kNestedSecretKeys = {"password", "token", "accessToken"};

template <size_t N>
void RedactPresent(nlohmann::json& object, const std::array<std::string_view, N>& keys) {
  for (std::string_view key : keys) {
    // Absent keys stay absent, while a present one is replaced even when it is null or empty.
    auto it = object.find(key);
    if (it != object.end()) *it = kRedacted;
  }
}

}  // namespace

nlohmann::json ForDisplay(const nlohmann::json& object) {
  nlohmann::json copy = object;
  if (!copy.is_object()) return copy;
  RedactPresent(copy, kSecretKeys);
  for (const char* nested : {"auth", "metadataService"}) {
    auto it = copy.find(nested);
    if (it != copy.end() && it->is_object()) RedactPresent(*it, kNestedSecretKeys);
  }
  // A block of settings is redacted whole, whatever it holds.
  const nlohmann::json& dev = internal::MemberOrNull(copy, "VelloraDev");
  // An object or list has no text and so reads as blank, which is why structure is tested first.
  if (dev.is_structured() || !internal::IsBlank(copy, "VelloraDev")) copy["VelloraDev"] = kRedacted;
  return copy;
}

}  // namespace vellora::config
