// Redaction of the API registrar's call logs and of other texts that may echo a real call's
// headers, parameters and bodies: every secret becomes "<redacted>". Redaction never fails.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::modules {

// A redacted copy of `value`: under every key for which IsApiRegistrarSensitiveKey holds the
// whole value (whatever it is) becomes "<redacted>"; texts go through
// RedactApiRegistrarLogString; numbers, booleans and null are unchanged.
nlohmann::json RedactApiRegistrarLogValue(const nlohmann::json& value);

// A redacted copy of `text`. A text that, trimmed, begins with "{" or "[" and parses whole as
// JSON is redacted as a value and written compactly (keys ascending, "<", ">" and "&" as
// \u003c \u003e \u0026). Any other text goes through the shared secret patterns
// (secrets::RedactPatterns). Linear in the length of the text.
std::string RedactApiRegistrarLogString(std::string_view text);

}  // namespace vellora::modules
