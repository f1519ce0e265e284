#include "secrets/matcher.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/cpu.h"

namespace vellora::secrets::internal {
namespace {

constexpr uint32_t kNoChild = 0;

struct ByteTables {
  bool alnum[256] = {};
  // A letter or digit that cannot be the last byte of an escape: before a place, such a byte is
  // what the text stands for there, so a value that begins with a letter or digit cannot start.
  bool plain_alnum[256] = {};
  int8_t hex[256] = {};
  constexpr ByteTables() {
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

// Made at compile time: the search reads them for nearly every byte.
constexpr ByteTables kTables{};

constexpr const ByteTables& Tables() { return kTables; }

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

// Whether the letter `before` (the bytes just before a text, at most kSecretContext, ending where
// a letter ends) spells last is an ASCII letter or digit.
bool LetterOrDigitBefore(std::string_view before) {
  const auto* b = reinterpret_cast<const unsigned char*>(before.data());
  const size_t m = before.size();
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

// 0x80 in each byte of `x` that equals `b`, 0 in the others.
constexpr uint64_t BytesEqual(uint64_t x, unsigned char b) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t y = x ^ (0x0101010101010101ull * b);
  return ~(((y & kLow7) + kLow7) | y | kLow7);
}

// The first `length` bytes (four to eight) at `p` as one number, "+" read as a blank; false when
// one of them is a backslash or a percent sign (then they may spell something else).
inline bool Head(const unsigned char* p, size_t available, size_t length, uint64_t& head) {
  uint64_t x = 0;
  if (available >= 8) {
    std::memcpy(&x, p, 8);
  } else {
    std::memcpy(&x, p, length);
  }
  if (length < 8) x &= (uint64_t{1} << (8 * length)) - 1;
  if ((BytesEqual(x, '\\') | BytesEqual(x, '%')) != 0) return false;
  x ^= (BytesEqual(x, '+') >> 7) * ('+' ^ ' ');
  head = x;
  return true;
}

// Where a head stands in the set: a word (the top bits of its hash, `shift` leaving as many as
// there are words) and two bits in it. Two bits in one word give fewer false alarms than one bit
// in a set four times the size, and the set stays small enough for the nearer caches.
struct HeadSlot {
  size_t word;
  uint64_t bits;
};

inline HeadSlot HeadHash(uint64_t head, unsigned shift) {
  const uint64_t h = head * 0x9E3779B97F4A7C15ull;
  // The high bits of the product depend on every byte of the head.
  return {static_cast<size_t>(h >> shift),
          uint64_t{1} << (h >> (shift - 6) & 63) | uint64_t{1} << (h >> (shift - 12) & 63)};
}

#if defined(__x86_64__)
// Sixteen bytes in both halves of a wide register (for half-byte look-ups).
__attribute__((target("avx2"))) inline __m256i Table(const uint8_t* sixteen) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
}

// Moves `i` (at least 1) to the first candidate place at or after it, looked for thirty-two
// places at a time, and answers true; false, with `i` at the first place not looked at, when too
// few bytes are left. A place may be a candidate when its first byte begins a value, the
// half-byte prefix test holds there and the place is not inside a word, or when a backslash or a
// percent sign stands there; `exact` tells whether it is one, and is told whether the block and
// the seven bytes after it are written as they read (no backslash, percent sign or "+"), so that
// eight bytes read from any place of it are. Compiled for processors with AVX2 only; HasAvx2 says whether this one
// is.
template <class Exact>
__attribute__((target("avx2"))) bool NextAvx2(const unsigned char* t, size_t& i, size_t n,
                                              const uint8_t (&low)[3][16], const uint8_t (&high)[3][16],
                                              const uint8_t (&first)[16], bool first_high, const Exact& exact) {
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
  const __m256i starts = Table(first);
  const __m256i high_starts = first_high ? _mm256_set1_epi8(-1) : _mm256_setzero_si256();
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i backslash = _mm256_set1_epi8('\\'), percent = _mm256_set1_epi8('%');
#define VELLORA_LO(v) _mm256_and_si256((v), nibble)
#define VELLORA_HI(v) _mm256_and_si256(_mm256_srli_epi16((v), 4), nibble)
  for (; i + 32 + 7 <= n; i += 32) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 2));
    const __m256i vp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i - 1));
    __m256i r = _mm256_and_si256(_mm256_shuffle_epi8(lo0, VELLORA_LO(v0)), _mm256_shuffle_epi8(hi0, VELLORA_HI(v0)));
    r = _mm256_and_si256(r, _mm256_and_si256(_mm256_shuffle_epi8(lo1, VELLORA_LO(v1)), _mm256_shuffle_epi8(hi1, VELLORA_HI(v1))));
    r = _mm256_and_si256(r, _mm256_and_si256(_mm256_shuffle_epi8(lo2, VELLORA_LO(v2)), _mm256_shuffle_epi8(hi2, VELLORA_HI(v2))));
    const __m256i hv0 = _mm256_shuffle_epi8(bit, VELLORA_HI(v0));  // 0 for bytes from 0x80
    // The first byte exactly: a value's first byte below 0x80, or any byte from 0x80 when a value
    // begins with one.
    const __m256i begins = _mm256_or_si256(_mm256_and_si256(_mm256_shuffle_epi8(starts, VELLORA_LO(v0)), hv0),
                                           _mm256_and_si256(v0, high_starts));
    const __m256i hvp = _mm256_shuffle_epi8(bit, VELLORA_HI(vp));
    const __m256i word = _mm256_and_si256(_mm256_shuffle_epi8(alnum, VELLORA_LO(v0)), hv0);
    const __m256i escape = _mm256_or_si256(_mm256_cmpeq_epi8(v0, backslash), _mm256_cmpeq_epi8(v0, percent));
    const auto escapes = static_cast<unsigned>(_mm256_movemask_epi8(escape));
    const bool quiet = escapes == 0 && i >= quiet_from;
    if (escapes != 0) quiet_from = i + static_cast<size_t>(31 - __builtin_clz(escapes)) + 13;
    const __m256i prev = _mm256_and_si256(_mm256_shuffle_epi8(quiet ? alnum : plain, VELLORA_LO(vp)), hvp);
    // Ruled out: no value's prefix, or inside a word (a letter or digit after a plain one).
    const __m256i out = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(r, zero), _mm256_cmpeq_epi8(begins, zero)),
        _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi8(word, zero), _mm256_cmpeq_epi8(prev, zero)), ones));
    const __m256i hit = _mm256_andnot_si256(out, ones);
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(hit, escape)));
    if (mask == 0) continue;
    // Whether the block and the seven bytes after it hold no backslash, percent sign or "+".
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 7));
    const __m256i plus = _mm256_set1_epi8('+');
    const bool plain =
        escapes == 0 &&
        _mm256_testz_si256(
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(tail, backslash), _mm256_cmpeq_epi8(tail, percent)),
                            _mm256_or_si256(_mm256_cmpeq_epi8(v0, plus), _mm256_cmpeq_epi8(tail, plus))),
            ones);
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (exact(at, plain)) {
        i = at;
        return true;
      }
    }
  }
#undef VELLORA_LO
#undef VELLORA_HI
  return false;
}

// As NextAvx2 for a few values: a place is a candidate when for one of the `count` probes both
// of its bytes stand at their distances from it as written, or when a backslash or a percent
// sign stands there. Sixty-four places are looked at a time, and only blocks with a candidate
// are looked into. `Count` is the number of probes, so that their bytes stay in registers.
template <size_t Count, class Exact>
__attribute__((target("avx2"))) bool NextProbesAvx2(const unsigned char* t, size_t& i, size_t n,
                                                    const SecretMatcher::Probe* probes, const Exact& exact) {
  __m256i b0[Count], b1[Count];
  size_t at0[Count], at1[Count];
  for (size_t k = 0; k < Count; ++k) {
    b0[k] = _mm256_set1_epi8(static_cast<char>(probes[k].byte[0]));
    b1[k] = _mm256_set1_epi8(static_cast<char>(probes[k].byte[1]));
    at0[k] = probes[k].at[0];
    at1[k] = probes[k].at[1];
  }
  const __m256i backslash = _mm256_set1_epi8('\\'), percent = _mm256_set1_epi8('%');
  auto block = [&](const unsigned char* p) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(v, backslash), _mm256_cmpeq_epi8(v, percent));
    for (size_t k = 0; k < Count; ++k) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at0[k]));
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at1[k]));
      hits = _mm256_or_si256(hits, _mm256_and_si256(_mm256_cmpeq_epi8(x, b0[k]), _mm256_cmpeq_epi8(y, b1[k])));
    }
    return hits;
  };
  for (; i + 64 + kProbeReach - 1 <= n; i += 64) {
    const __m256i a = block(t + i);
    const __m256i b = block(t + i + 32);
    const __m256i any = _mm256_or_si256(a, b);
    if (_mm256_testz_si256(any, any)) continue;
    auto mask = static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(a))) |
                static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(b))) << 32;
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctzll(mask));
      if (exact(at)) {
        i = at;
        return true;
      }
    }
  }
  return false;
}

template <class Exact>
bool NextProbes(const unsigned char* t, size_t& i, size_t n, const SecretMatcher::Probe* probes, size_t count,
                const Exact& exact) {
  switch (count) {
    case 1: return NextProbesAvx2<1>(t, i, n, probes, exact);
    case 2: return NextProbesAvx2<2>(t, i, n, probes, exact);
    case 3: return NextProbesAvx2<3>(t, i, n, probes, exact);
    case 4: return NextProbesAvx2<4>(t, i, n, probes, exact);
    case 5: return NextProbesAvx2<5>(t, i, n, probes, exact);
    case 6: return NextProbesAvx2<6>(t, i, n, probes, exact);
    case 7: return NextProbesAvx2<7>(t, i, n, probes, exact);
    default: return NextProbesAvx2<8>(t, i, n, probes, exact);
  }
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

namespace {

// The symbols the automaton reads: the bytes, and a mark at each place where a word begins (a
// letter or digit after something else, or first) and where one ends. A value that begins with a
// letter or digit begins with the first mark, so it is found only where a word begins; one that
// ends so, ends with the second.
constexpr uint16_t kWordStart = 256;
constexpr uint16_t kWordEnd = 257;
constexpr size_t kSymbols = 258;
// Nodes with more children than this are looked up in a row of their own.
constexpr uint16_t kDenseFrom = 16;

std::u16string Symbols(std::string_view value) {
  std::u16string out;
  out.reserve(value.size() + 4);
  bool prev = false;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = IsAlnum(c);
    if (alnum && !prev) out.push_back(kWordStart);
    if (!alnum && prev) out.push_back(kWordEnd);
    out.push_back(c);
    prev = alnum;
  }
  if (prev) out.push_back(kWordEnd);
  return out;
}

// How common a byte is in the text a command prints (JSON, logs, English words, paths): higher
// is more common. Rough, and only its order matters.
constexpr std::array<uint8_t, 256> kCommon = [] {
  std::array<uint8_t, 256> common{};
  constexpr std::string_view kByFrequency = " etaoinsrhldcu\"mfpgwy,b.:v-k/_012\n3456789xjqzSTACIEPRNDLOMBF{}[]=";
  for (size_t k = 0; k < kByFrequency.size(); ++k)
    common[static_cast<unsigned char>(kByFrequency[k])] = static_cast<uint8_t>(kByFrequency.size() - k);
  return common;
}();

// The probe of a value (at least three bytes): the two rarest of its first kProbeReach bytes,
// the earlier of two as rare.
SecretMatcher::Probe ProbeFor(std::string_view value) {
  const size_t reach = std::min(value.size(), kProbeReach);
  size_t first = 0;
  for (size_t k = 1; k < reach; ++k) {
    if (kCommon[static_cast<unsigned char>(value[k])] < kCommon[static_cast<unsigned char>(value[first])]) first = k;
  }
  size_t second = first == 0 ? 1 : 0;
  for (size_t k = 0; k < reach; ++k) {
    if (k != first && kCommon[static_cast<unsigned char>(value[k])] < kCommon[static_cast<unsigned char>(value[second])])
      second = k;
  }
  const size_t lo = std::min(first, second), hi = std::max(first, second);
  return {{static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)},
          {static_cast<unsigned char>(value[lo]), static_cast<unsigned char>(value[hi])}};
}

}  // namespace

SecretMatcher::SecretMatcher(const std::vector<std::string>& values) {
  std::vector<std::u16string> words;
  words.reserve(values.size());
  for (const std::string& v : values) words.push_back(Symbols(v));
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  for (const std::u16string& w : words) longest_ = std::max(longest_, w.size());

  // The trie, children of a node next to one another in symbol order: each node's range of words
  // (sorted, so sharing the prefix up to `depth`) is split by the symbol at `depth`.
  struct Pending {
    size_t lo, hi, depth;
    uint32_t node;
  };
  // At most one node for each symbol of every word: reserved at once, so that a large set is not
  // copied while it grows (which would double the peak memory).
  size_t symbols = 1;
  for (const std::u16string& w : words) symbols += w.size();
  nodes_.reserve(symbols);
  nodes_.push_back(Node{});
  std::vector<Pending> stack{{0, words.size(), 0, 0}};
  while (!stack.empty()) {
    Pending p = stack.back();
    stack.pop_back();
    if (p.lo < p.hi && words[p.lo].size() == p.depth) {
      nodes_[p.node].depth |= kTerminal;
      ++p.lo;
    }
    const auto first = static_cast<uint32_t>(nodes_.size());
    for (size_t j = p.lo; j < p.hi;) {
      const char16_t symbol = words[j][p.depth];
      size_t k = j + 1;
      while (k < p.hi && words[k][p.depth] == symbol) ++k;
      Node child;
      child.symbol = symbol;
      child.depth = static_cast<uint32_t>(p.depth + 1);
      nodes_.push_back(child);
      stack.push_back({j, k, p.depth + 1, static_cast<uint32_t>(nodes_.size() - 1)});
      j = k;
    }
    nodes_[p.node].first = first;
    nodes_[p.node].count = static_cast<uint16_t>(nodes_.size() - first);
  }
  words.clear();
  words.shrink_to_fit();

  // Failure links, breadth first: a node's link is found from its parent's, which is shallower.
  std::vector<uint32_t> queue;
  queue.reserve(nodes_.size());
  for (uint32_t c = nodes_[0].first; c < nodes_[0].first + nodes_[0].count; ++c) queue.push_back(c);
  for (size_t q = 0; q < queue.size(); ++q) {
    const uint32_t u = queue[q];
    const Node parent = nodes_[u];
    for (uint32_t c = parent.first; c < parent.first + parent.count; ++c) {
      const uint16_t symbol = nodes_[c].symbol;
      uint32_t f = parent.fail;
      uint32_t target = 0;
      for (;;) {
        target = Child(f, symbol);
        if (target != 0 || f == 0) break;
        f = nodes_[f].fail;
      }
      nodes_[c].fail = target;
      if ((nodes_[target].depth & kTerminal) != 0) {
        output_[c] = target;
        nodes_[c].depth |= kHasOutput;
      } else if ((nodes_[target].depth & kHasOutput) != 0) {
        output_[c] = output_.at(target);
        nodes_[c].depth |= kHasOutput;
      }
      queue.push_back(c);
    }
  }
  queue.clear();
  queue.shrink_to_fit();
  // Rows for the root and the nodes with many children (the first letters of many values).
  size_t rows = 0;
  for (uint32_t u = 0; u < nodes_.size(); ++u) rows += u == 0 || nodes_[u].count > kDenseFrom ? 1 : 0;
  dense_.reserve(rows * kSymbols);
  for (uint32_t u = 0; u < nodes_.size(); ++u) {
    Node& node = nodes_[u];
    if (u != 0 && node.count <= kDenseFrom) continue;
    const size_t row = dense_.size() / kSymbols;
    dense_.resize(dense_.size() + kSymbols, 0);
    for (uint32_t c = node.first; c < node.first + node.count; ++c) dense_[row * kSymbols + nodes_[c].symbol] = c;
    node.first = static_cast<uint32_t>(row);
    node.count = kDense;
  }

  // Eight groups of values for the prefix test; a blank may stand as "+" too.
  size_t group = 0;
  std::string last_prefix;
  for (const std::string& v : values) {
    if (v.compare(0, 3, last_prefix) != 0) {
      last_prefix = v.substr(0, 3);
      group = (group + 1) % 8;
    }
    const auto bit = static_cast<uint8_t>(1u << group);
    for (unsigned char c : {static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[0] == ' ' ? '+' : v[0])}) {
      if (c >= 0x80) {
        first_high_ = true;
      } else {
        first_[c & 15] |= static_cast<uint8_t>(1u << (c >> 4));
      }
    }
    for (size_t k = 0; k < 3; ++k) {
      for (unsigned char c : {static_cast<unsigned char>(v[k]), static_cast<unsigned char>(v[k] == ' ' ? '+' : v[k])}) {
        prefix_[k][c] |= bit;
        low_[k][c & 15] |= bit;
        high_[k][c >> 4] |= bit;
      }
    }
  }
  size_t shortest = 8;
  for (const std::string& v : values) shortest = std::min(shortest, v.size());
  if (shortest < 4) return;
  head_ = std::min<size_t>(shortest, 6);
  // About twelve bits a value, at most 512 KiB.
  size_t set_words = 64;
  while (set_words * 64 < values.size() * 12 && set_words < (size_t{1} << 16)) set_words <<= 1;
  head_shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(set_words));
  heads_.assign(set_words, 0);
  for (const std::string& v : values) {
    uint64_t head = 0;
    Head(reinterpret_cast<const unsigned char*>(v.data()), v.size(), head_, head);
    const HeadSlot slot = HeadHash(head, head_shift_);
    heads_[slot.word] |= slot.bits;
  }
  // Few beginnings: a group for each.
  std::vector<std::string> beginnings;
  for (const std::string& v : values) {
    std::string b = v.substr(0, kProbeReach);
    if (std::find(beginnings.begin(), beginnings.end(), b) == beginnings.end()) beginnings.push_back(std::move(b));
    if (beginnings.size() > kBeginningGroups) break;
  }
  if (beginnings.size() <= kBeginningGroups) {
    has_beginnings_ = true;
    for (size_t g = 0; g < beginnings.size(); ++g) {
      const auto bit = static_cast<uint8_t>(1u << g);
      for (size_t k = 0; k < kProbeReach; ++k) {
        if (k >= beginnings[g].size()) {
          beginnings_.SetAll(k, bit);
          continue;
        }
        beginnings_.Set(k, static_cast<unsigned char>(beginnings[g][k]), bit);
        if (beginnings[g][k] == ' ') beginnings_.Set(k, '+', bit);
      }
    }
    // The last group: a backslash or a percent sign at the place itself.
    beginnings_.Set(0, '\\', kEscapeGroup);
    beginnings_.Set(0, '%', kEscapeGroup);
    for (size_t k = 1; k < kProbeReach; ++k) beginnings_.SetAll(k, kEscapeGroup);
  }
  // Few values: two rare bytes of each are compared outright.
  std::vector<Probe> probes;
  for (const std::string& v : values) {
    const Probe probe = ProbeFor(v);
    for (int plus = 0; plus < 4; ++plus) {
      Probe variant = probe;
      bool differs = false;
      for (size_t k = 0; k < 2; ++k) {
        if ((plus >> k & 1) == 0) continue;
        differs = differs || probe.byte[k] != ' ';
        variant.byte[k] = '+';
      }
      if (differs) continue;
      if (std::none_of(probes.begin(), probes.end(), [&](const Probe& p) {
            return p.at[0] == variant.at[0] && p.at[1] == variant.at[1] && p.byte[0] == variant.byte[0] &&
                   p.byte[1] == variant.byte[1];
          }))
        probes.push_back(variant);
    }
    if (probes.size() > kMaxProbes) break;
  }
  if (probes.size() <= kMaxProbes) {
    probe_count_ = probes.size();
    std::copy(probes.begin(), probes.end(), probes_);
  }
}

uint32_t SecretMatcher::Child(uint32_t node, uint16_t symbol) const {
  const Node& n = nodes_[node];
  if (n.count == kDense) return dense_[size_t{n.first} * kSymbols + symbol];
  const Node* begin = nodes_.data() + n.first;
  const Node* end = begin + n.count;
  if (n.count <= 8) {
    for (const Node* c = begin; c != end; ++c) {
      if (c->symbol == symbol) return static_cast<uint32_t>(c - nodes_.data());
    }
    return kNoChild;
  }
  const Node* c = std::lower_bound(begin, end, symbol, [](const Node& x, uint16_t s) { return x.symbol < s; });
  return c != end && c->symbol == symbol ? static_cast<uint32_t>(c - nodes_.data()) : kNoChild;
}

uint32_t SecretMatcher::Next(uint32_t node, uint16_t symbol) const {
  for (;;) {
    const uint32_t child = Child(node, symbol);
    if (child != kNoChild || node == 0) return child;
    node = nodes_[node].fail;
  }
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
  if (IsAlnum(c)) {
    const int prev = i > 0 ? t[i - 1] : before.empty() ? -1 : static_cast<unsigned char>(before.back());
    if (prev >= 0 && Tables().plain_alnum[prev]) return false;
  }
  return HeadMayBegin(t, i, n);
}

bool SecretMatcher::HeadMayBegin(const unsigned char* t, size_t i, size_t n) const {
  uint64_t head = 0;
  if (heads_.empty() || i + head_ > n || !Head(t + i, n - i, head_, head)) return true;
  const HeadSlot slot = HeadHash(head, head_shift_);
  return (heads_[slot.word] & slot.bits) == slot.bits;
}

size_t SecretMatcher::NextCandidate(std::string_view before, std::string_view text, size_t i) const {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (i == 0 && n > 0) {
    if (Candidate(before, text, 0)) return 0;
    i = 1;
  }
#if defined(__x86_64__)
  if (base::HasAvx2()) {
    if (has_beginnings_ && base::HasAvx512Vbmi()) {
      if (beginnings_.Find(t, i, n, [&](size_t at) { return Candidate(before, text, at); })) return i;
    } else if (probe_count_ > 0) {
      if (NextProbes(t, i, n, probes_, probe_count_, [&](size_t at) { return Candidate(before, text, at); }))
        return i;
    } else {
      // The vector test has looked at the first byte and what stands before it; the hashed
      // beginnings decide the rest where the bytes read as written (the closer look elsewhere).
      const auto* heads = heads_.data();
      const unsigned shift = head_shift_;
      const uint64_t keep = (uint64_t{1} << (8 * head_)) - 1;  // head_ is at most six
      if (NextAvx2(t, i, n, low_, high_, first_, first_high_, [&](size_t at, bool plain) {
            if (!plain || heads_.empty()) return Candidate(before, text, at);
            uint64_t head;
            std::memcpy(&head, t + at, 8);
            const HeadSlot slot = HeadHash(head & keep, shift);
            return (heads[slot.word] & slot.bits) == slot.bits;
          }))
        return i;
    }
  }
#endif
  for (; i < n; ++i) {
    if (Candidate(before, text, i)) return i;
  }
  return n;
}

// One run of the automaton over a text. The main reading goes letter by letter through the text
// as it spells; a second one, the literal reading, goes byte by byte through the text as written
// from inside each escape on, until it rests at the root past the last escape. Values found are
// kept until no value still in progress could begin at or before them, then the leftmost (the
// longest at one place) is replaced and those that overlap it are dropped.
class Scan {
 public:
  Scan(const SecretMatcher& matcher, std::string_view before, std::string_view text, bool final,
       std::string_view marker, const std::function<void(std::string_view)>& emit)
      : m_(matcher),
        before_(before),
        text_(text),
        t_(reinterpret_cast<const unsigned char*>(text.data())),
        final_(final),
        marker_(marker),
        emit_(emit) {
    size_t ring = 1;
    while (ring < matcher.longest_ + 2) ring <<= 1;
    mask_ = ring - 1;
  }

  size_t Run();

 private:
  using Node = SecretMatcher::Node;

  struct Walker {
    uint32_t state = 0;
    uint64_t fed = 0;  // symbols read
    bool prev_alnum = false;
    // For the last symbols read: where the letter each belongs to begins and ends in the text.
    std::vector<size_t> starts, ends;
  };
  struct Found {
    size_t start, end;
    size_t restart;  // where a run that stops before this value must start again to find it
  };
  struct Span {
    size_t start, end;
  };

  static constexpr size_t kNowhere = static_cast<size_t>(-1);

  uint32_t Depth(uint32_t node) const { return m_.nodes_[node].depth & SecretMatcher::kDepth; }

  void Step(Walker& w, uint16_t symbol, size_t start, size_t end, bool literal) {
    if (w.starts.empty()) {
      w.starts.assign(mask_ + 1, 0);
      w.ends.assign(mask_ + 1, 0);
    }
    w.state = m_.Next(w.state, symbol);
    const size_t slot = w.fed++ & mask_;
    w.starts[slot] = start;
    w.ends[slot] = end;
    if ((m_.nodes_[w.state].depth & (SecretMatcher::kTerminal | SecretMatcher::kHasOutput)) != 0) Report(w, literal);
  }

  void Report(const Walker& w, bool literal) {
    uint32_t o = w.state;
    if ((m_.nodes_[o].depth & SecretMatcher::kTerminal) == 0) o = m_.output_.at(o);
    for (;;) {
      const size_t length = Depth(o);
      const size_t start = w.starts[(w.fed - length) & mask_];
      const size_t end = w.ends[(w.fed - 1) & mask_];
      if (start >= done_) Add(start, end, literal);
      if ((m_.nodes_[o].depth & SecretMatcher::kHasOutput) == 0) break;
      o = m_.output_.at(o);
    }
  }

  void Add(size_t start, size_t end, bool literal) {
    size_t restart = start;
    if (literal) {
      // The literal reading counts only where a value begins inside an escape; elsewhere the
      // main reading decides.
      restart = kNowhere;
      for (const Span& s : spans_) {
        if (s.start < start && start < s.end) restart = s.start;
      }
      if (restart == kNowhere) return;
    }
    for (Found& f : found_) {
      if (f.start != start) continue;
      if (end > f.end) f.end = end;
      f.restart = std::min(f.restart, restart);
      return;
    }
    found_.push_back({start, end, restart});
  }

  // Where the earliest value still in progress in `w` may begin (`pos` when none is).
  size_t Frontier(const Walker& w, size_t pos) const {
    const uint32_t depth = Depth(w.state);
    return depth == 0 ? pos : w.starts[(w.fed - depth) & mask_];
  }

  size_t Limit(size_t pos) const {
    size_t limit = Frontier(main_, pos);
    if (literal_active_) limit = std::min(limit, Frontier(literal_, literal_pos_));
    return limit;
  }

  // Replaces the values found that begin before `limit`, leftmost first.
  void Resolve(size_t limit) {
    while (!found_.empty()) {
      auto first = std::min_element(found_.begin(), found_.end(),
                                    [](const Found& a, const Found& b) { return a.start < b.start; });
      if (first->start >= limit) return;
      const Found f = *first;
      if (f.start > done_) emit_(text_.substr(done_, f.start - done_));
      emit_(marker_);
      done_ = f.end;
      std::erase_if(found_, [&](const Found& x) { return x.start < done_; });
    }
  }

  void Feed(const Token& tok, size_t at) {
    const bool alnum = tok.count == 1 && IsAlnum(tok.bytes[0]);
    if (alnum != main_.prev_alnum) Step(main_, alnum ? kWordStart : kWordEnd, at, at, false);
    const size_t end = at + tok.length;
    for (uint8_t k = 0; k < tok.count; ++k) Step(main_, tok.bytes[k], at, end, false);
    main_.prev_alnum = alnum;
  }

  void NoteEscape(size_t start, size_t end) {
    if (!literal_active_) {
      literal_active_ = true;
      literal_.state = 0;
      literal_.prev_alnum = false;  // a backslash or a percent sign
      literal_pos_ = start + 1;
      spans_.clear();
    }
    spans_.push_back({start, end});
  }

  // The literal reading up to `to`; it waits at an escape cut off by the end of the text.
  void AdvanceLiteral(size_t to) {
    const size_t n = text_.size();
    while (literal_pos_ < to) {
      const size_t k = literal_pos_;
      const unsigned char b = Fold(t_[k]);
      const bool alnum = IsAlnum(b);
      if (alnum && !literal_.prev_alnum) {
        Step(literal_, kWordStart, k, k, true);
      } else if (!alnum && literal_.prev_alnum) {
        // A word ends where the text spells something other than a letter or digit.
        bool ends = true;
        if (t_[k] == '\\' || t_[k] == '%') {
          Token tok;
          if (DecodeToken(t_, k, n, final_, tok) == Decoded::kMore) return;
          ends = !(tok.count == 1 && IsAlnum(tok.bytes[0]));
        }
        if (ends) Step(literal_, kWordEnd, k, k, true);
      }
      Step(literal_, b, k, k + 1, true);
      literal_.prev_alnum = alnum;
      ++literal_pos_;
    }
    // At rest past the last escape, or with no escape left that a value in progress may begin in.
    if (spans_.empty() || (literal_.state == 0 && literal_pos_ >= spans_.back().end)) {
      literal_active_ = false;
      spans_.clear();
    } else if (spans_.size() > 16) {
      const size_t frontier = Frontier(literal_, literal_pos_);
      std::erase_if(spans_, [&](const Span& s) { return s.end <= frontier; });
    }
  }

  // Where a later run must start to read again what the literal reading still has in progress.
  size_t LiteralHold() const {
    const size_t frontier = Frontier(literal_, literal_pos_);
    for (const Span& s : spans_) {
      if (s.end > frontier) return s.start;
    }
    return kNowhere;
  }

  const SecretMatcher& m_;
  std::string_view before_;
  std::string_view text_;
  const unsigned char* t_;
  bool final_;
  std::string_view marker_;
  const std::function<void(std::string_view)>& emit_;
  size_t mask_ = 0;
  Walker main_;
  Walker literal_;
  bool literal_active_ = false;
  size_t literal_pos_ = 0;
  std::vector<Span> spans_;  // escapes the literal reading has read or is to read
  std::vector<Found> found_;
  size_t done_ = 0;  // handed on up to here
};

size_t Scan::Run() {
  const size_t n = text_.size();
  if (n == 0) return 0;
  main_.prev_alnum = LetterOrDigitBefore(before_);
  size_t i = 0;
  while (i < n) {
    if (main_.state == 0 && !literal_active_ && found_.empty()) {
      // Nothing in progress: on to the next place where a value may begin. A value whose first
      // bytes hold an escape fails the quick tests at its own place: it is found from the escape,
      // or from a place the tests let through between its start and that escape, so the search
      // starts a few bytes back when an escape stands that close (the bytes between are written
      // as they read, as every escape is a place of its own).
      const size_t c = m_.NextCandidate(before_, text_, i);
      if (c >= n) {
        if (n > i) main_.prev_alnum = IsAlnum(Fold(t_[n - 1]));
        i = n;
        break;
      }
      size_t r = c;
      for (size_t k = c; k < std::min(n, c + kProbeReach - 1); ++k) {
        if (t_[k] == '\\' || t_[k] == '%') {
          r = std::max(i, c >= kProbeReach - 1 ? c - (kProbeReach - 1) : 0);
          break;
        }
      }
      if (r > i) {
        main_.prev_alnum = IsAlnum(Fold(t_[r - 1]));
        i = r;
      }
    }
    Token tok;
    if (DecodeToken(t_, i, n, final_, tok) == Decoded::kMore) break;
    Feed(tok, i);
    if (tok.length > 1) NoteEscape(i, i + tok.length);
    i += tok.length;
    if (literal_active_) AdvanceLiteral(i);
    if (!found_.empty()) Resolve(Limit(i));
  }
  if (final_) {
    if (main_.prev_alnum) Step(main_, kWordEnd, n, n, false);
    if (literal_active_) {
      AdvanceLiteral(n);
      if (literal_.prev_alnum) Step(literal_, kWordEnd, n, n, true);
    }
    Resolve(kNowhere);
    if (n > done_) emit_(text_.substr(done_));
    return n;
  }
  Resolve(Limit(i));
  size_t hold = std::min(i, Frontier(main_, i));
  if (literal_active_) hold = std::min(hold, LiteralHold());
  for (const Found& f : found_) hold = std::min(hold, f.restart);
  hold = std::max(hold, done_);
  if (hold > done_) emit_(text_.substr(done_, hold - done_));
  return hold;
}

size_t SecretMatcher::Redact(std::string_view before, std::string_view text, bool final, std::string_view marker,
                             const std::function<void(std::string_view)>& emit) const {
  Scan scan(*this, before, text, final, marker, emit);
  return scan.Run();
}

}  // namespace vellora::secrets::internal
