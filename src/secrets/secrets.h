// The credentials this process knows, and the two doors through which text reaches what the tool
// prints and writes with them hidden. Secrets are hidden by where text comes from, never by one
// filter over every output: what the user wrote and what the tool writes itself leaves as it was
// written.
//
//   - ServerText (and ServerTextFilter for a stream) is the door of server text: answer bodies,
//     header values shown, pulled and captured files. It replaces the issued values, and the
//     chosen ones that cannot be an ordinary word or number, where they stand whole.
//   - Message is the door of messages built from server or environment text (standard error, the
//     message members of reports): every registered value wherever it stands, then the secret
//     patterns (patterns.h), then control characters escaped.
//
// A credential is registered when the process learns it: issued values (tokens, secret keys,
// safety marks, developer keys, session bindings, cookies) and chosen ones (passwords a person
// picked). User names are not secrets and are never registered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "secrets/names.h"

namespace vellora::secrets {

namespace internal {
class SecretMatcher;
}

// Values shorter than this are not registered. Five bytes and fewer protect nothing (such a
// credential falls to a guess at once), while the words and numbers of that size ("admin",
// "true", "null", "dev", "8080") stand everywhere in what the tool prints.
inline constexpr size_t kShortest = 6;

// The password a new meridane project's configuration holds until its owner replaces it. It is
// no credential, and the messages that ask for it to be replaced name it.
inline constexpr std::string_view kPasswordPlaceholder = "VELLORA_PASSWORD";

// What stands in a credential's place.
inline constexpr std::string_view kMarker = "<redacted>";

// How a credential came to be: issued by the platform (a random value no text holds by chance),
// or chosen by a person (which may be an ordinary word or number of the data).
enum class Kind : uint8_t { kIssued, kChosen };

// Registers `value`, trimmed, when it is at least kShortest bytes long and neither
// kPasswordPlaceholder nor kMarker (what a door left of a value already known). Thread-safe.
void Register(std::string_view value, Kind kind);

// Registers the password of every "scheme://user:password@host" address in `text` (as written
// and percent-decoded) as chosen, and the Basic authorization made of the user information as
// issued (the HTTP library sends it, and a server may echo it). The user is not registered. The
// user information runs to the last "@" before a blank (base::UserInfoSpan): a password may hold
// "/", "?" or "#" unencoded.
void RegisterAddressCredentials(std::string_view text);

// The same for `address`, one whole address, trimmed (a proxy variable's value).
void RegisterUserInfo(std::string_view address);

// Registers the password of a JDBC address as chosen: in its user information
// ("jdbc:mysql://u:p@h", "jdbc:oracle:thin:u/p@h:1521:sid") and its "password", "pwd" and
// "passwd" parameters ("?user=u&password=p", ";password=p").
void RegisterJdbcCredentials(std::string_view url);

// Registers the value of a cookie a server sets (the text of a Set-Cookie header) as issued.
void RegisterCookieValues(std::string_view set_cookie);

// Registers, at any depth of `value`, every text or number under a key that NamesCredential
// (names.h) names (all the texts and numbers below it when its value is an object or a list), chosen when
// NamesChosen names the key, issued otherwise; and the address credentials of every text. Depth
// beyond 64 levels is not visited.
void RegisterIn(const nlohmann::json& value);

// Registers the credentials of the tool's own environment variables (those named "VELLORA_..."
// and "MDS_..."): the value of each whose name NamesCredential names, the address credentials of
// every value and the password of MDS_JDBC_URL; and the password of the proxy variables.
void RegisterEnvironment();

// Drops every registered value (each command starts with none).
void Forget();

// The server-text door: `text` with every issued value, and every chosen one that cannot be an
// ordinary word or number, replaced by kMarker where it stands whole, in every spelling. The texts
// it holds are read too, as the texts they spell, down to a few levels: a quoted JSON text that
// spells escapes of its own (JSON text held in JSON text: "\\u0041" is an "A"), a word
// percent-encoded twice ("%2541"); character references ("&#65;") the search reads as it goes.
// A value found there is replaced by kMarker in the spelling of the level it was found at, and
// only the bytes from the first to the last changed in one held text are written anew.
// Hands `text` back as it is, without a copy, when nothing is registered for this door.
std::string ServerText(std::string text);
inline std::string ServerText(std::string_view text) { return ServerText(std::string(text)); }
// (A literal would otherwise fit both.)
inline std::string ServerText(const char* text) { return ServerText(std::string(text)); }

// The message door: `text` (built from server or environment text) with every registered value
// replaced wherever it stands, in every spelling and in the texts it holds (as ServerText reads
// them), then the secret patterns applied, then control characters escaped
// (base::EscapeControls). `marker` stands in each credential's place.
std::string Message(std::string_view text, std::string_view marker = kMarker);

// Message without the escaping of control characters: for a text shown inside JSON, whose writer
// escapes them itself (a setting's value).
std::string MessageText(std::string_view text, std::string_view marker = kMarker);

// ServerText over a stream of text on its way to a sink, whatever the cuts between writes, but
// without the reading of held texts (a stream is handed on before a held text's end is seen). Write
// hands on at once all it can: only a tail that may be the beginning of a spelled value (or a
// value whose next letter is still to come) is held until the next Write shows whether it is one,
// (a held tail of many kilobytes, a value written over and over, is read again once it has doubled,
// so a stream costs time linear in its length),
// and Finish hands that on too. Values registered while the filter is in use count from the next
// Write. With nothing registered every piece is handed on unchanged, without a copy.
class ServerTextFilter {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit ServerTextFilter(Sink sink);
  ~ServerTextFilter();
  ServerTextFilter(const ServerTextFilter&) = delete;
  ServerTextFilter& operator=(const ServerTextFilter&) = delete;

  void Write(std::string_view piece);
  // Hands on the held tail; call once at the end.
  void Finish();

 private:
  void Remember(std::string_view handed);

  Sink sink_;
  std::string pending_;
  size_t held_ = 0;     // how much of pending_ the last reading held back
  std::string before_;  // the last bytes handed on, as written
  std::shared_ptr<const internal::SecretMatcher> matcher_;
  uint64_t version_ = 0;
};

}  // namespace vellora::secrets
