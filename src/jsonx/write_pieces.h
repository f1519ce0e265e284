// The writer's building blocks, shared by the two printers of jsonx (values held as trees, and
// texts held as received): how a text, a number and a buffered piece of output are written.
// Internal to jsonx.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "jsonx/text_bytes.h"

namespace vellora::jsonx::detail {

inline constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence starting at s[i] (a byte >= 0x80 here), or 0 when the byte
// starts none: overlong forms, surrogates and values above U+10FFFF are invalid, as for
// base::DecodeRune. Kept here rather than there so that the hot loop inlines it.
inline size_t Utf8Length(std::string_view s, size_t i) {
  auto at = [&](size_t k) -> unsigned char {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
  };
  auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  unsigned char c = at(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(at(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned char c1 = at(1);
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return (c1 >= lo && c1 <= hi && cont(at(2))) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned char c1 = at(1);
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return (c1 >= lo && c1 <= hi && cont(at(2)) && cont(at(3))) ? 4 : 0;
  }
  return 0;
}

template <class Out>
void AppendString(Out& out, std::string_view s, bool escape_html) {
  out.push_back('"');
  size_t start = 0;
  size_t i = 0;
  const size_t n = s.size();
  auto flush = [&] { out.append(s.data() + start, i - start); };
  while (i < n) {
    while (i + 8 <= n) {
      uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      if (NeedsLook(x, escape_html)) break;
      i += 8;
    }
    if (i >= n) break;
    auto c = static_cast<unsigned char>(s[i]);
    uint8_t k = kByteClass[c];
    if (k == kSafe || (k == kHtml && !escape_html)) {
      ++i;
      continue;
    }
    if (k == kHigh) {
      size_t len = Utf8Length(s, i);
      if (len == 0) {
        flush();
        out.append("\\ufffd");
        start = ++i;
        continue;
      }
      if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
        flush();
        out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
        i += 3;
        start = i;
        continue;
      }
      i += len;
      continue;
    }
    flush();
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default: {
        char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(u, 6);
      }
    }
    start = ++i;
  }
  flush();
  out.push_back('"');
}

inline void CheckFinite(double d) {
  if (std::isnan(d)) throw Error("cannot write NaN as JSON");
  if (std::isinf(d)) throw Error(d > 0 ? "cannot write +Inf as JSON" : "cannot write -Inf as JSON");
}

template <class Out>
void AppendDouble(Out& out, double d) {
  CheckFinite(d);
  base::FloatText text = base::ShortestFloat(d, base::FloatForm::kJSON);
  out.append(text.bytes.data(), text.size);
}

template <class Out, class T>
void AppendInteger(Out& out, T v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// A fixed buffer in front of a sink: the text goes out in pieces of at most kSize bytes, so a
// large document is never held whole. Has the few std::string members the writer uses.
class BufferedOut {
 public:
  static constexpr size_t kSize = 64 * 1024;

  // The buffer is the thread's spare one when it is free (a writer inside a sink takes a fresh
  // one): printing many small documents otherwise spent its time getting and releasing buffers.
  explicit BufferedOut(const base::ContentSink& sink) : sink_(sink), buf_(std::move(Spare())) {
    if (!buf_) buf_.reset(new char[kSize]);
  }
  ~BufferedOut() {
    if (!Spare()) Spare() = std::move(buf_);
  }
  BufferedOut(const BufferedOut&) = delete;
  BufferedOut& operator=(const BufferedOut&) = delete;

  void push_back(char c) {
    if (n_ == kSize) Flush();
    buf_[n_++] = c;
  }
  void append(const char* p, size_t len) {
    while (len > 0) {
      if (n_ == kSize) Flush();
      size_t take = std::min(len, kSize - n_);
      std::memcpy(buf_.get() + n_, p, take);
      n_ += take;
      p += take;
      len -= take;
    }
  }
  void append(const char* p) { append(p, std::strlen(p)); }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(size_t count, char c) {
    while (count > 0) {
      if (n_ == kSize) Flush();
      size_t take = std::min(count, kSize - n_);
      std::memset(buf_.get() + n_, c, take);
      n_ += take;
      count -= take;
    }
  }
  void Flush() {
    if (n_ > 0) sink_(std::string_view(buf_.get(), n_));
    n_ = 0;
  }

 private:
  static std::unique_ptr<char[]>& Spare() {
    static thread_local std::unique_ptr<char[]> spare;
    return spare;
  }

  const base::ContentSink& sink_;
  std::unique_ptr<char[]> buf_;
  size_t n_ = 0;
};

}  // namespace vellora::jsonx::detail
