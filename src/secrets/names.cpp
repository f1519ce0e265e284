#include "secrets/names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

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

// Names that are credentials only as a whole (each is a word of other names too: "signal",
// "sessionIdleTimeout"), folded.
// "signature" is a signed address's ("?Expires=...&Signature=v&Key-Pair-Id=...").
constexpr std::string_view kWholeNames[] = {"psk",       "sig",        "signature", "sessionid",
                                            "jsessionid", "phpsessid", "velloradev"};

// The words of a name (NameWords) that make it a credential's. A name is read word by word:
// "DB_PASS", "MYSQL_PWD" and "dbPass" end in a password's word, "tlsKey" and "developerKey" name a
// kind of key that is a credential, where "bypass", "compass" and "passport" are words of their own,
// "proxy_pass" and "first_pass" a step, and "objectKey" and "accessKeyId" no credential.
struct WordRule {
  std::string_view word;
  enum Role : uint8_t {
    kLast,     // a credential when it is the name's last word ("DB_PASS")
    kStep,     // before a kLast word, makes it a step rather than a password ("proxy_pass")
    kKeyKind,  // before "key", makes the key a credential ("tlsKey")
    kKeyForm,  // after such a key, says how it is written ("sslKeyPem")
  } role;
};
constexpr WordRule kWordRules[] = {
    {"pass", WordRule::kLast}, {"pwd", WordRule::kLast}, {"passwd", WordRule::kLast},
    // The steps of a process: "proxy_pass" (a server's directive), "first_pass", "multi_pass".
    {"proxy", WordRule::kStep}, {"first", WordRule::kStep}, {"second", WordRule::kStep}, {"third", WordRule::kStep},
    {"last", WordRule::kStep}, {"next", WordRule::kStep}, {"final", WordRule::kStep}, {"single", WordRule::kStep},
    {"multi", WordRule::kStep}, {"one", WordRule::kStep}, {"two", WordRule::kStep}, {"by", WordRule::kStep},
    {"boarding", WordRule::kStep}, {"render", WordRule::kStep}, {"each", WordRule::kStep},
    // The kinds of key that are credentials.
    {"tls", WordRule::kKeyKind}, {"ssl", WordRule::kKeyKind}, {"ssh", WordRule::kKeyKind},
    {"gpg", WordRule::kKeyKind}, {"pgp", WordRule::kKeyKind}, {"developer", WordRule::kKeyKind},
    {"dev", WordRule::kKeyKind}, {"license", WordRule::kKeyKind}, {"licence", WordRule::kKeyKind},
    {"api", WordRule::kKeyKind}, {"app", WordRule::kKeyKind}, {"secret", WordRule::kKeyKind},
    {"private", WordRule::kKeyKind}, {"priv", WordRule::kKeyKind}, {"signing", WordRule::kKeyKind},
    {"client", WordRule::kKeyKind}, {"master", WordRule::kKeyKind}, {"encryption", WordRule::kKeyKind},
    {"hmac", WordRule::kKeyKind}, {"subscription", WordRule::kKeyKind}, {"function", WordRule::kKeyKind},
    {"functions", WordRule::kKeyKind}, {"auth", WordRule::kKeyKind}, {"session", WordRule::kKeyKind},
    {"shared", WordRule::kKeyKind}, {"account", WordRule::kKeyKind}, {"storage", WordRule::kKeyKind},
    {"deploy", WordRule::kKeyKind}, {"consumer", WordRule::kKeyKind}, {"webhook", WordRule::kKeyKind},
    {"jwt", WordRule::kKeyKind}, {"cipher", WordRule::kKeyKind}, {"crypto", WordRule::kKeyKind},
    {"aes", WordRule::kKeyKind}, {"rsa", WordRule::kKeyKind}, {"ecdsa", WordRule::kKeyKind},
    {"activation", WordRule::kKeyKind}, {"install", WordRule::kKeyKind}, {"product", WordRule::kKeyKind},
    {"merchant", WordRule::kKeyKind}, {"partner", WordRule::kKeyKind}, {"sas", WordRule::kKeyKind},
    {"unlock", WordRule::kKeyKind}, {"recovery", WordRule::kKeyKind}, {"server", WordRule::kKeyKind},
    // How such a key is written.
    {"pem", WordRule::kKeyForm}, {"base64", WordRule::kKeyForm}, {"b64", WordRule::kKeyForm},
    {"hex", WordRule::kKeyForm}, {"der", WordRule::kKeyForm}, {"data", WordRule::kKeyForm},
    {"value", WordRule::kKeyForm}, {"material", WordRule::kKeyForm}, {"bytes", WordRule::kKeyForm},
    {"string", WordRule::kKeyForm}, {"text", WordRule::kKeyForm}, {"content", WordRule::kKeyForm}};
constexpr std::string_view kKeyWord = "key";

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

// The secret words by their first two letters: for each pair of bytes, the words that begin with
// it (a range of kByPair.order). The patterns ask at nearly every separator of a text, so each place
// of a name costs one look-up, whatever the number of words.
struct WordsByPair {
  std::array<uint16_t, (1 << 14) + 1> begin{};
  std::array<uint16_t, std::size(kSecretWords)> order{};
  WordsByPair() {
    static_assert(std::size(kSecretWords) < (1 << 16));
    std::array<uint16_t, (1 << 14) + 1> count{};
    for (std::string_view word : kSecretWords) ++count[Key(word[0], word[1]) + 1];
    for (size_t k = 1; k < begin.size(); ++k) begin[k] = static_cast<uint16_t>(begin[k - 1] + count[k]);
    std::array<uint16_t, (1 << 14) + 1> next = begin;
    for (size_t w = 0; w < std::size(kSecretWords); ++w)
      order[next[Key(kSecretWords[w][0], kSecretWords[w][1])]++] = static_cast<uint16_t>(w);
  }
  static size_t Key(char a, char b) {
    return (static_cast<size_t>(static_cast<unsigned char>(a) & 0x7F) << 7) | (static_cast<unsigned char>(b) & 0x7F);
  }
};

const WordRule* RuleOf(std::string_view word) {
  // Every word of every name the scan reads is looked up (a table cell's text is a name's words
  // too): only the rules whose word begins with the same letter are compared.
  static const auto kByFirst = [] {
    std::array<std::vector<const WordRule*>, 128> by{};
    for (const WordRule& rule : kWordRules) by[static_cast<unsigned char>(base::AsciiLower(rule.word[0])) & 0x7F].push_back(&rule);
    return by;
  }();
  if (word.empty()) return nullptr;
  for (const WordRule* rule : kByFirst[static_cast<unsigned char>(base::AsciiLower(word[0])) & 0x7F]) {
    if (rule->word.size() == word.size() && base::AsciiEqualFold(rule->word, word)) return rule;
  }
  return nullptr;
}

bool Is(const WordRule* rule, WordRule::Role role) { return rule != nullptr && rule->role == role; }

// Calls `each` with every word of `name` as written: a word ends at a byte that is no ASCII letter
// or digit (bytes beyond ASCII are letters of their own), and where the case turns ("dbPass",
// "XMLHttpKey": the last upper-case letter before a lower-case one begins a word). Digits go with the
// letters before them ("s3Key").
template <typename Each>
void ForEachWord(std::string_view name, Each each) {
  const auto letter = [](char c) { return base::IsAsciiAlnum(c) || static_cast<unsigned char>(c) >= 0x80; };
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto lower = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    const bool end = i == name.size() || !letter(name[i]);
    const bool turn = !end && i > start &&
                      ((upper(name[i]) && lower(name[i - 1]) && !(name[i - 1] >= '0' && name[i - 1] <= '9')) ||
                       (upper(name[i]) && upper(name[i - 1]) && i + 1 < name.size() && name[i + 1] >= 'a' &&
                        name[i + 1] <= 'z'));
    if (end || turn) {
      if (i > start) each(name.substr(start, i - start));
      start = end ? i + 1 : i;
    }
  }
}

}  // namespace

bool NamesCredentialFolded(std::string_view folded) {
  static const WordsByPair kByPair;
  if (folded.ends_with(kForPeople)) return false;
  for (size_t i = 0; i + 1 < folded.size(); ++i) {
    const size_t key = WordsByPair::Key(folded[i], folded[i + 1]);
    for (size_t w = kByPair.begin[key]; w < kByPair.begin[key + 1]; ++w) {
      if (folded.substr(i).starts_with(kSecretWords[kByPair.order[w]])) return true;
    }
  }
  return folded.ends_with(kSessionEnding) || std::ranges::find(kWholeNames, folded) != std::end(kWholeNames);
}

namespace {

// What the words of a name say: whether its last word is a password's (and no step's), and whether a
// kind of key ends it (perhaps with the words of its form after it).
struct WordsRead {
  bool password = false;
  bool key = false;
};

WordsRead ReadWords(std::string_view name) {
  WordsRead read;
  const WordRule* before = nullptr;
  bool key_open = false;  // a credential's key, and only its forms after it
  ForEachWord(name, [&](std::string_view word) {
    const WordRule* rule = RuleOf(word);
    if (base::AsciiEqualFold(word, kKeyWord)) {
      key_open = Is(before, WordRule::kKeyKind);
    } else if (!Is(rule, WordRule::kKeyForm)) {
      key_open = false;
    }
    read.password = Is(rule, WordRule::kLast) && !Is(before, WordRule::kStep);
    before = rule;
  });
  read.key = key_open;
  return read;
}

}  // namespace

bool NamesCredentialByWords(std::string_view name) {
  const WordsRead read = ReadWords(name);
  return read.password || read.key;
}

bool NamesCredential(std::string_view key) {
  return NamesCredentialFolded(FoldedKeyName(key)) || NamesCredentialByWords(base::TrimSpaceView(key));
}

bool NamesSibling(std::string_view key) {
  for (std::string_view sibling : {"name", "key", "field", "property", "param", "parameter", "variable", "loc"}) {
    if (base::AsciiEqualFold(key, sibling)) return true;
  }
  return false;
}

bool NamesHeldValue(std::string_view key, bool attribute) {
  for (std::string_view held : {"value", "rejectedValue", "invalidValue", "input"}) {
    if (base::AsciiEqualFold(key, held)) return true;
  }
  return attribute && base::AsciiEqualFold(key, "content");
}

bool NamesChosen(std::string_view key) {
  const std::string folded = FoldedKeyName(key);
  return folded.find("password") != std::string::npos || folded.find("passwd") != std::string::npos ||
         ReadWords(base::TrimSpaceView(key)).password;
}

bool NamesAuthorization(std::string_view folded) {
  return folded.find(std::string_view("authorization")) != std::string_view::npos;
}

bool NamesCookie(std::string_view folded) { return folded.find(std::string_view("cookie")) != std::string_view::npos; }

bool NamesSetCookie(std::string_view folded) {
  return folded.find(std::string_view("setcookie")) != std::string_view::npos;
}

std::vector<std::string> TableLines() {
  std::vector<std::string> lines;
  for (std::string_view word : kSecretWords) lines.push_back("contained: " + std::string(word));
  for (std::string_view name : kWholeNames) lines.push_back("whole: " + std::string(name));
  lines.push_back("ending: " + std::string(kSessionEnding));
  lines.push_back("not ending: " + std::string(kForPeople));
  static constexpr std::string_view kRoles[] = {"last word", "step", "key kind", "key form"};
  for (const WordRule& rule : kWordRules) lines.push_back(std::string(kRoles[rule.role]) + ": " + std::string(rule.word));
  return lines;
}

std::span<const std::string_view> SchemeWords() { return kSchemeWords; }
std::span<const std::string_view> SecretWords() { return kSecretWords; }

size_t ShortestCredentialName() {
  size_t shortest = kSessionEnding.size();
  for (std::string_view word : kSecretWords) shortest = std::min(shortest, word.size());
  for (std::string_view name : kWholeNames) shortest = std::min(shortest, name.size());
  for (const WordRule& rule : kWordRules) {
    if (rule.role == WordRule::kLast) shortest = std::min(shortest, rule.word.size());
  }
  return shortest;
}


}  // namespace vellora::secrets
