#include "secrets/names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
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
    "deploykey", "sharedaccesskey", "passphrase",
    // The signatures that stand for a key in a signed address or header.
    "amzsignature", "oauthsignature",
    // The same in Chinese, the platform's language: password (two words), token, secret key (two
    // spellings), private key.
    "\xE5\xAF\x86\xE7\xA0\x81", "\xE5\x8F\xA3\xE4\xBB\xA4", "\xE4\xBB\xA4\xE7\x89\x8C",
    "\xE5\xAF\x86\xE9\x92\xA5", "\xE7\xA7\x98\xE9\x92\xA5", "\xE7\xA7\x81\xE9\x92\xA5"};

// Names that are credentials only as a whole (each is a word of other names too: "passport",
// "signal", "sessionIdleTimeout"), folded.
constexpr std::string_view kWholeNames[] = {"pass",      "pwd",        "psk",       "sig",
                                            "sessionid", "jsessionid", "phpsessid", "velloradev"};

// What a name ending in it holds is for people to read, whatever the name holds before it
// ("passwordHint").
constexpr std::string_view kForPeople = "hint";

// What a name ending in it holds is a session (a binding), whatever stands before it.
constexpr std::string_view kSessionEnding = "binding";

// "bearer" first: it is read anywhere, the others after an Authorization name or inside a value.
constexpr std::string_view kSchemeWords[] = {
    "bearer", "basic", "digest", "negotiate", "token", "ntlm", "oauth", "hoba", "mutual", "vapid", "dpop", "gnap",
    "scram-sha-1", "scram-sha-256", "aws4-hmac-sha256", "sharedkeylite", "sharedkey"};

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

namespace {

// The secret words by their first two letters: for each pair of bytes, one bit per word that
// begins with it. The patterns ask at nearly every separator of a text, so each place of a name
// costs one look-up.
struct WordsByPair {
  static_assert(std::size(kSecretWords) <= 64);
  std::array<uint64_t, 1 << 14> words{};
  WordsByPair() {
    for (size_t w = 0; w < std::size(kSecretWords); ++w)
      words[Key(kSecretWords[w][0], kSecretWords[w][1])] |= uint64_t{1} << w;
  }
  static size_t Key(char a, char b) {
    return (static_cast<size_t>(static_cast<unsigned char>(a) & 0x7F) << 7) | (static_cast<unsigned char>(b) & 0x7F);
  }
};

}  // namespace

bool NamesCredentialFolded(std::string_view folded) {
  static const WordsByPair kByPair;
  if (folded.ends_with(kForPeople)) return false;
  for (size_t i = 0; i + 1 < folded.size(); ++i) {
    for (uint64_t words = kByPair.words[WordsByPair::Key(folded[i], folded[i + 1])]; words != 0; words &= words - 1) {
      if (folded.substr(i).starts_with(kSecretWords[std::countr_zero(words)])) return true;
    }
  }
  return folded.ends_with(kSessionEnding) || std::ranges::find(kWholeNames, folded) != std::end(kWholeNames);
}

bool NamesCredential(std::string_view key) { return NamesCredentialFolded(FoldedKeyName(key)); }

bool NamesSibling(std::string_view key) { return base::AsciiEqualFold(key, "name") || base::AsciiEqualFold(key, "key"); }

bool NamesHeldValue(std::string_view key, bool attribute) {
  return base::AsciiEqualFold(key, "value") || (attribute && base::AsciiEqualFold(key, "content"));
}

bool NamesChosen(std::string_view key) {
  const std::string folded = FoldedKeyName(key);
  return folded.find("password") != std::string::npos || folded.find("passwd") != std::string::npos ||
         folded == "pwd";
}

bool NamesAuthorization(std::string_view folded) {
  return folded.find(std::string_view("authorization")) != std::string_view::npos;
}

bool NamesCookie(std::string_view folded) { return folded.find(std::string_view("cookie")) != std::string_view::npos; }

bool NamesSetCookie(std::string_view folded) {
  return folded.find(std::string_view("setcookie")) != std::string_view::npos;
}

std::span<const std::string_view> SchemeWords() { return kSchemeWords; }
std::span<const std::string_view> SecretWords() { return kSecretWords; }

size_t ShortestCredentialName() {
  size_t shortest = kSessionEnding.size();
  for (std::string_view word : kSecretWords) shortest = std::min(shortest, word.size());
  for (std::string_view name : kWholeNames) shortest = std::min(shortest, name.size());
  return shortest;
}


}  // namespace vellora::secrets
