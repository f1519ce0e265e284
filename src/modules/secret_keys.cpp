#include "modules/secret_keys.h"

#include "base/redact.h"

namespace vellora::modules {

bool isApiRegistrarSensitiveKey(std::string_view key) { return base::isSecretKey(key); }

}  // namespace vellora::modules
