// The one test of whether a key of a printed record names a secret, shared by every view that
// redacts records before printing them.
#pragma once

#include <string_view>

namespace vellora::modules {

// secrets::NamesCredential: the one table of credential names, which the secret patterns read too,
// so a member hidden here is hidden in a text that does not parse.
bool IsApiRegistrarSensitiveKey(std::string_view key);

}  // namespace vellora::modules
