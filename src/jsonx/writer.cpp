#include "jsonx/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "base/bigint.h"
#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"

namespace vellora::jsonx {
namespace {

// How a byte is written inside a text.
enum ByteClass : uint8_t { kSafe, kEscape, kHtml, kHigh };

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c == '"' || c == '\\') {
      t[c] = kEscape;
    } else if (c == '<' || c == '>' || c == '&') {
      t[c] = kHtml;
    } else if (c >= 0x80) {
      t[c] = kHigh;
    } else {
      t[c] = kSafe;
    }
  }
  return t;
}
constexpr std::array<uint8_t, 256> kByteClass = MakeByteClasses();
constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence starting at s[i] (a byte >= 0x80 here), or 0 when the byte
// starts none: overlong forms, surrogates and values above U+10FFFF are invalid, as in Go. Kept
// here rather than base::DecodeRune so that the hot loop inlines it.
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

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

constexpr bool HasZeroByte(uint64_t v) { return ((v - kOnes) & ~v & kHighBits) != 0; }
constexpr bool HasByte(uint64_t v, uint8_t c) { return HasZeroByte(v ^ (kOnes * c)); }

// True when any of the 8 bytes in `x` is not written as it is (kSafe, or kHtml with escape_html
// off): tests 8 bytes at a time, since most texts are long plain runs.
constexpr bool NeedsLook(uint64_t x, bool escape_html) {
  if ((x & kHighBits) != 0) return true;
  if (((x - kOnes * 0x20) & ~x & kHighBits) != 0) return true;  // a byte below 0x20
  if (HasByte(x, '"') || HasByte(x, '\\')) return true;
  return escape_html && (HasByte(x, '<') || HasByte(x, '>') || HasByte(x, '&'));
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

void CheckFinite(double d) {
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

// Writes values with an explicit stack rather than recursion, so that no depth of nesting can
// exhaust the call stack.
template <class J, class Out>
class Writer {
 public:
  Writer(Out& out, const WriteOptions& o) : out_(out), o_(o) {}

  void Write(const J& root) {
    Open(root);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.is_object ? f.oit == f.oend : f.ait == f.aend) {
        bool is_object = f.is_object;
        stack_.pop_back();
        Newline(stack_.size());
        out_.push_back(is_object ? '}' : ']');
        continue;
      }
      if (!f.first) out_.push_back(',');
      f.first = false;
      Newline(stack_.size());
      const J* child;
      if (f.is_object) {
        AppendString(out_, f.oit->first, o_.escape_html);
        out_.push_back(':');
        if (o_.indent >= 0) out_.push_back(' ');
        child = &f.oit->second;
        ++f.oit;
      } else {
        child = &*f.ait;
        ++f.ait;
      }
      Open(*child);  // may grow the stack: `f` is not used past this point
    }
  }

 private:
  using Object = typename J::object_t;
  using Array = typename J::array_t;
  struct Frame {
    bool is_object = false;
    bool first = true;
    typename Object::const_iterator oit{}, oend{};
    typename Array::const_iterator ait{}, aend{};
  };

  void Newline(size_t depth) {
    if (o_.indent < 0) return;
    out_.push_back('\n');
    out_.append((depth + static_cast<size_t>(o_.depth)) * static_cast<size_t>(o_.indent), ' ');
  }

  // Writes a scalar or an empty container whole; opens a frame for any other container.
  void Open(const J& v) {
    switch (v.type()) {
      case nlohmann::detail::value_t::object: {
        const auto& obj = v.template get_ref<const Object&>();
        if (obj.empty()) {
          out_.append("{}");
          return;
        }
        out_.push_back('{');
        Frame f;
        f.is_object = true;
        f.oit = obj.begin();
        f.oend = obj.end();
        stack_.push_back(f);
        return;
      }
      case nlohmann::detail::value_t::array: {
        const auto& arr = v.template get_ref<const Array&>();
        if (arr.empty()) {
          out_.append("[]");
          return;
        }
        out_.push_back('[');
        Frame f;
        f.ait = arr.begin();
        f.aend = arr.end();
        stack_.push_back(f);
        return;
      }
      case nlohmann::detail::value_t::string:
        AppendString(out_, v.template get_ref<const typename J::string_t&>(), o_.escape_html);
        return;
      case nlohmann::detail::value_t::boolean:
        out_.append(v.template get<bool>() ? "true" : "false");
        return;
      case nlohmann::detail::value_t::number_integer:
        AppendInteger(out_, v.template get<int64_t>());
        return;
      case nlohmann::detail::value_t::number_unsigned:
        AppendInteger(out_, v.template get<uint64_t>());
        return;
      case nlohmann::detail::value_t::number_float:
        AppendDouble(out_, v.template get<double>());
        return;
      case nlohmann::detail::value_t::null:
        out_.append("null");
        return;
      case nlohmann::detail::value_t::binary:
        if (!base::IsBigInteger(v)) throw Error("cannot write binary data as JSON");
        out_.append(base::BigIntegerText(v));
        return;
      case nlohmann::detail::value_t::discarded:
        throw Error("cannot write a discarded value as JSON");
    }
  }

  Out& out_;
  const WriteOptions& o_;
  std::vector<Frame> stack_;
};

template <class J, class Out>
void AppendAny(Out& out, const J& value, const WriteOptions& options) {
  Writer<J, Out>(out, options).Write(value);
  if (options.trailing_newline) out.push_back('\n');
}

// Throws what the writer would throw for `root`, without writing: streams and files that are
// written in place must get all of the text or none of it.
template <class J>
void CheckWritable(const J& root) {
  std::vector<const J*> todo{&root};
  while (!todo.empty()) {
    const J* v = todo.back();
    todo.pop_back();
    switch (v->type()) {
      case nlohmann::detail::value_t::object:
        for (const auto& [key, child] : v->template get_ref<const typename J::object_t&>())
          todo.push_back(&child);
        break;
      case nlohmann::detail::value_t::array:
        for (const auto& child : v->template get_ref<const typename J::array_t&>()) todo.push_back(&child);
        break;
      case nlohmann::detail::value_t::number_float:
        CheckFinite(v->template get<double>());
        break;
      case nlohmann::detail::value_t::binary:
        if (!base::IsBigInteger(*v)) throw Error("cannot write binary data as JSON");
        break;
      case nlohmann::detail::value_t::discarded:
        throw Error("cannot write a discarded value as JSON");
      default:
        break;
    }
  }
}

template <class J>
void StreamAny(const base::ContentSink& sink, const J& value, const WriteOptions& options) {
  BufferedOut out(sink);
  AppendAny(out, value, options);
  out.Flush();
}

template <class J>
void PrintAny(std::ostream& os, const J& value, const WriteOptions& options) {
  CheckWritable(value);
  StreamAny(
      [&os](std::string_view piece) { os.write(piece.data(), static_cast<std::streamsize>(piece.size())); },
      value, options);
}

mode_t NewFileMode(FileMode mode) {
  return mode == FileMode::kOwnerOnly || mode == FileMode::kKeepExistingOwnerOnly ? 0600 : 0644;
}

template <class J>
void WriteFileAny(const std::string& path, const J& value, const FileOptions& options) {
  auto produce = [&](const base::ContentSink& sink) { StreamAny(sink, value, options.form); };
  if (!options.atomic || options.exclusive) {
    CheckWritable(value);  // a file written in place must not be left half written
    base::WriteFile(path, produce, NewFileMode(options.mode), options.exclusive, options.credentials);
    return;
  }
  bool keep = options.mode == FileMode::kKeepExisting || options.mode == FileMode::kKeepExistingOwnerOnly;
  base::WriteFileAtomic(path, produce, NewFileMode(options.mode), keep, options.temp_pattern, options.credentials,
                        options.at_link);
}

// A generous guess of the text's size. Reserving it up front saves the copies and the fresh
// pages of repeated doubling on big documents; pages reserved but never written cost nothing.
template <class J>
size_t EstimateSize(const J& root, int indent) {
  size_t total = 16;
  std::vector<std::pair<const J*, size_t>> todo{{&root, 0}};
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    size_t line = indent >= 0 ? 1 + (depth + 1) * static_cast<size_t>(indent) : 0;
    switch (v->type()) {
      case nlohmann::detail::value_t::object:
        total += 2 + line;
        for (const auto& [key, child] : v->template get_ref<const typename J::object_t&>()) {
          total += key.size() + key.size() / 8 + 5 + line;
          todo.emplace_back(&child, depth + 1);
        }
        break;
      case nlohmann::detail::value_t::array:
        total += 2 + line;
        for (const auto& child : v->template get_ref<const typename J::array_t&>()) {
          total += 1 + line;
          todo.emplace_back(&child, depth + 1);
        }
        break;
      case nlohmann::detail::value_t::string: {
        size_t n = v->template get_ref<const typename J::string_t&>().size();
        total += n + n / 8 + 2;
        break;
      }
      default:
        total += 24;
    }
  }
  return total;
}

template <class J>
std::string MarshalAny(const J& value, const WriteOptions& options) {
  std::string out;
  out.reserve(value.is_structured() ? EstimateSize(value, options.indent) : 32);
  AppendAny(out, value, options);
  return out;
}

}  // namespace

void Print(std::ostream& out, const nlohmann::json& value, const WriteOptions& options) {
  PrintAny(out, value, options);
}
void Print(std::ostream& out, const nlohmann::ordered_json& value, const WriteOptions& options) {
  PrintAny(out, value, options);
}
void WriteFile(const std::string& path, const nlohmann::json& value, const FileOptions& options) {
  WriteFileAny(path, value, options);
}
void WriteFile(const std::string& path, const nlohmann::ordered_json& value, const FileOptions& options) {
  WriteFileAny(path, value, options);
}

std::string Marshal(const nlohmann::json& value, const WriteOptions& options) {
  return MarshalAny(value, options);
}
std::string Marshal(const nlohmann::ordered_json& value, const WriteOptions& options) {
  return MarshalAny(value, options);
}
void AppendJson(std::string& out, const nlohmann::json& value, const WriteOptions& options) {
  AppendAny(out, value, options);
}
void AppendJson(std::string& out, const nlohmann::ordered_json& value, const WriteOptions& options) {
  AppendAny(out, value, options);
}

bool AppendCompactPlainObject(std::string& out, std::string_view text) {
  const size_t n = text.size();
  size_t i = 0;
  // The text is copied in runs between white space: most records have none, and go in one piece.
  const size_t mark = out.size();
  size_t run = 0;
  auto space = [&] {
    if (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
      out.append(text.data() + run, i - run);
      while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
      run = i;
    }
  };
  auto fail = [&] {
    out.resize(mark);
    return false;
  };
  auto digit = [&](size_t at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
  // A text of bytes the writer copies (kSafe): what it holds, quotes excluded.
  auto plain = [&](std::string_view& inside) {
    if (i >= n || text[i] != '"') return false;
    size_t j = i + 1;
    while (j < n && kByteClass[static_cast<unsigned char>(text[j])] == kSafe) ++j;
    if (j >= n || text[j] != '"') return false;
    inside = text.substr(i + 1, j - i - 1);
    i = j + 1;
    return true;
  };
  space();
  if (i >= n || text[i] != '{') return fail();
  ++i;
  space();
  if (i < n && text[i] == '}') {
    ++i;
  } else {
    std::string_view previous;
    for (bool first = true;; first = false) {
      std::string_view key;
      if (!plain(key) || (!first && !(previous < key))) return fail();
      previous = key;
      space();
      if (i >= n || text[i] != ':') return fail();
      ++i;
      space();
      if (i >= n) return fail();
      if (text[i] == '"') {
        std::string_view value;
        if (!plain(value)) return fail();
      } else if (text[i] == '-' || digit(i)) {
        // Held exactly as a 64-bit integer and written with the same digits; "-0" reads as a double.
        const bool negative = text[i] == '-';
        if (negative) ++i;
        const size_t digits = i;
        if (!digit(i) || (text[i] == '0' && (negative || digit(i + 1)))) return fail();
        while (digit(i)) ++i;
        if (i - digits > 18 || (i < n && (text[i] == '.' || text[i] == 'e' || text[i] == 'E'))) return fail();
      } else if (text.substr(i, 4) == "true" || text.substr(i, 4) == "null") {
        i += 4;
      } else if (text.substr(i, 5) == "false") {
        i += 5;
      } else {
        return fail();
      }
      space();
      if (i < n && text[i] == ',') {
        ++i;
        space();
        continue;
      }
      if (i < n && text[i] == '}') {
        ++i;
        break;
      }
      return fail();
    }
  }
  out.append(text.data() + run, i - run);
  run = i;
  space();
  return i == n ? true : fail();
}

std::string MarshalIndent(const nlohmann::json& value) { return MarshalAny(value, kIndented); }
std::string MarshalIndent(const nlohmann::ordered_json& value) { return MarshalAny(value, kIndented); }

}  // namespace vellora::jsonx
