#include "base/secrets.h"

#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "base/cpu.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/url.h"

namespace vellora::base {

#if defined(__x86_64__)
constexpr size_t kWidestPrefixes = 8;

// Moves `i` to the first place at or after it where one of the `count` three-byte prefixes stands,
// looked for thirty-two places at a time, and answers true; false, with `i` at the first place not
// looked at, when too few bytes are left before one is found. Compiled for processors with AVX2
// only; HasAvx2 says whether this one is.
__attribute__((target("avx2"))) bool NextAvx2(const unsigned char* t, size_t& i, size_t n,
                                              const std::array<unsigned char, 3>* prefixes, size_t count) {
  __m256i wide[kWidestPrefixes][3];
  for (size_t k = 0; k < count; ++k) {
    for (size_t b = 0; b < 3; ++b) wide[k][b] = _mm256_set1_epi8(static_cast<char>(prefixes[k][b]));
  }
  for (; i + 32 + 2 <= n; i += 32) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 2));
    __m256i hits = _mm256_setzero_si256();
    for (size_t k = 0; k < count; ++k) {
      const __m256i a = _mm256_cmpeq_epi8(v0, wide[k][0]);
      const __m256i b = _mm256_cmpeq_epi8(v1, wide[k][1]);
      const __m256i c = _mm256_cmpeq_epi8(v2, wide[k][2]);
      hits = _mm256_or_si256(hits, _mm256_and_si256(_mm256_and_si256(a, b), c));
    }
    if (const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits)); mask != 0) {
      i += static_cast<size_t>(__builtin_ctz(mask));
      return true;
    }
  }
  return false;
}
#endif

// A snapshot of the registered values. A scan looks for the places where one of their first
// three bytes stand, sixteen places at a time where the processor compares vectors, and compares
// whole values only there.
struct SecretFilter::Matcher {
  static constexpr size_t kPrefix = 3;
  std::vector<std::string> values;                           // longest first
  std::vector<std::array<unsigned char, kPrefix>> prefixes;  // distinct
  std::array<bool, 256> first{};
#if defined(__SSE2__)
  struct Lanes {
    __m128i byte[kPrefix];  // each prefix byte in every lane
  };
  std::vector<Lanes> wide;
#endif

  explicit Matcher(std::vector<std::string> sorted) : values(std::move(sorted)) {
    for (const std::string& v : values) {
      std::array<unsigned char, kPrefix> p;
      std::memcpy(p.data(), v.data(), kPrefix);  // every value is longer than the prefix
      if (std::find(prefixes.begin(), prefixes.end(), p) == prefixes.end()) prefixes.push_back(p);
      first[p[0]] = true;
    }
#if defined(__SSE2__)
    for (const auto& p : prefixes) {
      wide.push_back({{_mm_set1_epi8(static_cast<char>(p[0])), _mm_set1_epi8(static_cast<char>(p[1])),
                       _mm_set1_epi8(static_cast<char>(p[2]))}});
    }
#endif
  }

  bool StartsValue(const unsigned char* p) const {
    for (const auto& prefix : prefixes) {
      if (p[0] == prefix[0] && p[1] == prefix[1] && p[2] == prefix[2]) return true;
    }
    return false;
  }

  // The first place at or after `from` where a value, or near the end a value's beginning, may
  // stand; text.size() when there is none.
  size_t Next(std::string_view text, size_t from) const {
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = from;
#if defined(__x86_64__)
    if (HasAvx2() && prefixes.size() <= kWidestPrefixes &&
        NextAvx2(t, i, n, prefixes.data(), prefixes.size()))
      return i;
#endif
#if defined(__SSE2__)
    for (; i + 16 + kPrefix - 1 <= n; i += 16) {
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 1));
      const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 2));
      __m128i hits = _mm_setzero_si128();
      for (const auto& p : wide) {
        const __m128i a = _mm_cmpeq_epi8(v0, p.byte[0]);
        const __m128i b = _mm_cmpeq_epi8(v1, p.byte[1]);
        const __m128i c = _mm_cmpeq_epi8(v2, p.byte[2]);
        hits = _mm_or_si128(hits, _mm_and_si128(_mm_and_si128(a, b), c));
      }
      if (const int mask = _mm_movemask_epi8(hits); mask != 0)
        return i + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < n; ++i) {
      if (first[t[i]] && (i + kPrefix > n || StartsValue(t + i))) return i;
    }
    return n;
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
    size_t length = 0;
    for (size_t s = Next(text, 0); s < n; s = Next(text, s)) {
      switch (At(text, s, final, length)) {
        case Found::kWhole:
          if (s > done) emit(text.substr(done, s - done));
          emit(marker);
          done = s = s + length;
          break;
        case Found::kBeginning:
          if (s > done) emit(text.substr(done, s - done));
          return s;
        case Found::kNone:
          ++s;
      }
    }
    if (n > done) emit(text.substr(done));
    return n;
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
        RegisterLeaves(it.value(), secret || IsSecretKey(it.key()), depth + 1);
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
    } catch (const Error&) {
      // Not percent-encoded text: the form as written is registered.
    }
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
}

void RegisterSecretsIn(const nlohmann::json& value) { RegisterLeaves(value, false, 0); }

void RegisterEnvironmentSecrets() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("VELLORA_") && !text.starts_with("MDS_")) continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view value = text.substr(equals + 1);
    if (IsSecretKey(text.substr(0, equals))) RegisterSecret(value);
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
  if (!matcher) return std::string(text);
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
