#include "secrets/patterns.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/unicode.h"
#include "secrets/names.h"

namespace vellora::secrets {
namespace {

constexpr std::string_view kSeparators[] = {":=", "=>", ":", "="};  // the longest first where one begins another
static_assert(std::ranges::all_of(kSeparators, [](std::string_view s) { return s.size() == 1 || s.size() == 2; }),
              "the scan compares a separator's two bytes at most");

// What the views write in a value's place: a value that is one was hidden already; what stands
// right after one is the rest of a value hidden in part.
constexpr std::string_view kMarkers[] = {"<redacted>", "[REDACTED]"};

constexpr size_t kNone = static_cast<size_t>(-1);

// The full-width colon and equals sign a text in Chinese separates a value with ("密码：v").
constexpr std::string_view kWideSeparators[] = {"\xEF\xBC\x9A", "\xEF\xBC\x9D"};
constexpr char kWideLead = '\xEF';

// Whether the three bytes at `k` of `text` spell a full-width or ideographic mark that ends a
// word: a wide separator, comma, semicolon, bracket, "!" or "?", or the ideographic space, comma
// and full stop.
bool WideMarkAt(std::string_view text, size_t k) {
  if (k + 3 > text.size()) return false;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[k + i]); };
  if (b(0) == 0xEF && b(1) == 0xBC) return std::string_view("\x9A\x9D\x8C\x9B\x88\x89\x81\x9F").find(text[k + 2]) != std::string_view::npos;
  return b(0) == 0xE3 && b(1) == 0x80 && b(2) <= 0x82;
}

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

// The text as its writer escaped it: each letter a JSON escape, an HTML character reference, the
// percent-encoding of a name's letter or separator, or a wide letter that folds to an ASCII one
// stands for is read as what it stands for, and every byte read remembers where its letter stands
// in the text as written. A text without such a letter (a query's "&" spells none) is read as it
// is, without a copy.
class Reading {
 public:
  explicit Reading(std::string_view raw) : raw_(raw) {
    // A JSON text held in another, or a reference spelt in a JSON text, is escaped once for each
    // level: each level is read in a pass of its own, up to a few (each pass costs the text once).
    std::string_view level = raw;
    for (int pass = 0; pass < kLevels && MayHoldEscapes(level); ++pass) {
      std::string read;
      std::vector<Anchor> anchors;
      if (!ReadLevel(level, pass, read, anchors)) break;
      read_ = std::move(read);
      levels_.push_back(std::move(anchors));
      hints_.push_back(0);
      level = read_;
    }
  }

  std::string_view text() const { return levels_.empty() ? raw_ : std::string_view(read_); }
  // Where the letter that read byte `k` (at most text().size()) belongs to begins as written.
  size_t Raw(size_t k) const {
    for (size_t level = levels_.size(); level-- > 0;) k = Below(level, k);
    return k;
  }
  // How read bytes [from, to) are written.
  std::string_view Spelling(size_t from, size_t to) const { return raw_.substr(Raw(from), Raw(to) - Raw(from)); }

 private:
  static constexpr int kLevels = 4;

  // Where a level's read bytes stand in the level below, kept only where that changes: from
  // read byte `read` on, a run of plain bytes that stand at `below` on, or the bytes of one letter
  // read from an escape that all stand at `below`. A text with few escapes costs few of these,
  // rather than a position for every byte it holds.
  struct Anchor {
    uint32_t read, below;
    bool plain;
  };

  // Where read byte `k` of level `level` stands in the level below. The scan asks mostly in order,
  // so the anchor found last, or one a few after it, is most often the one: searched only when not.
  size_t Below(size_t level, size_t k) const {
    const std::vector<Anchor>& anchors = levels_[level];
    const auto search = [&] {
      const auto after = std::upper_bound(anchors.begin(), anchors.end(), k,
                                          [](size_t at, const Anchor& a) { return at < a.read; });
      return static_cast<size_t>(after - anchors.begin()) - 1;  // the first anchor is at read byte 0
    };
    size_t at = hints_[level];
    if (anchors[at].read > k) {
      at = search();
    } else {
      for (int step = 0; step < 8 && at + 1 < anchors.size() && anchors[at + 1].read <= k; ++step) ++at;
      if (at + 1 < anchors.size() && anchors[at + 1].read <= k) at = search();
    }
    hints_[level] = at;
    const Anchor& a = anchors[at];
    return a.plain ? a.below + (k - a.read) : a.below;
  }

  // One level of escapes of `text` read into `read`, where each read byte's letter begins in
  // `text` in `anchors`; false when no letter was escaped. A quote escaped
  // at level `pass` (0 for the text as written) is written with 2^pass - 1 backslashes before it:
  // in an inner level a backslash before a quote escaped fewer times is no escape, for that quote
  // ends a string of an outer level (a JSON "C:\\" then its closing quote), which no inner
  // escape reaches into.
  bool ReadLevel(std::string_view text, int pass, std::string& read, std::vector<Anchor>& anchors) const {
    const bool inner = pass > 0;
    // The bytes an escape or a folded letter may begin with.
    static const std::array<bool, 256> kMayBegin = [] {
      std::array<bool, 256> begins{};
      for (int c : {int{'\\'}, int{'%'}, int{'&'}, 0xE2, 0xC5}) begins[static_cast<size_t>(c)] = true;
      return begins;
    }();
    std::string letter;
    size_t plain = 0;  // bytes before this are read (once a letter was read from an escape)
    bool any = false;
    size_t run_read = 0;  // the end of the run of backslashes last found to end in an escape
    for (size_t i = 0; i < text.size();) {
      while (i < text.size() && !kMayBegin[static_cast<unsigned char>(text[i])]) ++i;
      if (i >= text.size()) break;
      // In an inner level only a run of backslashes that ends in an escape says more when read
      // again: any other run reads the same at every level (the scan counts backslashes as
      // written), so it is passed over whole.
      if (inner && text[i] == '\\' && i >= run_read) {
        size_t run_end = i;
        while (run_end < text.size() && text[run_end] == '\\') ++run_end;
        if (run_end >= text.size() || std::string_view("\"'/nrtbfu").find(text[run_end]) == std::string_view::npos) {
          i = run_end;
          continue;
        }
        run_read = run_end;
      }
      letter.clear();
      size_t length = Decode(text, i, letter);
      if (length == 2 && inner && text[i] == '\\' && IsQuote(text[i + 1]) && !EscapedAt(i + 1, pass)) length = 0;
      if (length == 0) {
        ++i;
        continue;
      }
      if (!any) {
        read.reserve(text.size());
        any = true;
      }
      if (i > plain) anchors.push_back({static_cast<uint32_t>(read.size()), static_cast<uint32_t>(plain), true});
      read.append(text.substr(plain, i - plain));
      anchors.push_back({static_cast<uint32_t>(read.size()), static_cast<uint32_t>(i), false});
      read.append(letter);
      i += length;
      plain = i;
    }
    if (!any) return false;
    // The run after the last letter, empty perhaps: the end of the text read stands at its end.
    anchors.push_back({static_cast<uint32_t>(read.size()), static_cast<uint32_t>(plain), true});
    read.append(text.substr(plain));
    return true;
  }

  // Whether the quote at read byte `k` of the last level read may be escaped at level `pass`.
  bool EscapedAt(size_t k, int pass) const { return !levels_.empty() && Raw(k + 1) - Raw(k) == (size_t{1} << pass); }

  static bool MayHoldEscapes(std::string_view raw) {
    for (char c : {'\\', '%', '&'}) {
      if (std::memchr(raw.data(), c, raw.size()) != nullptr) return true;
    }
    return raw.find("\xE2\x84\xAA") != std::string_view::npos || raw.find("\xC5\xBF") != std::string_view::npos;
  }

  static int Hex(char c) { return base::HexValue(c); }

  // The four hexadecimal digits at raw[i..i+4): their value, or -1.
  static int32_t Hex4(std::string_view raw, size_t i) {
    if (i + 4 > raw.size()) return -1;
    int32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int d = Hex(raw[i + k]);
      if (d < 0) return -1;
      v = v << 4 | d;
    }
    return v;
  }

  // A letter a name or separator is made of, which the percent-encoding of a query may spell.
  // Its quotes too (a JSON text in a form's field: "%22token%22%3A%22v%22"), and the "/" and "@" that
  // hold an address's user information ("https%3A%2F%2Fu%3Ap%40host").
  static bool NameOrSeparatorByte(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '=' || c == ':' || c == '"' || c == '\'' || c == '/' || c == '@';
  }

  static size_t Backslash(std::string_view raw, size_t i, std::string& out) {
    if (i + 1 >= raw.size()) return 0;
    // The escapes of one letter, and what each stands for ("\\v" and "\\a" as the message door
    // itself writes those controls).
    static constexpr std::string_view kLetters = "\"'\\/nrtbfva", kMeanings = "\"'\\/\n\r\t\b\f\v\a";
    static const std::array<char, 256> kMeaningOf = [] {
      std::array<char, 256> meaning{};
      for (size_t k = 0; k < kLetters.size(); ++k) meaning[static_cast<unsigned char>(kLetters[k])] = kMeanings[k];
      return meaning;
    }();
    if (const char meaning = kMeaningOf[static_cast<unsigned char>(raw[i + 1])]; meaning != 0) {
      out.push_back(meaning);
      return 2;
    }
    // A control written as the message door writes it ("\\x1b").
    if (raw[i + 1] == 'x') {
      const int high = i + 3 < raw.size() ? Hex(raw[i + 2]) : -1, low = i + 3 < raw.size() ? Hex(raw[i + 3]) : -1;
      if (high < 0 || low < 0 || (high << 4 | low) >= 0x20) return 0;
      out.push_back(static_cast<char>(high << 4 | low));
      return 4;
    }
    if (raw[i + 1] != 'u') return 0;
    int32_t cp = Hex4(raw, i + 2);
    if (cp < 0 || (cp >= 0xDC00 && cp < 0xE000)) return 0;
    size_t length = 6;
    if (cp >= 0xD800 && cp < 0xDC00) {
      const int32_t low = raw.substr(i + 6, 2) == "\\u" ? Hex4(raw, i + 8) : -1;
      if (low < 0xDC00 || low >= 0xE000) return 0;  // half a pair stays as written
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      length = 12;
    }
    base::AppendRune(out, static_cast<char32_t>(cp));
    return length;
  }

  static size_t Reference(std::string_view raw, size_t i, std::string& out) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    if (i + 1 >= raw.size()) return 0;
    // A page dense with references names many letters the scan reads as they stand ("&eacute;"):
    // only a name that begins as one of these is compared whole.
    const char first = raw[i + 1];
    if (first != '#') {
      for (const auto& [name, c] : kNamed) {
        if (name[1] == first && raw.compare(i, name.size(), name) == 0) {
          out.push_back(c);
          return name.size();
        }
      }
      return 0;
    }
    size_t k = i + 2;
    const bool hex = k < raw.size() && (raw[k] == 'x' || raw[k] == 'X');
    if (hex) ++k;
    const size_t digits = k;
    uint32_t cp = 0;
    while (k < raw.size() && k - digits < 8) {
      const int d = hex ? Hex(raw[k]) : (raw[k] >= '0' && raw[k] <= '9' ? raw[k] - '0' : -1);
      if (d < 0) break;
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      ++k;
    }
    if (k == digits || k >= raw.size() || raw[k] != ';' || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
      return 0;
    base::AppendRune(out, static_cast<char32_t>(cp));
    return k + 1 - i;
  }

  // The letter spelt at raw[i] into `out`, and how many bytes spell it; 0 for a byte that stands
  // for itself.
  static size_t Decode(std::string_view raw, size_t i, std::string& out) {
    switch (raw[i]) {
      case '\\':
        return Backslash(raw, i, out);
      case '&':
        return Reference(raw, i, out);
      case '%': {
        if (i + 2 >= raw.size() || Hex(raw[i + 1]) < 0 || Hex(raw[i + 2]) < 0) return 0;
        const int c = Hex(raw[i + 1]) << 4 | Hex(raw[i + 2]);
        if (!NameOrSeparatorByte(c)) return 0;
        out.push_back(static_cast<char>(c));
        return 3;
      }
      case '\xE2':
        if (raw.substr(i, 3) != "\xE2\x84\xAA") return 0;  // the Kelvin sign folds to "k"
        out.push_back('k');
        return 3;
      case '\xC5':
        if (raw.substr(i, 2) != "\xC5\xBF") return 0;  // the long s folds to "s"
        out.push_back('s');
        return 2;
      default:
        return 0;
    }
  }

  std::string_view raw_;
  std::string read_;
  std::vector<std::vector<Anchor>> levels_;  // the levels read, the text as written first
  mutable std::vector<size_t> hints_;         // for each level, the anchor found last
};


// The longest label a PEM armour line holds ("ENCRYPTED PRIVATE KEY", "PGP PRIVATE KEY BLOCK").
constexpr size_t kLongestLabel = 40;

// Bytes that end a value written without quotes (besides blanks, line ends and quotes).
constexpr std::string_view kUnquotedEnds = "<>,;&)}]";

// What the scan stops at: the first byte of every separator, the "<" of an element, and the first
// letter of "Bearer" in either case.
struct StopTable {
  std::array<bool, 256> stop{};
  // Inside an object that is a credential's value its braces are stops too.
  explicit StopTable(bool braces = false) {
    stop['{'] = braces;
    stop['}'] = braces;
    for (std::string_view s : kSeparators) stop[static_cast<unsigned char>(s[0])] = true;
    stop['<'] = true;
    stop[static_cast<unsigned char>(kWideLead)] = true;
    const char b = SchemeWords().front()[0];
    stop[static_cast<unsigned char>(b)] = true;
    stop[static_cast<unsigned char>(b - 'a' + 'A')] = true;
  }
};

struct Span {
  size_t start, end;
};

// The union of two lists of spans, each in order.
std::vector<Span> Union(const std::vector<Span>& a, const std::vector<Span>& b) {
  if (b.empty()) return a;
  std::vector<Span> all;
  all.reserve(a.size() + b.size());
  std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all),
             [](const Span& x, const Span& y) { return x.start < y.start; });
  std::vector<Span> joined;
  for (const Span& s : all) {
    if (!joined.empty() && s.start < joined.back().end) {
      joined.back().end = std::max(joined.back().end, s.end);
    } else {
      joined.push_back(s);
    }
  }
  return joined;
}

// A word of name bytes folded as FoldedKeyName folds a name, held in place for the common lengths
// (the scan folds one at nearly every separator).
class FoldedWord {
 public:
  explicit FoldedWord(std::string_view word) {
    if (word.size() > kInPlace) {
      spill_ = FoldedKeyName(word);
      view_ = spill_;
      return;
    }
    size_t n = 0;
    for (char c : word) {
      if (c != '_' && c != '-' && c != '.') in_place_[n++] = base::AsciiLower(c);
    }
    view_ = std::string_view(in_place_.data(), n);
  }
  FoldedWord(const FoldedWord&) = delete;
  FoldedWord& operator=(const FoldedWord&) = delete;
  std::string_view view() const { return view_; }

 private:
  static constexpr size_t kInPlace = 64;
  std::array<char, kInPlace> in_place_;
  std::string spill_;
  std::string_view view_;
};

// The text a scan reads, counting each look at one of its bytes: the steps a test bounds per byte of
// every shape, so that the linear cost argued below is checked rather than trusted.
class CountedText : public std::string_view {
 public:
  CountedText(std::string_view text, uint64_t& steps) : std::string_view(text), steps_(&steps) {}
  char operator[](size_t k) const {
    ++*steps_;
    return std::string_view::operator[](k);
  }
  // A search that passes over `bytes` bytes at once (memchr).
  void Passed(size_t bytes) const { *steps_ += bytes; }

 private:
  uint64_t* steps_;
};

// One left-to-right pass over a reading. Each stop is told by the bytes around it, and what is
// read ahead of a stop (a value, a name after a separator, an element's closing tag, the end of
// an address) is either passed over with it or remembered, so no byte is read more than a few
// times whatever the text holds.
class Scan {
 public:
  Scan(const Reading& reading, std::string_view marker, Schemes schemes)
      : reading_(reading), r_(reading.text(), steps_), n_(r_.size()), marker_(marker), schemes_(schemes) {}

  // The bytes looked at so far.
  uint64_t steps() const { return steps_; }

  std::vector<Span> Run() {
    static const StopTable kStops, kStopsInObject(true);
    size_t i = 0;
    for (;;) {
      const size_t limit = element_ ? element_->start : n_;
      const std::array<bool, 256>& stops = object_depth_ > 0 ? kStopsInObject.stop : kStops.stop;
      while (i < limit && !stops[static_cast<unsigned char>(r_[i])]) ++i;
      if (i >= limit) {
        if (!element_) break;
        const Span content = *element_;
        element_.reset();
        if (!IsMarker(content.start, content.end)) Hide(content.start, content.end);
        i = std::max(i, content.end);
        continue;
      }
      i = At(i);
    }
    return late_.empty() ? std::move(spans_) : Union(spans_, late_);
  }

 private:
  // What the stop at `p` holds; answers where the scan goes on (after `p`).
  size_t At(size_t p) {
    const char c = r_[p];
    if (c == '<') return Element(p);
    if (c == '{' || c == '}') {
      object_depth_ += c == '{' ? 1 : -1;
      return p + 1;
    }
    if (c == kWideLead) {
      for (std::string_view s : kWideSeparators) {
        if (r_.substr(p, s.size()) == s) return Pair(p, s.size());
      }
      return p + 1;
    }
    if (c != ':' && c != '=') return Bearer(p);
    if (c == ':') {
      if (const size_t from = AfterSlashes(p); from != kNone) return Address(p, from);
      if (const size_t end = OracleThin(p); end != kNone) return end;
    }
    size_t length = 0;
    for (std::string_view s : kSeparators) {
      if (s[0] == c && (s.size() == 1 || (p + 1 < n_ && r_[p + 1] == s[1]))) {
        length = s.size();
        break;
      }
    }
    return Pair(p, length);
  }

  void Hide(size_t start, size_t end) {
    if (start >= end || start < done_) return;
    if (element_ && end > element_->start && start < element_->start) element_.reset();
    spans_.push_back({start, end});
    done_ = end;
  }

  bool StartsWithFolded(size_t at, std::string_view word) const {
    if (n_ - at < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      if (base::AsciiLower(r_[at + k]) != word[k]) return false;
    }
    return true;
  }

  bool IsMarker(size_t start, size_t end) const { return r_.substr(start, end - start) == marker_; }

  // The length of the marker (this view's or another's) that begins at `k`, 0 for none.
  size_t MarkerAt(size_t k) const {
    static const std::array<bool, 256> kFirst = [] {
      std::array<bool, 256> first{};
      for (std::string_view marker : kMarkers) first[static_cast<unsigned char>(marker[0])] = true;
      return first;
    }();
    if (k >= n_ || (!kFirst[static_cast<unsigned char>(r_[k])] && (marker_.empty() || r_[k] != marker_[0]))) return 0;
    if (!marker_.empty() && r_.substr(k, marker_.size()) == marker_) return marker_.size();
    for (std::string_view marker : kMarkers) {
      if (r_.substr(k, marker.size()) == marker) return marker.size();
    }
    return 0;
  }

  // Whether the table of credential names takes `word` for one.
  static bool Credential(std::string_view word) {
    return NamesCredentialFolded(FoldedWord(word).view()) || NamesCredentialByWords(word);
  }

  // What the table of credential names says of a word.
  struct Name {
    bool credential = false;
    bool authorization = false;
    bool cookie = false;
    bool set_cookie = false;
  };

  // What the table says of the word [from, to). The last answer is kept: the word after a
  // separator, looked at for whether a value begins there, is the name of the next one.
  const Name& NameOf(size_t from, size_t to) const {
    if (from != word_from_ || to != word_to_) {
      word_from_ = from;
      word_to_ = to;
      word_ = Name{};
      // No name shorter than the table's shortest is one ("00" of a time, "id", "to").
      static const size_t kShortestName = ShortestCredentialName();
      if (to - from < kShortestName) return word_;
      const FoldedWord folded(r_.substr(from, to - from));
      word_.credential = NamesCredentialFolded(folded.view()) || NamesCredentialByWords(r_.substr(from, to - from));
      word_.authorization = word_.credential && NamesAuthorization(folded.view());
      word_.cookie = word_.credential && NamesCookie(folded.view());
      word_.set_cookie = word_.cookie && NamesSetCookie(folded.view());
    }
    return word_;
  }

  // The length of the line end at `k` (a line feed or carriage return, or a backslash and "n" or
  // "r" of an inner level of escaping), 0 for none; `depth` says how deeply it was escaped.
  size_t LineEnd(size_t k, size_t& depth) const {
    size_t length = 0;
    if (r_[k] == '\n' || r_[k] == '\r') {
      length = 1;
    } else if (r_[k] == '\\' && k + 1 < n_ && (r_[k + 1] == 'n' || r_[k + 1] == 'r')) {
      length = 2;
    } else {
      return 0;
    }
    const std::string_view spelling = reading_.Spelling(k, k + length);
    depth = static_cast<size_t>(std::count(spelling.begin(), spelling.end(), '\\'));
    return length;
  }
  bool AnyLineEnd(size_t k) const {
    size_t depth = 0;
    return LineEnd(k, depth) > 0;
  }

  // The quote that begins at `k` (backslashes of inner levels, then the quote), its end in `end`.
  bool QuoteAt(size_t k, size_t& end) const {
    size_t j = k;
    while (j < n_ && r_[j] == '\\') ++j;
    if (j >= n_ || !IsQuote(r_[j])) return false;
    end = j + 1;
    return true;
  }

  // Where a value written without quotes that begins at `k` ends. Where its separator was
  // percent-encoded the value stands in an encoded query, where an encoded "&" ends it too.
  bool EndsUnquoted(size_t k, bool encoded = false) const {
    static const std::array<bool, 256> kEnds = [] {
      std::array<bool, 256> ends{};
      for (char c : std::string_view(" \t\f\v\n\r\"'")) ends[static_cast<unsigned char>(c)] = true;
      for (char c : kUnquotedEnds) ends[static_cast<unsigned char>(c)] = true;
      return ends;
    }();
    const char c = r_[k];
    if (kEnds[static_cast<unsigned char>(c)]) return true;
    if (encoded && c == '%' && r_.substr(k + 1, 2) == "26") return true;
    if ((c == kWideLead || c == '\xE3') && WideMarkAt(r_, k)) return true;
    return c == '\\' && k + 1 < n_ && std::string_view("nrt\"'\\").find(r_[k + 1]) != std::string_view::npos;
  }

  // Whether [start, end) reads as the name of a parameter of an authentication scheme
  // ("realm=\"api\"") rather than a credential.
  bool AuthParameters(size_t start, size_t end) const {
    if (end <= start + 1 || r_[end - 1] != '=' || end >= n_ || !IsQuote(r_[end])) return false;
    for (size_t k = start; k + 1 < end; ++k) {
      const char c = base::AsciiLower(r_[k]);
      if (!((c >= 'a' && c <= 'z') || c == '_' || c == '-')) return false;
    }
    return true;
  }

  // Whether a credential name, a quote after it perhaps, blanks and a separator begin at `k`.
  bool NameAndSeparatorAt(size_t k) const {
    size_t e = k;
    while (e < n_ && IsNameByte(r_[e])) ++e;
    if (e == k || !NameOf(k, e).credential) return false;
    if (size_t q = 0; QuoteAt(e, q)) e = q;
    while (e < n_ && IsBlank(r_[e])) ++e;
    if (e >= n_) return false;
    if (r_[e] == '=') return true;
    return r_[e] == ':' && AfterSlashes(e) == kNone;
  }

  // A run of scheme words at `k`, each followed by blanks or by a ":" and blanks ("Bearer Bearer
  // v", "Bearer Basic v", "Bearer: v": a client that writes the word before a token that holds it
  // already): where what follows the run begins (kNone when the run stands alone: nothing but an
  // end follows it), or `k` when no scheme word stands there.
  size_t AfterScheme(size_t k) const {
    size_t at = k;
    for (size_t next = 0; (next = AfterSchemeWord(at)) != at; at = next) {
      if (next == kNone) return kNone;
    }
    return at;
  }

  // One scheme word of AfterScheme at `k`: where what follows it begins, kNone for an end, `k` for
  // none.
  size_t AfterSchemeWord(size_t k) const {
    static const std::array<bool, 256> kFirst = [] {
      std::array<bool, 256> first{};
      for (std::string_view word : SchemeWords()) {
        first[static_cast<unsigned char>(word[0])] = true;
        first[static_cast<unsigned char>(word[0] - 'a' + 'A')] = true;
      }
      return first;
    }();
    if (k >= n_ || !kFirst[static_cast<unsigned char>(r_[k])]) return k;
    for (std::string_view word : SchemeWords()) {
      if (!StartsWithFolded(k, word)) continue;
      size_t e = k + word.size();
      if (e < n_ && IsNameByte(r_[e])) continue;  // a longer word
      const bool colon = e < n_ && r_[e] == ':' && AfterSlashes(e) == kNone;
      if (colon) ++e;
      const size_t word_end = e;
      while (e < n_ && IsBlank(r_[e])) ++e;
      if (e >= n_ || EndsUnquoted(e)) return kNone;
      return e == word_end && !colon ? k : e;
    }
    return k;
  }

  // Whether the value that would begin at `k` is none: the marker, a name and its separator, the
  // start of a structure, or nothing.
  bool NoValueAt(size_t k) const {
    if (k >= n_ || EndsUnquoted(k) || r_[k] == '{' || r_[k] == '[') return true;
    return MarkerAt(k) > 0 || NameAndSeparatorAt(k);
  }

  // How a value after a name is read.
  struct Value {
    bool authorization;  // the name is an Authorization header's
    bool encoded;        // the separator was percent-encoded
    bool colon;          // the separator is a ":" alone (a YAML block may follow it)
    size_t name;         // where the name begins
    size_t after;        // where the separator ends
  };

  // The separator at [p, p + separator): the name before it, and the value after it.
  size_t Pair(size_t p, size_t separator) {
    const size_t after = p + separator;
    // The name: a word before the separator, in quotes or brackets perhaps. Blanks before a ":"
    // follow no qualified name unquoted: "c.e.TokenService : started" is a logger's name and its
    // message.
    size_t k = p;
    while (k > done_ && IsBlank(r_[k - 1])) --k;
    const bool blanks = k < p;
    bool closed = false;
    if (k > done_ && (IsQuote(r_[k - 1]) || r_[k - 1] == ']')) {
      closed = true;
      const bool bracket = r_[k - 1] == ']';
      --k;
      while (k > done_ && r_[k - 1] == '\\') --k;
      if (bracket) k = BeforeVisibility(k);  // ["password":protected]
      if (bracket && k > done_ && IsQuote(r_[k - 1])) {  // ["password"]
        --k;
        while (k > done_ && r_[k - 1] == '\\') --k;
      }
    }
    const size_t name_end = k;
    k = NameStart(name_end);
    if (k == name_end) return after;
    // A separator written more than once ("==", "::=") is one.
    size_t value_from = after;
    while (value_from < n_ &&
           (r_[value_from] == '=' || (r_[value_from] == ':' && value_from + 1 < n_ && r_[value_from + 1] == '=')))
      ++value_from;
    if (r_[p] == ':' && separator == 1 && blanks && !closed &&
        r_.substr(k, name_end - k).find('.') != std::string_view::npos)
      return after;
    // Inside an object or an indented block that is a credential's value every member is one.
    const bool within = object_depth_ > 0 || p < block_end_;
    const Name name = within ? Name{.credential = true} : NameOf(k, name_end);
    const Sibling sibling = name.credential ? Sibling::kNone : SiblingOf(k, name_end, value_from, r_[p] == ':');
    if (!name.credential && sibling == Sibling::kNone) return after;
    const Value value{.authorization = name.authorization,
                      .encoded = reading_.Spelling(p, p + 1).starts_with('%'),
                      .colon = separator == 1 && r_[p] == ':' && value_from == after,
                      .name = k,
                      .after = value_from};
    size_t v = value_from;
    while (v < n_ && IsBlank(r_[v])) ++v;
    if (separator == 2 && r_[p] == '=' && r_[p + 1] == '>') v = TypedDumpValue(v);
    if (v >= n_) return value_from;
    if (sibling == Sibling::kPending) {
      PendingValue(v, value);
      return after;
    }
    if (AnyLineEnd(v)) return NextLineValue(v, closed, value);
    // A cookie header's line, "Cookie: a=1; b=2".
    if (name.cookie && r_[p] == ':' && !QuoteAt(v, k))
      return NameAndSeparatorAt(v) ? value_from : Cookies(v, name.set_cookie, value_from);
    // A list's items ("[Bearer v]", ["v1", "v2"]) are values of the name each.
    if (r_[v] != '[' || MarkerAt(v) > 0) return OneValue(v, value);
    if (const size_t placeholder = PlaceholderAt(v); placeholder != kNone) return std::max(placeholder, value_from);
    size_t resume = value_from;
    for (size_t item = v + 1;;) {
      item = PastBlanksAndLineEnds(item);
      if (item >= n_ || r_[item] == '[') break;
      resume = std::max(resume, OneValue(item, value));
      item = PastBlanksAndLineEnds(resume);
      if (item >= n_ || r_[item] != ',') break;
      ++item;
    }
    return resume;
  }

  // Where a name that ends at `name_end` begins: ASCII name bytes, and letters beyond ASCII
  // ("用户密码") up to a wide mark, the last kWideName bytes of them at most.
  size_t NameStart(size_t name_end) const {
    size_t k = name_end;
    while (k > done_) {
      const char c = r_[k - 1];
      if (IsNameByte(c)) {
        --k;
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x80 || name_end - k >= kWideName || (k >= 3 && WideMarkAt(r_, k - 3))) break;
      --k;
    }
    // Begin at a letter's first byte.
    while (k < name_end && (static_cast<unsigned char>(r_[k]) & 0xC0) == 0x80) ++k;
    return k;
  }
  static constexpr size_t kWideName = 48;

  size_t PastBlanksAndLineEnds(size_t k) const {
    while (k < n_ && (IsBlank(r_[k]) || AnyLineEnd(k))) ++k;
    return k;
  }

  // Before the visibility a dump writes after a member's name ("password":protected,
  // "password":"App\\User":private), which ends at `k`: where the name's quote ends.
  size_t BeforeVisibility(size_t k) const {
    for (std::string_view visibility : {std::string_view(":protected"), std::string_view(":private")}) {
      if (k - done_ < visibility.size() || r_.substr(k - visibility.size(), visibility.size()) != visibility) continue;
      k -= visibility.size();
      // The class a private member belongs to, in quotes, after the name and a ":".
      if (k > done_ && IsQuote(r_[k - 1])) {
        const char quote = r_[k - 1];
        const size_t lowest = std::max(done_, k > kLongestClass ? k - kLongestClass : size_t{0});
        size_t open = k - 1;
        while (open > lowest && r_[open - 1] != quote) --open;
        if (open > lowest + 1 && r_[open - 1] == quote && r_[open - 2] == ':') k = open - 2;
      }
      return k;
    }
    return k;
  }
  static constexpr size_t kLongestClass = 256;

  // What a member named [from, to) is to the members beside it: a sibling that names what another
  // holds ({"name": "DB_PASSWORD", "value": "v"}, "- name: DB_PASSWORD" / "value: v", {"loc":
  // ["body", "password"], "input": "v"}), in any order of the two. kHeld when it holds the value of a
  // credential named before it in its record, kPending when it holds a value whose name may follow.
  enum class Sibling : uint8_t { kNone, kHeld, kPending };
  // A pair written with "=" ({name=X-Api-Key, value=v}, an element's attributes) is read on its
  // line, its name first.
  Sibling SiblingOf(size_t from, size_t to, size_t value_from, bool colon) {
    const std::string_view word = r_.substr(from, to - from);
    if (NamesSibling(word)) {
      const Span named = SiblingName(value_from);
      if (named.end > named.start && Credential(r_.substr(named.start, named.end - named.start))) {
        named_ = RecordAt(from, !colon);
        if (pending_ && Holds(*pending_, from)) late_.insert(late_.end(), pending_->spans.begin(), pending_->spans.end());
        pending_.reset();
      }
      return Sibling::kNone;
    }
    if (!NamesHeldValue(word)) return Sibling::kNone;
    if (named_ && Holds(*named_, from)) return Sibling::kHeld;
    return colon ? Sibling::kPending : Sibling::kNone;
  }

  // The text a sibling that names another member holds, its value at `k`: a text in quotes, a word
  // without them, or the last text of a list (a location: ["body", "password"]).
  Span SiblingName(size_t k) const {
    while (k < n_ && IsBlank(r_[k])) ++k;
    if (k < n_ && r_[k] == '[') {
      Span last{k, k};
      for (++k; k < n_ && r_[k] != ']' && !AnyLineEnd(k);) {
        if (size_t open_end = 0; QuoteAt(k, open_end)) {
          last.start = open_end;
          k = std::max(CloseOf(k, open_end, last.end), k + 1);
        } else {
          ++k;
        }
      }
      return last;
    }
    if (size_t open_end = 0; QuoteAt(k, open_end)) {
      size_t end = 0;
      CloseOf(k, open_end, end);
      return {open_end, end};
    }
    size_t end = k;
    while (end < n_ && !EndsUnquoted(end)) ++end;
    return {k, end};
  }

  // The record a member at `k` stands in: its object (to the next "}") and, where its lines are
  // indented, the lines indented as deeply as its own (deeper than its item's "- "). Read as the scan
  // goes: a record's lines are looked at once.
  struct Record {
    size_t brace_end;  // the next "}"
    size_t indent;     // the blanks before the member's line's text
    bool item;         // that line begins a list's item ("- name: v")
    size_t checked;    // the lines before this are read
    bool closed = false;
    std::vector<Span> spans;  // the values held before their name was seen
  };
  Record RecordAt(size_t k, bool line_only = false) {
    const size_t line = LineStart(k);
    size_t text = line;
    while (text < k && IsBlank(r_[text])) ++text;
    size_t brace = NextOf('}', k, brace_);
    if (brace == kNone) brace = n_;
    if (line_only) brace = std::min(brace, NextOf('\n', k, newline_) == kNone ? n_ : newline_);
    return Record{.brace_end = brace,
                  .indent = text - line,
                  .item = text + 1 < n_ && r_[text] == '-' && IsBlank(r_[text + 1]),
                  .checked = k,
                  .spans = {}};
  }

  // Whether the member at `k` (after every member asked before) stands in `record`.
  bool Holds(Record& record, size_t k) const {
    if (record.closed || k > record.brace_end) return false;
    while (record.checked < k) {
      const void* found = std::memchr(r_.data() + record.checked, '\n', k - record.checked);
      r_.Passed((found == nullptr ? k : static_cast<size_t>(static_cast<const char*>(found) - r_.data())) -
                record.checked);
      if (found == nullptr) {
        record.checked = k;
        break;
      }
      size_t line = static_cast<size_t>(static_cast<const char*>(found) - r_.data()) + 1;
      size_t text = line;
      while (text < n_ && (IsBlank(r_[text]) || r_[text] == '\r')) ++text;
      record.checked = text;
      if (text >= n_ || r_[text] == '\n') continue;  // a blank line
      const size_t indent = text - line;
      const bool item = text + 1 < n_ && r_[text] == '-' && IsBlank(r_[text + 1]);
      if (indent < record.indent || (indent == record.indent && (record.item || item))) {
        record.closed = true;
        return false;
      }
    }
    return true;
  }

  // Where the line `k` stands on begins; asked at places that mostly grow, each byte is looked at
  // once.
  size_t LineStart(size_t k) {
    size_t low = k >= line_asked_ ? line_asked_ : 0;
    size_t start = k >= line_asked_ ? line_start_ : 0;
    for (size_t j = k; j > low; --j) {
      if (r_[j - 1] == '\n' || r_[j - 1] == '\r') {
        start = j;
        break;
      }
    }
    line_asked_ = k;
    line_start_ = start;
    return start;
  }

  // A value whose name may follow it in its record ({"value": "v", "name": "DB_PASSWORD"}): read as
  // a value would be, kept aside, and hidden when the name comes.
  void PendingValue(size_t v, const Value& value) {
    if (r_[v] == '{' || r_[v] == '[' || AnyLineEnd(v)) return;
    const size_t mark = spans_.size(), done = done_;
    const std::optional<Span> element = element_;
    OneValue(v, value);
    if (!pending_ || !Holds(*pending_, value.name)) pending_ = RecordAt(value.name);
    pending_->spans.insert(pending_->spans.end(), spans_.begin() + static_cast<ptrdiff_t>(mark), spans_.end());
    spans_.resize(mark);
    done_ = done;
    element_ = element;
  }

  // A value that begins on the line after its name: in JSON written out over lines the value
  // ("password":\n  {...}); in YAML the lines indented deeper than the name's, a value or a
  // mapping of values. `v` is at the name's line end.
  size_t NextLineValue(size_t v, bool quoted_name, const Value& value) {
    if (quoted_name) {
      const size_t next = PastBlanksAndLineEnds(v);
      if (next < n_ && (r_[next] == '{' || r_[next] == '[' || IsQuote(r_[next]))) return OneValue(next, value);
      return value.after;
    }
    // Inside a credential's mapping no block is looked for again: each line is read once.
    if (!value.colon || value.name < block_end_) return value.after;
    const Span block = IndentedBlock(v, value.name);
    if (block.start == kNone) return value.after;
    if (MappingAt(block.start)) {
      block_end_ = block.end;  // a mapping: its values are credentials
      return block.start;
    }
    Hide(block.start, block.end);
    return block.end;
  }

  // Whether a YAML mapping's entry ("name: ", "- name: ") begins at `k`.
  bool MappingAt(size_t k) const {
    if (k + 1 < n_ && r_[k] == '-' && IsBlank(r_[k + 1])) k += 2;
    size_t e = k;
    while (e < n_ && IsNameByte(r_[e])) ++e;
    if (size_t q = 0; e == k && QuoteAt(k, q)) {  // a quoted name
      size_t name_end = 0;
      e = CloseOf(k, q, name_end);
    }
    if (e == k || e >= n_ || r_[e] != ':') return false;
    return e + 1 >= n_ || IsBlank(r_[e + 1]) || AnyLineEnd(e + 1);
  }

  // The lines after the line end at `k` indented deeper than the line the name at `name` stands on
  // (blank lines among them): from the first one's text to the last one's end; kNone for none.
  Span IndentedBlock(size_t k, size_t name) const {
    size_t line = name;
    while (line > 0 && r_[line - 1] != '\n' && r_[line - 1] != '\r') --line;
    size_t indent = 0;
    while (line + indent < name && IsBlank(r_[line + indent])) ++indent;
    Span block{kNone, kNone};
    size_t depth = 0;
    // Line ends escaped once or more say the block stands in a quoted text: a quote escaped less
    // deeply ends that text, and the block with it.
    size_t text_depth = 0;
    if (k < n_) LineEnd(k, text_depth);
    const auto ends_text = [&](size_t at) {
      if (text_depth == 0 || r_[at] != '"') return false;
      const size_t escapes = Backslashes(at);
      return escapes != kNone && escapes < text_depth;
    };
    for (size_t length = 0; k < n_ && (length = LineEnd(k, depth)) > 0;) {
      size_t text = k + length;
      while (text < n_ && IsBlank(r_[text])) ++text;
      if (text < n_ && AnyLineEnd(text)) {  // a blank line inside the block
        k = text;
        continue;
      }
      if (text >= n_ || text - (k + length) <= indent || ends_text(text)) break;
      size_t end = text;
      while (end < n_ && !AnyLineEnd(end) && !ends_text(end)) ++end;
      if (block.start == kNone) block.start = text;
      block.end = end;
      k = end;
      if (end < n_ && ends_text(end)) break;
    }
    return block;
  }

  size_t OneValue(size_t v, const Value& value) {
    if (size_t open_end = 0; QuoteAt(v, open_end)) return Quoted(v, open_end, value);
    if (const size_t end = RejectedValue(v); end != kNone) return end;
    // A script's string prefixes ("u'v'", "rb\"v\"") stay before the quoted value.
    const auto prefix = [](char c) {
      const char lower = base::AsciiLower(c);
      return lower == 'u' || lower == 'r' || lower == 'b' || lower == 'f';
    };
    size_t q = v;
    while (q < n_ && q < v + 2 && prefix(r_[q])) ++q;
    if (size_t open_end = 0; q > v && QuoteAt(q, open_end)) return Quoted(q, open_end, value);
    if (MarkerAt(v) > 0) return Unquoted(v, value);
    if (value.colon && (r_[v] == '|' || r_[v] == '>')) {
      if (const size_t end = BlockScalar(v, value); end != kNone) return end;
    }
    if (r_[v] == '{' || r_[v] == '<') {
      if (const size_t end = Bracketed(v, value); end != kNone) return end;
    }
    // An object: each of its members is a credential, up to its closing brace.
    if (r_[v] == '{') {
      ++object_depth_;
      return v + 1;
    }
    if (value.colon) {
      // A YAML node's tag or anchor ("!!str v", "&pw v"), or a declared type ("password: String
      // = v"), stands before the value.
      if (const size_t next = AfterTypeOrProperty(v); next != v) {
        if (next >= n_ || AnyLineEnd(next)) return next;
        Value plain = value;
        plain.colon = r_[v] == '!' || r_[v] == '&';
        return OneValue(next, plain);
      }
    }
    return Unquoted(v, value);
  }

  // A validator's echo of the value it refused after the field's name ("on field 'password':
  // rejected value [v]; codes [...]"): the value in its brackets, up to the "]" that ends the line or
  // comes before the next ";". Answers where the scan goes on, kNone when no echo begins at `v`.
  size_t RejectedValue(size_t v) {
    static constexpr std::string_view kRejected = "rejected value [";
    if (!StartsWithFolded(v, kRejected)) return kNone;
    const size_t from = v + kRejected.size();
    size_t close = kNone;
    size_t k = from;
    for (; k < n_ && !AnyLineEnd(k); ++k) {
      if (r_[k] != ']') continue;
      if (close == kNone) close = k;
      if (k + 1 >= n_ || r_[k + 1] == ';' || AnyLineEnd(k + 1)) {
        close = k;
        break;
      }
    }
    if (close == kNone) return kNone;
    const std::string_view echoed = r_.substr(from, close - from);
    if (!echoed.empty() && echoed != "null" && !IsMarker(from, close)) Hide(from, close);
    return close + 1;
  }

  // A value in braces or angle brackets that hold no structure ("PWD={p@ss}", "<Xy-12>",
  // "{redacted}rest"), with what stands right after them: where it ends, kNone when none begins
  // at `v`. A blank, a line end, a quote, a separator or a bracket of its own kind ends the look.
  size_t Bracketed(size_t v, const Value& value) {
    const char close = r_[v] == '{' ? '}' : '>';
    size_t e = v + 1;
    while (e < n_ && r_[e] != close && r_[e] != ':' && r_[e] != '=' && r_[e] != r_[v] && !IsQuote(r_[e]) &&
           !AnyLineEnd(e) && (close == '}' || !IsBlank(r_[e])))
      ++e;
    if (e >= n_ || r_[e] != close || e == v + 1) return kNone;
    size_t end = e + 1;
    while (end < n_ && !EndsUnquoted(end, value.encoded)) ++end;
    if (!IsMarker(v, end)) Hide(v, end);
    return end;
  }

  // After a YAML tag or anchor and its blanks, or after a declared type, its blanks, "=" and
  // blanks: where the value begins; `v` when none stands at `v`.
  size_t AfterTypeOrProperty(size_t v) const {
    size_t e = v;
    if (r_[v] == '!' || r_[v] == '&') {
      while (e < n_ && !IsBlank(r_[e]) && !AnyLineEnd(e)) ++e;
      while (e < n_ && IsBlank(r_[e])) ++e;
      return e;
    }
    while (e < n_ && (IsNameByte(r_[e]) || r_[e] == '<' || r_[e] == '>' || r_[e] == '[' || r_[e] == ']')) ++e;
    if (e == v) return v;
    size_t eq = e;
    while (eq < n_ && IsBlank(r_[eq])) ++eq;
    if (eq == e || eq + 1 >= n_ || r_[eq] != '=' || r_[eq + 1] == '=' || r_[eq + 1] == '>') return v;
    ++eq;
    while (eq < n_ && IsBlank(r_[eq])) ++eq;
    return eq;
  }

  // A typed dump's value after "=>", on its line or the next: "string(12) \"v\"" (a PHP
  // var_dump) holds the value in its quotes. Answers where the value begins (`v` unless so).
  size_t TypedDumpValue(size_t v) const {
    size_t k = v;
    if (size_t depth = 0, length = k < n_ ? LineEnd(k, depth) : 0; length > 0) {
      k += length;
      while (k < n_ && IsBlank(r_[k])) ++k;
    }
    constexpr std::string_view kString = "string(";
    if (r_.substr(k, kString.size()) != kString) return v;
    k += kString.size();
    const size_t digits = k;
    while (k < n_ && r_[k] >= '0' && r_[k] <= '9') ++k;
    if (k == digits || k >= n_ || r_[k] != ')') return v;
    ++k;
    while (k < n_ && IsBlank(r_[k])) ++k;
    size_t open_end = 0;
    return QuoteAt(k, open_end) ? k : v;
  }

  // A YAML block scalar ("key: |", "key: >-"): the lines after it indented deeper than the key's
  // line are the value (none when no line is). Answers where the scan goes on, kNone when no
  // block begins at `v`.
  size_t BlockScalar(size_t v, const Value& value) {
    size_t k = v + 1;
    while (k < n_ && (r_[k] == '+' || r_[k] == '-' || (r_[k] >= '0' && r_[k] <= '9'))) ++k;
    while (k < n_ && IsBlank(r_[k])) ++k;
    if (k >= n_ || !AnyLineEnd(k)) return kNone;
    const Span block = IndentedBlock(k, value.name);
    if (block.start == kNone) return k;
    Hide(block.start, block.end);
    return block.end;
  }

  // The end of a value in quotes that begins at `open_end`: the quote spelt as the one at [open,
  // open_end), or a line end of its level or an outer one (or the text's end). Answers where the
  // scan goes on (after a closing quote).
  size_t CloseOf(size_t open, size_t open_end, size_t& value_end) const {
    const std::string_view spelling = reading_.Spelling(open, open_end);
    const size_t depth = static_cast<size_t>(std::count(spelling.begin(), spelling.end(), '\\'));
    const size_t inner = open_end - 1 - open;  // backslashes read before the quote
    const char quote = r_[open_end - 1];
    // A double quote escaped less deeply than the opening one ends the string the value stands in.
    const size_t escapes = Backslashes(open_end - 1);
    for (size_t c = open_end; c < n_; ++c) {
      if (r_[c] == quote && c >= open_end + inner && reading_.Spelling(c - inner, c + 1) == spelling) {
        // A single quote written twice is one inside the value (SQL, YAML: 'it''s').
        if (quote == '\'' && inner == 0 && c + 1 < n_ && r_[c + 1] == quote &&
            reading_.Spelling(c + 1, c + 2) == spelling) {
          ++c;
          continue;
        }
        value_end = c - inner;
        return c + 1;
      }
      if (r_[c] == '"' && inner == 0 && escapes != kNone && escapes > 0 && Backslashes(c) < escapes) {
        value_end = c;
        return c;
      }
      size_t line_depth = 0;
      if (LineEnd(c, line_depth) > 0 && line_depth <= depth) {
        value_end = c;
        return c;
      }
    }
    value_end = n_;
    return n_;
  }

  // How many backslashes spell read byte `k`.
  size_t Backslashes(size_t k) const {
    const std::string_view spelling = reading_.Spelling(k, k + 1);
    return spelling.starts_with('&') ? kNone : static_cast<size_t>(std::count(spelling.begin(), spelling.end(), '\\'));
  }

  // Where the credential of a value that begins at `k` begins: after a scheme word and its blanks,
  // unless scheme words go with it (kNone for a lone scheme word).
  size_t CredentialStart(size_t k, const Value& value) const {
    size_t start = AfterScheme(k);
    if (value.authorization && start == k) start = AfterAnyScheme(k);
    if (start == kNone || start == k) return start;
    return value.authorization && schemes_ == Schemes::kHiddenAfterAuthorization ? k : start;
  }

  // A value in quotes, its opening quote at [open, open_end).
  size_t Quoted(size_t open, size_t open_end, const Value& value) {
    size_t value_end = 0;
    const size_t resume = std::max(CloseOf(open, open_end, value_end), open + 1);
    // The class a dump's private member belongs to ("password":"App\\User":private]).
    if (resume < n_ && r_[resume] == ':' && VisibilityAt(resume + 1) != kNone) return resume;
    size_t start = open_end;
    size_t end = value_end;
    while (start < end && IsBlank(r_[start])) ++start;
    while (end > start && IsBlank(r_[end - 1])) --end;
    if (start == end) return resume;
    if (PlaceholderAt(start) == end) return resume;
    const size_t credential = CredentialStart(start, value);
    // A lone scheme word or the marker is no value.
    if (credential == kNone || IsMarker(start, end) || IsMarker(AfterScheme(start), end)) return resume;
    Hide(credential == start ? open_end : credential, value_end);
    return resume;
  }

  // A value without quotes that would begin at `v`.
  size_t Unquoted(size_t v, const Value& value) {
    size_t start = AfterScheme(v);
    if (start == kNone) return value.after;
    if (value.authorization && start == v) start = AfterAnyScheme(v);
    const size_t credential = value.authorization && schemes_ == Schemes::kHiddenAfterAuthorization ? v : start;
    if (const size_t marker = MarkerAt(start); marker > 0) return AfterMarker(start, marker, value);
    if (value.authorization && start != v && ParameterAt(start)) {
      if (const size_t end = ParametersEnd(start); end != kNone) {
        Hide(credential, end);
        return std::max(end, value.after);
      }
    }
    if (NoValueAt(start)) return value.after;
    size_t end = start;
    if (const size_t visibility = VisibilityAt(start); visibility != kNone) return visibility;
    if (const size_t placeholder = PlaceholderAt(start); placeholder != kNone) return std::max(placeholder, value.after);
    while (end < n_ && !EndsUnquoted(end, value.encoded)) ++end;
    if (IsLiteral(r_.substr(start, end - start)) || CallAt(start, end)) return value.after;
    if (!value.authorization && start != v && AuthParameters(start, end)) return value.after;
    Hide(credential, end);
    return std::max(end, value.after);
  }

  // Words a writer puts where a value would stand that are none: JSON's and scripts' literals, and
  // MySQL's "(using password: YES)".
  static bool IsLiteral(std::string_view word) {
    for (std::string_view literal : {"null", "true", "false", "None", "nil", "undefined", "YES", "NO"}) {
      if (word == literal) return true;
    }
    return false;
  }

  // A placeholder that stands where a value would ("${DB_PASSWORD}", "#{secret}", "{{ token }}",
  // another filter's "[FILTERED]"): where it ends, kNone when none begins at `k`. It holds no blank
  // line end, nor, in brackets, anything but capital letters and "_".
  size_t PlaceholderAt(size_t k) const {
    if (k + 2 >= n_) return kNone;
    int kind = 0;  // "}" closes it, or "}}" (kind 1)
    if ((r_[k] == '$' || r_[k] == '#') && r_[k + 1] == '{') {
      kind = 0;
    } else if (r_[k] == '{' && r_[k + 1] == '{') {
      kind = 1;
    } else if (r_[k] == '[') {
      size_t e = k + 1;
      while (e < n_ && e < k + kLongestPlaceholder && ((r_[e] >= 'A' && r_[e] <= 'Z') || r_[e] == '_')) ++e;
      return e > k + 2 && e < n_ && r_[e] == ']' ? e + 1 : kNone;
    } else {
      return kNone;
    }
    // A search that found no close up to a place finds none from a later start before it either.
    if (k + 2 < placeholder_open_until_[kind]) return kNone;
    const std::string_view close = kind == 0 ? "}" : "}}";
    size_t e = k + 2;
    for (; e < n_ && e < k + 2 + kLongestPlaceholder && !AnyLineEnd(e) && !IsQuote(r_[e]); ++e) {
      if (r_.substr(e, close.size()) == close) return e + close.size();
    }
    placeholder_open_until_[kind] = e;
    return kNone;
  }
  static constexpr size_t kLongestPlaceholder = 256;

  // Whether the value at [start, end) is code that calls for it ("System.getenv(\"DB_PASSWORD\")",
  // "vault.read()"): a name, dotted perhaps, then "(" and a quote or ")".
  bool CallAt(size_t start, size_t end) const {
    if (!((r_[start] >= 'a' && r_[start] <= 'z') || (r_[start] >= 'A' && r_[start] <= 'Z') || r_[start] == '_'))
      return false;
    size_t k = start;
    while (k < end && IsNameByte(r_[k]) && r_[k] != '-') ++k;
    if (k + 1 >= n_ || r_[k] != '(') return false;
    size_t after = k + 1;
    while (after < n_ && r_[after] == '\\') ++after;
    return after < n_ && (IsQuote(r_[after]) || r_[after] == ')');
  }

  // A marker at [start, start + length) where a value would begin stands for the value, unless
  // more of it stands right after the marker ("<redacted>v": a value hidden in part).
  size_t AfterMarker(size_t start, size_t length, const Value& value) {
    size_t end = start + length;
    if (end >= n_ || EndsUnquoted(end, value.encoded)) return std::max(end, value.after);
    while (end < n_ && !EndsUnquoted(end, value.encoded)) ++end;
    Hide(start, end);
    return end;
  }

  // After an Authorization name, a scheme word the table does not know ("AWS4-HMAC-SHA256",
  // "ApiKey"): a word followed by a list of parameters, the marker, or a token with more than
  // letters in it. Answers where the credential begins, `k` when no such word stands there (a token
  // alone, or one before words, is then the credential).
  size_t AfterAnyScheme(size_t k) const {
    size_t e = k;
    while (e < n_ && (base::IsAsciiAlnum(r_[e]) || r_[e] == '-')) ++e;
    if (e == k || e >= n_ || !IsBlank(r_[e])) return k;
    const bool word = std::all_of(r_.begin() + static_cast<ptrdiff_t>(k), r_.begin() + static_cast<ptrdiff_t>(e),
                                  [](char c) { return c == '-' || !(c >= '0' && c <= '9'); });
    while (e < n_ && IsBlank(r_[e])) ++e;
    if ((ParameterAt(e) && ParametersEnd(e) != kNone) || MarkerAt(e) > 0) return e;
    // "ApiKey ak-20001": a word, then a token with more than letters in it.
    size_t t = e;
    bool more_than_letters = false;
    for (; t < n_ && !EndsUnquoted(t); ++t) {
      const char c = base::AsciiLower(r_[t]);
      more_than_letters = more_than_letters || !(c >= 'a' && c <= 'z');
    }
    return word && t > e && more_than_letters ? e : k;
  }

  // A dump's visibility after a member's name ("password":protected]): where it ends, kNone when
  // none stands at `k`.
  size_t VisibilityAt(size_t k) const {
    if (k >= n_ || r_[k] != 'p') return kNone;
    for (std::string_view visibility : {std::string_view("protected]"), std::string_view("private]"),
                                        std::string_view("public]")}) {
      if (r_.substr(k, visibility.size()) == visibility) return k + visibility.size() - 1;
    }
    return kNone;
  }

  // Whether an authentication parameter ("realm=", "Signature=") begins at `k`: a token and "="
  // with more than padding after it.
  bool ParameterAt(size_t k) const {
    // A parameter's name is of letters ("Signature", "oauth_nonce"): a token's padding follows no
    // such word alone ("dXNlcjpwdzE=").
    size_t e = k;
    while (e < n_ && ((base::AsciiLower(r_[e]) >= 'a' && base::AsciiLower(r_[e]) <= 'z') || r_[e] == '_' || r_[e] == '-'))
      ++e;
    if (e == k || e + 1 >= n_ || r_[e] != '=') return false;
    return r_[e + 1] != '=' && (IsQuote(r_[e + 1]) || !EndsUnquoted(e + 1));
  }

  // Where a list of authentication parameters that begins at `k` ends (after its last value);
  // kNone when what follows a value makes it none ("dXNlcjpwdzE=" then a quoted text).
  size_t ParametersEnd(size_t k) const {
    size_t end = k;
    while (ParameterAt(k)) {
      k = r_.find('=', k) + 1;
      if (size_t open_end = 0; QuoteAt(k, open_end)) {
        size_t value_end = 0;
        k = CloseOf(k, open_end, value_end);
      } else {
        // A token: a ";" stands inside one ("SignedHeaders=host;x-amz-date").
        while (k < n_ && (r_[k] == ';' || !EndsUnquoted(k))) ++k;
      }
      end = k;
      // The next parameter: after a ",", blanks, or a line end and the blanks that fold a header.
      size_t next = k;
      while (next < n_ && IsBlank(r_[next])) ++next;
      const bool comma = next < n_ && r_[next] == ',';
      if (comma) ++next;
      if (const size_t length = LineEndLength(next); length > 0 && next + length < n_ && IsBlank(r_[next + length]))
        next += length;
      while (next < n_ && IsBlank(r_[next])) ++next;
      if (next < n_ && ParameterAt(next) && next > k) {
        k = next;
        continue;
      }
      // A quoted value's closing quote is followed by an end ("realm=\"a\" ok"), never glued to more.
      if (k < n_ && !EndsUnquoted(k)) return kNone;
      break;
    }
    return end;
  }

  // The length of the line end at `k` ("\r\n" as one), 0 for none.
  size_t LineEndLength(size_t k) const {
    size_t depth = 0;
    const size_t length = k < n_ ? LineEnd(k, depth) : 0;
    if (length == 1 && r_[k] == '\r' && k + 1 < n_ && r_[k + 1] == '\n') return 2;
    return length;
  }

  // A cookie header's value at `v`: the value of each name=value pair (of the first alone for a
  // Set-Cookie header, whose attributes follow it).
  size_t Cookies(size_t v, bool set_cookie, size_t after) {
    size_t k = v;
    for (;;) {
      const size_t name = k;
      while (k < n_ && !EndsCookie(k) && r_[k] != '=') ++k;
      // A cookie written bare, without its name.
      if (name == v && (k >= n_ || r_[k] != '=')) {
        if (k > name && !IsMarker(name, k)) Hide(name, k);
        break;
      }
      // A pair whose value the marker already stands for.
      if (k < n_ && r_[k] == '=' && r_.substr(k + 1, marker_.size()) == marker_) {
        k += 1 + marker_.size();
        if (!set_cookie && NextCookie(k)) continue;
        break;
      }
      if (k == name || k >= n_ || r_[k] != '=') break;
      ++k;
      if (size_t open_end = 0; QuoteAt(k, open_end)) {
        size_t value_end = 0;
        const size_t resume = CloseOf(k, open_end, value_end);
        if (value_end > open_end && !IsMarker(open_end, value_end)) Hide(open_end, value_end);
        k = resume;
      } else {
        const size_t start = k;
        while (k < n_ && !EndsCookie(k)) ++k;
        if (k > start && !IsMarker(start, k)) Hide(start, k);
      }
      if (set_cookie || !NextCookie(k)) break;
    }
    return std::max(k, after);
  }

  // Past the ";" and blanks before a cookie's next pair at `k`; false when none follows.
  bool NextCookie(size_t& k) const {
    size_t next = k;
    while (next < n_ && IsBlank(r_[next])) ++next;
    if (next >= n_ || r_[next] != ';') return false;
    k = next + 1;
    while (k < n_ && IsBlank(r_[k])) ++k;
    return true;
  }

  // What a cookie's name or value never holds.
  bool EndsCookie(size_t k) const {
    const char c = r_[k];
    return IsBlank(c) || c == '\n' || c == '\r' || IsQuote(c) || c == ';' || c == ',' || c == '\\' || c == '<' ||
           c == '>';
  }

  // "Bearer" (and any scheme words after it, with a ":" or not) and blanks: the credential after
  // them. A run that holds no credential is passed over whole, so each of its words is read once.
  size_t Bearer(size_t p) {
    const std::string_view bearer = SchemeWords().front();
    if (!StartsWithFolded(p, bearer) || (p > 0 && IsNameByte(r_[p - 1])) || p < done_) return p + 1;
    size_t v = p;
    for (size_t next = 0; (next = AfterSchemeWord(v)) != v; v = next) {
      if (next == kNone) return std::max(v, p + 1);
    }
    if (v == p) return p + 1;
    if (NoValueAt(v)) return v;
    size_t end = v;
    bool letters = true;
    for (; end < n_ && !EndsUnquoted(end); ++end) {
      const char c = base::AsciiLower(r_[end]);
      letters = letters && c >= 'a' && c <= 'z';
    }
    if (AuthParameters(v, end)) return v;
    // "The bearer of this letter", "a Bearer token.": a short word, the end of a sentence after it
    // perhaps, is no token.
    size_t word_end = end;
    while (word_end > v && std::string_view(".!?:").find(r_[word_end - 1]) != std::string_view::npos) --word_end;
    if (word_end < end) {
      letters = true;
      for (size_t k = v; k < word_end; ++k) {
        const char c = base::AsciiLower(r_[k]);
        letters = letters && c >= 'a' && c <= 'z';
      }
    }
    if (letters && word_end - v < kShortestToken) return v;
    Hide(v, end);
    return end;
  }

  static constexpr size_t kShortestToken = 16;

  static bool EndsAddress(char c) {
    return IsBlank(c) || c == '\n' || c == '\r' || IsQuote(c) || c == '<' || c == '>';
  }

  // Where the "//" after the ":" at `p` ends, each "/" escaped at any inner level perhaps (a JSON
  // text held in another reads as ":\\/\\/" once its own escapes are read); kNone when no "//"
  // follows. A run of backslashes is read after one ":" alone.
  size_t AfterSlashes(size_t p) const {
    size_t k = p + 1;
    for (int slash = 0; slash < 2; ++slash) {
      while (k < n_ && r_[k] == '\\') ++k;
      if (k >= n_ || r_[k] != '/') return kNone;
      ++k;
    }
    return k;
  }

  // "://" at `p`, its end at `from`: the user information after it, user and password as one
  // value, up to the last "@" before a blank or a quote, whatever a URL parser makes of it
  // ("http://u:p/?#x@h"). The end of that run is remembered: every "://" inside it shares it.
  size_t Address(size_t p, size_t from) {
    if (p == 0 || !(IsNameByte(r_[p - 1]) || r_[p - 1] == '+')) return from;
    if (from < address_from_ || from > address_end_) {
      address_from_ = from;
      address_at_ = kNone;
      size_t e = from;
      for (; e < n_ && !EndsAddress(r_[e]); ++e) {
        if (r_[e] == '@') address_at_ = e;
      }
      address_end_ = e;
    }
    if (address_at_ == kNone || address_at_ <= from) return from;
    if (!IsMarker(from, address_at_)) Hide(from, address_at_);
    return address_at_;
  }

  // The user information of an Oracle thin address, written without "//"
  // ("jdbc:oracle:thin:app/v@db:1521:orcl"), after its ":" at `p`: user and password as one value,
  // as an address's. Answers where the scan goes on, kNone when none stands there.
  size_t OracleThin(size_t p) {
    static constexpr std::string_view kThin = "oracle:thin";
    if (p < kThin.size() || p < done_ + kThin.size()) return kNone;
    for (size_t k = 0; k < kThin.size(); ++k) {
      if (base::AsciiLower(r_[p - kThin.size() + k]) != kThin[k]) return kNone;
    }
    // A run read without finding its "@" holds none for a later start inside it either.
    if (p < thin_searched_) return kNone;
    size_t at = p + 1;
    bool slash = false;
    for (; at < n_ && r_[at] != '@' && !EndsAddress(r_[at]); ++at) slash = slash || r_[at] == '/';
    thin_searched_ = at;
    if (at >= n_ || r_[at] != '@' || !slash || IsMarker(p + 1, at)) return kNone;
    Hide(p + 1, at);
    return at;
  }

  // The name of an element's tag at `k` (an optional "prefix:" before it), its end in `end`.
  std::string_view TagName(size_t k, size_t& end) const {
    size_t e = k;
    while (e < n_ && IsNameByte(r_[e])) ++e;
    size_t name = k;
    if (e < n_ && r_[e] == ':' && e > k) {
      name = ++e;
      while (e < n_ && IsNameByte(r_[e])) ++e;
    }
    end = e;
    return r_.substr(name, e - name);
  }

  // "<": an element whose name is a credential's; its content is hidden when the scan reaches it.
  size_t Element(size_t p) {
    if (element_ || p + 1 >= n_ || r_[p + 1] == '/') return p + 1;
    size_t e = 0;
    const std::string_view name = TagName(p + 1, e);
    if (name.empty() || e >= n_ || !(r_[e] == '>' || r_[e] == '/' || IsBlank(r_[e]) || AnyLineEnd(e)))
      return p + 1;
    if (!Credential(name)) return Attributes(p, e, name);
    const size_t gt = NextOf('>', e, gt_);
    if (gt == kNone || r_[gt - 1] == '/') return p + 1;
    const size_t close = NextClosingTag(gt + 1);
    if (close == kNone) return p + 1;
    if (close > gt + 1) element_ = Span{gt + 1, close};
    return p + 1;
  }

  // The attributes of a tag whose name ends at `e`: where its "name", "key" or "id" is a
  // credential's name (a form field, a property), its "value" or "content" is the credential, or
  // without one the element's text (or its first child's, "<property name="password"><value>v");
  // the text of a "key" element that is a credential's name makes the next element's text the
  // credential (a property list). A tag ends before the next "<", so each byte is read here a
  // bounded number of times whatever the text holds.
  size_t Attributes(size_t p, size_t e, std::string_view tag) {
    const size_t tag_end = NextOf('<', p + 1, tag_lt_) == kNone ? n_ : tag_lt_;
    bool credential = false;
    std::optional<Span> value;
    size_t k = e;
    while (k < tag_end) {
      while (k < tag_end && (IsBlank(r_[k]) || r_[k] == '\n' || r_[k] == '\r')) ++k;
      const size_t name = k;
      while (k < tag_end && (IsNameByte(r_[k]) || r_[k] == ':')) ++k;
      if (k == name) break;
      const size_t name_end = k;
      while (k < tag_end && IsBlank(r_[k])) ++k;
      if (k >= tag_end || r_[k] != '=') continue;  // an attribute without a value
      ++k;
      while (k < tag_end && IsBlank(r_[k])) ++k;
      Span span{k, k};
      if (size_t open_end = 0; QuoteAt(k, open_end)) {
        span.start = open_end;
        k = CloseOf(k, open_end, span.end);
      } else {
        while (span.end < tag_end && !EndsUnquoted(span.end)) ++span.end;
        k = span.end;
      }
      if (k > tag_end) break;
      const std::string_view attribute = r_.substr(name, name_end - name);
      if (NamesHeldValue(attribute, true)) {
        value = span;
      } else if (NamesSibling(attribute) || base::AsciiEqualFold(attribute, "id")) {
        credential = credential || Credential(r_.substr(span.start, span.end - span.start));
      }
    }
    while (k < tag_end && r_[k] != '>') ++k;
    if (k >= tag_end || r_[k - 1] == '/') {  // no text follows the tag
      if (!credential || !value) return p + 1;
    }
    const Span text{k + 1, tag_end};
    const bool closed = tag_end + 1 < n_ && r_[tag_end + 1] == '/';
    if (!credential && NamesSiblingElement(tag) && closed && text.end > text.start &&
        Credential(r_.substr(text.start, text.end - text.start))) {
      value = ChildText(NextOf('>', tag_end, gt_after_key_), true);
      credential = value.has_value();
    }
    if (!credential) return p + 1;
    if (!value) {
      if (closed) {
        value = text;
      } else if (std::all_of(r_.begin() + static_cast<ptrdiff_t>(text.start), r_.begin() + static_cast<ptrdiff_t>(text.end),
                             [](char c) { return IsBlank(c) || c == '\n' || c == '\r'; })) {
        value = ChildText(tag_end, false);
      }
      if (!value) return p + 1;
    }
    if (value->end > value->start && !IsMarker(value->start, value->end)) Hide(value->start, value->end);
    return std::max(p + 1, value->end);
  }

  // An element whose text names what the next element holds: a property list's "key", a
  // configuration property's "name" (<name>fs.s3a.secret.key</name><value>v</value>), a table row's
  // heading cell (a "th", or the first "td" of phpinfo's rows) and a definition list's term ("dt").
  static bool NamesSiblingElement(std::string_view tag) {
    for (std::string_view sibling : {"key", "name", "td", "th", "dt"}) {
      if (base::AsciiEqualFold(tag, sibling)) return true;
    }
    return false;
  }

  // The text of the element whose tag opens at `lt` (after `from`'s ">" and blanks when
  // `after_close`): up to the next tag.
  std::optional<Span> ChildText(size_t from, bool after_close) const {
    if (from == kNone || from >= n_) return std::nullopt;
    size_t k = from;
    if (after_close) {
      ++k;
      while (k < n_ && (IsBlank(r_[k]) || r_[k] == '\n' || r_[k] == '\r')) ++k;
    }
    if (k + 1 >= n_ || r_[k] != '<' || r_[k + 1] == '/') return std::nullopt;
    size_t gt = k + 1;
    while (gt < n_ && r_[gt] != '>' && r_[gt] != '<') ++gt;
    if (gt >= n_ || r_[gt] != '>' || r_[gt - 1] == '/') return std::nullopt;
    size_t end = gt + 1;
    while (end < n_ && r_[end] != '<') ++end;
    while (end > gt + 1 && IsBlank(r_[end - 1])) --end;  // a table's cell ends in a blank ("v </td>")
    return Span{gt + 1, end};
  }

  // The first `c` at or after `from`, remembered in `memo` (the calls ask from places that only
  // grow): kNone when there is none.
  size_t NextOf(char c, size_t from, size_t& memo) const {
    if (memo != kNone && memo >= from && memo != n_) return memo;
    if (memo == n_) return kNone;
    const void* found = from < n_ ? std::memchr(r_.data() + from, c, n_ - from) : nullptr;
    memo = found == nullptr ? n_ : static_cast<size_t>(static_cast<const char*>(found) - r_.data());
    if (from < n_) r_.Passed(memo - from);
    return memo == n_ ? kNone : memo;
  }

  // The first closing tag of a credential element at or after `from`.
  size_t NextClosingTag(size_t from) {
    if (close_ != kNone && close_ >= from) return close_ == n_ ? kNone : close_;
    for (size_t k = std::max(from, close_searched_); k + 1 < n_; ++k) {
      k = NextOf('<', k, lt_);
      if (k == kNone) break;
      close_searched_ = k + 1;
      if (k + 1 >= n_ || r_[k + 1] != '/') continue;
      size_t e = 0;
      const std::string_view name = TagName(k + 2, e);
      while (e < n_ && (IsBlank(r_[e]) || AnyLineEnd(e))) ++e;
      if (!name.empty() && e < n_ && r_[e] == '>' && Credential(name)) {
        close_ = k;
        return k;
      }
    }
    close_ = n_;
    return kNone;
  }

  uint64_t steps_ = 0;
  const Reading& reading_;
  CountedText r_;
  size_t n_;
  std::string_view marker_;
  Schemes schemes_;
  std::vector<Span> spans_;
  size_t done_ = 0;  // the end of the last value hidden
  std::optional<Span> element_;  // an element's content, hidden when the scan reaches it
  size_t address_from_ = 1, address_end_ = 0, address_at_ = kNone;
  int object_depth_ = 0;  // braces open inside a credential's object
  size_t block_end_ = 0;  // the end of an indented block that is a credential's mapping
  std::optional<Record> named_;    // the record whose "name" named a credential
  std::optional<Record> pending_;  // the record whose values wait for their name
  std::vector<Span> late_;         // values hidden once their name came, in order
  size_t line_asked_ = 0, line_start_ = 0;
  size_t thin_searched_ = 0;
  size_t newline_ = kNone;
  mutable size_t placeholder_open_until_[2] = {0, 0};
  size_t brace_ = kNone, gt_after_key_ = kNone;
  size_t gt_ = kNone, lt_ = kNone, tag_lt_ = kNone;
  size_t close_ = kNone, close_searched_ = 0;
  mutable size_t word_from_ = kNone, word_to_ = kNone;
  mutable Name word_;
};

// A PEM private key's armour ("-----BEGIN RSA PRIVATE KEY-----", on one line or many, its line
// ends escaped perhaps): the block from its first dash to the last of its "-----END ...-----" line,
// or to the end of its body where no such line follows. Certificates and public keys are no
// credentials. A block's body (base64, the headers of an encrypted key, line ends) holds no other
// block's END, so each byte is read once whatever the text holds.
std::vector<Span> PrivateKeyBlocks(std::string_view r) {
  static constexpr std::string_view kBegin = "-----BEGIN ", kEnd = "-----END ", kDashes = "-----";
  static const std::array<bool, 256> kBody = [] {
    std::array<bool, 256> body{};
    for (int c = 0; c < 256; ++c) body[static_cast<size_t>(c)] = base::IsAsciiAlnum(static_cast<char>(c));
    for (char c : std::string_view("+/=:,- \t\r\n\\")) body[static_cast<unsigned char>(c)] = true;
    return body;
  }();
  const auto base64 = [](char c) { return base::IsAsciiAlnum(c) || c == '=' || c == '/' || c == '+'; };
  std::vector<Span> blocks;
  size_t from = 0;
  for (size_t begin = r.find(kBegin); begin != std::string_view::npos; begin = r.find(kBegin, from)) {
    from = begin + kBegin.size();
    const size_t label_end = r.find(kDashes, from);
    if (label_end == std::string_view::npos) break;
    const std::string_view label = r.substr(from, label_end - from);
    if (label.size() > kLongestLabel || label.find('\n') != std::string_view::npos ||
        (!label.ends_with("PRIVATE KEY") && !label.ends_with("PRIVATE KEY BLOCK")))
      continue;
    size_t end = label_end + kDashes.size();
    while (end < r.size() && kBody[static_cast<unsigned char>(r[end])] && r.substr(end, kEnd.size()) != kEnd) ++end;
    const size_t close = r.substr(end, kEnd.size()) == kEnd ? r.find(kDashes, end + kEnd.size()) : std::string_view::npos;
    if (close != std::string_view::npos && close - end <= kEnd.size() + kLongestLabel) {
      end = close + kDashes.size();
    } else {
      // No END line (a key cut short): its body is base64 and line ends, up to its last letter.
      end = label_end + kDashes.size();
      while (end < r.size() && (base64(r[end]) || r[end] == '\n' || r[end] == '\r' ||
                                (r[end] == '\\' && end + 1 < r.size() && (r[end + 1] == 'n' || r[end + 1] == 'r'))))
        end += r[end] == '\\' ? 2 : 1;
      while (end > label_end + kDashes.size() && !base64(r[end - 1])) --end;
    }
    blocks.push_back({begin, end});
    from = std::max(from, end);
  }
  return blocks;
}

uint64_t StepsOf(std::string_view text) {
  const Reading reading(text);
  Scan scan(reading, "<redacted>", Schemes::kStay);
  scan.Run();
  return scan.steps();
}

}  // namespace

uint64_t internal::PatternSteps(std::string_view text) { return StepsOf(text); }

std::string RedactPatterns(std::string_view text, std::string_view marker, Schemes schemes) {
  const Reading reading(text);
  const std::vector<Span> spans = Union(Scan(reading, marker, schemes).Run(), PrivateKeyBlocks(reading.text()));
  if (spans.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() + spans.size() * marker.size());
  size_t done = 0;
  for (const Span& s : spans) {
    const size_t start = reading.Raw(s.start);
    out.append(text.substr(done, start - done));
    out.append(marker);
    done = reading.Raw(s.end);
  }
  out.append(text.substr(done));
  return out;
}

std::span<const std::string_view> Separators() { return kSeparators; }

}  // namespace vellora::secrets
