/*
 * Turns nlohmann values, sorted or ordered, into JSON text for streams, files and strings. The
 * functions that take values are thin overloads over templates that end in AppendAny, where a
 * Writer walks the value with its own stack of frames and appends to a std::string or to a
 * BufferedOut in front of a sink. Targets that cannot be taken back, a stream or a file rewritten
 * in place, go through CheckWritable first, which must refuse the same values as the Writer.
 * AppendCompactPlainObject stands apart: it scans a text and copies it without building a value,
 * giving up on input outside its narrow form.
 */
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
#include "jsonx/write_pieces.h"

namespace vellora::jsonx {
namespace {

using detail::AppendDouble;
using detail::AppendInteger;
using detail::AppendString;
using detail::BufferedOut;
using detail::CheckFinite;

// Writes values with an explicit stack rather than recursion, so that no depth of nesting can
// exhaust the call stack.
template <class J, class Out>
class Writer {
 public:
  // Keeps references to both arguments, so they must outlive the Writer; AppendAny uses it as a
  // temporary within one statement.
  Writer(Out& out, const WriteOptions& o) : out_(out), o_(o) {}

  // A scalar or empty root is finished by Open alone: the stack stays empty and the loop does not
  // run. Otherwise each turn either closes the top container or writes one child of it. For
  // {"a":[1]} the turns write "a":[ then 1 then ] then }.
  void Write(const J& root) {
    Open(root);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.is_object ? f.oit == f.oend : f.ait == f.aend) {
        bool is_object = f.is_object;
        // Popped before Newline, so that the closing bracket lines up with the parent's level: for
        // {"a":1} at indent 2 the member gets two spaces at stack size 1, the brace none at size
        // 0.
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
        // Advanced before Open, which may push a frame; once the child is finished, the loop
        // resumes at the next member.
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
  // One open container and the place reached in it. Only the iterator pair that is_object selects
  // is set, and only that pair is compared. The iterators point into the value being written,
  // which must not change until Write returns.
  struct Frame {
    bool is_object = false;
    bool first = true;
    typename Object::const_iterator oit{}, oend{};
    typename Array::const_iterator ait{}, aend{};
  };

  // Indent 0 is not the compact form: it still breaks lines, with no spaces. The level of the
  // surrounding document is added, so a member at stack size 1 with options depth 1 and indent 2
  // gets (1 + 1) * 2 = 4 spaces.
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
        // Integers beyond 64 bits are held as binary values that IsBigInteger recognises, and go
        // out without quotes.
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
  // Pointers into `root` take the place of recursion, so deep nesting costs heap rather than call
  // stack.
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
  // BufferedOut's destructor does not flush, so without this call the last piece, up to 64 KiB,
  // would be lost. When AppendAny throws, the sink has only the pieces already sent.
  out.Flush();
}

template <class J>
void PrintAny(std::ostream& os, const J& value, const WriteOptions& options) {
  CheckWritable(value);
  StreamAny(
      [&os](std::string_view piece) { os.write(piece.data(), static_cast<std::streamsize>(piece.size())); },
      value, options);
}

// The bits for a file that does not exist yet; whether a replaced file's bits win is settled
// apart, by `keep` in WriteFileAny.
mode_t NewFileMode(FileMode mode) {
  return mode == FileMode::kOwnerOnly || mode == FileMode::kKeepExistingOwnerOnly ? 0600 : 0644;
}

template <class J>
void WriteFileAny(const std::string& path, const J& value, const FileOptions& options) {
  auto produce = [&](const base::ContentSink& sink) { StreamAny(sink, value, options.form); };
  if (!options.atomic) {
    CheckWritable(value);  // a file written in place must not be left half written
    base::WriteFile(path, produce, NewFileMode(options.mode), false);
    return;
  }
  // This path has no CheckWritable pass: a value that cannot be written throws out of `produce`,
  // while the text is still going to the temporary file.
  bool keep = options.mode == FileMode::kKeepExisting || options.mode == FileMode::kKeepExistingOwnerOnly;
  base::WriteFileAtomic(path, produce, NewFileMode(options.mode), keep, options.temp_pattern,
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
    // The newline and indentation of a child's line, one level below `depth`; 0 in the compact
    // form.
    size_t line = indent >= 0 ? 1 + (depth + 1) * static_cast<size_t>(indent) : 0;
    switch (v->type()) {
      case nlohmann::detail::value_t::object:
        total += 2 + line;
        for (const auto& [key, child] : v->template get_ref<const typename J::object_t&>()) {
          // The 5 covers two quotes, colon, space and comma; an eighth of the length is room for
          // escapes. {"a":1} at indent 2 counts 16 + (2 + 3) + (1 + 0 + 5 + 3) + 24 = 54 for a
          // text of 12 bytes.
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
        // Enough for true, false, null and 64-bit integers (at most 20 characters). A longer big
        // integer only makes the string grow later.
        total += 24;
    }
  }
  return total;
}

template <class J>
std::string MarshalAny(const J& value, const WriteOptions& options) {
  std::string out;
  // A scalar needs no walk; a long text at the root outgrows the 32 bytes and the string grows by
  // itself.
  out.reserve(value.is_structured() ? EstimateSize(value, options.indent) : 32);
  AppendAny(out, value, options);
  return out;
}

}  // namespace

// Key order is simply the order in which each value type iterates: sorted for json, insertion
// order for ordered_json. Nothing here sorts.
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
// The text goes straight into `out` with no rollback: for [1,NaN] the error leaves "[1," appended.
void AppendJson(std::string& out, const nlohmann::json& value, const WriteOptions& options) {
  AppendAny(out, value, options);
}
void AppendJson(std::string& out, const nlohmann::ordered_json& value, const WriteOptions& options) {
  AppendAny(out, value, options);
}

void AppendText(std::string& out, std::string_view text, bool escape_html) {
  AppendString(out, text, escape_html);
}

// One pass with `i` as the cursor; `run` marks the first byte not yet copied. For {"a": 1, "b":2}
// the space after the colon sends out {"a": and the one after the comma sends 1, while the end
// sends "b":2} in one piece.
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
  // Cuts off the runs already appended, so a late refusal leaves the caller's text at its old
  // length.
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
    // The scan also stops at a backslash, '<' or a byte outside ASCII; anything but a closing
    // quote there refuses the text.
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
      // Strict order rules out repeated keys and matches the sorted map's order, so copying gives
      // what parsing and writing would.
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
        // A zero may only stand alone: "0" passes, while "-0", "-05" and "01" are refused, as is a
        // '-' without a digit.
        if (!digit(i) || (text[i] == '0' && (negative || digit(i + 1)))) return fail();
        while (digit(i)) ++i;
        // Any 18 digits fit in int64_t, whose largest value has 19, so no overflow test is needed.
        // A fraction or exponent makes a double, which may be written otherwise: 1.50 comes out as
        // 1.5.
        if (i - digits > 18 || (i < n && (text[i] == '.' || text[i] == 'e' || text[i] == 'E'))) return fail();
      } else if (text.substr(i, 4) == "true" || text.substr(i, 4) == "null") {
        // What follows the word is judged below: "truex" fails there, as neither ',' nor '}' comes
        // next.
        i += 4;
      } else if (text.substr(i, 5) == "false") {
        i += 5;
      } else {
        return fail();
      }
      space();
      if (i < n && text[i] == ',') {
        ++i;
        // The next turn demands a key, so a comma just before the closing brace is refused.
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
  // Only white space may follow the closing brace; anything else takes back the whole object.
  return i == n ? true : fail();
}

// kIndented asks for the trailing newline, so the returned string ends in one.
std::string MarshalIndent(const nlohmann::json& value) { return MarshalAny(value, kIndented); }
std::string MarshalIndent(const nlohmann::ordered_json& value) { return MarshalAny(value, kIndented); }

}  // namespace vellora::jsonx
