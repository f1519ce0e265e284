// The one table of credential names: every place that asks whether a name (a JSON member, a
// header, a parameter, a variable, an XML element) holds a credential asks here, so a pair hidden
// in one view is hidden in every view, whether its text parses or not. The words that say how a
// credential after them is read ("Bearer") live here too.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::secrets {

// A name as the credential rules compare it: trimmed, without "_", "-", "." and blanks (tabs
// too), ASCII letters in lower case, the Kelvin sign read as "k" and the long s as "s".
std::string FoldedKeyName(std::string_view key);

// True when a member, header, parameter or variable named `key` holds a credential: its folded
// name contains one of SecretWords() (the registrar log view's fourteen, and the keys that are
// credentials: private, signing, client, master, encryption, HMAC, subscription, function, auth,
// session, shared, shared access, account, storage, pass and deploy keys, passphrases, and the
// signatures of signed addresses), it ends in "binding" (a session), or it is one of the few names
// that are credentials only whole ("sig", "sessionid", "VelloraDev"). Containment is
// enough: "tokenType", "X-Access-Token", "X-Api-Key", "Ocp-Apim-Subscription-Key" and
// "clientSecretHash" are credentials; "Author", "keyColumn", "objectKey", "primaryKey", "sortKey",
// "publicKey", "monkey", "passport" and a name ending in "hint" ("passwordHint", read by people)
// are not. A name is also read by its words (NamesCredentialByWords).
bool NamesCredential(std::string_view key);

// The two halves of NamesCredential: the table's words contained in the folded name
// (FoldedKeyName), and the words of the name as written ("DB_PASS", "MYSQL_PWD", "dbPass" end in a
// password's word; "tlsKey", "developerKey", "sslKeyPem" name a key that is a credential), where
// "bypass", "compass" and "passport" are words of their own and "proxy_pass" and "first_pass" steps.
bool NamesCredentialFolded(std::string_view folded);
bool NamesCredentialByWords(std::string_view name);

// A member or attribute that names what a sibling of it holds ({"name": "X-Api-Key", "value":
// "v"}, <input name="token" value="v">, {"field": "password", "rejectedValue": "v"}, {"loc":
// ["body", "password"], "input": "v"}): "name", "key", "field", "property", "param", "parameter",
// "variable" or "loc", in any letter case. When it names a credential, its sibling NamesHeldValue
// holds one, whichever of the two is written first.
bool NamesSibling(std::string_view key);
// "value", "rejectedValue", "invalidValue" and "input", in any letter case (and "content" for an
// element's attribute: <meta name content>).
bool NamesHeldValue(std::string_view key, bool attribute = false);

// Whether a parsed JSON object has a NamesSibling member that names a credential (a text, or the
// last text of a list: a location): then its NamesHeldValue member holds one.
template <typename Json>
bool NamesCredentialBySibling(const Json& object) {
  if (!object.is_object()) return false;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!NamesSibling(it.key())) continue;
    const Json* named = &it.value();
    if (named->is_array() && !named->empty()) named = &named->back();
    if (named->is_string() && NamesCredential(named->template get_ref<const std::string&>())) return true;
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

// The whole table, one line per word: "<role>: <word>", where the role is "contained" (a word
// anywhere in the folded name), "whole" (the folded name itself), "ending" and "not ending" (the
// end of the folded name), "last word", "step", "key kind" or "key form" (NamesCredentialByWords).
// docs/credentials.md lists these lines, and a test holds the two alike.
std::vector<std::string> TableLines();

// The length of the shortest folded name that holds a credential: no shorter name is one.
size_t ShortestCredentialName();

// The words that say how the credential after them is to be read ("Authorization: Bearer
// <token>"), in lower case. A value never is one of them alone.
std::span<const std::string_view> SchemeWords();

}  // namespace vellora::secrets
