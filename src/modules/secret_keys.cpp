#include "modules/secret_keys.h"

#include "base/redact.h"

namespace vellora::modules {

bool IsApiRegistrarSensitiveKey(std::string_view key) { return base::IsSecretKey(key); }

}  // namespace vellora::modules
