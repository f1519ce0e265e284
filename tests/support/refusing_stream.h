// A stream that takes no byte, as standard output does on a full disk or a closed descriptor.
#pragma once

#include <cerrno>
#include <streambuf>

namespace vellora::test {

// Refuses every byte, leaving `error` in errno as a failed write(2) does.
class RefusingBuf : public std::streambuf {
 public:
  explicit RefusingBuf(int error) : error_(error) {}

 protected:
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = error_;
    return 0;
  }
  int_type overflow(int_type) override {
    errno = error_;
    return traits_type::eof();
  }
  int sync() override { return 0; }

 private:
  int error_;
};

}  // namespace vellora::test
