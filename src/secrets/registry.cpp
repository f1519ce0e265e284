#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/ascii.h"
#include "base/crypto.h"
#include "base/env.h"
#include "base/error.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/url.h"
#include "secrets/matcher.h"
#include "secrets/patterns.h"
#include "secrets/secrets.h"

namespace vellora::secrets {

using internal::SecretMatcher;

namespace {

// What each door looks for: the server-text door only values that no ordinary text holds by
// chance, the message door every registered value.
enum Door : uint8_t { kServerDoor, kMessageDoor, kDoors };

struct Registry {
  std::mutex mutex;
  std::map<std::string, Kind> values;  // as the search reads them; issued wins over chosen
  std::atomic<uint64_t> version{1};
  std::shared_ptr<const SecretMatcher> matchers[kDoors];
  uint64_t matcher_version[kDoors] = {};
};

// A function's static: nothing is built before the first credential is learned.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// A chosen password that cannot be an ordinary word or number of the data: eight bytes or more,
// holding a letter (of any script) and something that is not one. "password", "Schlüssel",
// "success" and "123456" stand in data too, and replacing them in an answer would change the data.
bool CannotBeWord(std::string_view value) {
  if (value.size() < 8) return false;
  bool letter = false, other = false;
  for (size_t i = 0; i < value.size();) {
    const base::DecodedRune d = base::DecodeRune(value.substr(i));
    // A malformed byte decodes as U+FFFD, which is no letter.
    (base::IsLetter(d.rune) ? letter : other) = true;
    i += d.size;
  }
  return letter && other;
}

bool ServedBy(Door door, const std::string& value, Kind kind) {
  return door == kMessageDoor || kind == Kind::kIssued || CannotBeWord(value);
}

std::shared_ptr<const SecretMatcher> CurrentMatcher(Door door, uint64_t& version) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  version = r.version.load();
  if (r.matcher_version[door] != version) {
    r.matchers[door].reset();
    std::vector<std::string> sorted;
    for (const auto& [value, kind] : r.values) {
      if (ServedBy(door, value, kind)) sorted.push_back(value);
    }
    // The server-text door replaces whole values only, so that data stays whole; a message may
    // hold a value anywhere (glued to a word it was pasted into).
    if (!sorted.empty())
      r.matchers[door] = std::make_shared<const SecretMatcher>(
          sorted, door == kMessageDoor ? internal::Reach::kAnywhere : internal::Reach::kWhole);
    r.matcher_version[door] = version;
  }
  return r.matchers[door];
}

void RegisterOne(Registry& r, std::string value, Kind kind) {
  if (value.size() < kShortest) return;
  auto [it, inserted] = r.values.emplace(std::move(value), kind);
  if (inserted) {
    r.version.fetch_add(1);
  } else if (kind == Kind::kIssued && it->second != Kind::kIssued) {
    it->second = Kind::kIssued;
    r.version.fetch_add(1);
  }
}

bool IsSchemeByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

constexpr int kMaxDepth = 64;

// The parameters of a JDBC address that hold its password.
constexpr std::array<std::string_view, 3> kJdbcPasswordParameters = {"password", "pwd", "passwd"};

void RegisterLeaves(const nlohmann::json& value, const Kind* kind, int depth) {
  if (depth > kMaxDepth) return;
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      for (auto it = value.begin(); it != value.end(); ++it) {
        static constexpr Kind kIssued = Kind::kIssued, kChosen = Kind::kChosen;
        const Kind* inner = kind;
        if (inner == nullptr && NamesCredential(it.key())) inner = NamesChosen(it.key()) ? &kChosen : &kIssued;
        RegisterLeaves(it.value(), inner, depth + 1);
      }
      break;
    case nlohmann::json::value_t::array:
      for (const auto& item : value) RegisterLeaves(item, kind, depth + 1);
      break;
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (kind != nullptr) Register(text, *kind);
      RegisterAddressCredentials(text);
      break;
    }
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      if (kind != nullptr) Register(value.dump(), *kind);
      break;
    default:
      break;
  }
}

// Registers `user_info`'s password (as written and percent-decoded) as chosen, and the Basic
// authorization of the whole, which the HTTP library sends and a server may echo, as issued. The
// user is no secret.
void RegisterUserInfoParts(std::string_view user_info) {
  const size_t colon = user_info.find(':');
  if (colon == std::string_view::npos) return;  // a user alone
  Register(base::Base64Encode(user_info), Kind::kIssued);
  try {
    Register(base::Base64Encode(base::PathUnescape(user_info)), Kind::kIssued);
  } catch (const Error&) {
    // Not percent-encoded text: the form as written is registered.
  }
  const std::string_view password = user_info.substr(colon + 1);
  Register(password, Kind::kChosen);
  try {
    Register(base::PathUnescape(password), Kind::kChosen);
  } catch (const Error&) {
    // Not percent-encoded text: the form as written is registered.
  }
}

}  // namespace

void Register(std::string_view value, Kind kind) {
  std::string trimmed = base::TrimSpace(value);
  if (trimmed.size() < kShortest || trimmed == kPasswordPlaceholder || trimmed == kMarker) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The search reads every spelling as the bytes it stands for; a value that holds an escape of
  // its own is looked for as written too (read as it would be read).
  std::string read = internal::DecodeSpelling(trimmed);
  if (trimmed.find_first_of("%&") != std::string::npos) {
    // Inside a JSON text a "%" or an "&" stays as it is, and the search reads it as percent-encoding
    // or a character reference.
    const std::string quoted = nlohmann::json(trimmed).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    RegisterOne(r, internal::DecodeSpelling(std::string_view(quoted).substr(1, quoted.size() - 2)), kind);
  }
  for (char& c : trimmed) {
    if (c == '+') c = ' ';
  }
  RegisterOne(r, std::move(read), kind);
  RegisterOne(r, std::move(trimmed), kind);
}

void RegisterAddressCredentials(std::string_view text) {
  size_t done = 0;  // the end of the last address read: a "://" inside it is its path's or query's
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
    if (mark < done || mark == 0 || !IsSchemeByte(text[mark - 1])) continue;
    // The address is the word "://" stands in.
    const std::string_view address = text.substr(mark, text.find_first_of(" \t\r\n\"'<>", mark) - mark);
    done = mark + address.size();
    if (const auto span = base::UserInfoSpan(address))
      RegisterUserInfoParts(address.substr(span->first, span->second - span->first));
  }
}

void RegisterIn(const nlohmann::json& value) { RegisterLeaves(value, nullptr, 0); }

void RegisterEnvironment() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("VELLORA_") && !text.starts_with("MDS_")) continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view value = text.substr(equals + 1);
    const std::string_view name = text.substr(0, equals);
    if (NamesCredential(name)) Register(value, NamesChosen(name) ? Kind::kChosen : Kind::kIssued);
    RegisterAddressCredentials(value);
    if (name == "MDS_JDBC_URL") RegisterJdbcCredentials(value);
  }
  // A proxy's password goes to the proxy only, and the HTTP library names the proxy in its
  // errors.
  for (std::string_view name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    if (auto value = base::LookupEnv(name)) RegisterUserInfo(*value);
  }
}

void RegisterUserInfo(std::string_view address) {
  const std::string trimmed = base::TrimSpace(address);
  if (const auto span = base::UserInfoSpan(trimmed))
    RegisterUserInfoParts(std::string_view(trimmed).substr(span->first, span->second - span->first));
}

void RegisterJdbcCredentials(std::string_view url) {
  RegisterAddressCredentials(url);
  // "jdbc:oracle:thin:user/password@host:1521:sid": the password after the "/" of the user
  // information that follows the last ":" before "@".
  if (const size_t at = url.find('@'); at != std::string_view::npos && url.find("://") == std::string_view::npos) {
    const std::string_view head = url.substr(0, at);
    const size_t colon = head.rfind(':');
    const std::string_view user_info = colon == std::string_view::npos ? head : head.substr(colon + 1);
    const size_t slash = user_info.find('/');
    if (slash != std::string_view::npos) Register(user_info.substr(slash + 1), Kind::kChosen);
  }
  // "?user=u&password=p" and ";user=u;password=p".
  size_t i = url.find_first_of("?;");
  while (i != std::string_view::npos && i < url.size()) {
    const size_t next = url.find_first_of("&;", i + 1);
    const std::string_view pair = url.substr(i + 1, (next == std::string_view::npos ? url.size() : next) - i - 1);
    if (const size_t equals = pair.find('='); equals != std::string_view::npos) {
      const std::string name = FoldedKeyName(pair.substr(0, equals));
      if (std::find(kJdbcPasswordParameters.begin(), kJdbcPasswordParameters.end(), name) !=
          kJdbcPasswordParameters.end())
        Register(pair.substr(equals + 1), Kind::kChosen);
    }
    i = next;
  }
}

void RegisterCookieValues(std::string_view set_cookie) {
  // "NAME=VALUE; Path=/; HttpOnly": the value is the credential.
  const std::string_view first = set_cookie.substr(0, set_cookie.find(';'));
  const size_t equals = first.find('=');
  if (equals == std::string_view::npos) return;
  std::string_view value = first.substr(equals + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  Register(value, Kind::kIssued);
}

void Forget() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.values.empty()) return;
  r.values.clear();
  r.version.fetch_add(1);
}

namespace {

std::string Replaced(Door door, std::string_view text, std::string_view marker = kMarker) {
  uint64_t version = 0;
  auto matcher = CurrentMatcher(door, version);
  if (!matcher) return std::string(text);
  std::string out;
  out.reserve(text.size());
  matcher->Redact({}, text, true, marker, [&](std::string_view piece) { out.append(piece); });
  return out;
}

}  // namespace

std::string ServerText(std::string text) {
  uint64_t version = 0;
  auto matcher = CurrentMatcher(kServerDoor, version);
  if (!matcher) return text;
  // Most answers hold no credential: the text is handed back as it is until a value is found,
  // and a large answer is never copied for nothing.
  std::string out;
  size_t same = 0;  // bytes handed on unchanged from the start
  bool changed = false;
  matcher->Redact({}, text, true, kMarker, [&](std::string_view piece) {
    if (!changed && piece.data() == text.data() + same) {
      same += piece.size();
      return;
    }
    if (!changed) {
      out.reserve(text.size());
      out.assign(text, 0, same);
      changed = true;
    }
    out.append(piece);
  });
  return changed ? out : std::move(text);
}

std::string Message(std::string_view text, std::string_view marker) {
  return base::EscapeControls(RedactPatterns(Replaced(kMessageDoor, text, marker), marker));
}

namespace {

// Below this a held tail is read again with every piece (it is what a spelt value's start or a
// value's next letter needs, and handing it on at once matters more than its cost).
constexpr size_t kRereadFloor = 4096;

}  // namespace

ServerTextFilter::ServerTextFilter(Sink sink) : sink_(std::move(sink)) {}
ServerTextFilter::~ServerTextFilter() = default;

void ServerTextFilter::Remember(std::string_view handed) {
  if (handed.size() >= internal::kSecretContext) {
    before_.assign(handed.substr(handed.size() - internal::kSecretContext));
    return;
  }
  before_.append(handed);
  if (before_.size() > internal::kSecretContext) before_.erase(0, before_.size() - internal::kSecretContext);
}

void ServerTextFilter::Write(std::string_view piece) {
  if (TheRegistry().version.load(std::memory_order_relaxed) != version_) matcher_ = CurrentMatcher(kServerDoor, version_);
  if (!matcher_) {
    if (!pending_.empty()) {
      sink_(pending_);
      Remember(pending_);
      pending_.clear();
    }
    if (!piece.empty()) {
      sink_(piece);
      Remember(piece);
    }
    held_ = 0;
    return;
  }
  if (pending_.empty()) {
    const size_t handed = matcher_->Redact(before_, piece, false, kMarker, sink_);
    Remember(piece.substr(0, handed));
    pending_.assign(piece.substr(handed));
    held_ = pending_.size();
    return;
  }
  pending_.append(piece);
  // A run the reading cannot tell yet (values written one after another, which count only once the
  // run ends whole) is read again only once it has doubled: each reading then costs no more than
  // the bytes that came since the last, and the stream stays linear in its length.
  if (held_ >= kRereadFloor && pending_.size() < 2 * held_) return;
  const size_t handed = matcher_->Redact(before_, pending_, false, kMarker, sink_);
  Remember(std::string_view(pending_).substr(0, handed));
  pending_.erase(0, handed);
  held_ = pending_.size();
}

void ServerTextFilter::Finish() {
  if (pending_.empty()) return;
  if (TheRegistry().version.load(std::memory_order_relaxed) != version_) matcher_ = CurrentMatcher(kServerDoor, version_);
  std::string rest = std::move(pending_);
  pending_.clear();
  held_ = 0;
  if (matcher_) {
    matcher_->Redact(before_, rest, true, kMarker, sink_);
  } else {
    sink_(rest);
  }
  Remember(rest);
}

}  // namespace vellora::secrets
