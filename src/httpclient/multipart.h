// A multipart/form-data body (RFC 7578) produced piece by piece: the text fields in ascending
// name order, then one file part named "file" whose bytes are read from disk as the body is
// sent, so memory stays flat whatever the file's size. Internal to httpclient.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace vellora::httpclient::internal {

class MultipartFileBody {
 public:
  // Opens `file_path` for reading; throws base::PathError ("open <path>: <reason>") when it cannot.
  MultipartFileBody(const std::string& file_path, std::string_view file_name,
                    const std::map<std::string, std::string>& fields);
  ~MultipartFileBody();
  MultipartFileBody(const MultipartFileBody&) = delete;
  MultipartFileBody& operator=(const MultipartFileBody&) = delete;

  // "multipart/form-data; boundary=<boundary>".
  std::string ContentType() const;

  // Writes the next at most `size` bytes of the body into `buffer`; returns 0 at the end.
  // Throws base::PathError ("read <path>: <reason>") when the file cannot be read.
  size_t Read(char* buffer, size_t size);

 private:
  enum class Stage { kHead, kFile, kTail, kDone };
  std::string path_;
  int fd_ = -1;
  std::string boundary_;
  std::string head_;  // text fields and the file part's header lines
  std::string tail_;  // closing boundary
  size_t pos_ = 0;    // read position within head_ or tail_
  Stage stage_ = Stage::kHead;
};

// A fresh random boundary: 60 lower-case hexadecimal digits.
std::string RandomBoundary();

// A value for a quoted Content-Disposition parameter: "\" and """ are backslash-escaped, and
// CR and LF become %0D and %0A so that a name can never start a header line of its own.
std::string QuoteParam(std::string_view value);

}  // namespace vellora::httpclient::internal
