/*
 * Turns bytes into SHA-256 digests, hex and base64 text, and draws random bytes from the system.
 * Both base64 forms share one encoder and one decoder, steered by the Alphabet passed in. For a
 * digest, Sha256::Update feeds State::Add, which cuts the stream into 64-byte blocks for the
 * compression function chosen at construction; Digest then pads and finishes a copy of that state.
 * Sha256Hex and Sha256File are built on the same stream.
 */
#include "base/crypto.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "base/error.h"
#include "base/files.h"

namespace vellora::base {
namespace {

constexpr char kStdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURLAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Cannot be mistaken for a decoded character, whose value is at most 63.
constexpr uint8_t kInvalid = 0xff;

// One base64 variant: the character for each 6-bit value, the reverse table indexed by byte, and
// whether "=" fills up the last group.
struct Alphabet {
  const char* chars;
  std::array<uint8_t, 256> decode;
  bool padded;
};

constexpr Alphabet MakeAlphabet(const char* chars, bool padded) {
  Alphabet a{chars, {}, padded};
  for (auto& v : a.decode) v = kInvalid;
  for (int i = 0; i < 64; ++i) a.decode[static_cast<uint8_t>(chars[i])] = static_cast<uint8_t>(i);
  return a;
}

constexpr Alphabet kStd = MakeAlphabet(kStdAlphabet, true);
constexpr Alphabet kURL = MakeAlphabet(kURLAlphabet, false);

// Each three bytes become four characters of six bits. A remainder of one byte gives two
// characters and one of two bytes gives three, plus "=" up to four when padded: "M" (0x4d) splits
// into 19 and 16 and becomes "TQ==", or "TQ" without padding.
std::string Encode(std::string_view data, const Alphabet& alphabet) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(p[i]) << 16 | static_cast<uint32_t>(p[i + 1]) << 8 | p[i + 2];
    out += alphabet.chars[v >> 18 & 63];
    out += alphabet.chars[v >> 12 & 63];
    out += alphabet.chars[v >> 6 & 63];
    out += alphabet.chars[v & 63];
  }
  size_t rest = data.size() - i;
  if (rest == 0) return out;
  // The missing bytes count as zero bits, so the last character of a short group is filled up with
  // zeros on the right.
  uint32_t v = static_cast<uint32_t>(p[i]) << 16;
  if (rest == 2) v |= static_cast<uint32_t>(p[i + 1]) << 8;
  out += alphabet.chars[v >> 18 & 63];
  out += alphabet.chars[v >> 12 & 63];
  if (rest == 2) {
    out += alphabet.chars[v >> 6 & 63];
    if (alphabet.padded) out += '=';
  } else if (alphabet.padded) {
    out += "==";
  }
  return out;
}

[[noreturn]] void Corrupt(size_t offset) {
  throw Error("illegal base64 data at input byte " + std::to_string(offset));
}

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// Decodes one group of up to four characters starting at `si`, appending its bytes to `out`;
// returns the index after the group. Padding, when the alphabet has it, must close the text.
size_t DecodeQuantum(std::string_view src, size_t si, const Alphabet& alphabet, std::string& out) {
  std::array<uint8_t, 4> dbuf{};
  size_t dlen = 4;
  for (size_t j = 0; j < 4; ++j) {
    if (si == src.size()) {
      // The text may end between groups. Within one, a single character holds only six bits and
      // cannot make a byte, and a padded alphabet needs its "=".
      if (j == 0) return si;
      if (j == 1 || alphabet.padded) Corrupt(si - j);
      dlen = j;
      break;
    }
    char in = src[si++];
    uint8_t v = alphabet.decode[static_cast<uint8_t>(in)];
    if (v != kInvalid) {
      dbuf[j] = v;
      continue;
    }
    if (IsLineBreak(in)) {
      // Cancels the loop's increment so that a line break takes no slot. At j == 0 the unsigned
      // index wraps round and the increment brings it back to 0.
      --j;
      continue;
    }
    if (!alphabet.padded || in != '=') Corrupt(si - 1);
    // Padding: only after two or three characters, "==" after two, then only line breaks.
    if (j < 2) Corrupt(si - 1);
    // Two characters need a second "=", which may stand after line breaks; three need just the one
    // already read.
    if (j == 2) {
      while (si < src.size() && IsLineBreak(src[si])) ++si;
      if (si == src.size()) Corrupt(src.size());
      if (src[si] != '=') Corrupt(si - 1);
      ++si;
    }
    while (si < src.size() && IsLineBreak(src[si])) ++si;
    if (si < src.size()) Corrupt(si);
    dlen = j;
    break;
  }
  // Unfilled slots are still zero. Two characters yield one byte, three yield two and four yield
  // three: "TQ==" gives 0x4d0000, of which only the top byte 0x4d is appended.
  uint32_t val = static_cast<uint32_t>(dbuf[0]) << 18 | static_cast<uint32_t>(dbuf[1]) << 12 |
                 static_cast<uint32_t>(dbuf[2]) << 6 | dbuf[3];
  out += static_cast<char>(val >> 16 & 0xff);
  if (dlen >= 3) out += static_cast<char>(val >> 8 & 0xff);
  if (dlen == 4) out += static_cast<char>(val & 0xff);
  return si;
}

std::string Decode(std::string_view text, const Alphabet& alphabet) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  // A call that finds nothing but line breaks consumes them and appends nothing, so trailing
  // breaks end the loop normally.
  for (size_t si = 0; si < text.size();) si = DecodeQuantum(text, si, alphabet, out);
  return out;
}

}  // namespace

// SHA-256 of FIPS 180-4, written here rather than taken from libcrypto: loading libcrypto costs
// every start of the tool some 2.5 million instructions of symbol relocation. Large inputs
// (evidence files) go through the CPU's SHA extensions when it has them, at several times the
// speed of the portable rounds.
namespace {

// ExtensionBlocks reads these four at a time with an aligned load, which needs the 16-byte
// alignment.
alignas(16) constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// `n` must lie between 1 and 31, since a shift by 32 is undefined.
constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void PortableBlocks(uint32_t* h, const unsigned char* p, size_t blocks) {
  for (; blocks > 0; --blocks, p += 64) {
    std::array<uint32_t, 64> w;
    for (int i = 0; i < 16; ++i) {
      // Message words are big-endian whatever the byte order of the machine.
      w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
             uint32_t(p[4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eighth working word is called `k` because `h` is the state pointer.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the state it started from, and the sum is the input of the
    // next block.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
  }
}

#if defined(__x86_64__)
// _mm_alignr_epi8(a, b, kBytes). GCC's intrinsic is an inline function whose byte count must
// reach the instruction as a constant, which only optimisation makes it in some builds (an
// unoptimised one with the precompiled header failed to compile); as a template argument it is a
// constant in every build.
template <int kBytes>
__attribute__((target("ssse3"), always_inline)) inline __m128i AlignRight(__m128i a, __m128i b) {
  // The builtin counts in bits, hence the factor of 8.
  return reinterpret_cast<__m128i>(
      __builtin_ia32_palignr128(reinterpret_cast<__v2di>(a), reinterpret_cast<__v2di>(b), kBytes * 8));
}

// The rounds on the SHA extensions. The instructions keep the working state as two registers,
// ABEF and CDGH, and take the message schedule four words at a time: message words 16 on are
// built from the previous sixteen with sha256msg1 and sha256msg2, in the four registers `m`.
__attribute__((target("sha,sse4.1,ssse3"))) void ExtensionBlocks(uint32_t* h, const unsigned char* p,
                                                                 size_t blocks) {
  // Reverses the bytes within each 32-bit word, as the message is big-endian and the registers are
  // not.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
  // Regroups the state words from memory order into the ABEF and CDGH order that the round
  // instructions expect. This happens once per call; the state stays in that order between blocks.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
  __m128i abef = AlignRight<8>(cdab, efgh);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abef_in = abef, cdgh_in = cdgh;
    __m128i m[4];
#pragma GCC unroll 16
    // Each pass does four rounds. `m` is a ring: m[g % 4] holds the words of this pass, and the
    // slots of earlier passes are rebuilt into words for later ones.
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), byte_swap);
      }
      const __m128i round = _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g]));
      __m128i words = _mm_add_epi32(m[g % 4], round);
      // The instruction does two rounds with the two low words and returns the new ABEF, while the
      // old ABEF serves as the new CDGH. The variables therefore swap roles here, and the second
      // call below swaps them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
      // Finishes the four words of pass g + 1. Passes 0 to 3 take theirs from the message and 15
      // is the last, so this runs for g from 3 to 14. AlignRight supplies the words seven places
      // back.
      if (g >= 3 && g <= 14) {
        __m128i next = _mm_add_epi32(m[(g + 1) % 4], AlignRight<4>(m[g % 4], m[(g + 3) % 4]));
        m[(g + 1) % 4] = _mm_sha256msg2_epu32(next, m[g % 4]);
      }
      // The shuffle moves the two upper words down, where the instruction reads them.
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(words, 0x0e));
      // Starts the words of pass g + 3 in the slot of pass g - 1, which is no longer needed. It
      // must follow the step above, which still reads that slot unchanged; past g = 12 there is no
      // later pass to prepare.
      if (g >= 1 && g <= 12) m[(g + 3) % 4] = _mm_sha256msg1_epu32(m[(g + 3) % 4], m[g % 4]);
    }
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  }
  // Undoes the regrouping done at entry, so that `h` is back in the order PortableBlocks uses.
  __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), AlignRight<8>(dchg, feba));
}

// ExtensionBlocks is compiled for SSSE3 and SSE4.1 as well as SHA, so all three are required. The
// first two are taken from `c` before the second query overwrites it.
bool CpuHasShaExtensions() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}
#endif

}  // namespace

namespace sha256_blocks {

BlockFunction Portable() { return PortableBlocks; }

BlockFunction Extensions() {
#if defined(__x86_64__)
  // Asked once, on the first digest, not at start-up.
  static const bool kHas = CpuHasShaExtensions();
  if (kHas) return ExtensionBlocks;
#endif
  return nullptr;
}

BlockFunction Best() {
  static const BlockFunction kBest = Extensions() != nullptr ? Extensions() : Portable();
  return kBest;
}

}  // namespace sha256_blocks

// The running digest. Between calls `used` is below 64, because a full block is digested at once.
struct Sha256::State {
  std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<unsigned char, 64> block{};
  size_t used = 0;      // bytes waiting in `block`
  uint64_t length = 0;  // bytes added in all
  sha256_blocks::BlockFunction blocks = nullptr;

  // Tops up a waiting partial block first, then digests whole blocks straight from the input and
  // keeps the rest. After 100 bytes, 36 wait; 30 more fill the block with 28 and leave 2 waiting.
  void Add(const unsigned char* p, size_t n) {
    length += n;
    if (used > 0) {
      size_t take = std::min(n, block.size() - used);
      std::copy_n(p, take, block.begin() + used);
      used += take, p += take, n -= take;
      // Without this return, the copy at the end would set `used` to 0 and lose the waiting bytes.
      if (used < block.size()) return;
      blocks(h.data(), block.data(), 1);
      used = 0;
    }
    if (size_t whole = n / block.size(); whole > 0) {
      blocks(h.data(), p, whole);
      p += whole * block.size();
      n -= whole * block.size();
    }
    std::copy_n(p, n, block.begin());
    used = n;
  }
};

Sha256::Sha256() : Sha256(sha256_blocks::Best()) {}
Sha256::Sha256(sha256_blocks::BlockFunction blocks) : state_(std::make_unique<State>()) {
  state_->blocks = blocks;
}
// Defined here, where State is complete, as unique_ptr needs that to delete it. A moved-from
// object has no state and must be assigned to before further use.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view data) {
  state_->Add(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

std::string Sha256::Digest() const {
  // Finish a copy so that the stream itself can go on.
  State last = *state_;
  // Taken before the padding, which Add would count into `length` too.
  const uint64_t bits = last.length * 8;
  static constexpr unsigned char kPad[64] = {0x80};
  // Pads with 0x80 and zeros until 56 bytes of a block are used, leaving 8 for the bit length.
  // With 3 bytes used that takes 53; with 60 it takes 60, running into another block. At least one
  // byte is added, since 56 used gives 64.
  last.Add(kPad, last.used < 56 ? 56 - last.used : 120 - last.used);
  unsigned char tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  last.Add(tail, sizeof tail);
  std::string out(32, '\0');
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<char>(last.h[i] >> (24 - 8 * j));
  }
  return out;
}

std::string Sha256::HexDigest() const { return HexEncode(Digest()); }

std::string Sha256Hex(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.HexDigest();
}

std::string Sha256File(const std::string& path, int64_t* bytes) {
  int fd = OpenRegularFile(path);
  Sha256 h;
  int64_t total = 0;
  // Not zero-filled, and one per thread: hashing many small evidence files spent more time
  // getting, clearing and releasing a fresh buffer than hashing.
  constexpr size_t kChunk = 64 * 1024;
  static thread_local const std::unique_ptr<char[]> kBuf = std::make_unique_for_overwrite<char[]>(kChunk);
  for (;;) {
    ssize_t n = ::read(fd, kBuf.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may change errno.
      int e = errno;
      ::close(fd);
      throw PathError("read", path, e);
    }
    if (n == 0) break;
    h.Update(std::string_view(kBuf.get(), static_cast<size_t>(n)));
    total += n;
  }
  ::close(fd);
  if (bytes != nullptr) *bytes = total;
  return h.HexDigest();
}

std::string HexEncode(std::string_view data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  // Read as unsigned so that bytes from 0x80 up do not give a negative index.
  for (unsigned char c : data) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Base64Encode(std::string_view data) { return Encode(data, kStd); }
std::string Base64URLEncodeForTesting(std::string_view data) { return Encode(data, kURL); }
std::string Base64Decode(std::string_view text) { return Decode(text, kStd); }
std::string Base64URLDecode(std::string_view text) { return Decode(text, kURL); }

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  // getrandom may return fewer bytes than asked for, so the loop goes on from where it stopped; a
  // signal before any data just repeats the call.
  for (size_t done = 0; done < n;) {
    ssize_t got = ::getrandom(out.data() + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string("crypto/rand: ") + std::strerror(errno));
    }
    done += static_cast<size_t>(got);
  }
  return out;
}

}  // namespace vellora::base
