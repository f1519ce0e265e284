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
// name contains one of SecretWords() (the registrar log view's fourteen, and the keys that are
// credentials: private, signing, client, master, encryption, HMAC, subscription, function, auth,
// session, shared, shared access, account, storage, pass and deploy keys, passphrases, and the
// signatures of signed addresses), it ends in "binding" (a session), or it is one of the few names
// that are credentials only whole ("pwd", "pass", "sig", "sessionid", "VelloraDev"). Containment is
// enough: "tokenType", "X-Access-Token", "X-Api-Key", "Ocp-Apim-Subscription-Key" and
// "clientSecretHash" are credentials; "Author", "keyColumn", "objectKey", "primaryKey", "sortKey",
// "publicKey", "monkey", "passport" and a name ending in "hint" ("passwordHint", read by people)
// are not.
bool NamesCredential(std::string_view key);

// True when NamesCredential(key) holds for a name already folded (FoldedKeyName).
bool NamesCredentialFolded(std::string_view folded);

// A member or attribute that names what a sibling of it holds ({"name": "X-Api-Key", "value":
// "v"}, <input name="token" value="v">): "name" or "key", in any letter case. When it names a
// credential, its sibling NamesHeldValue holds one.
bool NamesSibling(std::string_view key);
// "value", in any letter case (and "content" for an element's attribute: <meta name content>).
bool NamesHeldValue(std::string_view key, bool attribute = false);

// Whether a parsed JSON object has a NamesSibling member that names a credential: then its
// NamesHeldValue member holds one.
template <typename Json>
bool NamesCredentialBySibling(const Json& object) {
  if (!object.is_object()) return false;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (NamesSibling(it.key()) && it.value().is_string() && NamesCredential(it.value().template get_ref<const std::string&>()))
      return true;
  }
  return false;
}

// True when a credential named `key` is one a person chose (a password) rather than one the
// platform issued.
bool NamesChosen(std::string_view key);

// For a folded name: an Authorization header's (its value may begin with a scheme word), a cookie
// header's (its value is a list of name=value pairs: "Cookie: a=1; b=2"), and a Set-Cookie
// header's (one pair, then the cookie's attributes).
bool NamesAuthorization(std::string_view folded);
bool NamesCookie(std::string_view folded);
bool NamesSetCookie(std::string_view folded);

// The words that make a name a credential wherever they stand in it, folded: the table itself.
std::span<const std::string_view> SecretWords();

// The length of the shortest folded name that holds a credential: no shorter name is one.
size_t ShortestCredentialName();

// The words that say how the credential after them is to be read ("Authorization: Bearer
// <token>"), in lower case. A value never is one of them alone.
std::span<const std::string_view> SchemeWords();

}  // namespace vellora::secrets
