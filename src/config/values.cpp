/*
 * Holds the platform mode rule and small helpers for reading members of configuration objects. The
 * helpers treat a missing member as a value to test rather than a failure, while an unsupported
 * mode or a text that is not a JSON object throws.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "config/config.h"
#include "config/internal.h"
#include "jsonx/jsonx.h"

namespace vellora::config {

std::string PlatformModeValue(const nlohmann::json& value) { return PlatformModeOf(StringValue(value)); }

std::string PlatformModeOf(std::string_view text) {
  // Normalised before the comparison, so " Meridane " gives "meridane", and the error below quotes
  // the trimmed, lower-case form.
  std::string mode = base::ToLower(base::TrimSpace(text));
  if (mode.empty()) return "solvane";
  if (mode == "solvane" || mode == "meridane") return mode;
  throw Error(fmt::format("unsupported platformMode {}; use solvane or meridane", base::Quote(mode)));
}

namespace internal {
const nlohmann::json& MemberOrNull(const nlohmann::json& object, std::string_view key) {
  // Shared by all calls, so the returned reference stays valid when nothing is found.
  static const nlohmann::json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string JoinPath(const std::string& dir, std::string_view name) { return base::JoinPaths(dir, name); }

bool IsEmpty(const nlohmann::json& object, std::string_view key) { return StringValue(object, key).empty(); }

// Two blanks count as blank here but not as empty in IsEmpty.
bool IsBlank(const nlohmann::json& object, std::string_view key) {
  return base::TrimSpace(StringValue(object, key)).empty();
}

nlohmann::json ParseObjectText(std::string_view text) {
  nlohmann::json value = jsonx::Parse(text);
  if (!value.is_object()) throw Error(fmt::format("JSON value is not an object but {}", value.type_name()));
  return value;
}

}  // namespace internal
}  // namespace vellora::config
