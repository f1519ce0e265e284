// SHA-256 digests, base64 text forms and random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vellora::base {

// The SHA-256 compression, over whole 64-byte blocks: one on the CPU's SHA extensions, one
// portable. Sha256 takes the best the CPU has; the tests hold each to the same answers.
namespace sha256_blocks {
// Digests `blocks` 64-byte blocks at `p` into the eight state words `h`.
using BlockFunction = void (*)(uint32_t* h, const unsigned char* p, size_t blocks);
BlockFunction Portable();
// Null when the CPU has no SHA extensions.
BlockFunction Extensions();
BlockFunction Best();
}  // namespace sha256_blocks

// A SHA-256 digest computed over data given piece by piece.
class Sha256 {
 public:
  Sha256();
  // With the given compression instead of the best one (for the tests of each).
  explicit Sha256(sha256_blocks::BlockFunction blocks);
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Adds `data` to the digested stream.
  void Update(std::string_view data);

  // The digest of everything added so far: 32 raw bytes, or 64 lower-case hex digits. Further
  // updates continue the same stream.
  std::string Digest() const;
  std::string HexDigest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The lower-case hex SHA-256 digest of `data`.
std::string Sha256Hex(std::string_view data);

// The lower-case hex SHA-256 digest of the file at `path`, read in 64 KiB blocks so memory stays
// flat; `bytes`, when given, receives the number of bytes digested. Only a regular file is read
// (base::OpenRegularFile). Throws PathError ("open", "read") when the file cannot be read.
std::string Sha256File(const std::string& path, int64_t* bytes = nullptr);

// Lower-case hex form of `data`, two digits a byte.
std::string HexEncode(std::string_view data);

// Base64 with the standard alphabet and "=" padding.
std::string Base64Encode(std::string_view data);

// A test seam: base64 with the URL-safe alphabet ("-" and "_") and no padding, the encoder of the
// alphabet Base64URLDecode reads, for the tests of that reader and of the tokens it decodes.
// Nothing shipped writes this form.
std::string Base64URLEncodeForTesting(std::string_view data);

// The bytes of standard, padded base64 text; line breaks ("\r", "\n") are skipped. Throws
// Error "illegal base64 data at input byte <offset>" for any other character outside the
// alphabet, for missing or misplaced padding and for text after the padding.
std::string Base64Decode(std::string_view text);

// The bytes of URL-safe, unpadded base64 text; line breaks are skipped. Throws the same Error
// for characters outside the alphabet, "=" included, and for a lone final character.
std::string Base64URLDecode(std::string_view text);

// `n` bytes from the system's cryptographically secure generator. Throws Error when it fails.
std::string RandomBytes(size_t n);

}  // namespace vellora::base
