// The one test of whether a key of a printed record names a secret, shared by every view that
// redacts records before printing them.
#pragma once

#include <string_view>

namespace vellora::modules {

// secrets::IsSecretKey: the secret words are the secret patterns' (secrets/patterns.h).
bool IsApiRegistrarSensitiveKey(std::string_view key);

}  // namespace vellora::modules
