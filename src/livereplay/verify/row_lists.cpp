#include "livereplay/verify/row_lists.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/error.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "livereplay/evidence/judged_read.h"

namespace vellora::livereplay::verify {
namespace {

using Json = nlohmann::json;

// Deeper texts are read the ordinary way; well below jsonx::kMaxDepth, so that a text read here
// never nests beyond what the ordinary reading accepts.
constexpr size_t kRowListMaxDepth = 200;
static_assert(kRowListMaxDepth < jsonx::kMaxDepth);

// What a value's place makes of it: a searched object, a value holding tables, an object member
// of a table object (itself a table when that object has no name). A place may be several.
// A text under a name key is read through its text form, which would show a row list left out;
// one under a row key may be a table's rows (an object whose values are rows): neither is a member.
enum RowListRole : unsigned {
  kRowListNone = 0,
  kRowListSearched = 1,
  kRowListTables = 2,
  kRowListMember = 4
};

// The bytes Skip stops at.
constexpr std::array<bool, 256> MakeRowListStructure() {
  std::array<bool, 256> t{};
  for (char c : {'"', '[', ']', '{', '}', ','}) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kRowListStructure = MakeRowListStructure();

bool RowListKeyIn(std::span<const std::string_view> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The role of the value under `key` of an object with role `role`.
unsigned RowListChildRole(const RowListRule& rule, unsigned role, std::string_view key) {
  unsigned child = kRowListNone;
  if ((role & kRowListSearched) != 0) {
    if (RowListKeyIn(rule.wrappers, key)) child |= kRowListSearched;
    if (RowListKeyIn(rule.tables, key)) child |= kRowListTables;
  }
  if ((role & kRowListTables) != 0 && !RowListKeyIn(rule.names, key) && !RowListKeyIn(rule.rows, key))
    child |= kRowListMember;
  return child;
}

// True when the value under `key` of an object with role `role` is a row list (if a list).
bool RowListPlace(const RowListRule& rule, unsigned role, std::string_view key) {
  return (role & (kRowListTables | kRowListMember)) != 0 && RowListKeyIn(rule.rows, key);
}

// Walks the structure of a JSON text: objects, lists, their separators and the ends of texts,
// numbers and words. What lies between (the texts' escapes, the numbers' and words' spelling) is
// left to jsonx::Parse of the pieces, so that every value read is the one Parse reads.
class RowListWalker {
 public:
  RowListWalker(std::string_view s, const RowListRule* rule, std::vector<RowListReader::List>* lists)
      : s_(s), rule_(rule), lists_(lists) {}

  // The whole text: one object with white space around it.
  bool Document() {
    SkipSpace();
    if (!At('{') || !Value(kRowListSearched, 0)) return false;
    SkipSpace();
    return i_ == s_.size();
  }

  // The elements of the list at the start of the text, each handed to `element`.
  bool Elements(const std::function<bool(std::string_view)>& element) {
    if (!At('[')) return false;
    ++i_;
    SkipSpace();
    if (At(']')) return true;
    for (;;) {
      const size_t start = i_;
      const bool walked = At('{') || At('[') ? Skip(0) : (At('"') ? Text() : Word());
      if (!walked || !element(s_.substr(start, i_ - start))) return false;
      SkipSpace();
      if (At(',')) {
        ++i_;
        SkipSpace();
        continue;
      }
      return At(']') && i_ + 1 == s_.size();
    }
  }

 private:
  bool At(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void SkipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool Value(unsigned role, size_t depth) {
    if (i_ >= s_.size()) return false;
    switch (s_[i_]) {
      case '{':
        return Object(role, depth + 1);
      case '[':
        return List(role, depth + 1);
      case '"':
        return Text();
      default:
        return Word();
    }
  }

  bool Object(unsigned role, size_t depth) {
    if (depth > kRowListMaxDepth) return false;
    ++i_;
    SkipSpace();
    if (At('}')) {
      ++i_;
      return true;
    }
    for (;;) {
      std::string key;
      if (rule_ == nullptr || role == kRowListNone) {
        // No key matters here: the key is only walked over.
        if (!At('"') || !Text()) return false;
      } else if (!Key(key)) {
        return false;
      }
      SkipSpace();
      if (!At(':')) return false;
      ++i_;
      SkipSpace();
      if (rule_ != nullptr && At('[') && RowListPlace(*rule_, role, key)) {
        if (!RowList(depth)) return false;
      } else if (!Value(rule_ == nullptr ? kRowListNone : RowListChildRole(*rule_, role, key), depth)) {
        return false;
      }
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

  bool List(unsigned role, size_t depth) {
    if (depth > kRowListMaxDepth) return false;
    ++i_;
    SkipSpace();
    if (At(']')) {
      ++i_;
      return true;
    }
    for (;;) {
      if (!Value(role & kRowListTables, depth)) return false;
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

  // A row list, inside an object at `depth`: kept apart when not empty. Only its extent and depth
  // are found here; its structure is checked when its rows are read (Elements).
  bool RowList(size_t depth) {
    const size_t start = i_;
    if (!Skip(depth)) return false;
    const std::string_view inside = s_.substr(start + 1, i_ - start - 2);
    if (inside.find_first_not_of(" \t\n\r") != std::string_view::npos)
      lists_->push_back({start, i_ - start, commas_ + 1});
    return true;
  }

  // Past the object or list at i_, inside `depth` levels: brackets are counted, not matched, and
  // texts skipped, so a malformed value may end early or late; whoever reads it finds out.
  bool Skip(size_t depth) {
    const char* p = s_.data();
    const size_t n = s_.size();
    size_t level = 0;
    commas_ = 0;
    for (size_t j = i_; j < n; ++j) {
      while (j < n && !kRowListStructure[static_cast<unsigned char>(p[j])]) ++j;
      if (j >= n) break;
      const char c = p[j];
      if (c == '"') {
        const size_t end = TextEnd(j);
        if (end == std::string_view::npos) return false;
        j = end - 1;
      } else if (c == '[' || c == '{') {
        if (depth + ++level > kRowListMaxDepth) return false;
      } else if (c == ',') {
        if (level == 1) ++commas_;
      } else if (--level == 0) {  // ']' or '}'
        i_ = j + 1;
        return true;
      }
    }
    return false;
  }

  // The end of the text starting at i_; its content is not judged.
  bool Text() {
    const size_t end = TextEnd(i_);
    if (end == std::string_view::npos) return false;
    i_ = end;
    return true;
  }

  // Past the closing quote of the text whose opening quote is at `at`; npos when there is none.
  size_t TextEnd(size_t at) const {
    const char* p = s_.data();
    size_t j = at + 1;
    // Most texts are short: their first bytes are looked at one by one.
    for (const size_t stop = std::min(s_.size(), j + 32); j < stop; ++j) {
      if (p[j] == '"') return j + 1;
      if (p[j] == '\\') ++j;
    }
    while (j < s_.size()) {
      const void* quote = std::memchr(p + j, '"', s_.size() - j);
      if (quote == nullptr) return std::string_view::npos;
      const size_t k = static_cast<const char*>(quote) - p;
      size_t escapes = 0;  // the backslashes right before it: an odd count escapes it
      while (k - escapes > at + 1 && p[k - escapes - 1] == '\\') ++escapes;
      if (escapes % 2 == 0) return k + 1;
      j = k + 1;
    }
    return std::string_view::npos;
  }

  // A key as the reader decodes it: its bytes, or through jsonx::Parse when it holds an escape.
  bool Key(std::string& key) {
    if (!At('"')) return false;
    const size_t start = i_;
    if (!Text()) return false;
    std::string_view raw = s_.substr(start, i_ - start);
    if (raw.find('\\') == std::string_view::npos) {
      key.assign(raw.substr(1, raw.size() - 2));
      return true;
    }
    try {
      Json decoded = jsonx::Parse(raw);
      if (!decoded.is_string()) return false;
      key = decoded.get<std::string>();
      return true;
    } catch (const Error&) {
      return false;
    }
  }

  // A number or a word (true, false, null): its extent only.
  bool Word() {
    const size_t start = i_;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        c == '+' || c == '-' || c == '.';
      if (!part) break;
      ++i_;
    }
    return i_ > start;
  }

  std::string_view s_;
  const RowListRule* rule_;
  std::vector<RowListReader::List>* lists_;
  size_t commas_ = 0;  // those between the elements of the last list Skip walked
  size_t i_ = 0;
};

// Records the stand-in of each row list left out of `value` (a place with role `role`), as the
// walker found them in the text; false when a list at such a place is no stand-in.
bool RowListStandIns(const RowListRule& rule, const Json& value, unsigned role, size_t lists,
                     std::map<const Json*, size_t>& stand_ins) {
  if (value.is_array()) {
    for (const Json& element : value)
      if (!RowListStandIns(rule, element, role & kRowListTables, lists, stand_ins)) return false;
    return true;
  }
  if (!value.is_object()) return true;
  for (const auto& [key, member] : value.items()) {
    if (member.is_array() && RowListPlace(rule, role, key)) {
      if (member.empty()) continue;
      if (member.size() != 1 || !member[0].is_number_unsigned() || member[0].get<uint64_t>() >= lists)
        return false;
      stand_ins[&member] = static_cast<size_t>(member[0].get<uint64_t>());
    } else if (!RowListStandIns(rule, member, RowListChildRole(rule, role, key), lists, stand_ins)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool RowListReader::Read(std::string_view text, const RowListRule& rule, double share) {
  text_ = text;
  lists_.clear();
  stand_ins_.clear();
  value_ = nullptr;
  if (!RowListWalker(text, &rule, &lists_).Document()) return false;
  size_t rows = 0;
  for (const List& list : lists_) rows += list.length;
  if (static_cast<double>(rows) < share * static_cast<double>(text.size())) return false;
  // The text with each row list replaced by "[index]", decoded by the ordinary reader.
  std::string rest;
  size_t at = 0;
  for (size_t i = 0; i < lists_.size(); ++i) {
    rest.append(text.substr(at, lists_[i].offset - at));
    rest += '[';
    rest += std::to_string(i);
    rest += ']';
    at = lists_[i].offset + lists_[i].length;
  }
  rest.append(text.substr(at));
  try {
    value_ = evidence::ParseJudged(rest);
  } catch (const Error&) {
    return false;
  }
  // Finds the stand-ins by the same rule: every non-empty list at a row list's place is one.
  return RowListStandIns(rule, value_, kRowListSearched, lists_.size(), stand_ins_) && value_.is_object();
}

std::optional<size_t> RowListReader::ListAt(const Json& list) const {
  auto it = stand_ins_.find(&list);
  if (it == stand_ins_.end()) return std::nullopt;
  return it->second;
}

bool RowListReader::ReadRows(const std::function<bool(size_t list, std::string_view row)>& row) const {
  for (size_t i = 0; i < lists_.size(); ++i) {
    RowListWalker walker(text_.substr(lists_[i].offset, lists_[i].length), nullptr, nullptr);
    if (!walker.Elements([&](std::string_view element) { return row(i, element); })) return false;
  }
  return true;
}

bool RowListReader::CheckRows() const {
  return ReadRows([](size_t, std::string_view row) { return WellFormed(row); });
}

bool RowListReader::WellFormed(std::string_view row) {
  static thread_local std::string scratch;
  scratch.clear();
  if (jsonx::AppendCompactPlainObject(scratch, row)) return true;
  try {
    jsonx::Parse(row);
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace vellora::livereplay::verify
