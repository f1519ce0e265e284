#include "modules/log_redaction.h"

#include <nlohmann/json.hpp>

#include "base/redact.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/secret_keys.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kMarker = "<redacted>";

}  // namespace

size_t apiRegistrarSecretPatternCount() { return base::secretPatternCount(); }

json redactApiRegistrarLogValue(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      out[it.key()] =
          isApiRegistrarSensitiveKey(it.key()) ? json(kMarker) : redactApiRegistrarLogValue(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const json& element : value) out.push_back(redactApiRegistrarLogValue(element));
    return out;
  }
  if (value.is_string()) return redactApiRegistrarLogString(value.get_ref<const std::string&>());
  return value;
}

std::string redactApiRegistrarLogString(std::string_view text) {
  const std::string_view trimmed = base::TrimSpaceView(text);
  if (!trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[')) {
    try {
      return jsonx::Marshal(redactApiRegistrarLogValue(jsonx::Parse(text)));
    } catch (const std::exception&) {
      // Not one JSON document after all: the patterns still apply.
    }
  }
  return base::redactSecretsInText(text, kMarker);
}

}  // namespace vellora::modules
