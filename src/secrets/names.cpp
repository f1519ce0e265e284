#include "secrets/names.h"

#include <algorithm>
#include <iterator>

#include "base/ascii.h"
#include "base/unicode.h"

namespace vellora::secrets {
namespace {

// Words that make a name a credential wherever they stand in it (folded).
constexpr std::string_view kSecretWords[] = {
    // The registrar log view's own fourteen.
    "authorization", "cookie", "accesstoken", "refreshtoken", "idtoken", "token", "password", "passwd", "secret",
    "apikey", "appkey", "clientsecret", "opensecretkey", "safetymark",
    // Keys that hold a credential also with more after them ("privateKeyPem", "masterKeyBase64").
    "privatekey", "signingkey", "clientkey", "masterkey", "encryptionkey", "hmackey", "subscriptionkey",
    "functionkey", "functionskey"};

// Names that end in "key" and hold no credential. docs/credentials.md lists them.
constexpr std::string_view kPlainKeyNames[] = {
    "key",         "primarykey",   "foreignkey",   "uniquekey",      "publickey",   "sortkey",
    "objectkey",   "fieldkey",     "cachekey",     "i18nkey",        "labelkey",    "messagekey",
    "routingkey",  "partitionkey", "idempotencykey", "resourcekey",  "operationkey", "artifactkey",
    "targetkey",   "requiredshapekey", "hashkey",  "rangekey",       "compositekey", "rowkey",
    "lookupkey",   "translationkey"};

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

bool IsPlainKeyName(std::string_view folded) {
  return std::find(std::begin(kPlainKeyNames), std::end(kPlainKeyNames), folded) != std::end(kPlainKeyNames);
}

bool NamesCredentialFolded(std::string_view folded) {
  if (folded.empty()) return false;
  for (std::string_view word : kSecretWords) {
    if (folded.find(word) != std::string_view::npos) return true;
  }
  if (folded == "binding") return true;
  return folded.ends_with("key") && !IsPlainKeyName(folded);
}

bool NamesCredential(std::string_view key) { return NamesCredentialFolded(FoldedKeyName(key)); }

bool NamesChosen(std::string_view key) {
  const std::string folded = FoldedKeyName(key);
  return folded.find("password") != std::string::npos || folded.find("passwd") != std::string::npos ||
         folded == "pwd";
}

bool NamesAuthorization(std::string_view folded) { return folded.find("authorization") != std::string_view::npos; }

bool NamesCookie(std::string_view folded) { return folded.find("cookie") != std::string_view::npos; }

std::span<const std::string_view> SchemeWords() { return kSchemeWords; }
std::span<const std::string_view> SecretWords() { return kSecretWords; }
std::span<const std::string_view> PlainKeyNames() { return kPlainKeyNames; }

}  // namespace vellora::secrets
