#include "jsonx/direct_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/bigint.h"
#include "base/unicode.h"

namespace vellora::jsonx {
namespace {

using Json = nlohmann::json;

// Bytes that end the plain run of a text: the quote, the backslash, control characters and
// every byte outside ASCII (those need a UTF-8 check).
constexpr std::array<bool, 256> MakeDirectStops() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}
constexpr std::array<bool, 256> kDirectStop = MakeDirectStops();

bool IsDirectSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDirectDigit(char c) { return c >= '0' && c <= '9'; }

class DirectParser {
 public:
  DirectParser(std::string_view s, std::span<const std::string_view> left_out) : s_(s), left_out_(left_out) {}

  bool Run(Json& out) {
    SkipSpace();
    if (!Value(&out, 0)) return false;
    SkipSpace();
    return i_ == s_.size();
  }

 private:
  void SkipSpace() {
    while (i_ < s_.size() && IsDirectSpace(s_[i_])) ++i_;
  }
  bool At(char c) const { return i_ < s_.size() && s_[i_] == c; }

  // Each reads the value at i_ into `out`; with a null `out` it reads and declines the same text,
  // keeping nothing (a member left out).
  bool Value(Json* out, size_t depth);
  bool Object(Json* out, size_t depth);
  bool Array(Json* out, size_t depth);
  bool String(std::string* out);
  bool Number(Json& out);
  bool LeftOut(std::string_view key) const {
    return std::find(left_out_.begin(), left_out_.end(), key) != left_out_.end();
  }
  bool Literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  std::string_view s_;
  std::span<const std::string_view> left_out_;
  size_t i_ = 0;
};

bool DirectParser::Value(Json* out, size_t depth) {
  if (i_ >= s_.size()) return false;
  switch (s_[i_]) {
    case '{':
      return Object(out, depth + 1);
    case '[':
      return Array(out, depth + 1);
    case '"': {
      if (out == nullptr) return String(nullptr);
      std::string text;
      if (!String(&text)) return false;
      *out = std::move(text);
      return true;
    }
    case 't':
      if (out != nullptr) *out = true;
      return Literal("true");
    case 'f':
      if (out != nullptr) *out = false;
      return Literal("false");
    case 'n':
      if (out != nullptr) *out = nullptr;
      return Literal("null");
    default: {
      Json unkept;  // a number beyond a double's range is declined whether kept or not
      return Number(out != nullptr ? *out : unkept);
    }
  }
}

bool DirectParser::Object(Json* out, size_t depth) {
  if (depth > kDirectMaxDepth) return false;
  Json::object_t* members = nullptr;
  if (out != nullptr) {
    *out = Json::object();
    members = out->get_ptr<Json::object_t*>();
  }
  ++i_;
  SkipSpace();
  if (At('}')) {
    ++i_;
    return true;
  }
  for (;;) {
    if (!At('"')) return false;
    std::string key;
    if (!String(members != nullptr ? &key : nullptr)) return false;
    SkipSpace();
    if (!At(':')) return false;
    ++i_;
    SkipSpace();
    // A repeated key keeps its last value, as the library's reader does. A member left out is
    // read all the same, so that the text is declined wherever a kept one would be.
    Json* member = nullptr;
    if (members != nullptr && !(depth == 1 && LeftOut(key))) member = &(*members)[std::move(key)];
    if (!Value(member, depth)) return false;
    SkipSpace();
    if (At(',')) {
      ++i_;
      SkipSpace();
      continue;
    }
    if (!At('}')) return false;
    ++i_;
    return true;
  }
}

bool DirectParser::Array(Json* out, size_t depth) {
  if (depth > kDirectMaxDepth) return false;
  Json::array_t* items = nullptr;
  if (out != nullptr) {
    *out = Json::array();
    items = out->get_ptr<Json::array_t*>();
  }
  ++i_;
  SkipSpace();
  if (At(']')) {
    ++i_;
    return true;
  }
  for (;;) {
    Json* item = nullptr;
    if (items != nullptr) item = &items->emplace_back();
    if (!Value(item, depth)) return false;
    SkipSpace();
    if (At(',')) {
      ++i_;
      SkipSpace();
      continue;
    }
    if (!At(']')) return false;
    ++i_;
    return true;
  }
}

bool DirectParser::String(std::string* out) {
  const size_t end = ReadDirectText(s_, i_, out);
  if (end == std::string_view::npos) return false;
  i_ = end;
  return true;
}

bool DirectParser::Number(Json& out) {
  const size_t start = i_;
  bool integer = false;
  const size_t j = NumberTokenEnd(s_, start, &integer);
  if (j == std::string_view::npos) return false;
  const bool negative = s_[start] == '-';
  i_ = j;
  std::string_view token = s_.substr(start, j - start);
  if (integer) {
    // Exact 64-bit integers, as the library holds them: unsigned unless written with a minus.
    std::uint64_t magnitude = 0;
    bool fits = true;
    for (size_t k = negative ? start + 1 : start; k < j && fits; ++k) {
      auto digit = static_cast<std::uint64_t>(s_[k] - '0');
      if (magnitude > (UINT64_MAX - digit) / 10) fits = false;
      magnitude = magnitude * 10 + digit;
    }
    if (fits && !negative) {
      out = magnitude;
      return true;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (fits && magnitude <= kMinMagnitude) {
      if (magnitude == 0) {
        out = -0.0;  // "-0" reads as the double -0, as the general reader has it
      } else {
        out = magnitude == kMinMagnitude ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
      }
      return true;
    }
  }
  std::string terminated(token);
  double value = std::strtod(terminated.c_str(), nullptr);
  // The general path words the error, after checking the rest of the text.
  if (!std::isfinite(value)) return false;
  if (integer) {
    // Beyond 64 bits an integer keeps its digits.
    out = Json::binary(Json::binary_t::container_type(token.begin(), token.end()), base::kBigIntegerSubtype);
  } else {
    out = value;
  }
  return true;
}

// Appends the escape at s[i] to `out` and returns the offset past it; npos for an escape the
// reader does not know. An escaped surrogate that is not part of a pair reads as U+FFFD.
size_t AppendEscape(std::string_view s, size_t i, std::string* out) {
  if (i + 1 >= s.size()) return std::string_view::npos;
  static constexpr std::string_view kFrom = "\"\\/bfnrt";
  static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
  char c = s[i + 1];
  if (size_t k = kFrom.find(c); k != std::string_view::npos) {
    if (out != nullptr) out->push_back(kTo[k]);
    return i + 2;
  }
  int unit = EscapedUnit(s, i);
  if (unit < 0) return std::string_view::npos;
  i += 6;
  char32_t rune = static_cast<char32_t>(unit);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    int low = EscapedUnit(s, i);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      rune = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
      i += 6;
    }
  }
  if (out != nullptr) base::AppendRune(*out, rune);  // a lone surrogate appends U+FFFD
  return i;
}

}  // namespace

// Long texts (padding, encoded files) dominate reading time, so eight bytes are judged at once: a word's high
// bits flag a byte that is the quote or the backslash (subtracting one from a zero byte borrows into its high
// bit), below 0x20, or outside ASCII. A borrow can only flag a byte after a byte already flagged, so the word
// is flagged exactly when it holds a stop; the byte loop then finds which.
size_t PlainRunEnd(std::string_view s, size_t j) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const char* p = s.data();
  const size_t n = s.size();
  while (j + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, p + j, sizeof w);
    const uint64_t quote = w ^ (kOnes * '"');
    const uint64_t backslash = w ^ (kOnes * '\\');
    if ((((quote - kOnes) | (backslash - kOnes) | (w - kOnes * 0x20) | w) & kHigh) != 0) break;
    j += 8;
  }
  while (j < n && !kDirectStop[static_cast<unsigned char>(p[j])]) ++j;
  return j;
}

size_t ReadDirectText(std::string_view s, size_t i, std::string* out) {
  const size_t n = s.size();
  size_t j = PlainRunEnd(s, ++i);
  if (j < n && s[j] == '"') {  // the common case: plain ASCII
    if (out != nullptr) out->append(s.data() + i, j - i);
    return j + 1;
  }
  size_t run = i;  // start of the text not yet appended
  for (;;) {
    while (j < n && s[j] != '"' && s[j] != '\\' && static_cast<unsigned char>(s[j]) >= 0x20) ++j;
    if (j >= n || static_cast<unsigned char>(s[j]) < 0x20) return std::string_view::npos;
    if (out != nullptr) AppendValidUtf8(*out, s.substr(run, j - run));
    if (s[j] == '"') return j + 1;
    j = run = AppendEscape(s, j, out);
    if (j == std::string_view::npos) return j;
  }
}

size_t NumberTokenEnd(std::string_view s, size_t i, bool* integer) {
  const size_t n = s.size();
  size_t j = i;
  if (j < n && s[j] == '-') ++j;
  if (j >= n || !IsDirectDigit(s[j])) return std::string_view::npos;
  if (s[j] == '0') {
    ++j;
  } else {
    while (j < n && IsDirectDigit(s[j])) ++j;
  }
  const size_t integer_end = j;
  if (j < n && s[j] == '.') {
    ++j;
    if (j >= n || !IsDirectDigit(s[j])) return std::string_view::npos;
    while (j < n && IsDirectDigit(s[j])) ++j;
  }
  if (j < n && (s[j] == 'e' || s[j] == 'E')) {
    ++j;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    if (j >= n || !IsDirectDigit(s[j])) return std::string_view::npos;
    while (j < n && IsDirectDigit(s[j])) ++j;
  }
  *integer = integer_end == j;
  return j;
}

void AppendValidUtf8(std::string& out, std::string_view raw) {
  if (base::ValidUTF8(raw)) {
    out.append(raw);
    return;
  }
  while (!raw.empty()) {
    base::DecodedRune r = base::DecodeRune(raw);
    if (r.rune == base::kRuneError && r.size == 1) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(raw.substr(0, r.size));
    }
    raw.remove_prefix(r.size);
  }
}

int EscapedUnit(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int d = base::HexValue(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool ReadDirect(std::string_view text, Json& out, std::span<const std::string_view> left_out) {
  return DirectParser(text, left_out).Run(out);
}

}  // namespace vellora::jsonx
