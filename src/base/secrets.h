// The credentials this process knows, and the one filter that keeps them out of everything it
// writes. A credential is registered when the process learns it (configuration, credential
// cache, token answers, logins, environment variables, the user information of addresses);
// standard output, standard error and the files the tool writes pass SecretFilter, which
// replaces every registered value where it stands as a whole, in any spelling, also when it
// arrives split across writes (base/secrets_matcher.h tells how a value is found).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::base {

namespace internal {
class SecretMatcher;
}

// Values shorter than this are not registered. Five bytes and fewer protect nothing (such a
// credential falls to a guess at once), while the words and numbers of that size ("admin",
// "true", "null", "dev", "8080") stand everywhere in what the tool prints: replacing them would
// corrupt ordinary output and the JSON documents it writes.
inline constexpr size_t kShortestSecret = 6;

// The password a new meridane project's configuration holds until its owner replaces it. It is
// no credential, and the messages that ask for it to be replaced name it.
inline constexpr std::string_view kPasswordPlaceholder = "VELLORA_PASSWORD";

// What stands in a registered value's place in output and files.
inline constexpr std::string_view kSecretMarker = "<redacted>";

// Registers `value`, trimmed, when it is at least kShortestSecret bytes long and not
// kPasswordPlaceholder. Every spelling of it is found (JSON escapes, percent-encoding); a value
// that holds what reads as an escape is found as written too. Thread-safe.
void RegisterSecret(std::string_view value);

// Registers the user information of every "scheme://user:password@host" address in `text`:
// the whole "user:password", the password and the user (each as written and percent-decoded),
// and the Basic authorization made of them.
void RegisterAddressCredentials(std::string_view text);

// True when a member or variable named `key` holds a credential: IsSecretKey (base/redact.h)
// names it, it is "binding" (a session), or its name ends in "key" ("privateKey", "signing_key")
// and is none of the plain ones: key, objectKey, primaryKey, foreignKey, uniqueKey, sortKey,
// partitionKey, cacheKey, resourceKey, operationKey, artifactKey, targetKey, fieldKey, labelKey,
// i18nKey, publicKey, requiredShapeKey. Names compare without "_", "-" and blanks, in any case.
bool NamesCredential(std::string_view key);

// Registers the user information of `address`, one whole address (a proxy variable's value,
// which may hold blanks): "user:password", the user, the password and their Basic
// authorization.
void RegisterUserInfo(std::string_view address);

// Registers the user and password of a JDBC address: its user information
// ("jdbc:mysql://u:p@h", "jdbc:oracle:thin:u/p@h:1521:sid") and its "user", "username",
// "password", "pwd" and "passwd" parameters ("?user=u&password=p", ";password=p").
void RegisterJdbcCredentials(std::string_view url);

// Registers the value of a cookie a server sets (the text of a Set-Cookie header).
void RegisterCookieValues(std::string_view set_cookie);

// Registers, at any depth of `value`, every text or number under a key that NamesCredential names
// (all the texts and numbers below it when its value is an object or a list), and the address
// credentials of every text. Depth beyond 64 levels is not visited.
void RegisterSecretsIn(const nlohmann::json& value);

// Registers the credentials of the tool's own environment variables (those named "VELLORA_..."
// and "MDS_..."): the value of each whose name NamesCredential names, the address credentials of
// every value and the user and password of MDS_JDBC_URL; and the user information of the proxy
// variables.
void RegisterEnvironmentSecrets();

// Drops every registered value (each command starts with none).
void ForgetSecrets();

// `text` with every registered value that stands whole replaced by `marker` (leftmost first, the
// longest value at the same place first; the whole spelled run goes).
std::string RedactRegisteredSecrets(std::string_view text, std::string_view marker = kSecretMarker);

// A stream of text on its way to a sink, with every registered value replaced by kSecretMarker
// as RedactRegisteredSecrets does, whatever the cuts between writes. Write hands on at once all
// it can: only a tail that may be the beginning of a spelled value (or a value whose next letter
// is still to come) is held until the next Write shows whether it is one, and Finish hands that
// on too. Values
// registered while the filter is in use count from the next Write. With nothing registered
// every piece is handed on unchanged, without a copy.
class SecretFilter {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit SecretFilter(Sink sink);
  ~SecretFilter();
  SecretFilter(const SecretFilter&) = delete;
  SecretFilter& operator=(const SecretFilter&) = delete;

  void Write(std::string_view piece);
  // Hands on the held tail; call once at the end.
  void Finish();

 private:
  void Remember(std::string_view handed);

  Sink sink_;
  std::string pending_;
  std::string before_;  // the last bytes handed on, as written
  std::shared_ptr<const internal::SecretMatcher> matcher_;
  uint64_t version_ = 0;
};

}  // namespace vellora::base
