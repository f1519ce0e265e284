/*
 * Turns UTF-8 bytes into runes and builds the text helpers on that one decoder. DecodeRune reports
 * a rune and its byte length, and the callers advance by that length, which is at least 1 on
 * non-empty input, so their loops end. Case changes run through MapRunes, which decodes, maps and
 * re-encodes with AppendRune. Runes beyond ASCII are classified or mapped by binary search in
 * constant range tables, apart from white space, which is a fixed list. There is no mutable shared
 * state and no required call order.
 */
#include "base/unicode.h"

#include <algorithm>
#include <cstdint>

namespace vellora::base {
namespace {

// Both ends are inclusive here and in CaseRange.
struct RuneRange {
  char32_t lo, hi;
};

// Runes lo..hi (every other one when `alternate`) map to rune + delta.
struct CaseRange {
  char32_t lo, hi;
  int32_t delta;
  bool alternate;
};

#include "base/unicode_tables.inc"

// The table must be sorted by `lo` with no overlaps. The search finds the first range starting
// after `r`, so the one before it is the only candidate, and `hi` then decides. A rune in a gap or
// below the first range gives nullptr.
template <class Range, std::size_t N>
const Range* FindRange(const Range (&table)[N], char32_t r) {
  const Range* it = std::upper_bound(std::begin(table), std::end(table), r,
                                     [](char32_t value, const Range& range) { return value < range.lo; });
  if (it == std::begin(table)) return nullptr;
  --it;
  return r <= it->hi ? it : nullptr;
}

template <std::size_t N>
char32_t MapRune(const CaseRange (&table)[N], char32_t r) {
  const CaseRange* range = FindRange(table, r);
  // With `lo` 0x100, `delta` 1 and `alternate` set, 0x100 maps to 0x101, while 0x101 is at an odd
  // distance and stays as it is.
  if (range == nullptr || (range->alternate && (r - range->lo) % 2 != 0)) return r;
  return static_cast<char32_t>(static_cast<int32_t>(r) + range->delta);
}

bool IsContinuation(unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
  return b >= lo && b <= hi;
}

// Applies `map` to every rune; malformed bytes go through it as U+FFFD.
template <class Map>
std::string MapRunes(std::string_view s, Map map) {
  std::string out;
  // Only a first guess: a malformed byte grows to the three bytes of U+FFFD, so the output can be
  // longer than the input.
  out.reserve(s.size());
  while (!s.empty()) {
    auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) {
      // The cast loses nothing as long as `map` keeps ASCII within ASCII, as the three mappers
      // here do.
      out.push_back(static_cast<char>(map(c)));
      s.remove_prefix(1);
      continue;
    }
    DecodedRune d = DecodeRune(s);
    AppendRune(out, map(d.rune));
    s.remove_prefix(d.size);
  }
  return out;
}

char32_t ToLowerRune(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z' ? r + ('a' - 'A') : r;
  return MapRune(kLowerRanges, r);
}

char32_t ToUpperRune(char32_t r) {
  if (r < 0x80) return r >= 'a' && r <= 'z' ? r - ('a' - 'A') : r;
  return MapRune(kUpperRanges, r);
}

// The representative of the rune's simple case folding class (mostly the lower-case form).
char32_t SimpleFold(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z' ? r + ('a' - 'A') : r;
  return MapRune(kFoldRanges, r);
}

}  // namespace

DecodedRune DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  // A failed sequence consumes one byte, not its whole intended length, so decoding resumes at the
  // very next byte: a truncated E2 82 yields two U+FFFD.
  constexpr DecodedRune kBad{kRuneError, 1};
  std::size_t size;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  char32_t r;
  // C0 and C1 are left out because they could only encode values below 0x80, which must take one
  // byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    r = b0 & 0x0F;
    // E0 9F BF would give U+07FF, which fits in two bytes.
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return kBad;
  }
  // The length test must come first, since it also guards the read of s[1].
  if (s.size() < size || !IsContinuation(static_cast<unsigned char>(s[1]), lo, hi)) return kBad;
  for (std::size_t i = 1; i < size; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (!IsContinuation(b)) return kBad;
    // Each continuation byte adds six bits: C3 A9 starts with 0x03 and ends as 0xE9.
    r = (r << 6) | (b & 0x3F);
  }
  return {r, size};
}

void AppendRune(std::string& out, char32_t r) {
  // Replaced before the length is chosen, so the substitute is written as an ordinary three-byte
  // rune.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(DecodeRune(s).size);
    ++n;
  }
  return n;
}

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    // The size tells a malformed byte from a genuine U+FFFD, which is valid and takes three bytes.
    if (d.rune == kRuneError && d.size == 1) return false;
    s.remove_prefix(d.size);
  }
  return true;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  return FindRange(kPrintRanges, r) != nullptr;
}

bool IsLetter(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  return FindRange(kLetterRanges, r) != nullptr;
}

namespace {

// Tab to carriage return are contiguous. Bytes from 0x80 up fail both tests whether char is signed
// or not.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string TrimSpace(std::string_view s) { return std::string(TrimSpaceView(s)); }

// The result points into the caller's bytes and must not outlive them.
std::string_view TrimSpaceView(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    if (static_cast<unsigned char>(s[begin]) < 0x80) {
      if (!IsAsciiSpace(s[begin])) break;
      ++begin;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(begin));
    if (!IsSpace(d.rune)) break;
    begin += d.size;
  }
  // An ASCII byte is a rune of its own however the bytes before it decode, so trailing ASCII
  // spaces come off from the back, and an ASCII non-space ends the text; only a non-ASCII last
  // byte needs the forward decoding below.
  std::size_t end = s.size();
  while (end > begin && IsAsciiSpace(s[end - 1])) --end;
  // Text that is all space stops here as an empty view, and testing `end == begin` first keeps
  // s[end - 1] in bounds.
  if (end == begin || static_cast<unsigned char>(s[end - 1]) < 0x80) return s.substr(begin, end - begin);
  // Every boundary found decoding forwards is one that decoding backwards from the end also
  // finds, so the end of the last non-space rune is where the trim from the right stops.
  end = begin;
  // The last byte alone cannot decide: A0 ends both the space C2 A0 and the letter C3 A0. For "a",
  // C2 A0, space, `end` stays at 1 and "a" is returned.
  for (std::size_t pos = begin; pos < s.size();) {
    DecodedRune d = DecodeRune(s.substr(pos));
    pos += d.size;
    if (!IsSpace(d.rune)) end = pos;
  }
  return s.substr(begin, end - begin);
}

std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  bool in_field = false;
  for (std::size_t pos = 0; pos < s.size();) {
    DecodedRune d = DecodeRune(s.substr(pos));
    bool space = IsSpace(d.rune);
    // A field is emitted at the space that closes it, so runs of spaces add no empty fields; one
    // still open at the end of the text is added after the loop.
    if (space && in_field) fields.emplace_back(s.substr(start, pos - start));
    if (!space && !in_field) start = pos;
    in_field = !space;
    pos += d.size;
  }
  if (in_field) fields.emplace_back(s.substr(start));
  return fields;
}

std::string ToLower(std::string_view s) { return MapRunes(s, ToLowerRune); }

std::string ToUpper(std::string_view s) { return MapRunes(s, ToUpperRune); }

bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    DecodedRune ra = DecodeRune(a);
    DecodedRune rb = DecodeRune(b);
    if (ra.rune != rb.rune && SimpleFold(ra.rune) != SimpleFold(rb.rune)) return false;
    // Each side advances by its own size, because equal runes may differ in length: "k" is one
    // byte and U+212A three. Byte lengths therefore cannot be compared up front.
    a.remove_prefix(ra.size);
    b.remove_prefix(rb.size);
  }
  return a.empty() && b.empty();
}

std::string Fold(std::string_view s) { return MapRunes(s, SimpleFold); }

}  // namespace vellora::base
