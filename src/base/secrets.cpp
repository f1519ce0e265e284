/*
 * Keeps a process-wide set of credential strings and replaces their occurrences in text with a
 * marker. Values are collected from JSON, addresses, JDBC addresses, cookies and environment
 * variables, and reach the set through RegisterSecret. A change to the set raises a version
 * number; the search structure is rebuilt only when a reader next asks for it.
 * RedactRegisteredSecrets handles a whole text at once, while SecretFilter handles a stream: Write
 * for each piece, then Finish to release the tail it still holds. One mutex guards the set and the
 * matcher, and the version can be read without it.
 */
#include "base/secrets.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "base/ascii.h"
#include "base/crypto.h"
#include "base/env.h"
#include "base/error.h"
#include "base/redact.h"
#include "base/secrets_matcher.h"
#include "base/unicode.h"
#include "base/url.h"

namespace vellora::base {

using internal::SecretMatcher;

namespace {

// The mutex guards `values`, `matcher` and `matcher_version`; `version` is atomic so that
// SecretFilter can notice a change without locking. It starts at 1 against a `matcher_version` of
// 0, so the first CurrentMatcher call always counts as out of date.
struct Registry {
  std::mutex mutex;
  std::set<std::string> values;
  std::atomic<uint64_t> version{1};
  std::shared_ptr<const SecretMatcher> matcher;
  uint64_t matcher_version = 0;
};

// A function's static: nothing is built before the first credential is learned.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Rebuilds only on a version mismatch, so a run of registrations costs one build at the next use.
// The caller shares ownership: a matcher it holds stays valid while another thread replaces the
// registry's. Null means that no value is registered.
std::shared_ptr<const SecretMatcher> CurrentMatcher(uint64_t& version) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  version = r.version.load();
  if (r.matcher_version != version) {
    r.matcher.reset();
    if (!r.values.empty()) {
      const std::vector<std::string> sorted(r.values.begin(), r.values.end());
      r.matcher = std::make_shared<const SecretMatcher>(sorted);
    }
    r.matcher_version = version;
  }
  return r.matcher;
}

// The caller holds the registry's mutex. The length is tested again here because a decoded
// spelling can be shorter than the text RegisterSecret measured. A duplicate leaves the version
// alone, which spares a rebuild.
void RegisterOne(Registry& r, std::string value) {
  if (value.size() < kShortestSecret) return;
  if (r.values.insert(std::move(value)).second) r.version.fetch_add(1);
}

bool IsSchemeByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

constexpr int kMaxDepth = 64;

// The parameters of a JDBC address that name its user and password.
constexpr std::array<std::string_view, 5> kJdbcCredentialParameters = {"user", "username", "password", "pwd",
                                                                       "passwd"};

// `secret` passes down to everything below a credential's key: in {"password": {"a": ["x1", 42]}}
// both "x1" and 42 are offered for registration, the number as its JSON text. Strings under other
// keys are still searched for addresses with user information. Booleans and null are skipped.
void RegisterLeaves(const nlohmann::json& value, bool secret, int depth) {
  if (depth > kMaxDepth) return;
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      for (auto it = value.begin(); it != value.end(); ++it)
        RegisterLeaves(it.value(), secret || NamesCredential(it.key()), depth + 1);
      break;
    case nlohmann::json::value_t::array:
      for (const auto& item : value) RegisterLeaves(item, secret, depth + 1);
      break;
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (secret) RegisterSecret(text);
      RegisterAddressCredentials(text);
      break;
    }
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      if (secret) RegisterSecret(value.dump());
      break;
    default:
      break;
  }
}

}  // namespace

// Takes the registry's mutex, which is not recursive, so no caller may hold it already.
void RegisterSecret(std::string_view value) {
  std::string trimmed = TrimSpace(value);
  if (trimmed.size() < kShortestSecret || trimmed == kPasswordPlaceholder) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The search reads every spelling as the bytes it stands for; a value that holds an escape of
  // its own is looked for as written too (read as it would be read).
  std::string read = internal::DecodeSpelling(trimmed);
  // The replace handler keeps dump from throwing on bytes that are not UTF-8. The substr takes off
  // the quotes that dump puts around the text.
  if (trimmed.find('%') != std::string::npos) {
    // Inside a JSON text a "%" stays as it is, and the search reads it as percent-encoding.
    const std::string quoted = nlohmann::json(trimmed).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    RegisterOne(r, internal::DecodeSpelling(std::string_view(quoted).substr(1, quoted.size() - 2)));
  }
  // This changes `trimmed` in place, so it has to come after `read` and the quoted form were made
  // from the original: "ab+cd" is stored here as "ab cd".
  for (char& c : trimmed) {
    if (c == '+') c = ' ';
  }
  RegisterOne(r, std::move(read));
  RegisterOne(r, std::move(trimmed));
}

namespace {

// Registers `user_info` ("user:password") whole, its user and its password, each as written and
// percent-decoded, and their Basic authorization, which the HTTP library sends and a server may
// echo.
void RegisterUserInfoParts(std::string_view user_info) {
  RegisterSecret(Base64Encode(user_info));
  try {
    RegisterSecret(Base64Encode(PathUnescape(user_info)));
  } catch (const Error&) {
    // Not percent-encoded text: the form as written is registered.
  }
  // Without a colon the second part equals the whole and the third is empty; the set drops the
  // repeat.
  const size_t colon = user_info.find(':');
  for (std::string_view part :
       {user_info, user_info.substr(0, colon),
        colon == std::string_view::npos ? std::string_view() : user_info.substr(colon + 1)}) {
    RegisterSecret(part);
    try {
      RegisterSecret(PathUnescape(part));
    } catch (const Error&) {
      // Not percent-encoded text: the form as written is registered.
    }
  }
}

}  // namespace

void RegisterAddressCredentials(std::string_view text) {
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
    if (mark == 0 || !IsSchemeByte(text[mark - 1])) continue;
    const size_t start = mark + 3;
    const size_t end = std::min(text.find_first_of("/?# \t\r\n\"'<>", start), text.size());
    const std::string_view authority = text.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) continue;
    RegisterUserInfoParts(authority.substr(0, at));
  }
}

void RegisterSecretsIn(const nlohmann::json& value) { RegisterLeaves(value, false, 0); }

void RegisterEnvironmentSecrets() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Other variables are left out, because a registered value is hidden wherever it appears in
    // output.
    if (!text.starts_with("VELLORA_") && !text.starts_with("MDS_")) continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view value = text.substr(equals + 1);
    const std::string_view name = text.substr(0, equals);
    if (NamesCredential(name)) RegisterSecret(value);
    RegisterAddressCredentials(value);
    if (name == "MDS_JDBC_URL") RegisterJdbcCredentials(value);
  }
  // A proxy's user and password go to the proxy only, and the HTTP library names the proxy in
  // its errors.
  for (std::string_view name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    if (auto value = LookupEnv(name)) RegisterUserInfo(*value);
  }
}

bool NamesCredential(std::string_view key) {
  if (IsSecretKey(key)) return true;
  const std::string folded = FoldedKeyName(key);
  if (folded == "binding") return true;
  return folded.ends_with("key") && !IsPlainKeyName(folded);
}

// Unlike RegisterAddressCredentials this takes one address and needs no scheme:
// "bob:pw@proxy:8080" gives "bob:pw". A blank address trims to nothing, as find_last_not_of
// returns npos and adding 1 wraps to 0.
void RegisterUserInfo(std::string_view address) {
  const std::string_view trimmed = address.substr(0, address.find_last_not_of(" \t\r\n") + 1);
  size_t start = trimmed.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  const size_t end = std::min(trimmed.find_first_of("/?#", start), trimmed.size());
  const size_t at = trimmed.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < start) return;
  RegisterUserInfoParts(trimmed.substr(start, at - start));
}

void RegisterJdbcCredentials(std::string_view url) {
  RegisterAddressCredentials(url);
  // "jdbc:oracle:thin:user/password@host:1521:sid": the user information after the last ":" before "@".
  if (const size_t at = url.find('@'); at != std::string_view::npos && url.find("://") == std::string_view::npos) {
    const std::string_view head = url.substr(0, at);
    const size_t colon = head.rfind(':');
    const std::string_view user_info = colon == std::string_view::npos ? head : head.substr(colon + 1);
    const size_t slash = user_info.find('/');
    RegisterSecret(user_info.substr(0, slash));
    if (slash != std::string_view::npos) RegisterSecret(user_info.substr(slash + 1));
  }
  // "?user=u&password=p" and ";user=u;password=p".
  size_t i = url.find_first_of("?;");
  // `i` stands on the separator before a pair and `next` on the one after it. For
  // "?user=u&password=p" the pairs are "user=u" and "password=p". Splitting at the first "=" keeps
  // any later "=" in the value.
  while (i != std::string_view::npos && i < url.size()) {
    const size_t next = url.find_first_of("&;", i + 1);
    const std::string_view pair = url.substr(i + 1, (next == std::string_view::npos ? url.size() : next) - i - 1);
    if (const size_t equals = pair.find('='); equals != std::string_view::npos) {
      const std::string name = FoldedKeyName(pair.substr(0, equals));
      if (std::find(kJdbcCredentialParameters.begin(), kJdbcCredentialParameters.end(), name) !=
          kJdbcCredentialParameters.end())
        RegisterSecret(pair.substr(equals + 1));
    }
    i = next;
  }
}

void RegisterCookieValues(std::string_view set_cookie) {
  // "NAME=VALUE; Path=/; HttpOnly": the value is the credential.
  const std::string_view first = set_cookie.substr(0, set_cookie.find(';'));
  // The first "=" ends the name, so a value that itself ends in "=" stays whole.
  const size_t equals = first.find('=');
  if (equals == std::string_view::npos) return;
  std::string_view value = first.substr(equals + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  RegisterSecret(value);
}

// Raising the version makes running filters drop their matcher at the next Write or Finish;
// without it they would go on hiding the forgotten values.
void ForgetSecrets() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.values.empty()) return;
  r.values.clear();
  r.version.fetch_add(1);
}

std::string RedactRegisteredSecrets(std::string_view text, std::string_view marker) {
  uint64_t version = 0;
  auto matcher = CurrentMatcher(version);
  if (!matcher) return std::string(text);
  std::string out;
  out.reserve(text.size());
  matcher->Redact({}, text, true, marker, [&](std::string_view piece) { out.append(piece); });
  return out;
}

SecretFilter::SecretFilter(Sink sink) : sink_(std::move(sink)) {}
SecretFilter::~SecretFilter() = default;

// Keeps the last kSecretContext bytes of the input already handed on, as they were before
// redaction, so that the next search knows what came before its text.
void SecretFilter::Remember(std::string_view handed) {
  if (handed.size() >= internal::kSecretContext) {
    before_.assign(handed.substr(handed.size() - internal::kSecretContext));
    return;
  }
  before_.append(handed);
  if (before_.size() > internal::kSecretContext) before_.erase(0, before_.size() - internal::kSecretContext);
}

void SecretFilter::Write(std::string_view piece) {
  // The lock is taken only when the version has moved, so an unchanged registry costs one atomic
  // load per piece.
  if (TheRegistry().version.load(std::memory_order_relaxed) != version_) matcher_ = CurrentMatcher(version_);
  if (!matcher_) {
    // Text held back under an earlier matcher goes out before the new piece, or the output would
    // change order.
    if (!pending_.empty()) {
      sink_(pending_);
      Remember(pending_);
      pending_.clear();
    }
    if (!piece.empty()) {
      sink_(piece);
      Remember(piece);
    }
    return;
  }
  // With nothing held back, the piece is searched where it is and only its unsettled tail is
  // copied. Redact returns how many input bytes it has dealt with, not how many it wrote.
  if (pending_.empty()) {
    const size_t handed = matcher_->Redact(before_, piece, false, kSecretMarker, sink_);
    Remember(piece.substr(0, handed));
    pending_.assign(piece.substr(handed));
    return;
  }
  // Joining the held text with the new piece lets a secret split between two writes be found:
  // "hun" is held, then "ter22" completes it. Remember must run before the erase, since its view
  // points into `pending_`.
  pending_.append(piece);
  const size_t handed = matcher_->Redact(before_, pending_, false, kSecretMarker, sink_);
  Remember(std::string_view(pending_).substr(0, handed));
  pending_.erase(0, handed);
}

// Call this after the last Write: the destructor does not send held text to the sink. Passing true
// tells Redact that no more input follows, so nothing is held back. A second call does nothing, as
// `pending_` is then empty.
void SecretFilter::Finish() {
  if (pending_.empty()) return;
  if (TheRegistry().version.load(std::memory_order_relaxed) != version_) matcher_ = CurrentMatcher(version_);
  std::string rest = std::move(pending_);
  pending_.clear();
  if (matcher_) {
    matcher_->Redact(before_, rest, true, kSecretMarker, sink_);
  } else {
    sink_(rest);
  }
  Remember(rest);
}

}  // namespace vellora::base
