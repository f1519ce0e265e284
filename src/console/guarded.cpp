#include "console/guarded.h"

#include <cerrno>
#include <cstring>

#include "base/files.h"
#include "base/gotext.h"
#include "base/redact.h"

namespace vellora::console {
namespace {

constexpr size_t kBufferSize = 1 << 16;
constexpr std::streamsize kDirectWrite = 4096;

}  // namespace

class GuardedStream::Buf final : public std::streambuf {
 public:
  Buf(std::streambuf* target, GuardOptions options)
      : target_(target),
        options_(options),
        buffer_(new char[kBufferSize]) {
    setp(buffer_.get(), buffer_.get() + kBufferSize);
  }

  bool Finish() {
    Drain();
    if (!held_.empty()) Emit(held_);
    held_.clear();
    SyncTarget();
    return ok_;
  }

  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    Drain();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return ok_ ? c : traits_type::eof();
  }

  // A large write (the JSON printer's pieces are 64 KiB) goes on directly instead of being
  // copied.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < kDirectWrite && n < epptr() - pptr()) return std::streambuf::xsputn(s, n);
    Drain();
    Pass(std::string_view(s, static_cast<size_t>(n)));
    return ok_ ? n : 0;
  }

  int sync() override {
    Drain();
    SyncTarget();
    return ok_ ? 0 : -1;
  }

 private:
  void Drain() {
    if (pptr() > pbase()) Pass(std::string_view(pbase(), static_cast<size_t>(pptr() - pbase())));
    setp(buffer_.get(), buffer_.get() + kBufferSize);
  }

  // Control characters escaped when asked, with a last 0xC2 held until the next byte tells
  // whether it begins a C1 control.
  void Pass(std::string_view piece) {
    if (!options_.escape_controls) {
      Emit(piece);
      return;
    }
    std::string text = std::move(held_);
    held_.clear();
    text.append(piece);
    if (!text.empty() && static_cast<unsigned char>(text.back()) == 0xC2) {
      held_.push_back(text.back());
      text.pop_back();
    }
    Emit(base::EscapeControls(text));
  }

  void Emit(std::string_view bytes) {
    if (bytes.empty() || !ok_) return;
    errno = 0;
    if (target_->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())) !=
        static_cast<std::streamsize>(bytes.size()))
      Failed();
  }

  void SyncTarget() {
    if (!ok_) return;
    errno = 0;
    if (target_->pubsync() != 0) Failed();
  }

  // The target's failure: the error number its system call left, read before anything else can
  // change it.
  void Failed() {
    error_ = errno;
    ok_ = false;
  }

  std::streambuf* target_;
  GuardOptions options_;
  std::unique_ptr<char[]> buffer_;
  std::string held_;
  bool ok_ = true;
  int error_ = 0;
};

GuardedStream::GuardedStream(std::ostream& target, GuardOptions options)
    : std::ostream(nullptr), buf_(std::make_unique<Buf>(target.rdbuf(), options)) {
  rdbuf(buf_.get());
}

GuardedStream::~GuardedStream() = default;

int GuardedStream::error() const { return buf_->error(); }

bool GuardedStream::Finish() {
  bool ok = buf_->Finish();
  if (!ok) setstate(std::ios::badbit);
  return ok;
}

WriteError::WriteError(int code)
    : Error("write error: " + (code != 0 ? base::ErrnoText(code) : std::string("the output stream failed"))),
      code_(code) {}

void CheckWritten(std::ostream& out) {
  // A guarded stream hands on what it still holds back, so a short result cannot pass unwritten.
  auto* guarded = dynamic_cast<GuardedStream*>(&out);
  if (guarded != nullptr ? guarded->Finish() : static_cast<bool>(out.flush())) return;
  throw WriteError(guarded != nullptr ? guarded->error() : 0);
}

}  // namespace vellora::console
