#include "jsonx/document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/error.h"
#include "base/heap.h"
#include "base/unicode.h"
#include "jsonx/direct_reader.h"
#include "jsonx/jsonx.h"
#include "jsonx/write_pieces.h"

namespace vellora::jsonx {
namespace {

constexpr size_t kNpos = std::string_view::npos;

// A number without an exponent, written in fewer characters than this, is within a double's range.
constexpr size_t kSurelyFiniteDigits = 300;

size_t SkipDocumentSpace(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// The offset past the closing quote of the text whose opening quote is at s[quote], in a text
// already checked: the first quote that no backslash escapes. `*plain`: the text is plain ASCII
// without an escape, held as it is written.
size_t CheckedTextEnd(std::string_view s, size_t quote, bool* plain) {
  size_t from = PlainRunEnd(s, quote + 1);
  *plain = s[from] == '"';
  if (*plain) return from + 1;  // most keys and texts: plain ASCII
  for (;;) {
    const size_t at = s.find('"', from);
    size_t escapes = 0;
    while (s[at - 1 - escapes] == '\\') ++escapes;
    if (escapes % 2 == 0) return at + 1;
    from = at + 1;
  }
}

// True when the bytes of a checked text (without its quotes) are the text Parse holds: no
// escape, and valid UTF-8.
bool HeldAsWritten(std::string_view raw) {
  const size_t i = PlainRunEnd(raw, 0);
  return i == raw.size() || (raw.find('\\', i) == kNpos && base::ValidUTF8(raw.substr(i)));
}

// Whether any byte of `token` is one of `bytes` (for the few bytes of a number, a plain walk).
bool HasAnyOf(std::string_view token, std::string_view bytes) {
  for (char c : token) {
    if (bytes.find(c) != kNpos) return true;
  }
  return false;
}

// True when `token`, a number with a fraction and no exponent, is already the writer's text of the
// double it reads as. A decimal of at most 15 significant digits reads as a double of which it is
// the shortest text (no two such decimals read as one double); without a trailing zero and not
// below 1e-6 in magnitude (where the writer turns to the exponent form) the writer prints it so.
bool WrittenAsItsDouble(std::string_view token) {
  constexpr size_t kMostDigits = 15;
  constexpr size_t kMostLeadingZeros = 5;  // 0.000001 is 1e-6
  if (token.back() == '0' || HasAnyOf(token, "eE")) return false;
  const size_t sign = token[0] == '-' ? 1 : 0;
  const size_t dot = token.find('.');
  const std::string_view whole = token.substr(sign, dot - sign);
  const std::string_view fraction = token.substr(dot + 1);
  if (whole != "0") return whole.size() + fraction.size() <= kMostDigits;
  const size_t zeros = fraction.find_first_not_of('0');
  return zeros <= kMostLeadingZeros && fraction.size() - zeros <= kMostDigits;
}

bool IsIntegerToken(std::string_view token) { return !HasAnyOf(token, ".eE"); }

// A number is read by strtod straight from the text: a number token in JSON is the longest
// decimal number strtod finds there.
double NumberAt(const std::string& text, size_t begin) { return std::strtod(text.c_str() + begin, nullptr); }

}  // namespace

// Scratch space of one printing, reused from object to object: the members of the objects being
// written, one set per level of nesting (each in a place of its own, so that a deeper level never
// moves a shallower one), and the decoded text of a value.
struct Document::PrintState {
  struct Member {
    std::string_view key;
    Value value;
  };
  struct Level {
    std::vector<Member> members;
    std::deque<std::string> decoded_keys;  // keys whose bytes differ from the text's
    std::vector<uint32_t> order;           // of the members: ascending keys, equal keys in text order
    // The keys, in text order, of the last object ordered here when all stood in the text as they
    // are: the records of a list mostly have the same keys in the same order, and so the same order.
    std::vector<std::string_view> last_keys;
    bool last_keys_kept = false;

    // Sets `order` for `members`.
    void Order() {
      const bool plain = decoded_keys.empty();
      if (plain && last_keys_kept && last_keys.size() == members.size() &&
          std::equal(members.begin(), members.end(), last_keys.begin(),
                     [](const Member& m, std::string_view key) { return m.key == key; })) {
        return;
      }
      order.resize(members.size());
      for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
      auto before = [this](uint32_t a, uint32_t b) { return members[a].key < members[b].key; };
      // Few members, mostly near their order: moving each into place costs less than the general
      // sort, which would take a buffer from the heap every time.
      constexpr size_t kFewMembers = 32;
      if (order.size() > kFewMembers) {
        std::stable_sort(order.begin(), order.end(), before);
      } else {
        for (size_t i = 1; i < order.size(); ++i) {
          const uint32_t moving = order[i];
          size_t j = i;
          for (; j > 0 && before(moving, order[j - 1]); --j) order[j] = order[j - 1];
          order[j] = moving;
        }
      }
      last_keys_kept = plain;
      last_keys.clear();
      if (plain) {
        for (const Member& m : members) last_keys.push_back(m.key);
      }
    }
  };

  explicit PrintState(const WriteOptions& o) : options(o) {}

  Level& At(size_t depth) {
    while (levels.size() <= depth) levels.push_back(std::make_unique<Level>());
    return *levels[depth];
  }

  std::vector<std::unique_ptr<Level>> levels;
  std::string scratch;
  const WriteOptions& options;
};

Document::Document() : text_("null"), root_{0, 4} {}

Document::Document(std::string text) : text_(std::move(text)) {
  if (Scan(kDirectMaxDepth)) return;
  // What the one-pass reader declines, Parse reads by its general path or refuses in its own
  // words. A text it reads is then only deeper than the one-pass reader goes, and is held as it
  // is; should it be anything else, the value Parse read, written compactly, is held instead.
  nlohmann::json value = Parse(text_);
  if (Scan(kMaxDepth)) return;
  text_ = Marshal(value, {.escape_html = false});
  value = nullptr;
  if (!Scan(kMaxDepth)) throw Error("cannot hold the JSON value as text");
}

bool Document::Scan(size_t max_depth) {
  containers_.clear();
  // Room for as many containers as the text has brackets: the list is never copied as it grows,
  // and the room its brackets inside texts leave unused is never touched.
  size_t brackets = 0;
  for (char c : text_) brackets += static_cast<size_t>(c == '{' || c == '[');
  const bool large = brackets * sizeof(Container) >= 2 * base::kLargePageBytes;
  containers_.reserve(brackets + (large ? base::kLargePageBytes / sizeof(Container) : 0));
  if (large) base::AdviseLargePages(containers_.data(), containers_.capacity() * sizeof(Container));
  size_t i = SkipDocumentSpace(text_, 0);
  const size_t begin = i;
  if (!ScanValue(i, 0, max_depth)) return false;
  root_ = {begin, i};
  return SkipDocumentSpace(text_, i) == text_.size();
}

// Takes what ReadDirect takes, and nothing else: a text it declines goes to the general path.
bool Document::ScanValue(size_t& i, size_t depth, size_t max_depth) {
  const std::string_view s = text_;
  if (i >= s.size()) return false;
  auto literal = [&](std::string_view word) {
    if (s.substr(i, word.size()) != word) return false;
    i += word.size();
    return true;
  };
  switch (s[i]) {
    case '{':
    case '[':
      return ScanContainer(i, depth + 1, max_depth);
    case '"':
      i = ReadDirectText(s, i, nullptr);
      return i != kNpos;
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'n':
      return literal("null");
    default: {
      bool integer = false;
      const size_t end = NumberTokenEnd(s, i, &integer);
      if (end == kNpos) return false;
      const std::string_view token = s.substr(i, end - i);
      const bool surely_finite = token.size() < kSurelyFiniteDigits && (integer || !HasAnyOf(token, "eE"));
      if (!surely_finite && !std::isfinite(NumberAt(text_, i))) return false;
      i = end;
      return true;
    }
  }
}

bool Document::ScanContainer(size_t& i, size_t depth, size_t max_depth) {
  if (depth > max_depth) return false;
  const std::string_view s = text_;
  const bool object = s[i] == '{';
  const char close = object ? '}' : ']';
  const size_t slot = containers_.size();
  containers_.push_back({0, 0});
  i = SkipDocumentSpace(s, i + 1);
  if (i < s.size() && s[i] == close) {
    containers_[slot] = {++i, containers_.size()};
    return true;
  }
  for (;;) {
    if (object) {
      if (i >= s.size() || s[i] != '"') return false;
      i = ReadDirectText(s, i, nullptr);
      if (i == kNpos) return false;
      i = SkipDocumentSpace(s, i);
      if (i >= s.size() || s[i] != ':') return false;
      i = SkipDocumentSpace(s, i + 1);
    }
    if (!ScanValue(i, depth, max_depth)) return false;
    i = SkipDocumentSpace(s, i);
    if (i < s.size() && s[i] == ',') {
      i = SkipDocumentSpace(s, i + 1);
      continue;
    }
    if (i >= s.size() || s[i] != close) return false;
    containers_[slot] = {++i, containers_.size()};
    return true;
  }
}

Document::Kind Document::KindOf(Value v) const {
  switch (text_[v.begin]) {
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kList;
    case '"':
      return Kind::kString;
    case 't':
    case 'f':
      return Kind::kBoolean;
    case 'n':
      return Kind::kNull;
    default:
      return Kind::kNumber;
  }
}

// The value that begins at `begin`, inside the container whose next unvisited container (in the
// order they begin) is at `next_container`; moves that past the value.
Document::Value Document::ValueAt(size_t begin, size_t& next_container) const {
  switch (text_[begin]) {
    case '{':
    case '[': {
      const size_t place = next_container;
      next_container = containers_[place].after;
      return {begin, containers_[place].end, place};
    }
    case '"': {
      bool plain = false;
      const size_t end = CheckedTextEnd(text_, begin, &plain);
      return {begin, end, plain ? kPlainText : 0};
    }
    case 't':
    case 'n':
      return {begin, begin + 4};
    case 'f':
      return {begin, begin + 5};
    default: {
      bool integer = false;
      return {begin, NumberTokenEnd(text_, begin, &integer)};
    }
  }
}

// The text (a key or a string value) whose opening quote is at `quote` and whose closing quote
// ends before `end` (`plain`: known to be plain ASCII without an escape), as Parse holds it: a view of the
// text when its bytes are that already, else decoded into `scratch`. Returns true when it was decoded.
bool Document::TextAt(size_t quote, size_t end, bool plain, std::string& scratch,
                      std::string_view& key) const {
  key = std::string_view(text_).substr(quote + 1, end - quote - 2);
  if (plain || HeldAsWritten(key)) return false;
  scratch.clear();
  ReadDirectText(text_, quote, &scratch);
  key = scratch;
  return true;
}

template <class Fn>
void Document::ForEachMember(Value object, Fn&& fn) const {
  if (KindOf(object) != Kind::kObject) return;
  size_t next_container = object.container + 1;
  size_t i = SkipDocumentSpace(text_, object.begin + 1);
  if (text_[i] == '}') return;
  for (;;) {
    const size_t quote = i;
    bool plain = false;
    const size_t key_end = CheckedTextEnd(text_, quote, &plain);
    const Value value =
        ValueAt(SkipDocumentSpace(text_, SkipDocumentSpace(text_, key_end) + 1), next_container);
    fn(quote, key_end, plain, value);
    i = SkipDocumentSpace(text_, value.end);
    if (text_[i] != ',') return;
    i = SkipDocumentSpace(text_, i + 1);
  }
}

template <class Fn>
void Document::ForEachItem(Value list, Fn&& fn) const {
  if (KindOf(list) != Kind::kList) return;
  size_t next_container = list.container + 1;
  size_t i = SkipDocumentSpace(text_, list.begin + 1);
  if (text_[i] == ']') return;
  for (;;) {
    const Value item = ValueAt(i, next_container);
    fn(item);
    i = SkipDocumentSpace(text_, item.end);
    if (text_[i] != ',') return;
    i = SkipDocumentSpace(text_, i + 1);
  }
}

std::optional<Document::Value> Document::Find(Value object, std::string_view key) const {
  std::optional<Value> found;
  FindAll(object, std::span<const std::string_view>(&key, 1), &found);
  return found;
}

void Document::FindAll(Value object, std::span<const std::string_view> keys,
                       std::optional<Value>* found) const {
  std::fill(found, found + keys.size(), std::nullopt);
  std::string scratch;
  ForEachMember(object, [&](size_t quote, size_t key_end, bool plain, Value value) {
    std::string_view key;
    TextAt(quote, key_end, plain, scratch, key);
    size_t k = 0;
    for (std::string_view wanted : keys) {
      if (wanted == key) found[k] = value;
      ++k;
    }
  });
}

std::vector<Document::Value> Document::Items(Value list) const {
  std::vector<Value> items;
  ForEachItem(list, [&](Value item) { items.push_back(item); });
  return items;
}

std::string Document::Text(Value string) const {
  std::string out;
  if (KindOf(string) == Kind::kString) ReadDirectText(text_, string.begin, &out);
  return out;
}

nlohmann::json Document::ToJson(Value v) const {
  return Parse(std::string_view(text_).substr(v.begin, v.end - v.begin));
}

template <class Out>
void Document::Write(Out& out, Value v, size_t depth, PrintState& state) const {
  const WriteOptions& o = state.options;
  auto newline = [&](size_t level) {
    if (o.indent < 0) return;
    out.push_back('\n');
    out.append((level + static_cast<size_t>(o.depth)) * static_cast<size_t>(o.indent), ' ');
  };
  switch (text_[v.begin]) {
    case '{': {
      PrintState::Level& level = state.At(depth);
      level.members.clear();
      level.decoded_keys.clear();
      ForEachMember(v, [&](size_t quote, size_t key_end, bool plain, Value value) {
        std::string_view key;
        if (TextAt(quote, key_end, plain, state.scratch, key)) key = level.decoded_keys.emplace_back(key);
        level.members.push_back({key, value});
      });
      std::vector<PrintState::Member>& members = level.members;
      if (members.empty()) {
        out.append("{}", 2);
        return;
      }
      // Parse holds the members in ascending key order, a repeated key with its last value.
      level.Order();
      const std::vector<uint32_t>& order = level.order;
      out.push_back('{');
      bool first = true;
      for (size_t k = 0; k < order.size(); ++k) {
        const PrintState::Member& member = members[order[k]];
        if (k + 1 < order.size() && members[order[k + 1]].key == member.key) continue;
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        detail::AppendString(out, member.key, o.escape_html);
        out.push_back(':');
        if (o.indent >= 0) out.push_back(' ');
        Write(out, member.value, depth + 1, state);
      }
      newline(depth);
      out.push_back('}');
      return;
    }
    case '[': {
      bool first = true;
      ForEachItem(v, [&](Value item) {
        out.push_back(first ? '[' : ',');
        first = false;
        newline(depth + 1);
        Write(out, item, depth + 1, state);
      });
      if (first) {
        out.append("[]", 2);
        return;
      }
      newline(depth);
      out.push_back(']');
      return;
    }
    case '"': {
      std::string_view text;
      TextAt(v.begin, v.end, v.container == kPlainText, state.scratch, text);
      detail::AppendString(out, text, o.escape_html);
      return;
    }
    case 't':
      out.append("true", 4);
      return;
    case 'f':
      out.append("false", 5);
      return;
    case 'n':
      out.append("null", 4);
      return;
    default: {
      const std::string_view token = std::string_view(text_).substr(v.begin, v.end - v.begin);
      // Integers are held exactly and written with the digits they were read from ("-0", read as
      // the double -0, is written "-0" too); most fractions are written as they were read.
      if (IsIntegerToken(token) || WrittenAsItsDouble(token)) {
        out.append(token.data(), token.size());
      } else {
        detail::AppendDouble(out, NumberAt(text_, v.begin));
      }
      return;
    }
  }
}

void Document::Append(std::string& out, Value v, const WriteOptions& options) const {
  PrintState state(options);
  Write(out, v, 0, state);
  if (options.trailing_newline) out.push_back('\n');
}

void Document::Print(std::ostream& out, Value v, const WriteOptions& options) const {
  const base::ContentSink sink = [&out](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  };
  detail::BufferedOut buffered(sink);
  PrintState state(options);
  Write(buffered, v, 0, state);
  if (options.trailing_newline) buffered.push_back('\n');
  buffered.Flush();
}

}  // namespace vellora::jsonx
