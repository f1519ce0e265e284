#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/command.h"
#include "console/writer.h"

namespace {

// A stream buffer straight onto a file descriptor. The standard streams are not used: with
// libstdc++ linked in, <iostream> would construct and re-buffer eight stream objects at every
// start, and the program never needs them.
class FdBuf final : public std::streambuf {
 public:
  FdBuf(int fd, char* buffer, size_t size) : fd_(fd) { setp(buffer, buffer + size); }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  // A write larger than the buffer goes out directly instead of being copied piece by piece.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < epptr() - pbase()) return std::streambuf::xsputn(s, n);
    return Drain() && WriteAll(s, static_cast<size_t>(n)) ? n : 0;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    bool ok = WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(pbase(), epptr());
    return ok;
  }

  bool WriteAll(const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  int fd_;
};

char out_buffer[1 << 16];
char err_buffer[1 << 12];

}  // namespace

int main(int argc, char** argv) {
  // Standard output is fully buffered; standard error flushes after every write and, being tied
  // to standard output, flushes it first, so the two streams keep their order on one terminal.
  FdBuf out_buf(STDOUT_FILENO, out_buffer, sizeof out_buffer);
  FdBuf err_buf(STDERR_FILENO, err_buffer, sizeof err_buffer);
  std::ostream out_stream(&out_buf);
  std::ostream err_stream(&err_buf);
  err_stream.tie(&out_stream);
  err_stream.setf(std::ios::unitbuf);
  std::ostream& out = vellora::console::PlatformWriter(out_stream);
  std::ostream& err = vellora::console::PlatformWriter(err_stream);
  int status = vellora::app::Run(std::vector<std::string>(argv + 1, argv + argc), out, err, "");
  out.flush();
  err.flush();
  return status;
}
