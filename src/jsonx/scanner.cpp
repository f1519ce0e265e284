/*
 * Checks JSON text against the grammar in one pass and, when given an output, copies each token
 * into a new layout. Run is a state machine that skips white space, looks at one byte and hands
 * values and keys to Value, String, Number or Literal, which move the shared offset past what they
 * accept. A stack of open containers tells it which separators and closing brackets may follow,
 * and its size gives the indentation. The first failure sets the error text and ends the scan.
 */
#include "jsonx/scanner.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <vector>

#include "base/ascii.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "jsonx/writer.h"

namespace vellora::jsonx {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes that end the plain run of a text: the quote, the backslash and control characters.
constexpr std::array<bool, 256> MakeStringStops() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}
// Index it with an unsigned char, as a plain char from 0x80 up may be negative. Such bytes are not
// stops, so String passes them without checking that they form UTF-8.
constexpr std::array<bool, 256> kStringStop = MakeStringStops();

// The byte as the errors name it: the byte taken as a code point, quoted as base::Quote quotes
// it, between single quotes.
std::string QuoteChar(unsigned char c) {
  // Between single quotes it is the single quote that needs a backslash and the double quote that
  // does not, the reverse of the double-quoted form cut open below.
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string rune;
  base::AppendRune(rune, c);
  std::string q = base::Quote(rune);
  return "'" + q.substr(1, q.size() - 2) + "'";
}

// Good for one Run, since the offset and stack are not reset. It keeps only a view of the text,
// which must outlive it; a null `out` means check without writing.
class Scanner {
 public:
  Scanner(std::string_view s, int indent, std::string* out, size_t max_depth = kMaxScanDepth)
      : s_(s), indent_(indent), out_(out), max_depth_(max_depth) {}

  bool Run();
  const std::string& error() const { return error_; }
  // Makes Run stop after the first value, leaving what follows it unread.
  void StopAfterFirstValue() { first_only_ = true; }
  size_t offset() const { return i_; }

 private:
  // The two "first" states accept a closing bracket and the plain ones do not. A comma leads to
  // kValue or kKey, so "[]" passes and "[1,]" fails at the bracket.
  enum State { kValue, kFirstValueOrClose, kFirstKeyOrClose, kKey, kColon, kAfterValue };

  // `at` must be inside the text, as the byte there is quoted; running off the end goes to Eof or
  // EofInToken. All three return false so that callers can return the call itself.
  bool Fail(size_t at, std::string_view context) {
    error_ = fmt::format("invalid character {} {}", QuoteChar(static_cast<unsigned char>(s_[at])), context);
    return false;
  }
  bool Eof() {
    error_ = "unexpected end of JSON input";
    return false;
  }
  // The end of the text inside a number, a literal or an escape is reported as a blank found there.
  bool EofInToken(std::string_view context) {
    error_ = fmt::format("invalid character ' ' {}", context);
    return false;
  }
  void Emit(size_t from, size_t to) {
    if (out_ != nullptr) out_->append(s_.data() + from, to - from);
  }
  void Emit(char c) {
    if (out_ != nullptr) out_->push_back(c);
  }
  // The width comes from the containers open now: two of them at indent 2 give 4 spaces.
  void Newline() {
    if (out_ == nullptr || indent_ <= 0) return;
    out_->push_back('\n');
    out_->append(stack_.size() * static_cast<size_t>(indent_), ' ');
  }
  // Every token but a closing bracket starts the first line of a container just opened.
  void BeforeToken() {
    if (need_indent_) {
      need_indent_ = false;
      Newline();
    }
  }
  // The level is pushed before it is checked, so a limit of 1 takes "[1]" and refuses "[[1]]" at
  // the second bracket. The line break is only noted here, because the container may turn out
  // empty.
  bool Open(char c, bool is_object) {
    stack_.push_back(is_object);
    if (stack_.size() > max_depth_) return Fail(i_, "exceeded max depth");
    Emit(c);
    need_indent_ = true;
    ++i_;
    return true;
  }
  void Close(char c) {
    // Popped before Newline so that the bracket lines up with the line that opened it. A still
    // pending indent means nothing was put inside, and the pair stays together as "[]".
    stack_.pop_back();
    if (need_indent_) {
      need_indent_ = false;
    } else {
      Newline();
    }
    Emit(c);
    ++i_;
  }
  // Expects the offset on the value's first byte. For a container it consumes only the opening
  // bracket and sets `container`; Run handles the contents.
  bool Value(bool& container);
  bool String();
  bool Number();
  bool Literal(std::string_view word);

  std::string_view s_;
  int indent_;
  std::string* out_;
  size_t max_depth_;
  std::string error_;
  size_t i_ = 0;
  bool need_indent_ = false;
  bool first_only_ = false;
  std::vector<bool> stack_;  // true for an object
};

bool Scanner::Run() {
  const size_t n = s_.size();
  State state = kValue;
  for (;;) {
    // Tested before white space is skipped: a text that ends right after its value would otherwise
    // be reported as cut short, and FirstValueEnd needs the offset directly behind the value.
    if (state == kAfterValue && stack_.empty()) {
      if (first_only_) return true;
      break;
    }
    while (i_ < n && IsSpace(s_[i_])) ++i_;
    if (i_ >= n) return Eof();
    char c = s_[i_];
    switch (state) {
      case kFirstValueOrClose:
        if (c == ']') {
          Close(c);
          state = kAfterValue;
          break;
        }
        [[fallthrough]];
      case kValue: {
        BeforeToken();
        bool container = false;
        if (!Value(container)) return false;
        if (container) {
          // `c` still holds the opening bracket, though Value has moved the offset past it.
          state = c == '{' ? kFirstKeyOrClose : kFirstValueOrClose;
        } else {
          state = kAfterValue;
        }
        break;
      }
      case kFirstKeyOrClose:
        if (c == '}') {
          Close(c);
          state = kAfterValue;
          break;
        }
        [[fallthrough]];
      case kKey:
        if (c != '"') return Fail(i_, "looking for beginning of object key string");
        BeforeToken();
        if (!String()) return false;
        state = kColon;
        break;
      case kColon:
        if (c != ':') return Fail(i_, "after object key");
        Emit(':');
        if (indent_ > 0) Emit(' ');
        ++i_;
        state = kValue;
        break;
      case kAfterValue:
        // The stack cannot be empty here, as the top of the loop has already left in that case.
        if (stack_.back()) {
          if (c == ',') {
            state = kKey;
          } else if (c == '}') {
            Close(c);
            // The state stays kAfterValue, since the closed container is itself a finished value
            // of its parent.
            break;
          } else {
            return Fail(i_, "after object key:value pair");
          }
        } else {
          if (c == ',') {
            state = kValue;
          } else if (c == ']') {
            Close(c);
            break;
          } else {
            return Fail(i_, "after array element");
          }
        }
        Emit(',');
        Newline();
        ++i_;
        break;
    }
  }
  size_t tail = i_;
  while (i_ < n && IsSpace(s_[i_])) ++i_;
  if (i_ < n) return Fail(i_, "after top-level value");
  // Keeps the white space behind the value, which begins at `tail`, only when indenting.
  if (indent_ > 0) Emit(tail, n);
  return true;
}

bool Scanner::Value(bool& container) {
  char c = s_[i_];
  switch (c) {
    case '{':
      container = true;
      return Open(c, true);
    case '[':
      container = true;
      return Open(c, false);
    case '"':
      return String();
    case 't':
      return Literal("true");
    case 'f':
      return Literal("false");
    case 'n':
      return Literal("null");
    default:
      if (c == '-' || IsDigit(c)) return Number();
      return Fail(i_, "looking for beginning of value");
  }
}

bool Scanner::String() {
  const size_t n = s_.size();
  size_t j = i_ + 1;
  for (;;) {
    while (j < n && !kStringStop[static_cast<unsigned char>(s_[j])]) ++j;
    if (j >= n) return Eof();
    char c = s_[j];
    if (c == '"') break;
    // The table stops at quotes, backslashes and control characters, so what is left here is a raw
    // control character.
    if (c != '\\') return Fail(j, "in string literal");
    if (j + 1 >= n) return EofInToken("in string escape code");
    switch (s_[j + 1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        j += 2;
        break;
      case 'u':
        j += 2;
        // Checks for four hex digits only; surrogate halves are not paired, and the escape is
        // copied as written.
        for (int k = 0; k < 4; ++k, ++j) {
          if (j >= n) return EofInToken("in \\u hexadecimal character escape");
          if (base::HexValue(s_[j]) < 0) return Fail(j, "in \\u hexadecimal character escape");
        }
        break;
      default:
        return Fail(j + 1, "in string escape code");
    }
  }
  Emit(i_, j + 1);
  i_ = j + 1;
  return true;
}

bool Scanner::Number() {
  const size_t n = s_.size();
  size_t j = i_;
  if (s_[j] == '-') ++j;
  if (j >= n) return EofInToken("in numeric literal");
  // A leading zero stands alone: "01" ends the number after "0", and Run then refuses the "1" as a
  // byte after the value.
  if (s_[j] == '0') {
    ++j;
  } else if (IsDigit(s_[j])) {
    while (j < n && IsDigit(s_[j])) ++j;
  } else {
    return Fail(j, "in numeric literal");
  }
  if (j < n && s_[j] == '.') {
    ++j;
    if (j >= n) return EofInToken("after decimal point in numeric literal");
    if (!IsDigit(s_[j])) return Fail(j, "after decimal point in numeric literal");
    while (j < n && IsDigit(s_[j])) ++j;
  }
  if (j < n && (s_[j] == 'e' || s_[j] == 'E')) {
    ++j;
    if (j < n && (s_[j] == '+' || s_[j] == '-')) ++j;
    if (j >= n) return EofInToken("in exponent of numeric literal");
    if (!IsDigit(s_[j])) return Fail(j, "in exponent of numeric literal");
    while (j < n && IsDigit(s_[j])) ++j;
  }
  Emit(i_, j);
  i_ = j;
  return true;
}

bool Scanner::Literal(std::string_view word) {
  // Starts at 1 because Value has matched the first letter. "trux" fails with 'x' where 'e' was
  // expected; "tru" reports a blank there.
  for (size_t k = 1; k < word.size(); ++k) {
    if (i_ + k < s_.size() && s_[i_ + k] == word[k]) continue;
    std::string context = fmt::format("in literal {} (expecting '{}')", word, word[k]);
    return i_ + k >= s_.size() ? EofInToken(context) : Fail(i_ + k, context);
  }
  Emit(i_, i_ + word.size());
  i_ += word.size();
  return true;
}

}  // namespace

std::string CheckValid(std::string_view text, size_t max_depth) {
  Scanner s(text, 0, nullptr, max_depth);
  if (s.Run()) return "";
  return s.error();
}

size_t FirstValueEnd(std::string_view text, std::string* error) {
  Scanner s(text, 0, nullptr);
  // What follows is not looked at: "  12 x" gives 4, the offset after "12".
  s.StopAfterFirstValue();
  if (s.Run()) return s.offset();
  if (error != nullptr) *error = s.error();
  return std::string_view::npos;
}

bool Relayout(std::string_view text, int indent, std::string& out, std::string* error) {
  Scanner s(text, indent, &out);
  if (s.Run()) return true;
  if (error != nullptr) *error = s.error();
  return false;
}

std::string Reindent(std::string_view raw, int indent) {
  std::string out;
  out.reserve(raw.size() + raw.size() / 2 + 16);
  // Text that is not valid JSON comes back unchanged, and the part already laid out is dropped.
  // With indent 2, {"a":[]} becomes three lines, the middle one being "a": [] behind two spaces.
  if (!Relayout(raw, indent, out)) return std::string(raw);
  return out;
}

}  // namespace vellora::jsonx
