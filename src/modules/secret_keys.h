// The one test of whether a key of a printed record names a secret, shared by every view that
// redacts records before printing them.
#pragma once

#include <string_view>

namespace vellora::modules {

// True when `key`, trimmed, without "_", "-" and blanks and lower-cased, is not empty and
// contains one of the secret words (authorization, cookie, accesstoken, refreshtoken, idtoken,
// token, password, passwd, secret, apikey, appkey, clientsecret, opensecretkey, safetymark).
// Containment is enough: "tokenType", "X-Access-Token" and "clientSecretHash" are secrets,
// "Author" is not.
bool isApiRegistrarSensitiveKey(std::string_view key);

}  // namespace vellora::modules
