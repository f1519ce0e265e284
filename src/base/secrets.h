// The credentials this process knows, and the one filter that keeps them out of everything it
// writes. A credential is registered when the process learns it (configuration, credential
// cache, token answers, logins, environment variables, the user information of addresses);
// standard output, standard error and the files the tool writes pass SecretFilter, which
// replaces every registered value wherever it stands, also when it arrives split across writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::base {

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
// kPasswordPlaceholder, together with the
// forms it takes inside a JSON text and a query (escaped), so that an echo in either form is
// found too. Thread-safe.
void RegisterSecret(std::string_view value);

// Registers the user information of every "scheme://user:password@host" address in `text`:
// the whole "user:password", the password and the user (each as written and percent-decoded),
// and the Basic authorization made of them.
void RegisterAddressCredentials(std::string_view text);

// Registers, at any depth of `value`, every text or number under a key that IsSecretKey names
// (all the texts and numbers below it when its value is an object or a list), and the address
// credentials of every text. Depth beyond 64 levels is not visited.
void RegisterSecretsIn(const nlohmann::json& value);

// Registers the credentials of the tool's own environment variables (those named "VELLORA_..."
// and "MDS_..."): the value of each whose name IsSecretKey names, and the address credentials of
// every value.
void RegisterEnvironmentSecrets();

// Drops every registered value (each command starts with none).
void ForgetSecrets();

// `text` with every registered value replaced by `marker` (leftmost first, the longest value at
// the same place first).
std::string RedactRegisteredSecrets(std::string_view text, std::string_view marker = kSecretMarker);

// A stream of text on its way to a sink, with every registered value replaced by kSecretMarker.
// Write hands on at once all it can: only a tail that is the beginning of a registered value is
// held until the next Write shows whether it is one, and Finish hands that on too. Values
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

  struct Matcher;

 private:
  Sink sink_;
  std::string pending_;
  std::shared_ptr<const Matcher> matcher_;
  uint64_t version_ = 0;
};

}  // namespace vellora::base
