/*
 * Builds a multipart body around a file without loading the file into memory. The constructor
 * opens the file and prepares the text before and after its bytes; Read then hands out head, file
 * and tail in that order. The position only moves forward, so one object supplies one body and a
 * repeated request needs a new one.
 */
#include "httpclient/multipart.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"

namespace vellora::httpclient::internal {

// Each of the 30 bytes becomes two digits, giving 60 characters, within the 70 that multipart
// allows.
std::string RandomBoundary() { return base::HexEncode(base::RandomBytes(30)); }

std::string QuoteParam(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
  return out;
}

MultipartFileBody::MultipartFileBody(const std::string& file_path, std::string_view file_name,
                                     const std::map<std::string, std::string>& fields)
    : path_(file_path), boundary_(RandomBoundary()) {
  // Opened before any text is built, so an unreadable file fails at construction rather than
  // midway through sending.
  fd_ = ::open(file_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw base::PathError("open", file_path, errno);
  bool first = true;
  auto part = [&](const std::string& headers) {
    // The line break before a later delimiter ends the previous part's content; the first
    // delimiter has nothing to end. Each header line brings its own break, so the one added below
    // makes the blank line before the content.
    head_ += first ? "--" : "\r\n--";
    head_ += boundary_ + "\r\n" + headers + "\r\n";
    first = false;
  };
  for (const auto& [name, value] : fields) {  // std::map: ascending name order
    part("Content-Disposition: form-data; name=\"" + QuoteParam(name) + "\"\r\n");
    head_ += value;
  }
  part("Content-Disposition: form-data; name=\"file\"; filename=\"" + QuoteParam(file_name) +
       "\"\r\nContent-Type: application/octet-stream\r\n");
  tail_ = "\r\n--" + boundary_ + "--\r\n";
}

MultipartFileBody::~MultipartFileBody() {
  if (fd_ >= 0) ::close(fd_);
}

std::string MultipartFileBody::ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

size_t MultipartFileBody::Read(char* buffer, size_t size) {
  size_t n = 0;
  // Keeps filling across stages, so 0 means the end of the body whenever size is above 0. With a
  // 60-byte head and a 100-byte buffer, the first call copies the head and then asks the file for
  // up to 40 bytes.
  while (n < size && stage_ != Stage::kDone) {
    if (stage_ == Stage::kHead || stage_ == Stage::kTail) {
      const std::string& text = stage_ == Stage::kHead ? head_ : tail_;
      size_t take = std::min(size - n, text.size() - pos_);
      std::memcpy(buffer + n, text.data() + pos_, take);
      n += take;
      pos_ += take;
      if (pos_ == text.size()) {
        // pos_ is shared by both texts and must be back at 0 before the tail is copied.
        pos_ = 0;
        stage_ = stage_ == Stage::kHead ? Stage::kFile : Stage::kDone;
      }
      continue;
    }
    ssize_t got = ::read(fd_, buffer + n, size - n);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw base::PathError("read", path_, errno);
    }
    // The end is found by reading, not from a size taken earlier; an empty file goes straight to
    // the tail.
    if (got == 0) {
      stage_ = Stage::kTail;
      continue;
    }
    n += static_cast<size_t>(got);
  }
  return n;
}

}  // namespace vellora::httpclient::internal
