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

#include "base/crypto.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/url.h"

namespace vellora::base {

// A snapshot of the registered values with a skip table over their first bytes, so that a scan
// looks at a few bytes of every window of the shortest value's length instead of every byte.
struct SecretFilter::Matcher {
  std::vector<std::string> values;  // longest first
  size_t window = 0;                // the length every value's beginning is compared over
  std::array<uint8_t, 65536> shift{};

  explicit Matcher(std::vector<std::string> sorted) : values(std::move(sorted)) {
    window = std::min<size_t>(values.back().size(), 64);
    shift.fill(static_cast<uint8_t>(window - 1));
    for (const std::string& v : values) {
      for (size_t j = 1; j < window; ++j) {
        uint8_t& s = shift[Block(v.data() + j - 1)];
        s = std::min(s, static_cast<uint8_t>(window - 1 - j));
      }
    }
  }

  static size_t Block(const char* p) {
    return static_cast<size_t>(static_cast<unsigned char>(p[0])) << 8 | static_cast<unsigned char>(p[1]);
  }

  enum class Found { kNone, kWhole, kBeginning };

  // What starts at `s`: the longest value that stands there whole (its length in `length`), else
  // (unless `final`) a value whose beginning fills the rest of the text.
  Found At(std::string_view text, size_t s, bool final, size_t& length) const {
    const size_t left = text.size() - s;
    for (const std::string& v : values) {
      if (left >= v.size()) {
        if (std::memcmp(text.data() + s, v.data(), v.size()) == 0) {
          length = v.size();
          return Found::kWhole;
        }
      } else if (!final && std::memcmp(text.data() + s, v.data(), left) == 0) {
        return Found::kBeginning;
      }
    }
    return Found::kNone;
  }

  // Emits `text` with every value replaced by `marker`; returns how much of `text` was handed on
  // (the rest is the beginning of a value, held unless `final`).
  size_t Redact(std::string_view text, bool final, std::string_view marker,
                const std::function<void(std::string_view)>& emit) const {
    const size_t n = text.size();
    size_t done = 0;
    auto stop_at = [&](size_t s) {
      if (s > done) emit(text.substr(done, s - done));
      return s;
    };
    size_t length = 0;
    for (size_t end = window - 1; end < n;) {
      const uint8_t skip = shift[Block(text.data() + end - 1)];
      if (skip != 0) {
        end += skip;
        continue;
      }
      const size_t s = end + 1 - window;
      switch (At(text, s, final, length)) {
        case Found::kWhole:
          stop_at(s);
          emit(marker);
          done = s + length;
          end = done + window - 1;
          continue;
        case Found::kBeginning:
          return stop_at(s);
        case Found::kNone:
          ++end;
      }
    }
    // Starts too close to the end for a whole window can only be a value's beginning.
    if (!final) {
      for (size_t s = std::max(done, n >= window ? n - window + 1 : 0); s < n; ++s) {
        if (At(text, s, false, length) == Found::kBeginning) return stop_at(s);
      }
    }
    return stop_at(n);
  }
};

namespace {

struct Registry {
  std::mutex mutex;
  std::set<std::string> values;
  std::atomic<uint64_t> version{1};
  std::shared_ptr<const SecretFilter::Matcher> matcher;
  uint64_t matcher_version = 0;
};

// A function's static: nothing is built before the first credential is learned.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

std::shared_ptr<const SecretFilter::Matcher> CurrentMatcher(uint64_t& version) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  version = r.version.load();
  if (r.matcher_version != version) {
    r.matcher.reset();
    if (!r.values.empty()) {
      std::vector<std::string> sorted(r.values.begin(), r.values.end());
      std::stable_sort(sorted.begin(), sorted.end(),
                       [](const auto& a, const auto& b) { return a.size() > b.size(); });
      r.matcher = std::make_shared<const SecretFilter::Matcher>(std::move(sorted));
    }
    r.matcher_version = version;
  }
  return r.matcher;
}

void AppendHex4(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out.push_back(kHex[(code >> 4) & 0xF]);
  out.push_back(kHex[code & 0xF]);
}

// `value` as it stands inside a JSON text written by this tool (`html`: with "<", ">" and "&"
// escaped, as the default writer does).
std::string JsonEscaped(std::string_view value, bool html) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || (html && (c == '<' || c == '>' || c == '&'))) {
          AppendHex4(out, c);
        } else if (c == 0xE2 && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(value[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(value[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(value[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

void RegisterOne(Registry& r, std::string value) {
  if (value.size() < kShortestSecret) return;
  if (r.values.insert(std::move(value)).second) r.version.fetch_add(1);
}

bool IsSchemeByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

constexpr int kMaxDepth = 64;

void RegisterLeaves(const nlohmann::json& value, bool secret, int depth) {
  if (depth > kMaxDepth) return;
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      for (auto it = value.begin(); it != value.end(); ++it)
        RegisterLeaves(it.value(), secret || isSecretKey(it.key()), depth + 1);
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

void RegisterSecret(std::string_view value) {
  std::string trimmed = TrimSpace(value);
  if (trimmed.size() < kShortestSecret || trimmed == kPasswordPlaceholder) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  RegisterOne(r, JsonEscaped(trimmed, true));
  RegisterOne(r, JsonEscaped(trimmed, false));
  RegisterOne(r, QueryEscape(trimmed));
  RegisterOne(r, std::move(trimmed));
}

void RegisterAddressCredentials(std::string_view text) {
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
    if (mark == 0 || !IsSchemeByte(text[mark - 1])) continue;
    const size_t start = mark + 3;
    const size_t end = std::min(text.find_first_of("/?# \t\r\n\"'<>", start), text.size());
    const std::string_view authority = text.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) continue;
    const std::string_view user_info = authority.substr(0, at);
    // The HTTP library sends them as a Basic authorization, which a server may echo.
    RegisterSecret(Base64Encode(user_info));
    try {
      RegisterSecret(Base64Encode(PathUnescape(user_info)));
    } catch (const std::exception&) {
      // Not percent-encoded text: the form as written is registered.
    }
    const size_t colon = user_info.find(':');
    for (std::string_view part :
         {user_info, user_info.substr(0, colon),
          colon == std::string_view::npos ? std::string_view() : user_info.substr(colon + 1)}) {
      RegisterSecret(part);
      try {
        RegisterSecret(PathUnescape(part));
      } catch (const std::exception&) {
        // Not percent-encoded text: the form as written is registered.
      }
    }
  }
}

void RegisterSecretsIn(const nlohmann::json& value) { RegisterLeaves(value, false, 0); }

void RegisterEnvironmentSecrets() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("VELLORA_") && !text.starts_with("MDS_")) continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view value = text.substr(equals + 1);
    if (isSecretKey(text.substr(0, equals))) RegisterSecret(value);
    RegisterAddressCredentials(value);
  }
}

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
  if (!matcher || text.size() < matcher->window) return std::string(text);
  std::string out;
  out.reserve(text.size());
  matcher->Redact(text, true, marker, [&](std::string_view piece) { out.append(piece); });
  return out;
}

SecretFilter::SecretFilter(Sink sink) : sink_(std::move(sink)) {}
SecretFilter::~SecretFilter() = default;

void SecretFilter::Write(std::string_view piece) {
  if (TheRegistry().version.load(std::memory_order_relaxed) != version_) matcher_ = CurrentMatcher(version_);
  if (!matcher_) {
    if (!pending_.empty()) {
      sink_(pending_);
      pending_.clear();
    }
    if (!piece.empty()) sink_(piece);
    return;
  }
  if (pending_.empty()) {
    size_t handed = matcher_->Redact(piece, false, kSecretMarker, sink_);
    pending_.assign(piece.substr(handed));
    return;
  }
  pending_.append(piece);
  size_t handed = matcher_->Redact(pending_, false, kSecretMarker, sink_);
  pending_.erase(0, handed);
}

void SecretFilter::Finish() {
  if (pending_.empty()) return;
  if (TheRegistry().version.load(std::memory_order_relaxed) != version_) matcher_ = CurrentMatcher(version_);
  std::string rest = std::move(pending_);
  pending_.clear();
  if (matcher_) {
    matcher_->Redact(rest, true, kSecretMarker, sink_);
  } else {
    sink_(rest);
  }
}

}  // namespace vellora::base
