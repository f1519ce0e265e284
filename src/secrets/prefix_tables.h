// Where one of a few beginnings may stand in a text, sixty-four places at a time. There is a table
// for each of the first four bytes of a place, giving by byte the groups (one bit each, eight at
// most) whose beginnings have that byte there; a place may begin one where the four tables have
// a bit in common. A byte is looked up by its low seven bits, so one from 0x80 reads as its ASCII
// namesake, which can only add places. Each place costs a few instructions whatever the groups
// hold, which is what keeps a search for a few words nearly free on text that holds none.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vellora::secrets {

// Which escapes near a place make it one where a value may begin, where the bytes before them
// agree with a value's: a percent sign; a backslash before "u", or any (`every_backslash`: a value
// holds what an escape of one letter spells); "&#"; and an "&" before anything else at the
// distances `named_at` marks (bit k: a value holds k bytes from its start what a named reference
// spells).
struct NearEscapes {
  bool every_backslash = true;
  uint8_t named_at = 0x0F;
};

// Where escapes begin, a bit for each byte: `strict` the ones NearEscapes counts at any distance,
// `named` an "&" before anything but "#".
template <class Mask>
struct Escapes {
  Mask strict = 0;
  Mask named = 0;
};

// The places, a bit each, with an escape that `rules` count k bytes on (k below four) whose k
// bytes before agree with a value's (`agreeing[k]`), from where escapes begin at the bytes from
// the first place (`from0`) and from three bytes on (`from3`): the byte k after place x is bit
// x + k of the first, or bit x + k - 3 of the second. Two looks at the bytes serve four distances.
template <class Mask>
constexpr Mask NearPlaces(const Escapes<Mask>& from0, const Escapes<Mask>& from3, const Mask (&agreeing)[4],
                          const NearEscapes& rules) {
  Mask near = 0;
  for (unsigned k = 0; k < 4; ++k) {
    Mask at = static_cast<Mask>(from0.strict >> k | from3.strict << (3 - k));
    if ((rules.named_at >> k & 1) != 0) at |= static_cast<Mask>(from0.named >> k | from3.named << (3 - k));
    near |= at & agreeing[k];
  }
  return near;
}

#if defined(__x86_64__)
// The places of a block that PrefixTables::Find hands on, from the groups each place agrees on
// (`groups`, a byte a place): by default every place with a group.
struct EveryAgreeingPlace {
  __attribute__((target("avx512bw,avx512vbmi"))) uint64_t operator()(const unsigned char*,
                                                                     const __m512i& groups) const {
    return _mm512_test_epi8_mask(groups, groups);
  }
};
#endif

class PrefixTables {
 public:
  static constexpr size_t kReach = 4;  // bytes of a place the tables read

  // Adds `groups` to the entry of `byte` (and of its namesake) in the table of the byte `offset`
  // places on.
  void Set(size_t offset, unsigned char byte, uint8_t groups) { rows_[offset][byte & 0x7F] |= groups; }
  // Adds `groups` to every entry of that table (a beginning shorter than the reach).
  void SetAll(size_t offset, uint8_t groups) {
    for (uint8_t& entry : rows_[offset]) entry |= groups;
  }

#if defined(__x86_64__)
  // Hands each place from `i` on where the tables agree to `hit`, in order, until `hit` answers
  // true: then `i` is that place and Find answers true. Otherwise it stops where fewer than
  // 64 + kReach bytes (with `kNearEscapes` one more) are left, `i` at the first place not looked
  // at, and answers false.
  // With `kNearEscapes`, a place where an escape that `rules` count begins within kReach bytes is
  // handed on too, where the tables agree on the bytes before it. Needs
  // AVX-512 VBMI (base::HasAvx512Vbmi). `places` (p, groups) answers which places of the block at
  // `p` to hand on, told by the groups each agrees on (EveryAgreeingPlace): a caller that can rule
  // places out from the bytes around them does it there, sixty-four at a time, before any is
  // looked into one by one (and gives a smaller `n` for the bytes it reads past the reach).
  template <bool kNearEscapes = false, class Hit, class Places = EveryAgreeingPlace>
  __attribute__((target("avx512bw,avx512vbmi"))) bool Find(const unsigned char* t, size_t& i, size_t n,
                                                          const Hit& hit, const NearEscapes& rules = {},
                                                          const Places& places = {}) const {
    static_assert(kReach == 4);
    __m512i low[kReach], high[kReach];
    for (size_t k = 0; k < kReach; ++k) {
      low[k] = _mm512_loadu_si512(rows_[k]);
      high[k] = _mm512_loadu_si512(rows_[k] + 64);
    }
    [[maybe_unused]] const __m512i backslash = _mm512_set1_epi8('\\'), percent = _mm512_set1_epi8('%');
    [[maybe_unused]] const __m512i u = _mm512_set1_epi8('u');
    [[maybe_unused]] const __m512i ampersand = _mm512_set1_epi8('&'), hash = _mm512_set1_epi8('#');
    [[maybe_unused]] const uint64_t named_any = rules.named_at != 0 ? ~uint64_t{0} : 0;
    [[maybe_unused]] auto escapes_of = [&](const __m512i& v, const __m512i& next)
                                           __attribute__((target("avx512bw,avx512vbmi"))) {
      Escapes<uint64_t> e;
      __mmask64 backslashes = _mm512_cmpeq_epi8_mask(v, backslash);
      if (!rules.every_backslash) backslashes &= _mm512_cmpeq_epi8_mask(next, u);
      const __mmask64 ampersands = _mm512_cmpeq_epi8_mask(v, ampersand), hashes = _mm512_cmpeq_epi8_mask(next, hash);
      e.strict = backslashes | _mm512_cmpeq_epi8_mask(v, percent) | (ampersands & hashes);
      e.named = ampersands & ~hashes;
      return e;
    };
    auto block = [&](const unsigned char* p) __attribute__((target("avx512bw,avx512vbmi"))) {
      __m512i bytes[kReach], bits[kReach];
      for (size_t k = 0; k < kReach; ++k) {
        bytes[k] = _mm512_loadu_si512(p + k);
        bits[k] = _mm512_permutex2var_epi8(low[k], bytes[k], high[k]);
      }
      const __m512i three = _mm512_ternarylogic_epi32(bits[0], bits[1], bits[2], 0x80);  // a & b & c
      uint64_t agreeing = _mm512_test_epi8_mask(three, bits[3]);
      if constexpr (!std::is_same_v<Places, EveryAgreeingPlace>) {
        if (agreeing != 0) agreeing = places(p, _mm512_and_si512(three, bits[3]));
      }
      if constexpr (kNearEscapes) {
        const Escapes<uint64_t> from0 = escapes_of(bytes[0], bytes[1]);
        const Escapes<uint64_t> from3 = escapes_of(bytes[3], _mm512_loadu_si512(p + kReach));
        // Most blocks hold no escape at all.
        if ((from0.strict | from3.strict | ((from0.named | from3.named) & named_any)) != 0) {
          const uint64_t before[kReach] = {~uint64_t{0}, _mm512_test_epi8_mask(bits[0], bits[0]),
                                           _mm512_test_epi8_mask(bits[0], bits[1]),
                                           _mm512_test_epi8_mask(three, three)};
          agreeing |= NearPlaces(from0, from3, before, rules);
        }
      }
      return agreeing;
    };
    auto look_into = [&](uint64_t mask, size_t from) {
      for (; mask != 0; mask &= mask - 1) {
        const size_t at = from + static_cast<size_t>(__builtin_ctzll(mask));
        if (hit(at)) {
          i = at;
          return true;
        }
      }
      return false;
    };
    // Two blocks a step: places that agree are rare, and the branch is taken half as often.
    size_t step = i;
    // (The backslash and "&" tests read one byte past the reach, and a named reference cut off by
    // the end of the text, its "&" at most five bytes from it, is left to the caller.)
    constexpr size_t kTail = kReach + (kNearEscapes ? 1 : 0);
    for (; step + 128 + kTail <= n; step += 128) {
      const uint64_t a = block(t + step), b = block(t + step + 64);
      if ((a | b) == 0) continue;
      if (look_into(a, step) || look_into(b, step + 64)) return true;
    }
    for (; step + 64 + kTail <= n; step += 64) {
      if (look_into(block(t + step), step)) return true;
    }
    i = step;
    return false;
  }
#endif

 private:
  alignas(64) uint8_t rows_[kReach][128] = {};
};

}  // namespace vellora::secrets
