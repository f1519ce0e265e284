#include "modules/secret_keys.h"

#include "secrets/patterns.h"

namespace vellora::modules {

bool IsApiRegistrarSensitiveKey(std::string_view key) { return secrets::IsSecretKey(key); }

}  // namespace vellora::modules
