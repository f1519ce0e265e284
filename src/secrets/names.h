// The one table of credential names: every place that asks whether a name (a JSON member, a
// header, a parameter, a variable, an XML element) holds a credential asks here, so a pair hidden
// in one view is hidden in every view, whether its text parses or not. The words that say how a
// credential after them is read ("Bearer") live here too.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vellora::secrets {

// A name as the credential rules compare it: trimmed, without "_", "-", "." and blanks (tabs
// too), ASCII letters in lower case, the Kelvin sign read as "k" and the long s as "s".
std::string FoldedKeyName(std::string_view key);

// True when a member, header, parameter or variable named `key` holds a credential: its folded
// name contains one of the secret words (authorization, cookie, accesstoken, refreshtoken,
// idtoken, token, password, passwd, secret, apikey, appkey, clientsecret, opensecretkey,
// safetymark) or of the keys that are credentials wherever they stand in a name (private,
// signing, client, master, encryption, HMAC, subscription and function keys); it is "binding" (a
// session); or it ends in "key" and is none of the plain names (IsPlainKeyName). Containment is
// enough: "tokenType", "X-Access-Token", "X-Api-Key", "Ocp-Apim-Subscription-Key" and
// "clientSecretHash" are credentials, "Author", "keyColumn" and "primaryKey" are not.
bool NamesCredential(std::string_view key);

// True when NamesCredential(key) holds for a name already folded (FoldedKeyName).
bool NamesCredentialFolded(std::string_view folded);

// True when `folded` (a FoldedKeyName) ends in "key" and holds no credential ("primarykey",
// "sortkey", "publickey", ...): references to records, fields, resources and steps.
bool IsPlainKeyName(std::string_view folded);

// True when a credential named `key` is one a person chose (a password) rather than one the
// platform issued.
bool NamesChosen(std::string_view key);

// True when the value after a name named `key` holds its scheme word with it ("Authorization:
// Bearer <credential>"): the scheme word is part of what is hidden.
bool NamesAuthorization(std::string_view folded);

// True when the value after a name named `key` is a cookie line, read to the end of its line
// ("Cookie: a=1; b=2").
bool NamesCookie(std::string_view folded);

// The words that make a name a credential wherever they stand in it, folded, and the plain names
// that end in "key": the table itself, for a reader that builds its cases from it.
std::span<const std::string_view> SecretWords();
std::span<const std::string_view> PlainKeyNames();

// The words that say how the credential after them is to be read ("Authorization: Bearer
// <token>"), in lower case. A value never is one of them alone.
std::span<const std::string_view> SchemeWords();

}  // namespace vellora::secrets
