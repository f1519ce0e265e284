/*
 * Holds no key list of its own; the answer is entirely that of secrets::NamesCredential.
 */
#include "modules/secret_keys.h"

#include "secrets/names.h"

namespace vellora::modules {

bool IsApiRegistrarSensitiveKey(std::string_view key) { return secrets::NamesCredential(key); }

}  // namespace vellora::modules
