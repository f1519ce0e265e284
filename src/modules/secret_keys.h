// The one test of whether a key of a printed record names a secret, shared by every view that
// redacts records before printing them.
#pragma once

#include <string_view>

namespace vellora::modules {

// secrets::IsSecretKey: the key, folded, contains one of the secret words (a fixed list of its own in
// secrets/patterns.cpp, not derived from the secret patterns).
bool IsApiRegistrarSensitiveKey(std::string_view key);

}  // namespace vellora::modules
