#include "secrets/names.h"

#include <algorithm>
#include <iterator>

#include "base/ascii.h"
#include "base/unicode.h"

namespace vellora::secrets {
namespace {

// Words that make a name a credential wherever they stand in it (folded). Names that merely end in
// "key" are not among them: objectKey, primaryKey, sortKey, publicKey, keyboard and monkey hold no
// credential.
constexpr std::string_view kSecretWords[] = {
    // The registrar log view's own fourteen.
    "authorization", "cookie", "accesstoken", "refreshtoken", "idtoken", "token", "password", "passwd", "secret",
    "apikey", "appkey", "clientsecret", "opensecretkey", "safetymark",
    // The keys that are credentials, also with more after them ("privateKeyPem", "masterKeyBase64").
    "privatekey", "privkey", "signingkey", "clientkey", "masterkey", "encryptionkey", "hmackey", "subscriptionkey",
    "functionkey", "functionskey", "authkey", "sessionkey", "sharedkey", "accountkey", "storagekey", "passkey",
    "deploykey"};

constexpr std::string_view kSchemeWords[] = {"bearer", "basic", "digest", "negotiate", "token"};

}  // namespace

std::string FoldedKeyName(std::string_view key) {
  std::string folded;
  const std::string_view trimmed = base::TrimSpaceView(key);
  folded.reserve(trimmed.size());
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c == '_' || c == '-' || c == '.' || c == ' ' || c == '\t') continue;
    // The two letters beyond ASCII whose simple folding is an ASCII one.
    if (trimmed.substr(i, 3) == "\xE2\x84\xAA") {
      folded.push_back('k');
      i += 2;
      continue;
    }
    if (trimmed.substr(i, 2) == "\xC5\xBF") {
      folded.push_back('s');
      i += 1;
      continue;
    }
    folded.push_back(base::AsciiLower(c));
  }
  return folded;
}

bool NamesCredentialFolded(std::string_view folded) {
  if (folded.empty()) return false;
  for (std::string_view word : kSecretWords) {
    if (folded.find(word) != std::string_view::npos) return true;
  }
  return folded == "binding";
}

bool NamesCredential(std::string_view key) { return NamesCredentialFolded(FoldedKeyName(key)); }

bool NamesChosen(std::string_view key) {
  const std::string folded = FoldedKeyName(key);
  return folded.find("password") != std::string::npos || folded.find("passwd") != std::string::npos ||
         folded == "pwd";
}

bool NamesAuthorization(std::string_view folded) { return folded.find("authorization") != std::string_view::npos; }

bool NamesCookie(std::string_view folded) { return folded.find("cookie") != std::string_view::npos; }

bool NamesSetCookie(std::string_view folded) { return folded.find("setcookie") != std::string_view::npos; }

std::span<const std::string_view> SchemeWords() { return kSchemeWords; }
std::span<const std::string_view> SecretWords() { return kSecretWords; }


}  // namespace vellora::secrets
