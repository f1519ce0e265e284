#include "base/crypto.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <vector>

#include "base/error.h"
#include "base/files.h"

namespace vellora::base {
namespace {

constexpr char kStdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURLAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr uint8_t kInvalid = 0xff;

[[noreturn]] void FailOpenSSL(const std::string& what) {
  unsigned long code = ERR_get_error();
  std::string reason = code != 0 ? ERR_error_string(code, nullptr) : "unknown failure";
  ERR_clear_error();
  throw Error(what + ": " + reason);
}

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
      --j;
      continue;
    }
    if (!alphabet.padded || in != '=') Corrupt(si - 1);
    // Padding: only after two or three characters, "==" after two, then only line breaks.
    if (j < 2) Corrupt(si - 1);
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
  for (size_t si = 0; si < text.size();) si = DecodeQuantum(text, si, alphabet, out);
  return out;
}

}  // namespace

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
    FailOpenSSL("sha256");
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view data) {
  if (EVP_DigestUpdate(state_->ctx, data.data(), data.size()) != 1) FailOpenSSL("sha256");
}

std::string Sha256::Digest() const {
  // Finish a copy so that the stream itself can go on.
  State copy;
  copy.ctx = EVP_MD_CTX_new();
  if (copy.ctx == nullptr || EVP_MD_CTX_copy_ex(copy.ctx, state_->ctx) != 1) FailOpenSSL("sha256");
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(copy.ctx, md, &len) != 1) FailOpenSSL("sha256");
  return std::string(reinterpret_cast<const char*>(md), len);
}

std::string Sha256::HexDigest() const { return HexEncode(Digest()); }

std::string Sha256Hex(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.HexDigest();
}

std::string Sha256File(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PathError("open", path, errno);
  Sha256 h;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      throw PathError("read", path, e);
    }
    if (n == 0) break;
    h.Update(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
  ::close(fd);
  return h.HexDigest();
}

std::string HexEncode(std::string_view data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (unsigned char c : data) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Base64Encode(std::string_view data) { return Encode(data, kStd); }
std::string Base64URLEncode(std::string_view data) { return Encode(data, kURL); }
std::string Base64Decode(std::string_view text) { return Decode(text, kStd); }
std::string Base64URLDecode(std::string_view text) { return Decode(text, kURL); }

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  size_t done = 0;
  while (done < n) {
    int step = static_cast<int>(std::min<size_t>(n - done, INT_MAX));
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data() + done), step) != 1)
      FailOpenSSL("crypto/rand");
    done += static_cast<size_t>(step);
  }
  return out;
}

}  // namespace vellora::base
