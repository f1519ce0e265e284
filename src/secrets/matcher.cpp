#include "secrets/matcher.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/ascii.h"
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
      hex[c] = static_cast<int8_t>(base::HexValue(static_cast<char>(c)));
      alnum[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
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

// The named character references a page's writer uses for the bytes HTML reserves, less the "&".
struct NamedReference {
  std::string_view name;  // with its ";"
  unsigned char byte;
};
constexpr NamedReference kNamedReferences[] = {
    {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};

// The character reference whose "&" stands at t[i..i+amp) (an "&", or "\u0026" where HTML text is
// held in a JSON text whose writer escapes "&"): a named one, or "&#" and a decimal or "&#x"
// ("&#X") and a hexadecimal code point of a Unicode scalar other than 0, at most kReferenceDigits
// digits, then ";". Anything else leaves `tok` as it is (the "&" alone), as does a reference cut
// off at the very end; kMore where more text may make one (`final` false).
Decoded DecodeReference(const unsigned char* t, size_t i, size_t amp, size_t n, bool final, Token& tok) {
  const Decoded cut = final ? Decoded::kToken : Decoded::kMore;
  const size_t body = i + amp;
  if (body >= n) return cut;
  if (t[body] != '#') {
    bool may_follow = false;
    for (const NamedReference& ref : kNamedReferences) {
      const size_t have = std::min(ref.name.size(), n - body);
      if (std::memcmp(t + body, ref.name.data(), have) != 0) continue;
      if (have < ref.name.size()) {
        may_follow = true;
        continue;
      }
      tok.bytes[0] = ref.byte;
      tok.count = 1;
      tok.length = static_cast<uint8_t>(amp + ref.name.size());
      return Decoded::kToken;
    }
    return may_follow ? cut : Decoded::kToken;
  }
  size_t j = body + 1;
  const bool hex = j < n && (t[j] == 'x' || t[j] == 'X');
  if (hex) ++j;
  const size_t digits_from = j;
  uint32_t cp = 0;
  for (; j < n && j - digits_from < kReferenceDigits; ++j) {
    const int d = hex ? Hex(t[j]) : (t[j] >= '0' && t[j] <= '9' ? t[j] - '0' : -1);
    if (d < 0) break;
    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  if (j >= n) return cut;
  if (j == digits_from || t[j] != ';') return Decoded::kToken;
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return Decoded::kToken;
  PutCodePoint(tok, cp);
  tok.length = static_cast<uint8_t>(j + 1 - i);
  return Decoded::kToken;
}

// The letter spelled at t[i] (i < n). kMore when an escape is cut off by the end of the text and
// more text may follow (`final` false); at the very end a cut-off escape stands for itself.
Decoded DecodeToken(const unsigned char* t, size_t i, size_t n, bool final, Token& tok) {
  const unsigned char c = t[i];
  tok.bytes[0] = c == '+' ? ' ' : c;
  tok.count = 1;
  tok.length = 1;
  if (c == '&') return DecodeReference(t, i, 1, n, final, tok);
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
      if (cp == '&') {
        tok.bytes[0] = '&';
        return DecodeReference(t, i, 6, n, final, tok);
      }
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

// What a letter of the text is to the word rules: its byte when it spells one byte below 0x80
// ("+" read as a blank), kWide for a letter of several bytes, kNone where there is no letter.
constexpr int kWide = 256;
constexpr int kNone = -1;

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool IsAlnumLetter(int c) { return c >= 0 && c < 256 && IsAlnum(static_cast<unsigned char>(c)); }

// Whether `c` belongs to a word, between the letters `prev` and `next`: a letter or digit, or a
// "." between two digits (a number's digits and "." are one number).
inline bool InWord(int prev, int c, int next) { return IsAlnumLetter(c) || (c == '.' && IsDigit(prev) && IsDigit(next)); }

// Whether a word goes on across the place between the letters l1 and r0 (l2 the one before l1,
// r1 the one after r0).
inline bool Glued(int l2, int l1, int r0, int r1) { return InWord(l2, l1, r0) && InWord(l1, r0, r1); }

// The letter that ends at b[m) (m > 0) as the search reads it, and its spelled length.
int LetterEndingAt(const unsigned char* b, size_t m, size_t& length) {
  const unsigned char last = b[m - 1];
  length = 1;
  if (last == ';') {
    // A reference holds no "&" (nor backslash) but its first: only the last one before it may begin
    // one that ends here.
    const size_t low = m > kLongestSpelling ? m - kLongestSpelling : 0;
    for (size_t k = m - 1; k-- > low;) {
      if (b[k] != '&' && b[k] != '\\') continue;
      if (b[k] == '\\' && !OpensEscape(b, k)) break;
      Token tok;
      DecodeToken(b, k, m, true, tok);
      if (k + tok.length != m) break;
      length = tok.length;
      return tok.count == 1 ? tok.bytes[0] : kWide;
    }
    return ';';
  }
  if (IsAlnum(last) || last == '/' || last == '"' || last == '\\') {
    if (m >= 12 && b[m - 12] == '\\' && b[m - 11] == 'u' && b[m - 6] == '\\' && b[m - 5] == 'u' &&
        OpensEscape(b, m - 12) && Hex4(b, m - 10, m) >= 0xD800 && Hex4(b, m - 10, m) < 0xDC00 &&
        Hex4(b, m - 4, m) >= 0xDC00 && Hex4(b, m - 4, m) < 0xE000) {
      length = 12;
      return kWide;
    }
    if (m >= 6 && b[m - 6] == '\\' && b[m - 5] == 'u' && OpensEscape(b, m - 6)) {
      const int32_t cp = Hex4(b, m - 4, m);
      if (cp >= 0) {
        length = 6;
        return cp < 0x80 ? (cp == '+' ? ' ' : cp) : kWide;
      }
    }
    if (m >= 3 && b[m - 3] == '%' && Hex(b[m - 2]) >= 0 && Hex(last) >= 0) {
      length = 3;
      const int c = Hex(b[m - 2]) << 4 | Hex(last);
      return c >= 0x80 ? kWide : c == '+' ? ' ' : c;
    }
    if (m >= 2 && b[m - 2] == '\\' && OpensEscape(b, m - 2)) {
      length = 2;
      switch (last) {
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case '/':
        case '"':
        case '\\': return last;
        default: length = 1; break;
      }
    }
  }
  return last >= 0x80 ? kWide : last == '+' ? ' ' : last;
}

// The two letters that end at b[m): `l1` the last, `l2` the one before (kNone where none is).
void LettersEndingAt(const unsigned char* b, size_t m, int& l2, int& l1) {
  l1 = l2 = kNone;
  if (m == 0) return;
  size_t length = 0;
  l1 = LetterEndingAt(b, m, length);
  if (m > length) l2 = LetterEndingAt(b, m - length, length);
}

// The bytes just before place `i` of `text` (with `before` in front of it), at most
// kSecretContext of them, copied into `buffer` when they straddle the two.
std::string_view ContextBefore(std::string_view before, std::string_view text, size_t i,
                               std::array<char, 2 * kSecretContext>& buffer) {
  if (i >= kSecretContext) return text.substr(i - kSecretContext, kSecretContext);
  const size_t from_before = std::min(before.size(), kSecretContext - i);
  if (from_before > 0) std::memcpy(buffer.data(), before.data() + before.size() - from_before, from_before);
  if (i > 0) std::memcpy(buffer.data() + from_before, text.data(), i);
  return {buffer.data(), from_before + i};
}

constexpr unsigned char Fold(unsigned char c) { return c == '+' ? ' ' : c; }

// 0x80 in each byte of `x` that equals `b`, 0 in the others.
constexpr uint64_t BytesEqual(uint64_t x, unsigned char b) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t y = x ^ (0x0101010101010101ull * b);
  return ~(((y & kLow7) + kLow7) | y | kLow7);
}

// The first `length` bytes (four to eight) at `p` as one number, "+" read as a blank; false when
// one of them is a backslash, a percent sign or an "&" (then they may spell something else).
inline bool Head(const unsigned char* p, size_t available, size_t length, uint64_t& head) {
  uint64_t x = 0;
  if (available >= 8) {
    std::memcpy(&x, p, 8);
  } else {
    std::memcpy(&x, p, length);
  }
  if (length < 8) x &= (uint64_t{1} << (8 * length)) - 1;
  if ((BytesEqual(x, '\\') | BytesEqual(x, '%') | BytesEqual(x, '&')) != 0) return false;
  x ^= (BytesEqual(x, '+') >> 7) * ('+' ^ ' ');
  head = x;
  return true;
}

// Whether an escape may begin within kProbeReach bytes from t[i] (most places have none near them).
inline bool MayHoldEscape(const unsigned char* t, size_t i, size_t n) {
  static_assert(kProbeReach == sizeof(uint32_t));
  if (i + kProbeReach > n) return true;
  uint32_t four = 0;
  std::memcpy(&four, t + i, sizeof four);
  const uint64_t x = four;
  return (BytesEqual(x, '\\') | BytesEqual(x, '%') | BytesEqual(x, '&')) != 0;
}

// Where a head stands in the set: a word (the top bits of its hash, `shift` leaving as many as
// there are words) and two bits in it. Two bits in one word give fewer false alarms than one bit
// in a set four times the size, and the set stays small enough for the nearer caches.
struct HeadSlot {
  size_t word;
  uint64_t bits;
};

// Where four bytes stand in an open table of 2^(64 - shift) slots.
inline size_t Slot4(uint32_t four, unsigned shift) {
  return static_cast<size_t>((uint64_t{four} * 0x9E3779B97F4A7C15ull) >> shift);
}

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

// Moves `i` (at least 1) to the first place at or after it that `exact` lets through, looked for
// thirty-two places at a time, and answers true; false, with `i` at the first place not looked at,
// when too few bytes are left. `exact` is asked only where the first byte begins a value and the
// half-byte prefix test holds there, the place not being inside a word (with `whole`), or where an
// escape that `rules` count may begin within kProbeReach bytes of it, the test holding on the
// bytes before it. Compiled for processors with AVX2 only; HasAvx2 says whether this one is.
template <class Exact>
__attribute__((target("avx2"))) bool NextAvx2(const unsigned char* t, size_t& i, size_t n,
                                              const uint8_t (&low)[3][16], const uint8_t (&high)[3][16],
                                              const uint8_t (&first)[16], bool first_high, bool whole,
                                              const NearEscapes& rules, const Exact& exact) {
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
  const __m256i u = _mm256_set1_epi8('u');
  const __m256i all = rules.every_backslash ? ones : zero;
  const __m256i ampersand = _mm256_set1_epi8('&'), hash = _mm256_set1_epi8('#');
  const uint32_t named_any = rules.named_at != 0 ? ~uint32_t{0} : 0;
  for (; i + 32 + 7 <= n; i += 32) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 2));
    const __m256i v3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 3));
    const __m256i v4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 4));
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
    // Escapes at the bytes from the place and from three bytes on, each a bit for each place.
    Escapes<uint32_t> from0, from3;
    auto escapes_of = [&](__m256i v, __m256i next, Escapes<uint32_t>& e) __attribute__((target("avx2"))) {
      const __m256i ampersands = _mm256_cmpeq_epi8(v, ampersand), hashes = _mm256_cmpeq_epi8(next, hash);
      const __m256i strict = _mm256_or_si256(
          _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(v, backslash),
                                           _mm256_or_si256(all, _mm256_cmpeq_epi8(next, u))),
                          _mm256_cmpeq_epi8(v, percent)),
          _mm256_and_si256(ampersands, hashes));
      e.strict = static_cast<uint32_t>(_mm256_movemask_epi8(strict));
      e.named = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(hashes, ampersands)));
    };
    escapes_of(v0, v1, from0);
    escapes_of(v3, v4, from3);
    uint32_t near = 0;
    if ((from0.strict | from3.strict | ((from0.named | from3.named) & named_any)) != 0) {
      // Places whose first one, two or three bytes agree with a value's as written.
      const __m256i agree1 =
          _mm256_and_si256(_mm256_shuffle_epi8(lo0, VELLORA_LO(v0)), _mm256_shuffle_epi8(hi0, VELLORA_HI(v0)));
      const __m256i agree2 = _mm256_and_si256(
          agree1, _mm256_and_si256(_mm256_shuffle_epi8(lo1, VELLORA_LO(v1)), _mm256_shuffle_epi8(hi1, VELLORA_HI(v1))));
      const uint32_t agreeing[kProbeReach] = {
          ~uint32_t{0}, ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(agree1, zero))),
          ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(agree2, zero))),
          ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(r, zero)))};
      near = NearPlaces(from0, from3, agreeing, rules);
    }
    const auto escapes = static_cast<unsigned>(_mm256_movemask_epi8(escape));
    const bool quiet = escapes == 0 && i >= quiet_from;
    if (escapes != 0) quiet_from = i + static_cast<size_t>(31 - __builtin_clz(escapes)) + 13;
    const __m256i prev =
        whole ? _mm256_and_si256(_mm256_shuffle_epi8(quiet ? alnum : plain, VELLORA_LO(vp)), hvp) : zero;
    // Ruled out: no value's prefix, or inside a word (a letter or digit after a plain one).
    const __m256i out = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(r, zero), _mm256_cmpeq_epi8(begins, zero)),
        _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi8(word, zero), _mm256_cmpeq_epi8(prev, zero)), ones));
    const __m256i hit = _mm256_andnot_si256(out, ones);
    auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit)) | near;
    for (; mask != 0; mask &= mask - 1) {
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

// As NextAvx2 for a few values: `exact` is asked where for one of the `count` probes both of its
// bytes stand at their distances from the place as written, or where an escape that `rules` count
// may begin within kProbeReach bytes of it. Sixty-four places are looked at a time, and only
// blocks with a candidate are looked into. `Count` is the number of probes, so that their bytes
// stay in registers.
template <size_t Count, class Exact>
__attribute__((target("avx2"))) bool NextProbesAvx2(const unsigned char* t, size_t& i, size_t n,
                                                    const SecretMatcher::Probe* probes, const NearEscapes& rules,
                                                    const Exact& exact) {
  __m256i b0[Count], b1[Count];
  size_t at0[Count], at1[Count];
  for (size_t k = 0; k < Count; ++k) {
    b0[k] = _mm256_set1_epi8(static_cast<char>(probes[k].byte[0]));
    b1[k] = _mm256_set1_epi8(static_cast<char>(probes[k].byte[1]));
    at0[k] = probes[k].at[0];
    at1[k] = probes[k].at[1];
  }
  const __m256i backslash = _mm256_set1_epi8('\\'), percent = _mm256_set1_epi8('%'), u = _mm256_set1_epi8('u');
  const __m256i all = rules.every_backslash ? _mm256_set1_epi8(-1) : _mm256_setzero_si256();
  const __m256i ampersand = _mm256_set1_epi8('&'), hash = _mm256_set1_epi8('#');
  auto escapes_of = [&](const unsigned char* p, Escapes<uint32_t>& e) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i ampersands = _mm256_cmpeq_epi8(v, ampersand), hashes = _mm256_cmpeq_epi8(next, hash);
    const __m256i strict = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(v, backslash), _mm256_or_si256(all, _mm256_cmpeq_epi8(next, u))),
                        _mm256_cmpeq_epi8(v, percent)),
        _mm256_and_si256(ampersands, hashes));
    e.strict = static_cast<uint32_t>(_mm256_movemask_epi8(strict));
    e.named = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(hashes, ampersands)));
  };
  // The probes have no test of a place's first bytes: every escape near one counts.
  constexpr uint32_t kEvery[kProbeReach] = {~uint32_t{0}, ~uint32_t{0}, ~uint32_t{0}, ~uint32_t{0}};
  auto block = [&](const unsigned char* p) __attribute__((target("avx2"))) {
    Escapes<uint32_t> from0, from3;
    escapes_of(p, from0);
    escapes_of(p + 3, from3);
    __m256i hits = _mm256_setzero_si256();
    for (size_t k = 0; k < Count; ++k) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at0[k]));
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at1[k]));
      hits = _mm256_or_si256(hits, _mm256_and_si256(_mm256_cmpeq_epi8(x, b0[k]), _mm256_cmpeq_epi8(y, b1[k])));
    }
    return static_cast<uint32_t>(_mm256_movemask_epi8(hits)) | NearPlaces(from0, from3, kEvery, rules);
  };
  // (A named reference cut off by the end of the text, its "&" at most five bytes from it, is left
  // to the plain form.)
  for (; i + 64 + kProbeReach + 1 <= n; i += 64) {
    auto mask = static_cast<uint64_t>(block(t + i)) | static_cast<uint64_t>(block(t + i + 32)) << 32;
    if (mask == 0) continue;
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
                const NearEscapes& rules, const Exact& exact) {
  switch (count) {
    case 1: return NextProbesAvx2<1>(t, i, n, probes, rules, exact);
    case 2: return NextProbesAvx2<2>(t, i, n, probes, rules, exact);
    case 3: return NextProbesAvx2<3>(t, i, n, probes, rules, exact);
    case 4: return NextProbesAvx2<4>(t, i, n, probes, rules, exact);
    case 5: return NextProbesAvx2<5>(t, i, n, probes, rules, exact);
    case 6: return NextProbesAvx2<6>(t, i, n, probes, rules, exact);
    case 7: return NextProbesAvx2<7>(t, i, n, probes, rules, exact);
    default: return NextProbesAvx2<8>(t, i, n, probes, rules, exact);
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

// The automaton reads bytes; where a value stands whole is told by the letters around it.
constexpr size_t kSymbols = 256;
// Nodes with more children than this are looked up in a row of their own.
constexpr uint16_t kDenseFrom = 16;

std::u16string Symbols(std::string_view value) {
  std::u16string out;
  out.reserve(value.size());
  for (char ch : value) out.push_back(static_cast<unsigned char>(ch));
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

SecretMatcher::SecretMatcher(const std::vector<std::string>& values, Reach reach) : reach_(reach) {
  BuildTrie(values);
  LinkFailures();
  MakeDenseRows();
  BuildPrefixTests(values);
  BuildExactBeginnings(values);
  BuildHeads(values);
  BuildBeginnings(values);
  BuildProbes(values);
}

// The trie, children of a node next to one another in symbol order: each node's range of words
// (sorted, so sharing the prefix up to `depth`) is split by the symbol at `depth`.
void SecretMatcher::BuildTrie(const std::vector<std::string>& values) {
  std::vector<std::u16string> words;
  words.reserve(values.size());
  for (const std::string& v : values) words.push_back(Symbols(v));
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  for (const std::u16string& w : words) longest_ = std::max(longest_, w.size());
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
}

// Failure links, breadth first: a node's link is found from its parent's, which is shallower.
void SecretMatcher::LinkFailures() {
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
}

// Rows for the root and the nodes with many children (the first letters of many values).
void SecretMatcher::MakeDenseRows() {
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
}

// Eight groups of values for the prefix test; a blank may stand as "+" too. And the bytes each of
// the first kProbeReach places of a value may hold, for the escapes near a place.
void SecretMatcher::BuildPrefixTests(const std::vector<std::string>& values) {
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
    for (size_t k = 0; k < kProbeReach; ++k) {
      // A value shorter than the reach may begin anywhere before an escape.
      if (k >= v.size()) {
        held_[k].fill(true);
        continue;
      }
      held_[k][static_cast<unsigned char>(v[k])] = true;
    }
  }
  // Escapes of one letter after a backslash matter to the place filter only where a value holds
  // what they spell among its first bytes; a "\u" escape may spell anything.
  for (const auto& held : held_) {
    for (unsigned char c : {'/', '"', '\\', '\b', '\f', '\n', '\r', '\t'}) every_backslash_ = every_backslash_ || held[c];
  }
  // Likewise an "&" that begins no numeric reference ("&#") matters only where a value holds a
  // byte a named one spells.
  for (size_t k = 0; k < kProbeReach; ++k) {
    for (const NamedReference& ref : kNamedReferences) named_held_[k] = named_held_[k] || held_[k][ref.byte];
    if (named_held_[k]) near_escapes_.named_at |= static_cast<uint8_t>(1u << k);
  }
  near_escapes_.every_backslash = every_backslash_;
}

// The first kProbeReach bytes of every value exactly, as written ("+" for each blank too), in an
// open table (none when a value is shorter).
void SecretMatcher::BuildExactBeginnings(const std::vector<std::string>& values) {
  std::vector<uint32_t> fours;
  for (const std::string& v : values) {
    if (v.size() < kProbeReach) return;
    std::vector<uint32_t> forms(1, 0);
    std::memcpy(&forms[0], v.data(), sizeof(uint32_t));
    for (size_t k = 0; k < kProbeReach; ++k) {
      if (v[k] != ' ') continue;
      const size_t count = forms.size();
      for (size_t f = 0; f < count; ++f) forms.push_back(forms[f] ^ (uint32_t{' ' ^ '+'} << (8 * k)));
    }
    fours.insert(fours.end(), forms.begin(), forms.end());
  }
  std::sort(fours.begin(), fours.end());
  fours.erase(std::unique(fours.begin(), fours.end()), fours.end());
  size_t size = 16;
  while (size < 2 * fours.size()) size <<= 1;
  beginnings4_shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(size));
  beginnings4_.assign(size, 0);
  for (uint32_t four : fours) {
    if (four == 0) {
      zero_beginning_ = true;
      continue;
    }
    size_t slot = Slot4(four, beginnings4_shift_);
    while (beginnings4_[slot] != 0) slot = (slot + 1) & (size - 1);
    beginnings4_[slot] = four;
  }
}

// The hashed set of the first six bytes (about twelve bits a value, at most 512 KiB).
void SecretMatcher::BuildHeads(const std::vector<std::string>& values) {
  size_t shortest = 8;
  for (const std::string& v : values) shortest = std::min(shortest, v.size());
  if (shortest < 4) return;
  head_ = std::min<size_t>(shortest, 6);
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
}

// Few beginnings: a group for each.
void SecretMatcher::BuildBeginnings(const std::vector<std::string>& values) {
  std::vector<std::string> beginnings;
  for (const std::string& v : values) {
    std::string b = v.substr(0, kProbeReach);
    if (std::find(beginnings.begin(), beginnings.end(), b) == beginnings.end()) beginnings.push_back(std::move(b));
    if (beginnings.size() > kBeginningGroups) return;
  }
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
}

// Few values: two rare bytes of each are compared outright.
void SecretMatcher::BuildProbes(const std::vector<std::string>& values) {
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
    if (probes.size() > kMaxProbes) return;
  }
  probe_count_ = probes.size();
  std::copy(probes.begin(), probes.end(), probes_);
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

bool SecretMatcher::EscapeInReach(const unsigned char* t, size_t i, size_t n) const {
  const size_t end = std::min(n, i + kProbeReach);
  for (size_t q = i; q < end; ++q) {
    if (t[q] != '\\' && t[q] != '%' && t[q] != '&') continue;
    Token tok;
    if (DecodeToken(t, q, n, false, tok) == Decoded::kMore) {
      // A cut-off escape may spell anything once the rest of it comes, but for a named reference;
      // where one begins, the reading stops, and the stream holds it back whole.
      if (q == i) return true;
      if (t[q] == '&' && q + 1 < n && t[q + 1] != '#' && !named_held_[q - i]) continue;
    } else if (tok.length == 1 || !held_[q - i][tok.bytes[0]]) {
      continue;
    }
    // Before the first escape of a value that begins at `i` stand its own bytes as written: some
    // value must begin with them (the trie's nodes from the root say which do).
    uint32_t node = 0;  // the root
    for (size_t k = i; k < q; ++k) {
      node = Child(node, Fold(t[k]));
      if (node == kNoChild) return false;
    }
    return true;
  }
  return false;
}

bool SecretMatcher::Candidate(std::string_view before, std::string_view text, size_t i) const {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (MayHoldEscape(t, i, n) && EscapeInReach(t, i, n)) return true;
  const unsigned char c = t[i];
  uint8_t bits = prefix_[0][c];
  if (i + 1 < n) bits &= prefix_[1][t[i + 1]];
  if (i + 2 < n) bits &= prefix_[2][t[i + 2]];
  if (bits == 0 || !BeginsValue(t, i, n)) return false;
  if (reach_ == Reach::kWhole && IsAlnum(c)) {
    // Inside a word: only a run that began before may go on here, and the scan is at work then.
    std::array<char, 2 * kSecretContext> buffer;
    const std::string_view context = ContextBefore(before, text, i, buffer);
    if (!context.empty()) {
      size_t length = 0;
      const int prev = LetterEndingAt(reinterpret_cast<const unsigned char*>(context.data()), context.size(), length);
      if (IsAlnumLetter(prev)) return false;
    }
  }
  return HeadMayBegin(t, i, n);
}

bool SecretMatcher::BeginsValue(const unsigned char* t, size_t i, size_t n) const {
  if (beginnings4_.empty() || i + kProbeReach > n) return true;
  uint32_t four;
  std::memcpy(&four, t + i, sizeof four);
  if (four == 0) return zero_beginning_;
  for (size_t slot = Slot4(four, beginnings4_shift_);; slot = (slot + 1) & (beginnings4_.size() - 1)) {
    if (beginnings4_[slot] == four) return true;
    if (beginnings4_[slot] == 0) return false;
  }
}

bool SecretMatcher::HeadMayBegin(const unsigned char* t, size_t i, size_t n) const {
  uint64_t head = 0;
  if (heads_.empty() || i + head_ > n || !Head(t + i, n - i, head_, head)) return true;
  const HeadSlot slot = HeadHash(head, head_shift_);
  return (heads_[slot.word] & slot.bits) == slot.bits;
}

size_t SecretMatcher::NextPlacePlain(std::string_view before, std::string_view text, size_t i) const {
  for (; i < text.size(); ++i) {
    if (Candidate(before, text, i)) return i;
  }
  return text.size();
}

size_t SecretMatcher::NextPlace(std::string_view before, std::string_view text, size_t i) const {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (i == 0 && n > 0) {
    if (Candidate(before, text, 0)) return 0;
    i = 1;
  }
#if defined(__x86_64__)
  if (base::HasAvx2()) {
    const auto exact = [&](size_t at) { return Candidate(before, text, at); };
    if (has_beginnings_ && base::HasAvx512Vbmi()) {
      if (beginnings_.Find<true>(t, i, n, exact, near_escapes_)) return i;
    } else if (probe_count_ > 0) {
      if (NextProbes(t, i, n, probes_, probe_count_, near_escapes_, exact)) return i;
    } else {
      if (NextAvx2(t, i, n, low_, high_, first_, first_high_, reach_ == Reach::kWhole, near_escapes_, exact))
        return i;
    }
  }
#endif
  return NextPlacePlain(before, text, i);
}

// One run of the automaton over a text. The main reading goes letter by letter through the text
// as it spells; a second one, the literal reading, goes byte by byte through the text as written
// from inside each escape on, until it rests at the root past the last escape.
//
// With kWhole, a value found is looked at where it stands: whether a word goes on across its
// start and across its end. One that cuts no word is a run of its own; one glued to the end of a
// run found before goes on with that run; a run counts once its end cuts no word. Runs are kept
// until no value still in progress could begin before their end (nor go on with them), then the
// leftmost (the longest at one place) is replaced together with the runs that overlap it. With
// kAnywhere every value found counts, and values that overlap are kept as one span.
class Scan {
 public:
  Scan(const SecretMatcher& matcher, std::string_view before, std::string_view text, bool final,
       std::string_view marker, const std::function<void(std::string_view)>& emit)
      : m_(matcher),
        whole_(matcher.reach_ == Reach::kWhole),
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
    // For the last symbols read: where the letter each belongs to begins and ends in the text,
    // and that letter (kWide for the bytes of a wide one).
    std::vector<size_t> starts, ends;
    std::vector<int16_t> letters;
  };
  struct Found {
    size_t start, end;
    size_t restart;  // where a run that stops before this value must start again to find it
  };
  // The end of a run that a value glued to it may go on with.
  struct RunEnd {
    size_t at, origin, restart;
  };
  struct Span {
    size_t start, end;
  };

  static constexpr size_t kNowhere = static_cast<size_t>(-1);
  static constexpr size_t kRunEndsKept = 8;

  uint32_t Depth(uint32_t node) const { return m_.nodes_[node].depth & SecretMatcher::kDepth; }

  void Push(Walker& w, size_t start, size_t end, int letter) {
    if (w.starts.empty()) {
      w.starts.assign(mask_ + 1, 0);
      w.ends.assign(mask_ + 1, 0);
      w.letters.assign(mask_ + 1, kNone);
    }
    const size_t slot = w.fed++ & mask_;
    w.starts[slot] = start;
    w.ends[slot] = end;
    w.letters[slot] = static_cast<int16_t>(letter);
  }

  void Step(Walker& w, uint16_t symbol, size_t start, size_t end, int letter, bool literal) {
    w.state = m_.Next(w.state, symbol);
    Push(w, start, end, letter);
    if ((m_.nodes_[w.state].depth & (SecretMatcher::kTerminal | SecretMatcher::kHasOutput)) != 0) Report(w, literal);
  }

  // The letter spelled at `at` of the text (kNone at the end of the last piece); false when it
  // cannot be told before more text comes.
  bool LetterAt(size_t at, int& letter, size_t& next) const {
    const size_t n = text_.size();
    if (at >= n) {
      letter = kNone;
      next = at;
      return final_;
    }
    Token tok;
    if (DecodeToken(t_, at, n, final_, tok) == Decoded::kMore) return false;
    letter = tok.count == 1 ? tok.bytes[0] : kWide;
    next = at + tok.length;
    return true;
  }

  // Whether a word goes on across `end`, where a value whose last letters are l2 and l1 ends;
  // false in `known` when the letters after it are still to come.
  bool GluedAfter(int l2, int l1, size_t end, bool& known) const {
    known = true;
    if (!IsAlnumLetter(l1) && !(l1 == '.' && IsDigit(l2))) return false;
    int r0 = kNone, r1 = kNone;
    size_t next = 0;
    known = LetterAt(end, r0, next);
    if (!known) return false;
    if (r0 == '.' && IsDigit(l1)) {
      size_t after = 0;
      known = LetterAt(next, r1, after);
      if (!known) return false;
    }
    return Glued(l2, l1, r0, r1);
  }

  void Report(const Walker& w, bool literal) {
    uint32_t o = w.state;
    if ((m_.nodes_[o].depth & SecretMatcher::kTerminal) == 0) o = m_.output_.at(o);
    const size_t end = w.ends[(w.fed - 1) & mask_];
    if (!whole_) {
      // The longest value that ends here holds every shorter one.
      const size_t start = w.starts[(w.fed - Depth(o)) & mask_];
      size_t restart = start;
      if (Counts(start, literal, restart)) AddSpan(start, end, restart);
      return;
    }
    int l2 = 0, l1 = 0;
    if (literal) {
      l1 = end >= 1 ? Fold(t_[end - 1]) : kNone;
      l2 = end >= 2 ? Fold(t_[end - 2]) : kNone;
    } else {
      l1 = w.letters[(w.fed - 1) & mask_];
      l2 = w.letters[(w.fed - 2) & mask_];
    }
    bool known = true;
    const bool glued_after = GluedAfter(l2, l1, end, known);
    if (!known) {
      // The next letters decide: the scan stops here and the caller reads this again.
      stop_ = true;
      return;
    }
    for (;;) {
      const size_t length = Depth(o);
      const size_t start = w.starts[(w.fed - length) & mask_];
      size_t restart = start;
      if (Counts(start, literal, restart)) {
        int b2 = kNone, b1 = kNone, r0 = kNone, r1 = kNone;
        if (literal) {
          // The literal reading begins inside an escape: what stands before is written so.
          b1 = start >= 1 ? Fold(t_[start - 1]) : kNone;
          b2 = start >= 2 ? Fold(t_[start - 2]) : kNone;
          r0 = Fold(t_[start]);
          r1 = start + 1 < text_.size() ? Fold(t_[start + 1]) : kNone;
        } else {
          b2 = w.letters[(w.fed - length - 2) & mask_];
          b1 = w.letters[(w.fed - length - 1) & mask_];
          r0 = w.letters[(w.fed - length) & mask_];
          r1 = w.letters[(w.fed - length + 1) & mask_];
        }
        Link(start, end, Glued(b2, b1, r0, r1), glued_after, restart);
      }
      if ((m_.nodes_[o].depth & SecretMatcher::kHasOutput) == 0) break;
      o = m_.output_.at(o);
    }
  }

  // Whether a value found at `start` counts, and where a later run must start to find it again.
  // The literal reading counts only where a value begins inside an escape; elsewhere the main
  // reading decides.
  bool Counts(size_t start, bool literal, size_t& restart) const {
    restart = start;
    if (start < done_) return false;
    if (!literal) return true;
    restart = kNowhere;
    for (const Span& s : spans_) {
      if (s.start < start && start < s.end) restart = s.start;
    }
    return restart != kNowhere;
  }

  // A value found at [start, end) with kWhole.
  void Link(size_t start, size_t end, bool glued_before, bool glued_after, size_t restart) {
    // The ends of runs that no value still in progress can go on with are dropped as the run goes
    // on: values written one after another would otherwise leave one end each, every one of them
    // looked at for every value after it.
    if (runs_.size() > kRunEndsKept) {
      size_t frontier = Frontier(main_, end);
      if (literal_active_) frontier = std::min(frontier, Frontier(literal_, literal_pos_));
      OpenRuns(std::min(frontier, start), start);
    }
    size_t origin = start;
    if (glued_before) {
      origin = kNowhere;
      for (const RunEnd& r : runs_) {
        if (r.at == start && r.origin < origin) {
          origin = r.origin;
          restart = std::min(restart, r.restart);
        }
      }
      if (origin == kNowhere || origin < done_) return;
    }
    if (!glued_after) {
      AddSpan(origin, end, restart);
      return;
    }
    for (RunEnd& r : runs_) {
      if (r.at != end) continue;
      if (origin < r.origin) r.origin = origin;
      r.restart = std::min(r.restart, restart);
      return;
    }
    runs_.push_back({end, origin, restart});
  }

  // A value (with kWhole, a run) found at [start, end): found_ holds spans apart from one another,
  // in order, and this one joins those it overlaps.
  void AddSpan(size_t start, size_t end, size_t restart) {
    auto first = found_.begin();
    while (first != found_.end() && first->end <= start) ++first;
    auto last = first;
    while (last != found_.end() && last->start < end) {
      start = std::min(start, last->start);
      end = std::max(end, last->end);
      restart = std::min(restart, last->restart);
      ++last;
    }
    first = found_.erase(first, last);
    found_.insert(first, Found{start, end, restart});
  }

  // Where the earliest value still in progress in `w` may begin (`pos` when none is).
  size_t Frontier(const Walker& w, size_t pos) const {
    const uint32_t depth = Depth(w.state);
    return depth == 0 ? pos : w.starts[(w.fed - depth) & mask_];
  }

  // Drops the ends of runs that nothing can go on with any more (no value in progress begins at
  // or before them) and answers the earliest place a run still open begins (`limit` when none
  // does).
  size_t OpenRuns(size_t frontier, size_t limit) {
    std::erase_if(runs_, [&](const RunEnd& r) { return r.at < frontier || r.origin < done_; });
    for (const RunEnd& r : runs_) limit = std::min(limit, r.origin);
    return limit;
  }

  size_t Limit(size_t pos) {
    size_t limit = Frontier(main_, pos);
    if (literal_active_) limit = std::min(limit, Frontier(literal_, literal_pos_));
    return runs_.empty() ? limit : OpenRuns(limit, limit);
  }

  // Replaces, leftmost first, the spans found that end before `limit` (a value still in progress
  // may overlap one). With kWhole runs that overlap are one span too, so that no tail of a
  // credential is left (which a message made of the text could no longer join to its value).
  void Resolve(size_t limit) {
    while (!found_.empty()) {
      auto first = std::min_element(found_.begin(), found_.end(),
                                    [](const Found& a, const Found& b) { return a.start < b.start; });
      if (limit != kNowhere && first->end > limit) return;
      const Found f = *first;
      if (f.start > done_) emit_(text_.substr(done_, f.start - done_));
      emit_(marker_);
      done_ = f.end;
      std::erase_if(found_, [&](const Found& x) { return x.start < done_; });
    }
  }

  void Feed(const Token& tok, size_t at) {
    const size_t end = at + tok.length;
    const int letter = tok.count == 1 ? tok.bytes[0] : kWide;
    for (uint8_t k = 0; k < tok.count; ++k) Step(main_, tok.bytes[k], at, end, letter, false);
  }

  // Where the letter that place `c` stands in begins (not before `from`, where one begins): a
  // place inside an escape is read from the escape on, which the literal reading reads as written.
  size_t LetterStart(size_t c, size_t from) const {
    const size_t low = c > from + kLongestSpelling - 1 ? c - (kLongestSpelling - 1) : from;
    for (size_t e = c; e-- > low;) {
      if (t_[e] != '\\' && t_[e] != '%' && t_[e] != '&') continue;
      if (t_[e] == '\\' && !OpensEscape(t_ + from, e - from)) continue;
      Token tok;
      DecodeToken(t_, e, text_.size(), true, tok);
      if (e + tok.length > c) return e;
    }
    return c;
  }

  // Puts the letters that end at `at` before the main reading's next symbol, for the word rules.
  void PushContext(size_t at) {
    std::array<char, 2 * kSecretContext> buffer;
    const std::string_view context = ContextBefore(before_, text_, at, buffer);
    int l2 = kNone, l1 = kNone;
    LettersEndingAt(reinterpret_cast<const unsigned char*>(context.data()), context.size(), l2, l1);
    Push(main_, at, at, l2);
    Push(main_, at, at, l1);
  }

  void NoteEscape(size_t start, size_t end) {
    if (!literal_active_) {
      literal_active_ = true;
      literal_.state = 0;
      literal_pos_ = start + 1;
      spans_.clear();
    }
    spans_.push_back({start, end});
  }

  // The literal reading up to `to`.
  void AdvanceLiteral(size_t to) {
    while (literal_pos_ < to && !stop_) {
      const size_t k = literal_pos_;
      const unsigned char b = Fold(t_[k]);
      Step(literal_, b, k, k + 1, b, true);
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
  bool whole_;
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
  bool stop_ = false;  // a value's end waits for letters still to come
  std::vector<Span> spans_;  // escapes the literal reading has read or is to read
  std::vector<Found> found_;
  std::vector<RunEnd> runs_;
  size_t done_ = 0;  // handed on up to here
};

size_t Scan::Run() {
  const size_t n = text_.size();
  if (n == 0) return 0;
  PushContext(0);
  size_t i = 0;
  while (i < n) {
    if (main_.state == 0 && !literal_active_ && found_.empty()) {
      // Nothing in progress (and no run a value here could go on with): on to the next place
      // where a value may begin.
      if (!runs_.empty()) OpenRuns(i, i);
      if (runs_.empty()) {
        const size_t c = m_.NextPlace(before_, text_, i);
        if (c >= n) {
          i = n;
          break;
        }
        if (c > i) {
          i = LetterStart(c, i);
          PushContext(i);
        }
      }
    }
    Token tok;
    if (DecodeToken(t_, i, n, final_, tok) == Decoded::kMore) break;
    Feed(tok, i);
    if (tok.length > 1) NoteEscape(i, i + tok.length);
    i += tok.length;
    if (literal_active_) AdvanceLiteral(i);
    if (stop_) break;
    if (!found_.empty()) Resolve(Limit(i));
  }
  if (final_) {
    if (literal_active_) AdvanceLiteral(n);
    Resolve(kNowhere);
    if (n > done_) emit_(text_.substr(done_));
    return n;
  }
  size_t hold = std::min(i, Frontier(main_, i));
  if (literal_active_) hold = std::min(hold, LiteralHold());
  Resolve(Limit(i));
  for (const Found& f : found_) hold = std::min(hold, f.restart);
  for (const RunEnd& r : runs_) hold = std::min(hold, r.restart);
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
