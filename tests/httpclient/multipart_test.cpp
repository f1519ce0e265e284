/*
 * Checks, byte for byte, the multipart/form-data body built around a file, along with the quoting
 * of names and the choice of boundary. Each fixture test gets its own temporary directory, and the
 * body is pulled out through repeated Read calls until one returns zero.
 */
#include "httpclient/multipart.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/files.h"

namespace vellora::httpclient::internal {
namespace {

class MultipartTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = base::MakeTempDir("", "multipart-test-*"); }
  void TearDown() override { base::RemoveAll(dir_); }
  std::string dir_;
};

// Drains the body through buffers of `chunk` bytes, as the transport does.
std::string Drain(MultipartFileBody& body, size_t chunk) {
  std::string out;
  std::string buf(chunk, '\0');
  for (size_t n; (n = body.Read(buf.data(), buf.size())) > 0;) out.append(buf, 0, n);
  return out;
}

TEST_F(MultipartTest, FieldsInNameOrderThenTheFile) {
  std::string file = dir_ + "/data.bin";
  // The length is spelled out because the content holds a NUL, where a plain literal would end: 3
  // + 1 + 2 + 3 = 9 bytes.
  base::WriteFile(file, std::string("abc\0\r\ndef", 9));
  // One byte at a time splits every delimiter, 7 cuts at odd places, and 65536 exceeds the whole
  // body.
  for (size_t chunk : {1, 7, 65536}) {
    MultipartFileBody body(file, "my \"file\".bin", {{"zeta", "z"}, {"alpha", "a\r\nb"}});
    std::string ct = body.ContentType();
    ASSERT_EQ(ct.rfind("multipart/form-data; boundary=", 0), 0u);
    std::string b = ct.substr(ct.find('=') + 1);
    EXPECT_EQ(b.size(), 60u);
    std::string want =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"alpha\"\r\n\r\na\r\nb\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"zeta\"\r\n\r\nz\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"my \\\"file\\\".bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        std::string("abc\0\r\ndef", 9) + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(Drain(body, chunk), want) << "chunk " << chunk;
  }
}

TEST_F(MultipartTest, NamesCannotStartHeaderLines) {
  // CR and LF become %0D and %0A, so the name stays on its line; the backslash is doubled.
  EXPECT_EQ(QuoteParam("a\r\nX-Evil: 1\\"), "a%0D%0AX-Evil: 1\\\\");
}

TEST_F(MultipartTest, MissingFileFailsAtOnce) {
  EXPECT_THROW(MultipartFileBody(dir_ + "/missing", "m", {}), Error);
}

TEST_F(MultipartTest, BoundariesDiffer) { EXPECT_NE(RandomBoundary(), RandomBoundary()); }

}  // namespace
}  // namespace vellora::httpclient::internal
