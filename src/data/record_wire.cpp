#include "data/record_wire.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "jsonx/direct_reader.h"
#include "jsonx/text_bytes.h"
#include "jsonx/writer.h"

namespace vellora::data {
namespace {

constexpr size_t kNone = std::string_view::npos;

// The first byte at or after `j` that the writer does not copy as it is (with HTML escaping, as
// the request form is written): escaped bytes, and everything outside ASCII, which it must look at.
// Eight bytes at a time while none of them can be such a byte.
size_t CopiedRunEnd(std::string_view s, size_t j) {
  const char* p = s.data();
  const size_t n = s.size();
  while (j + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, p + j, sizeof w);
    if (jsonx::NeedsLook(w, true)) break;
    j += 8;
  }
  while (j < n && jsonx::IsCopiedByte(static_cast<unsigned char>(p[j]), true)) ++j;
  return j;
}

// Byte order, as the reader's map keeps keys; most keys of a record differ in their first byte.
bool KeyBefore(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Walks one value. With kEmit it writes the request form into `out`; without, it only checks.
template <bool kEmit>
class Walker {
 public:
  // Reusable: the buffers stay between values.
  size_t Run(std::string_view s, std::string* out) {
    s_ = s;
    out_ = out;
    i_ = 0;
    SkipSpace();
    return Value(0) ? i_ : kNone;
  }

 private:
  // A member of an object being written: its key and where its "key":value stands in `out`.
  struct Member {
    std::string_view key;
    size_t begin;
    size_t end;
  };

  void SkipSpace() {
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
  }
  bool At(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void Put(std::string_view bytes) {
    if constexpr (kEmit) out_->append(bytes);
  }
  void Put(char c) {
    if constexpr (kEmit) out_->push_back(c);
  }

  bool Value(size_t depth) {
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') return Object(depth + 1);
    if (c == '[') return Array(depth + 1);
    if (c == '"') return Text();
    for (std::string_view word : {"true", "false", "null"}) {
      if (c == word[0]) return Literal(word);
    }
    return Number();
  }

  // Writes the opening bracket at i_ and moves past it and the blank after it; true when the
  // closing one follows at once (written and passed too).
  bool OpenedEmpty(char open, char close) {
    Put(open);
    ++i_;
    SkipSpace();
    if (!At(close)) return false;
    Put(close);
    ++i_;
    return true;
  }

  bool Literal(std::string_view word) {
    if (s_.size() - i_ < word.size() || std::memcmp(s_.data() + i_, word.data(), word.size()) != 0)
      return false;
    Put(word);
    i_ += word.size();
    return true;
  }

  // The plain text whose quote is at i_: the offset of its closing quote when every byte between
  // is printable ASCII that the writer copies as it is; kNone otherwise. With `escapes`, \" and
  // \\ may come in it too: the writer writes them back the same.
  size_t PlainEnd(bool escapes = false) const {
    size_t k = i_ + 1;
    for (;;) {
      k = CopiedRunEnd(s_, k);
      if (k >= s_.size()) return kNone;
      if (s_[k] == '"') return k;
      if (!escapes || s_[k] != '\\' || k + 1 >= s_.size() || (s_[k + 1] != '"' && s_[k + 1] != '\\'))
        return kNone;
      k += 2;
    }
  }

  bool Text() {
    const size_t end = PlainEnd(true);
    if (end != kNone) {
      Put(std::string_view(s_.data() + i_, end + 1 - i_));
      i_ = end + 1;
      return true;
    }
    // Escapes, bytes outside ASCII or bytes the writer escapes: read as the reader reads the
    // text, then written as the writer writes it.
    std::string* decoded = nullptr;
    if constexpr (kEmit) {
      scratch_.clear();
      decoded = &scratch_;
    }
    const size_t next = jsonx::ReadDirectText(s_, i_, decoded);
    if (next == kNone) return false;
    if constexpr (kEmit) jsonx::AppendText(*out_, scratch_, true);
    i_ = next;
    return true;
  }

  bool Number() {
    bool integer = false;
    const size_t end = jsonx::NumberTokenEnd(s_, i_, &integer);
    if (end == kNone) return false;
    const std::string_view token(s_.data() + i_, end - i_);
    i_ = end;
    // An integer is written by its digits, as read; a long one is left to the general reader,
    // which knows where integers stop fitting.
    if (integer) {
      if (token.size() - (token[0] == '-') > 18) return false;
      Put(token);
      return true;
    }
    const double value = std::strtod(std::string(token).c_str(), nullptr);
    if (!std::isfinite(value)) return false;
    if constexpr (kEmit) jsonx::AppendJson(*out_, nlohmann::json(value));
    return true;
  }

  // After an element or a member: a "," is written and passed with the blank after it (kMore);
  // `close` is passed but not written (kClosed); anything else is a flaw.
  enum class After { kMore, kClosed, kFlaw };
  After Separator(char close) {
    SkipSpace();
    if (At(close)) {
      ++i_;
      return After::kClosed;
    }
    if (!At(',')) return After::kFlaw;
    Put(',');
    ++i_;
    SkipSpace();
    return After::kMore;
  }

  bool Array(size_t depth) {
    if (depth > kWireMaxDepth) return false;
    if (OpenedEmpty('[', ']')) return true;
    for (;;) {
      if (!Value(depth)) return false;
      const After after = Separator(']');
      if (after == After::kFlaw) return false;
      if (after == After::kClosed) break;
    }
    Put(']');
    return true;
  }

  bool Object(size_t depth) {
    if (depth > kWireMaxDepth) return false;
    if constexpr (kEmit) {
      if (members_.size() < depth) members_.resize(depth);
      members_[depth - 1].clear();
    }
    if (OpenedEmpty('{', '}')) return true;
    const size_t first = kEmit ? out_->size() : 0;
    bool sorted = true;
    for (;;) {
      if (!At('"')) return false;
      if constexpr (kEmit) {
        // Keys are sorted as the reader decodes them; only a key that is its own text is taken.
        const size_t end = PlainEnd();
        if (end == kNone) return false;
        const std::string_view key(s_.data() + i_ + 1, end - i_ - 1);
        std::vector<Member>& members = members_[depth - 1];
        if (!members.empty() && !KeyBefore(members.back().key, key)) sorted = false;
        members.push_back({key, out_->size(), 0});
        Put(std::string_view(s_.data() + i_, end + 1 - i_));
        i_ = end + 1;
      } else {
        i_ = jsonx::ReadDirectText(s_, i_, nullptr);
        if (i_ == kNone) return false;
      }
      SkipSpace();
      if (!At(':')) return false;
      Put(':');
      ++i_;
      SkipSpace();
      if (!Value(depth)) return false;
      if constexpr (kEmit) members_[depth - 1].back().end = out_->size();
      const After after = Separator('}');
      if (after == After::kFlaw) return false;
      if (after == After::kClosed) break;
    }
    if constexpr (kEmit) {
      if (!sorted && !Reorder(members_[depth - 1], first)) return false;
    }
    Put('}');
    return true;
  }

  // Lays the members written from `first` on out in ascending key order; false for a key given
  // twice, whose value the general reader settles.
  bool Reorder(std::vector<Member>& members, size_t first) {
    const auto before = [](const Member& a, const Member& b) { return KeyBefore(a.key, b.key); };
    // Records have a handful of members: sorting them in place spares the library's buffer.
    if (members.size() <= 32) {
      for (size_t k = 1; k < members.size(); ++k) {
        for (size_t j = k; j > 0 && before(members[j], members[j - 1]); --j)
          std::swap(members[j], members[j - 1]);
      }
    } else {
      std::sort(members.begin(), members.end(), before);
    }
    for (size_t k = 1; k < members.size(); ++k) {
      if (members[k].key == members[k - 1].key) return false;
    }
    reorder_.assign(*out_, first, std::string::npos);
    out_->resize(first);
    for (size_t k = 0; k < members.size(); ++k) {
      if (k > 0) out_->push_back(',');
      out_->append(reorder_, members[k].begin - first, members[k].end - members[k].begin);
    }
    return true;
  }

  std::string_view s_;
  std::string* out_ = nullptr;
  size_t i_ = 0;
  std::string scratch_;
  std::string reorder_;
  std::vector<std::vector<Member>> members_;  // one list per open object, by depth
};

}  // namespace

size_t AppendWireValue(std::string& out, std::string_view text) {
  const size_t mark = out.size();
  thread_local Walker<true> walker;
  const size_t end = walker.Run(text, &out);
  if (end == kNone) out.resize(mark);
  return end;
}

size_t CheckWireValue(std::string_view text) {
  thread_local Walker<false> walker;
  return walker.Run(text, nullptr);
}

}  // namespace vellora::data
