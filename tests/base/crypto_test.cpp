/*
 * Checks SHA-256, base64 and random bytes, mostly against fixed vectors, and SHA-256 also against
 * OpenSSL as an independent reference. The vector and length tests run over each block function
 * that BlockFunctions returns, so the compressions must agree with the same expected digests.
 * Sha256Hex and Sha256File are given no block function and are tested as callers use them.
 */
#include "base/crypto.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/files.h"

namespace vellora::base {
namespace {

struct DigestCase {
  const char* name;
  std::string data;
  const char* hex;
};

// Built once, on the first call, and handed out by reference, so the million-byte text is not made
// again for each test. The empty input must stay first: the file test takes entry 0 as the digest
// of an empty file.
const std::vector<DigestCase>& DigestCases() {
  static const std::vector<DigestCase> kCases = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
       "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"a million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return kCases;
}

// Each compression this machine can run: the portable one always, the SHA-extensions one when
// the CPU has them.
std::vector<std::pair<const char*, sha256_blocks::BlockFunction>> BlockFunctions() {
  std::vector<std::pair<const char*, sha256_blocks::BlockFunction>> out = {
      {"portable", sha256_blocks::Portable()}};
  // Null means there is no such function on this machine, so it must not reach the loops that hash
  // through each entry.
  if (sha256_blocks::Extensions() != nullptr) out.emplace_back("extensions", sha256_blocks::Extensions());
  return out;
}

TEST(Sha256Test, KnownVectorsWholeAndInPiecesOnEachCompression) {
  for (const auto& [engine, blocks] : BlockFunctions()) {
    for (const DigestCase& c : DigestCases()) {
      Sha256 whole(blocks);
      whole.Update(c.data);
      EXPECT_EQ(whole.HexDigest(), c.hex) << engine << ": " << c.name;
      Sha256 h(blocks);
      // Uneven pieces cross the 64-byte block boundaries at different offsets.
      size_t step = 1;
      // The position moves by the old step before the step grows, so the pieces start at 0, 1, 5,
      // 18, 58 and 179. substr cuts the last one short: a 56-byte text goes in as 1, 4, 13 and 38
      // bytes.
      for (size_t at = 0; at < c.data.size(); at += step, step = step * 3 + 1) {
        h.Update(std::string_view(c.data).substr(at, step));
      }
      EXPECT_EQ(h.HexDigest(), c.hex) << engine << ": " << c.name;
    }
  }
  for (const DigestCase& c : DigestCases()) EXPECT_EQ(Sha256Hex(c.data), c.hex) << c.name;
}

// Every length around the padding edges (55, 56, 63, 64 bytes in the last block), against the
// system's library, on each compression; also fed a byte at a time.
TEST(Sha256Test, AgreesWithTheSystemLibraryAtEveryLength) {
  for (const auto& [engine, blocks] : BlockFunctions()) {
    std::string data;
    // Lives through the whole loop and is asked for a digest at every length, so it also fails if
    // taking a digest disturbs the running state.
    Sha256 bytewise(blocks);
    for (size_t n = 0; n <= 300; ++n) {
      unsigned char md[SHA256_DIGEST_LENGTH];
      SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
      const std::string want = HexEncode(std::string_view(reinterpret_cast<const char*>(md), sizeof md));
      Sha256 h(blocks);
      h.Update(data);
      EXPECT_EQ(h.HexDigest(), want) << engine << ": " << n << " bytes";
      EXPECT_EQ(bytewise.HexDigest(), want) << engine << ": " << n << " bytes a byte at a time";
      EXPECT_EQ(Sha256Hex(data), want) << n << " bytes";
      // The odd factor makes 256 successive bytes all differ. The byte is appended after the
      // checks, so data holds exactly n bytes when they run, and substr(n) below is just the new
      // byte.
      data += static_cast<char>(n * 131 + 7);
      bytewise.Update(data.substr(n));
    }
  }
}

// A digest that padded the live state would still get "a" right but spoil the second result, which
// must be that of "abc".
TEST(Sha256Test, DigestMidStreamDoesNotEndTheStream) {
  Sha256 h;
  h.Update("a");
  EXPECT_EQ(h.HexDigest(), "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
  h.Update("bc");
  EXPECT_EQ(h.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(h.Digest().size(), 32u);
}

// Gives each test its own folder; TearDown also runs after a fatal assertion, so a failed test
// leaves none behind.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("", "crypto-test-*"); }
  void TearDown() override { RemoveAll(dir_); }
  std::string dir_;
};

TEST_F(TempDirTest, Sha256FileStreamsLargeFiles) {
  std::string data;
  // The pattern repeats every 251 bytes, which shares no factor with a power of two, so reading
  // chunks of such a size in the wrong order would change the digest.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>(i * 7 % 251);
  std::string path = dir_ + "/data.bin";
  WriteFile(path, data);
  EXPECT_EQ(Sha256File(path), Sha256Hex(data));
  WriteFile(path, "");
  EXPECT_EQ(Sha256File(path), DigestCases()[0].hex);
}

TEST_F(TempDirTest, Sha256FileMissing) {
  std::string path = dir_ + "/missing.jar";
  try {
    Sha256File(path);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "open " + path + ": no such file or directory");
    EXPECT_TRUE(IsNotExist(e));
  }
}

TEST(Base64Test, EncodeAndDecodeKnownVectors) {
  // std is the padded form with '+' and '/', url the unpadded one with '-' and '_'. The bytes FB
  // FF split into 62, 63 and 60, giving "+/8=" and "-_8". The last case passes its length because
  // its leading zero byte would otherwise end the string.
  struct Case {
    std::string data;
    const char* std;
    const char* url;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8=", "-_8"},
      {std::string("\x00\xFF\x3E\x3F", 4), "AP8+Pw==", "AP8-Pw"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.data), c.std) << c.std;
    EXPECT_EQ(Base64URLEncodeForTesting(c.data), c.url) << c.url;
    EXPECT_EQ(Base64Decode(c.std), c.data) << c.std;
    EXPECT_EQ(Base64URLDecode(c.url), c.data) << c.url;
  }
  // Line breaks are skipped wherever they stand and do not count as characters of a group.
  EXPECT_EQ(Base64Decode("Zm9v\nYmFy\r\n"), "foobar");
  EXPECT_EQ(Base64URLDecode("Zm9v\r\nYmE"), "fooba");
}

TEST(Base64Test, DecodeRefusesBadInput) {
  struct Case {
    const char* name;
    bool url;
    std::string text;
    // Index the message must name: the offending character, the start of an incomplete group
    // ("Zm9vY" gives 4), or the end of the text where a second '=' is due ("Zg=" gives 3).
    int offset;
  };
  const std::vector<Case> cases = {
      {"character outside the alphabet", false, "Zm9v!", 4},
      {"URL character in standard text", false, "-_8=", 0},
      {"standard character in URL text", true, "+/8", 0},
      {"missing padding", false, "Zg", 0},
      {"half the padding", false, "Zg=", 3},
      {"padding too early", false, "Z===", 1},
      {"text after padding", false, "Zg==Zg==", 4},
      {"lone final character", false, "Zm9vY", 4},
      {"padding in URL text", true, "Zg==", 2},
      {"lone final character in URL text", true, "Zm9vY", 4},
  };
  for (const Case& c : cases) {
    try {
      // Only the exception matters, so the result is dropped.
      c.url ? Base64URLDecode(c.text) : Base64Decode(c.text);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "illegal base64 data at input byte " + std::to_string(c.offset))
          << c.name;
    }
  }
}

TEST(RandomBytesTest, GivesFreshBytesOfTheAskedLength) {
  EXPECT_EQ(RandomBytes(0), "");
  std::string a = RandomBytes(32), b = RandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two equal draws of 32 random bytes have a chance of 1 in 2^256, so this does not fail by
  // accident.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vellora::base
