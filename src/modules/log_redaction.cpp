#include "modules/log_redaction.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/secret_keys.h"
#include "secrets/names.h"
#include "secrets/patterns.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kMarker = "<redacted>";

}  // namespace

json RedactApiRegistrarLogValue(const json& value) {
  if (value.is_object()) {
    // {"name": "X-Api-Key", "value": "..."}: the value of a credential named by a sibling.
    const bool named = secrets::NamesCredentialBySibling(value);
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      const bool hidden = IsApiRegistrarSensitiveKey(it.key()) || (named && secrets::NamesHeldValue(it.key()));
      out[it.key()] = hidden ? json(kMarker) : RedactApiRegistrarLogValue(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const json& element : value) out.push_back(RedactApiRegistrarLogValue(element));
    return out;
  }
  if (value.is_string()) return RedactApiRegistrarLogString(value.get_ref<const std::string&>());
  return value;
}

std::string RedactApiRegistrarLogString(std::string_view text) {
  const std::string_view trimmed = base::TrimSpaceView(text);
  if (!trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[')) {
    try {
      return jsonx::Marshal(RedactApiRegistrarLogValue(jsonx::ParseHeldText(text)));
    } catch (const Error&) {
      // Not one JSON document after all: the patterns still apply.
    }
  }
  // The registrar's own reading: the scheme word of an Authorization value goes with it.
  return secrets::RedactPatterns(text, kMarker, secrets::Schemes::kHiddenAfterAuthorization);
}

}  // namespace vellora::modules
