// The secret patterns: credentials recognised by the name that stands before them rather than by
// a value the process knows. The message door (secrets.h) applies them to every message built
// from server or environment text; log views of stored text apply them too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::secrets {

// `text` with each secret value replaced by `marker`; the secret's name and separator stay
// ("Bearer", "Basic" and the like go with the credential):
//   - XML elements and name="value" attributes whose name holds a secret word;
//   - JSON pairs inside a text whose key holds a secret word, with a text or a number value;
//   - "name: value", "name: \"value\"" and query "name=value" forms of the secret names
//     (token, password, passwd, secret, api key, app key, client secret, safety mark, access,
//     refresh and id tokens);
//   - Authorization values, "Bearer <token>" anywhere, and Cookie and Set-Cookie header lines
//     wherever they start (to the end of the line or a double quote);
//   - the user information of an address ("scheme://user:password@").
// Never fails.
std::string RedactPatterns(std::string_view text, std::string_view marker = "<redacted>");

// The number of secret patterns, all compiled; a pattern that does not compile stops the
// program. Compilation happens once, on first use.
size_t PatternCount();

// A member or parameter name as the credential rules compare it: trimmed, without "_", "-", "."
// and blanks (tabs too), ASCII letters in lower case.
std::string FoldedKeyName(std::string_view key);

// True when FoldedKeyName(key) is not empty and contains one of the secret words (authorization,
// cookie, accesstoken, refreshtoken, idtoken, token, password, passwd, secret, apikey, appkey,
// clientsecret, opensecretkey, safetymark). Containment is enough: "tokenType", "X-Access-Token"
// and "clientSecretHash" are secrets, "Author" is not.
bool IsSecretKey(std::string_view key);

// True when `folded` (a FoldedKeyName) ends in "key" and is known to hold no credential
// ("primarykey", "sortkey", "publickey", ...): the one list that both the registration of
// credentials and the message patterns read.
bool IsPlainKeyName(std::string_view folded);

}  // namespace vellora::secrets
