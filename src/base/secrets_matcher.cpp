#include "base/secrets_matcher.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/cpu.h"

namespace vellora::base::internal {
namespace {

constexpr uint32_t kNoChild = 0;

struct ByteTables {
  bool alnum[256] = {};
  // A letter or digit that cannot be the last byte of an escape: before a place, such a byte is
  // what the text stands for there, so a value that begins with a letter or digit cannot start.
  bool plain_alnum[256] = {};
  int8_t hex[256] = {};
  ByteTables() {
    for (int c = 0; c < 256; ++c) {
      hex[c] = -1;
      alnum[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    for (int c = '0'; c <= '9'; ++c) hex[c] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) hex[c] = static_cast<int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) hex[c] = static_cast<int8_t>(c - 'A' + 10);
    for (int c = 0; c < 256; ++c) plain_alnum[c] = alnum[c] && hex[c] < 0 && c != 'n' && c != 'r' && c != 't';
  }
};

const ByteTables& Tables() {
  static const ByteTables tables;
  return tables;
}

inline bool IsAlnum(unsigned char c) { return Tables().alnum[c]; }
inline int Hex(unsigned char c) { return Tables().hex[c]; }

// One letter of the text as the search reads it: up to four bytes spelled by `length` bytes.
struct Token {
  unsigned char bytes[4];
  uint8_t count = 0;
  uint8_t length = 0;
};

enum class Decoded { kToken, kMore };

void PutCodePoint(Token& tok, uint32_t cp) {
  if (cp < 0x80) {
    tok.bytes[0] = static_cast<unsigned char>(cp == '+' ? ' ' : cp);
    tok.count = 1;
  } else if (cp < 0x800) {
    tok.bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    tok.bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    tok.count = 2;
  } else if (cp < 0x10000) {
    tok.bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    tok.bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    tok.bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    tok.count = 3;
  } else {
    tok.bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    tok.bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    tok.bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    tok.bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    tok.count = 4;
  }
}

// The four hexadecimal digits of a "\u" escape at t[i..i+4): the value, -1 when one is no digit,
// -2 when the text ends first with digits only.
int32_t Hex4(const unsigned char* t, size_t i, size_t n) {
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    if (i + k >= n) return -2;
    const int d = Hex(t[i + k]);
    if (d < 0) return -1;
    v = (v << 4) | d;
  }
  return v;
}

// The letter spelled at t[i] (i < n). kMore when an escape is cut off by the end of the text and
// more text may follow (`final` false); at the very end a cut-off escape stands for itself.
Decoded DecodeToken(const unsigned char* t, size_t i, size_t n, bool final, Token& tok) {
  const unsigned char c = t[i];
  tok.bytes[0] = c == '+' ? ' ' : c;
  tok.count = 1;
  tok.length = 1;
  if (c == '%') {
    if (i + 1 >= n) return final ? Decoded::kToken : Decoded::kMore;
    if (Hex(t[i + 1]) < 0) return Decoded::kToken;
    if (i + 2 >= n) return final ? Decoded::kToken : Decoded::kMore;
    if (Hex(t[i + 2]) < 0) return Decoded::kToken;
    const auto b = static_cast<unsigned char>(Hex(t[i + 1]) << 4 | Hex(t[i + 2]));
    tok.bytes[0] = b == '+' ? ' ' : b;
    tok.length = 3;
    return Decoded::kToken;
  }
  if (c != '\\') return Decoded::kToken;
  if (i + 1 >= n) return final ? Decoded::kToken : Decoded::kMore;
  switch (t[i + 1]) {
    case '/':
    case '"':
    case '\\':
      tok.bytes[0] = t[i + 1];
      break;
    case 'b':
      tok.bytes[0] = '\b';
      break;
    case 'f':
      tok.bytes[0] = '\f';
      break;
    case 'n':
      tok.bytes[0] = '\n';
      break;
    case 'r':
      tok.bytes[0] = '\r';
      break;
    case 't':
      tok.bytes[0] = '\t';
      break;
    case 'u': {
      const int32_t high = Hex4(t, i + 2, n);
      if (high == -1) return Decoded::kToken;
      if (high == -2) return final ? Decoded::kToken : Decoded::kMore;
      tok.length = 6;
      uint32_t cp = static_cast<uint32_t>(high);
      if (cp >= 0xD800 && cp < 0xDC00) {
        // A high surrogate: the pair's low half follows as a second escape, or it stands alone.
        const size_t j = i + 6;
        bool cut = false;
        int32_t low = -1;
        if (j >= n) {
          cut = true;
        } else if (t[j] == '\\') {
          if (j + 1 >= n) {
            cut = true;
          } else if (t[j + 1] == 'u') {
            low = Hex4(t, j + 2, n);
            cut = low == -2;
          }
        }
        if (cut && !final) return Decoded::kMore;
        if (low >= 0xDC00 && low < 0xE000) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
          tok.length = 12;
        }
      }
      PutCodePoint(tok, cp);
      return Decoded::kToken;
    }
    default:
      return Decoded::kToken;
  }
  tok.length = 2;
  return Decoded::kToken;
}

// Whether the backslash at b[k] begins an escape: an even number of backslashes stands before it.
bool OpensEscape(const unsigned char* b, size_t k) {
  size_t run = 0;
  while (run < k && b[k - 1 - run] == '\\') ++run;
  return run % 2 == 0;
}

// The bytes around a place: up to kSecretContext before it and up to twelve from it.
struct Around {
  unsigned char bytes[kSecretContext + 12];
  size_t at = 0;  // the place
  size_t size = 0;
};

Around Gather(std::string_view before, std::string_view text, size_t s) {
  Around a;
  if (s >= kSecretContext) {
    std::memcpy(a.bytes, text.data() + s - kSecretContext, kSecretContext);
    a.at = kSecretContext;
  } else {
    const size_t from_before = std::min(before.size(), kSecretContext - s);
    // An empty view may hold no pointer at all, and memcpy must never see one.
    if (from_before > 0) std::memcpy(a.bytes, before.data() + before.size() - from_before, from_before);
    if (s > 0) std::memcpy(a.bytes + from_before, text.data(), s);
    a.at = from_before + s;
  }
  const size_t after = std::min<size_t>(12, text.size() - s);
  if (after > 0) std::memcpy(a.bytes + a.at, text.data() + s, after);
  a.size = a.at + after;
  return a;
}

// True when the place a.at lies inside an escape that begins before it.
bool InsideEscape(const Around& a) {
  const unsigned char* b = a.bytes;
  const size_t m = a.at;
  if (m >= 1 && b[m - 1] == '%' && m + 1 < a.size && Hex(b[m]) >= 0 && Hex(b[m + 1]) >= 0) return true;
  if (m >= 1 && b[m - 1] == '%' && m + 1 >= a.size && Hex(b[m]) >= 0) return true;
  if (m >= 2 && b[m - 2] == '%' && Hex(b[m - 1]) >= 0 && m < a.size && Hex(b[m]) >= 0) return true;
  for (size_t k = 1; k <= 11 && k <= m; ++k) {
    if (b[m - k] != '\\' || !OpensEscape(b, m - k)) continue;
    Token tok;
    DecodeToken(b, m - k, a.size, true, tok);
    if (tok.length > k) return true;
  }
  return false;
}

// Whether the letter the text spells just before a.at (a place where a letter begins) is an
// ASCII letter or digit.
bool LetterOrDigitBefore(const Around& a) {
  const unsigned char* b = a.bytes;
  const size_t m = a.at;
  if (m == 0) return false;
  const unsigned char last = b[m - 1];
  if (!IsAlnum(last)) return false;  // escapes that end so spell no letter or digit either
  if (Tables().plain_alnum[last]) return true;
  // A surrogate pair or a "\u" escape ends here?
  if (m >= 12 && b[m - 12] == '\\' && b[m - 11] == 'u' && b[m - 6] == '\\' && b[m - 5] == 'u' &&
      OpensEscape(b, m - 12) && Hex4(b, m - 10, m) >= 0xD800 && Hex4(b, m - 10, m) < 0xDC00 &&
      Hex4(b, m - 4, m) >= 0xDC00 && Hex4(b, m - 4, m) < 0xE000)
    return false;
  if (m >= 6 && b[m - 6] == '\\' && b[m - 5] == 'u' && OpensEscape(b, m - 6)) {
    const int32_t cp = Hex4(b, m - 4, m);
    if (cp >= 0) return cp < 0x80 && IsAlnum(static_cast<unsigned char>(cp));
  }
  if (m >= 3 && b[m - 3] == '%' && Hex(b[m - 2]) >= 0) {
    return IsAlnum(static_cast<unsigned char>(Hex(b[m - 2]) << 4 | Hex(last)));
  }
  if (m >= 2 && b[m - 2] == '\\' && OpensEscape(b, m - 2) &&
      (last == 'b' || last == 'f' || last == 'n' || last == 'r' || last == 't'))
    return false;
  return true;
}

constexpr unsigned char Fold(unsigned char c) { return c == '+' ? ' ' : c; }

uint32_t Quad(const unsigned char* p) {
  return static_cast<uint32_t>(Fold(p[0])) | static_cast<uint32_t>(Fold(p[1])) << 8 |
         static_cast<uint32_t>(Fold(p[2])) << 16 | static_cast<uint32_t>(Fold(p[3])) << 24;
}

uint32_t QuadHash(uint32_t quad, unsigned shift) { return (quad * 0x9E3779B1u) >> shift; }

#if defined(__x86_64__)
// Sixteen bytes in both halves of a wide register (for half-byte look-ups).
__attribute__((target("avx2"))) inline __m256i Table(const uint8_t* sixteen) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
}

// Moves `i` (at least 1) to the first candidate place at or after it, looked for thirty-two
// places at a time, and answers true; false, with `i` at the first place not looked at, when too
// few bytes are left. A place may be a candidate when the half-byte prefix test holds there and
// the place is not inside a word, or when a backslash or a percent sign stands there; `exact`
// tells whether it is one. Compiled for processors with AVX2 only; HasAvx2 says whether this one
// is.
template <class Exact>
__attribute__((target("avx2"))) bool NextAvx2(const unsigned char* t, size_t& i, size_t n,
                                              const uint8_t (&low)[3][16], const uint8_t (&high)[3][16],
                                              const Exact& exact) {
  // Where no backslash or percent sign stands in the twelve bytes before a place, the byte before
  // it is what the text spells there: then any letter or digit before a letter or digit makes
  // one word. Near an escape only the letters and digits no escape ends with do.
  size_t quiet_from = i + 12;
  const __m256i lo0 = Table(low[0]), lo1 = Table(low[1]), lo2 = Table(low[2]);
  const __m256i hi0 = Table(high[0]), hi1 = Table(high[1]), hi2 = Table(high[2]);
  // Exact sets of bytes below 0x80: for each low half-byte, a bit for each high half-byte 0..7.
  alignas(16) static const auto kSets = [] {
    std::array<std::array<uint8_t, 16>, 3> sets{};  // alnum, plain alnum, the bit of each high half
    for (int c = 0; c < 0x80; ++c) {
      if (Tables().alnum[c]) sets[0][c & 15] |= static_cast<uint8_t>(1u << (c >> 4));
      if (Tables().plain_alnum[c]) sets[1][c & 15] |= static_cast<uint8_t>(1u << (c >> 4));
    }
    for (int h = 0; h < 8; ++h) sets[2][h] = static_cast<uint8_t>(1u << h);
    return sets;
  }();
  const __m256i alnum = Table(kSets[0].data()), plain = Table(kSets[1].data()), bit = Table(kSets[2].data());
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i backslash = _mm256_set1_epi8('\\'), percent = _mm256_set1_epi8('%');
#define VELLORA_LO(v) _mm256_and_si256((v), nibble)
#define VELLORA_HI(v) _mm256_and_si256(_mm256_srli_epi16((v), 4), nibble)
  for (; i + 32 + 2 <= n; i += 32) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 2));
    const __m256i vp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i - 1));
    __m256i r = _mm256_and_si256(_mm256_shuffle_epi8(lo0, VELLORA_LO(v0)), _mm256_shuffle_epi8(hi0, VELLORA_HI(v0)));
    r = _mm256_and_si256(r, _mm256_and_si256(_mm256_shuffle_epi8(lo1, VELLORA_LO(v1)), _mm256_shuffle_epi8(hi1, VELLORA_HI(v1))));
    r = _mm256_and_si256(r, _mm256_and_si256(_mm256_shuffle_epi8(lo2, VELLORA_LO(v2)), _mm256_shuffle_epi8(hi2, VELLORA_HI(v2))));
    const __m256i hv0 = _mm256_shuffle_epi8(bit, VELLORA_HI(v0));  // 0 for bytes from 0x80
    const __m256i hvp = _mm256_shuffle_epi8(bit, VELLORA_HI(vp));
    const __m256i word = _mm256_and_si256(_mm256_shuffle_epi8(alnum, VELLORA_LO(v0)), hv0);
    const __m256i escape = _mm256_or_si256(_mm256_cmpeq_epi8(v0, backslash), _mm256_cmpeq_epi8(v0, percent));
    const auto escapes = static_cast<unsigned>(_mm256_movemask_epi8(escape));
    const bool quiet = escapes == 0 && i >= quiet_from;
    if (escapes != 0) quiet_from = i + static_cast<size_t>(31 - __builtin_clz(escapes)) + 13;
    const __m256i prev = _mm256_and_si256(_mm256_shuffle_epi8(quiet ? alnum : plain, VELLORA_LO(vp)), hvp);
    // Ruled out: no value's prefix, or inside a word (a letter or digit after a plain one).
    const __m256i out = _mm256_or_si256(
        _mm256_cmpeq_epi8(r, zero),
        _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi8(word, zero), _mm256_cmpeq_epi8(prev, zero)), ones));
    const __m256i hit = _mm256_andnot_si256(out, ones);
    for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(hit, escape))); mask != 0;
         mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (exact(at)) {
        i = at;
        return true;
      }
    }
  }
#undef VELLORA_LO
#undef VELLORA_HI
  return false;
}
#endif

}  // namespace

std::string DecodeSpelling(std::string_view raw) {
  const auto* t = reinterpret_cast<const unsigned char*>(raw.data());
  std::string out;
  out.reserve(raw.size());
  Token tok;
  for (size_t i = 0; i < raw.size(); i += tok.length) {
    DecodeToken(t, i, raw.size(), true, tok);
    out.append(reinterpret_cast<const char*>(tok.bytes), tok.count);
  }
  return out;
}

SecretMatcher::SecretMatcher(const std::vector<std::string>& values) {
  // The trie, children of a node next to one another in byte order: each node's range of values
  // (sorted, so sharing the prefix up to `depth`) is split by the byte at `depth`.
  struct Pending {
    size_t lo, hi, depth;
    uint32_t node;
  };
  nodes_.push_back(Node{});
  std::vector<Pending> stack{{0, values.size(), 0, 0}};
  while (!stack.empty()) {
    Pending p = stack.back();
    stack.pop_back();
    if (p.lo < p.hi && values[p.lo].size() == p.depth) {
      nodes_[p.node].terminal = 1;
      ++p.lo;
    }
    const auto first = static_cast<uint32_t>(nodes_.size());
    for (size_t j = p.lo; j < p.hi;) {
      const auto byte = static_cast<unsigned char>(values[j][p.depth]);
      size_t k = j + 1;
      while (k < p.hi && static_cast<unsigned char>(values[k][p.depth]) == byte) ++k;
      Node child;
      child.byte = byte;
      nodes_.push_back(child);
      stack.push_back({j, k, p.depth + 1, static_cast<uint32_t>(nodes_.size() - 1)});
      j = k;
    }
    nodes_[p.node].first = first;
    nodes_[p.node].count = static_cast<uint16_t>(nodes_.size() - first);
  }
  for (uint32_t c = nodes_[0].first; c < nodes_[0].first + nodes_[0].count; ++c) root_[nodes_[c].byte] = c;

  // Eight groups of values for the prefix test; a blank may stand as "+" too.
  size_t group = 0;
  std::string last_prefix;
  for (const std::string& v : values) {
    if (v.compare(0, 3, last_prefix) != 0) {
      last_prefix = v.substr(0, 3);
      group = (group + 1) % 8;
    }
    const auto bit = static_cast<uint8_t>(1u << group);
    for (size_t k = 0; k < 3; ++k) {
      for (unsigned char c : {static_cast<unsigned char>(v[k]), static_cast<unsigned char>(v[k] == ' ' ? '+' : v[k])}) {
        prefix_[k][c] |= bit;
        low_[k][c & 15] |= bit;
        high_[k][c >> 4] |= bit;
      }
    }
  }
  // A quarter of a bit set or less, for few false alarms.
  size_t bits = 1u << 12;
  while (bits < values.size() * 32 && bits < (size_t{1} << 26)) bits <<= 1;
  quad_shift_ = 32 - static_cast<unsigned>(__builtin_ctzll(bits));
  quads_.assign(bits / 64, 0);
  for (const std::string& v : values) {
    if (v.size() < 4) continue;
    const uint32_t h = QuadHash(Quad(reinterpret_cast<const unsigned char*>(v.data())), quad_shift_);
    quads_[h >> 6] |= uint64_t{1} << (h & 63);
  }
}

int64_t SecretMatcher::Child(uint32_t node, unsigned char byte) const {
  if (node == 0) return root_[byte] == kNoChild ? int64_t{-1} : int64_t{root_[byte]};
  const Node& n = nodes_[node];
  const Node* begin = nodes_.data() + n.first;
  const Node* end = begin + n.count;
  if (n.count <= 8) {
    for (const Node* c = begin; c != end; ++c) {
      if (c->byte == byte) return c - nodes_.data();
    }
    return -1;
  }
  const Node* c = std::lower_bound(begin, end, byte, [](const Node& x, unsigned char b) { return x.byte < b; });
  return c != end && c->byte == byte ? c - nodes_.data() : -1;
}

bool SecretMatcher::Candidate(std::string_view before, std::string_view text, size_t i) const {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const unsigned char c = t[i];
  if (c == '\\' || c == '%') return true;
  uint8_t bits = prefix_[0][c];
  if (i + 1 < n) bits &= prefix_[1][t[i + 1]];
  if (i + 2 < n) bits &= prefix_[2][t[i + 2]];
  if (bits == 0) return false;
  if (!IsAlnum(c)) return true;
  const int prev = i > 0 ? t[i - 1] : before.empty() ? -1 : static_cast<unsigned char>(before.back());
  return prev < 0 || !Tables().plain_alnum[prev];
}

size_t SecretMatcher::NextCandidate(std::string_view before, std::string_view text, size_t i) const {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (i == 0 && n > 0) {
    if (Candidate(before, text, 0)) return 0;
    i = 1;
  }
#if defined(__x86_64__)
  // The half-byte test lets a few more places through than the byte test; those go on.
  if (HasAvx2() && NextAvx2(t, i, n, low_, high_, [&](size_t at) { return Candidate(before, text, at); }))
    return i;
#endif
  for (; i < n; ++i) {
    if (Candidate(before, text, i)) return i;
  }
  return n;
}

SecretMatcher::Outcome SecretMatcher::Examine(std::string_view before, std::string_view text, size_t s,
                                              bool final, size_t& end) const {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  // Most places are ruled out by their first four bytes when they are written as they are.
  if (s + 4 <= n && std::memchr(t + s, '\\', 4) == nullptr && std::memchr(t + s, '%', 4) == nullptr) {
    const uint32_t h = QuadHash(Quad(t + s), quad_shift_);
    if ((quads_[h >> 6] & (uint64_t{1} << (h & 63))) == 0) return Outcome::kNone;
  }
  const Around around = Gather(before, text, s);
  if (InsideEscape(around)) return Outcome::kNone;
  bool checked_before = false;
  size_t pos = s;
  uint32_t node = 0;
  size_t best = 0;
  for (;;) {
    if (pos >= n) {
      if (!final && nodes_[node].count > 0) return Outcome::kMore;
      break;
    }
    Token tok;
    if (DecodeToken(t, pos, n, final, tok) == Decoded::kMore) return Outcome::kMore;
    if (!checked_before) {
      if (IsAlnum(tok.bytes[0]) && LetterOrDigitBefore(around)) return Outcome::kNone;
      checked_before = true;
    }
    bool dead = false;
    for (uint8_t k = 0; k < tok.count; ++k) {
      const int64_t child = Child(node, tok.bytes[k]);
      if (child < 0) {
        dead = true;
        break;
      }
      node = static_cast<uint32_t>(child);
    }
    if (dead) break;
    pos += tok.length;
    if (nodes_[node].terminal) {
      // Whole only when no letter or digit follows a value that ends with one.
      bool whole = !IsAlnum(tok.bytes[tok.count - 1]);
      if (!whole) {
        if (pos >= n) {
          if (!final) return Outcome::kMore;
          whole = true;
        } else {
          Token next;
          if (DecodeToken(t, pos, n, final, next) == Decoded::kMore) return Outcome::kMore;
          whole = !IsAlnum(next.bytes[0]);
        }
      }
      if (whole) best = pos;
    }
    if (nodes_[node].count == 0) break;
  }
  if (best == 0) return Outcome::kNone;
  end = best;
  return Outcome::kWhole;
}

size_t SecretMatcher::Redact(std::string_view before, std::string_view text, bool final, std::string_view marker,
                             const std::function<void(std::string_view)>& emit) const {
  const size_t n = text.size();
  size_t done = 0;  // handed on up to here
  size_t next = 0;  // places before this one are examined
  for (size_t c = NextCandidate(before, text, 0); c < n; c = NextCandidate(before, text, next)) {
    // A backslash or percent sign may spell the second or third byte of a value that begins
    // before it, written as it is there.
    size_t from = c;
    if (text[c] == '\\' || text[c] == '%') from = std::max(next, c >= 2 ? c - 2 : 0);
    bool matched = false;
    for (size_t s = from; s <= c; ++s) {
      size_t end = 0;
      const Outcome outcome = Examine(before, text, s, final, end);
      if (outcome == Outcome::kNone) continue;
      if (s > done) emit(text.substr(done, s - done));
      if (outcome == Outcome::kMore) return s;
      emit(marker);
      done = next = end;
      matched = true;
      break;
    }
    if (!matched) next = c + 1;
    if (next >= n) break;
  }
  if (n > done) emit(text.substr(done));
  return n;
}

}  // namespace vellora::base::internal
