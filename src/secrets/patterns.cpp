#include "secrets/patterns.h"

#include <re2/re2.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "base/ascii.h"
#include "base/cpu.h"
#include "base/unicode.h"
#include "secrets/prefix_tables.h"

namespace vellora::secrets {
namespace {

// How a pattern's match is rewritten: the first group and the marker, or the first group, the
// marker and the second group (a closing tag or quote).
enum class Keep : std::uint8_t { kName, kNameAndClose };

struct SecretPattern {
  std::string_view name;
  std::string_view expression;
  Keep keep;
  // Every match begins with one of these words (lower-case, letter case ignored in the text),
  // separated by blanks; "" for the patterns found with their automaton alone.
  std::string_view leads;
  // For those: a text without this is no match.
  std::string_view needs;
  // JSON pairs whose name ends in "key": a match whose name is a known non-secret one
  // (NamesPlainKey) is no match.
  bool key_members = false;
  // A match begins a word: no letter, digit or "_" stands before it, unless that is the letter of a
  // JSON escape (backslash-n, -r or -t), so that a header line inside an echoed JSON text counts
  // too: the regular expressions' word boundary sees none after such an escape.
  bool word_start = false;
  // For those found by their lead words: what stands after the name (its letters, "_" and "-",
  // then a quote where `quoted_name`, then blanks) is one of these bytes in every match, so a
  // place where none is is no match and costs no search; "" for no such test.
  std::string_view after = "";
  bool quoted_name = false;
  // The value is a run read as far as its letters go, with no closing quote or tag: the names and
  // scheme words that stand before it go with the name ("{heads}"), and a match whose value still
  // begins with one of them, or with the marker, is no match (the credential is after them).
  bool open_value = false;
  // Scheme words ("Bearer ") that stand before the value go with it (an Authorization value).
  bool schemes_in_value = false;
  // The names and separators as people write them, blank-separated ("_" for a blank inside a
  // separator): what the pattern is known to read.
  std::string_view names = "";
  std::string_view separators = "";
};

// A value is read as far as its spelling goes: "{token}" stands for a run of the letters a token
// holds (letters, digits and "._~+/=-"), any of them also written as a JSON escape ("\/", "\u002f")
// or percent-encoded ("%2F", "%2f"), so that a server's own spelling of a credential is replaced
// whole and not cut at its first escape; "{escape}" is such an escape alone. An escape of
// anything else (a quote, a blank) still ends the value.
constexpr std::string_view kSpelledTokenRun =
    R"((?:[A-Za-z0-9._~+/=-]|\\/|\\u00(?:{hex})|%(?:{hex}))+)";
constexpr std::string_view kSpelledEscape = R"((?:\\/|\\u00(?:{hex})|%(?:{hex})))";
// The codes of those letters, as two hexadecimal digits in either case.
constexpr std::string_view kTokenLetterCodes = "2[bBdDeEfF]|3[0-9dD]|4[1-9a-fA-F]|5[0-9aAfF]|6[1-9a-fA-F]|7[0-9aAeE]";
// Words that say how the credential after them is to be read ("Authorization: Bearer <token>").
constexpr std::string_view kSchemeWords = "(?:bearer|basic|digest|negotiate|token)";

// The secret names the patterns read before a separator.
#define VELLORA_SECRET_NAMES                                                                                  \
  "token|password|passwd|secret|api[_-]?key|app[_-]?key|private[_-]?key|signing[_-]?key|client[_-]?secret|" \
  "safety[_-]?mark|binding"

// Order matters: the patterns that keep a closing tag or quote run first, so that the open-ended
// ones below never eat a closing quote or tag; JSON pairs run before "name: value" forms. A
// cookie value ends at the line's end or at a double quote (no cookie holds one), so a header
// echoed inside a JSON text leaves the text's closing quote. "{heads}" (in the first group of the
// open-ended ones) stands for any run of the names and separators of the patterns with lead words
// and of scheme words with blanks after them; "{names}" for the same without scheme words.
constexpr SecretPattern kSecretPatterns[] = {
    {.name = "an XML element",
     .expression =
         R"((?is)(<(?:(?:[A-Za-z_][A-Za-z0-9_.-]*):)?[A-Za-z0-9_.-]*(?:authorization|cookie|token|password|passwd|secret|apikey|appkey|safetymark)[A-Za-z0-9_.-]*(?:\s[^>]*)?>).*?(</(?:(?:[A-Za-z_][A-Za-z0-9_.-]*):)?[A-Za-z0-9_.-]*(?:authorization|cookie|token|password|passwd|secret|apikey|appkey|safetymark)[A-Za-z0-9_.-]*\s*>))",
     .keep = Keep::kNameAndClose,
     .leads = "",
     .needs = "<"},
    {.name = "name = quoted value",
     .expression =
         R"((?i)((?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|)" VELLORA_SECRET_NAMES R"()\s*=\s*["'])[^"']*(["']))",
     .keep = Keep::kNameAndClose,
     .leads = "authorization cookie access refresh idtoken id_token id-token token passw secret apikey api_key "
              "api-key appkey app_key app-key private signing client safety binding",
     .needs = "",
     .word_start = true,
     .after = "=",
     .names = "password access_token",
     .separators = "=\" =' _=_\""},
    {.name = "JSON pair, text value",
     .expression =
         R"re((?i)("(?:[A-Za-z0-9_. -]*(?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|token|password|passwd|secret|api[_-]?key|app[_-]?key|safety[_-]?mark|binding)[A-Za-z0-9_. -]*|[A-Za-z0-9_. -]*key)"\s*:\s*")(?:[^"\\]|\\.)*("))re",
     .keep = Keep::kNameAndClose,
     .leads = "",
     .needs = "\"",
     .key_members = true},
    {.name = "JSON pair, number value",
     .expression =
         R"re((?i)("(?:[A-Za-z0-9_. -]*(?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|token|password|passwd|secret|api[_-]?key|app[_-]?key|safety[_-]?mark|binding)[A-Za-z0-9_. -]*|[A-Za-z0-9_. -]*key)"\s*:\s*)-?[0-9][0-9.eE+-]*)re",
     .keep = Keep::kName,
     .leads = "",
     .needs = "\"",
     .key_members = true},
    // The same pairs inside a JSON text that a server echoed whole (\"name\":\"value\").
    {.name = "echoed JSON pair, text value",
     .expression =
         R"re((?i)(\\"(?:[A-Za-z0-9_. -]*(?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|token|password|passwd|secret|api[_-]?key|app[_-]?key|safety[_-]?mark|binding)[A-Za-z0-9_. -]*|[A-Za-z0-9_. -]*key)\\"\s*:\s*\\")(?:[^"\\]|\\[^"])*(\\"))re",
     .keep = Keep::kNameAndClose,
     .leads = "",
     .needs = "\\\"",
     .key_members = true},
    {.name = "echoed JSON pair, number value",
     .expression =
         R"re((?i)(\\"(?:[A-Za-z0-9_. -]*(?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|token|password|passwd|secret|api[_-]?key|app[_-]?key|safety[_-]?mark|binding)[A-Za-z0-9_. -]*|[A-Za-z0-9_. -]*key)\\"\s*:\s*)-?[0-9][0-9.eE+-]*)re",
     .keep = Keep::kName,
     .leads = "",
     .needs = "\\\"",
     .key_members = true},
    {.name = "name: quoted value",
     .expression = R"((?i)((?:)" VELLORA_SECRET_NAMES R"()(?:[_-]?key)?['"]?\s*:\s*["'])[^"'\r\n]*(["']))",
     .keep = Keep::kNameAndClose,
     .leads = "token passw secret apikey api_key api-key appkey app_key app-key private signing client safety binding",
     .needs = "",
     .word_start = true,
     .after = ":",
     .quoted_name = true,
     .names = "password secret",
     .separators = ":_\" :'"},
    {.name = "Authorization value",
     .expression = R"((?i)(authorization\s*[:=]\s*{names})(?:{scheme}\s+)*{token})",
     .keep = Keep::kName,
     .leads = "authorization",
     .needs = "",
     .after = ":=",
     .open_value = true,
     .schemes_in_value = true,
     .names = "Authorization",
     .separators = ":_ ="},
    {.name = "access token",
     .expression = R"((?i)(access[_-]?token\s*[:=]\s*{heads}){token})",
     .keep = Keep::kName,
     .leads = "access",
     .needs = "",
     .after = ":=",
     .open_value = true,
     .names = "X-Access-Token access_token",
     .separators = ":_ ="},
    {.name = "refresh token",
     .expression = R"((?i)(refresh[_-]?token\s*[:=]\s*{heads}){token})",
     .keep = Keep::kName,
     .leads = "refresh",
     .needs = "",
     .after = ":=",
     .open_value = true,
     .names = "refresh_token",
     .separators = ":_ ="},
    {.name = "id token",
     .expression = R"((?i)(id[_-]?token\s*[:=]\s*{heads}){token})",
     .keep = Keep::kName,
     .leads = "idtoken id_token id-token",
     .needs = "",
     .after = ":=",
     .open_value = true,
     .names = "id_token",
     .separators = ":_ ="},
    {.name = "query pair",
     .expression =
         R"((?i)((?:token|secret|password|passwd|api[_-]?key|app[_-]?key|private[_-]?key|signing[_-]?key|safety[_-]?mark|binding)(?:[_-]?key)?[ \t]*=[ \t]*{heads})[^&\s"'<>]+)",
     .keep = Keep::kName,
     .leads = "token secret passw apikey api_key api-key appkey app_key app-key private signing safety binding",
     .needs = "",
     .after = "=",
     .open_value = true,
     .names = "token secret password api_key signingKey binding",
     .separators = "= _=_"},
    {.name = "Cookie header line",
     .expression = R"((?i)((?:set-)?cookie[ \t]*:[ \t]*)(?:[^\r\n"\\]|{escape})*(?:[^\s\r\n"\\]|{escape}))",
     .keep = Keep::kName,
     .leads = "set-cookie cookie",
     .needs = "",
     .word_start = true,
     .after = ":",
     .names = "Cookie Set-Cookie",
     .separators = ":_"},
    {.name = "Bearer token",
     .expression = R"((?i)(bearer[ \t]+{heads}){token})",
     .keep = Keep::kName,
     .leads = "bearer",
     .needs = "",
     .word_start = true,
     .open_value = true,
     .names = "Bearer",
     .separators = "_"},
    // From "://" to the last "@" before a blank, whatever a URL parser makes of it: a password
    // may hold "/", "?" or "#" unencoded.
    {.name = "user information of an address",
     .expression = R"((?i)(\b[a-z][a-z0-9+.-]*://)[^\s"'<>]+(@))",
     .keep = Keep::kNameAndClose,
     .leads = "",
     .needs = "://"},
    {.name = "name: value",
     .expression = R"((?i)((?:)" VELLORA_SECRET_NAMES R"()(?:[_-]?key)?['"]?\s*:\s*{heads})[^\s"'<>&,;]+)",
     .keep = Keep::kName,
     .leads = "token passw secret apikey api_key api-key appkey app_key app-key private signing client safety binding",
     .needs = "",
     .word_start = true,
     .after = ":",
     .quoted_name = true,
     .open_value = true,
     .names = "token password client_secret binding",
     .separators = ": :_ _:_"},
};

#undef VELLORA_SECRET_NAMES

constexpr size_t kPatternCount = std::size(kSecretPatterns);

// The flag groups an expression begins with ("(?i)"), and its first group as written (the group's
// own parentheses left out): the text between the first "(" that opens no flag group and the ")"
// that closes it.
std::string_view Flags(std::string_view expression) {
  size_t open = 0;
  while (expression.compare(open, 2, "(?") == 0) open = expression.find(')', open) + 1;
  return expression.substr(0, open);
}

std::string_view FirstGroup(std::string_view expression) {
  const size_t open = Flags(expression).size();
  int depth = 0;
  bool in_class = false;
  for (size_t i = open; i < expression.size(); ++i) {
    const char c = expression[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
      if (i + 1 < expression.size() && expression[i + 1] == ']') ++i;  // "[]...]" holds a "]"
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return expression.substr(open + 1, i - open - 1);
    }
  }
  return {};
}

std::string ReplacedAll(std::string text, std::string_view name, std::string_view value) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
  return text;
}

// What may stand before an open value and go with the name: the first group of every pattern
// with lead words but the Bearer one (its own placeholders left out; after any name letters where
// the pattern's name may stand inside a word), and, with `schemes`, a scheme word and the blanks
// after it.
std::string Heads(bool schemes) {
  std::string out = "(?:";
  for (const SecretPattern& p : kSecretPatterns) {
    if (p.leads.empty() || p.name == "Bearer token") continue;
    std::string head(FirstGroup(p.expression));
    head = ReplacedAll(ReplacedAll(std::move(head), "{heads}", ""), "{names}", "");
    // A name found inside a longer one ("X-Access-Token", "client_secret=") is read whole.
    if (!p.word_start) out += "[A-Za-z0-9_.-]*";
    out += head;
    out += '|';
  }
  if (schemes) {
    out += kSchemeWords;
    out += "[ \\t]+";
  } else {
    out.pop_back();
  }
  return out + ")";
}

// A pattern's expression with its placeholders written out.
std::string ExpandedPattern(std::string_view expression) {
  const std::string token = ReplacedAll(std::string(kSpelledTokenRun), "{hex}", kTokenLetterCodes);
  const std::string escape = ReplacedAll(std::string(kSpelledEscape), "{hex}", kTokenLetterCodes);
  std::string out = ReplacedAll(ReplacedAll(std::string(expression), "{token}", token), "{escape}", escape);
  out = ReplacedAll(std::move(out), "{heads}", Heads(true) + "*");
  out = ReplacedAll(std::move(out), "{names}", Heads(false) + "*");
  return ReplacedAll(std::move(out), "{scheme}", kSchemeWords);
}

[[noreturn]] void PatternFailure(const std::string& error) {
  std::fprintf(stderr, "vellora: secret pattern does not compile: %s\n", error.c_str());
  std::abort();
}

const std::vector<std::unique_ptr<RE2>>& CompiledSecretPatterns() {
  static const std::vector<std::unique_ptr<RE2>> kPatterns = [] {
    std::vector<std::unique_ptr<RE2>> out;
    RE2::Options options;
    options.set_log_errors(false);
    // Room for the DFA on texts of many megabytes, so matching stays on the linear fast path.
    options.set_max_mem(int64_t{64} << 20);
    for (const SecretPattern& p : kSecretPatterns) {
      auto re = std::make_unique<RE2>(ExpandedPattern(p.expression), options);
      if (!re->ok()) PatternFailure(re->error());
      out.push_back(std::move(re));
    }
    return out;
  }();
  return kPatterns;
}


bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a match of pattern `index` may begin at `start` of `text`, told from the byte before it
// alone: no letter, digit or "_" stands there, unless it is the letter of a JSON escape
// (backslash-n, -r or -t), for the patterns that begin a word.
bool MayBeginAt(std::string_view text, int index, size_t start) {
  if (!kSecretPatterns[index].word_start || start == 0 || !IsWordByte(text[start - 1])) return true;
  const char escaped = text[start - 1];
  return start >= 2 && text[start - 2] == '\\' && (escaped == 'n' || escaped == 'r' || escaped == 't');
}

// A pattern that begins a word, for MayBeginAt's answer about a place alone.
constexpr int kAnyWordStart = [] {
  for (size_t i = 0; i < std::size(kSecretPatterns); ++i) {
    if (kSecretPatterns[i].word_start) return static_cast<int>(i);
  }
  return -1;
}();
static_assert(kAnyWordStart >= 0);

#if defined(__x86_64__)
// The places from `i` on, thirty-two at a time, where one of the `count` letter pairs stands
// (letter case ignored), handed to `hit` in order; returns the first place not looked at.
// Compiled for processors with AVX2 only.
template <class Hit>
__attribute__((target("avx2"))) size_t FindPairsAvx2(const unsigned char* t, size_t i, size_t n,
                                                     const std::array<unsigned char, 2>* pairs, size_t count,
                                                     const Hit& hit) {
  constexpr size_t kMaxPairs = 16;
  __m256i first[kMaxPairs], second[kMaxPairs];
  for (size_t k = 0; k < count; ++k) {
    first[k] = _mm256_set1_epi8(static_cast<char>(pairs[k][0]));
    second[k] = _mm256_set1_epi8(static_cast<char>(pairs[k][1]));
  }
  const __m256i fold = _mm256_set1_epi8(0x20);
  for (; i + 33 <= n; i += 32) {
    const __m256i v0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i)), fold);
    const __m256i v1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + 1)), fold);
    __m256i hits = _mm256_setzero_si256();
    for (size_t k = 0; k < count; ++k) {
      hits = _mm256_or_si256(
          hits, _mm256_and_si256(_mm256_cmpeq_epi8(v0, first[k]), _mm256_cmpeq_epi8(v1, second[k])));
    }
    for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits)); mask != 0; mask &= mask - 1)
      hit(i + static_cast<size_t>(__builtin_ctz(mask)));
  }
  return i;
}
#endif

// Letter case is ignored beyond ASCII too: "k" also matches the Kelvin sign and "s" the long s.
bool HoldsWideFolds(std::string_view text) {
  return text.find("\xE2\x84\xAA") != std::string_view::npos ||
         text.find("\xC5\xBF") != std::string_view::npos;
}

// Where in a text each pattern's lead words stand, found in one pass over it: the places where
// the first two letters of a word stand are found many at a time, and only there are the words
// compared.
class LeadIndex {
 public:
  LeadIndex() {
    for (size_t i = 0; i < kPatternCount; ++i) {
      std::string_view leads = kSecretPatterns[i].leads;
      while (!leads.empty()) {
        const size_t blank = std::min(leads.find(' '), leads.size());
        const std::string_view word = leads.substr(0, blank);
        leads.remove_prefix(std::min(blank + 1, leads.size()));
        auto it = std::find_if(words_.begin(), words_.end(), [&](const Word& w) { return w.text == word; });
        if (it == words_.end()) it = words_.insert(words_.end(), Word{word, {}});
        it->patterns.push_back(i);
      }
    }
    for (size_t p = 0; p < kPatternCount; ++p) {
      const SecretPattern& pattern = kSecretPatterns[p];
      if (pattern.after.empty()) {
        may_follow_[p].set();
        continue;
      }
      for (size_t c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        may_follow_[p][c] = NameLetter(byte) || Blank(byte) || (pattern.quoted_name && (c == '"' || c == '\'')) ||
                            pattern.after.find(static_cast<char>(byte)) != std::string_view::npos;
      }
    }
    for (Word& w : words_) {
      for (size_t p : w.patterns) {
        w.may_follow |= may_follow_[p];
        if (!kSecretPatterns[p].word_start) w.may_follow_within |= may_follow_[p];
      }
    }
    for (const Word& w : words_) {
      const std::array<unsigned char, 2> pair = {static_cast<unsigned char>(w.text[0]),
                                                 static_cast<unsigned char>(w.text[1])};
      if (std::find(pairs_.begin(), pairs_.end(), pair) == pairs_.end()) pairs_.push_back(pair);
      uint8_t& slot = pair_slot_[PairKey(pair[0], pair[1])];
      if (slot == 0) {
        by_pair_.emplace_back();
        slot = static_cast<uint8_t>(by_pair_.size());
      }
      by_pair_[slot - 1].push_back(&w);
      thirds_.resize(by_pair_.size());
      const unsigned char third = static_cast<unsigned char>(w.text[2]);
      thirds_[slot - 1][third >> 6] |= uint64_t{1} << (third & 63);
      first_[pair[0]] = true;
    }
    // The words' first bytes in either case, a group for each beginning. Words of one length share
    // groups and no others (those with more beginnings get more of the eight), so that the byte
    // after every word of a group stands at one distance, where a vector step can read it.
    std::vector<size_t> lengths;
    for (const Word& w : words_) lengths.push_back(w.text.size());
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    const bool by_length = lengths.size() <= 8;
    std::vector<std::vector<std::string_view>> beginnings(by_length ? lengths.size() : 1);
    auto beginnings_of = [&](const Word& w) -> std::vector<std::string_view>& {
      return beginnings[by_length ? size_t(std::find(lengths.begin(), lengths.end(), w.text.size()) - lengths.begin()) : 0];
    };
    for (const Word& w : words_) {
      auto& list = beginnings_of(w);
      const std::string_view b = w.text.substr(0, PrefixTables::kReach);
      if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
    }
    // Each length's first group, then the spare groups to the lengths with most beginnings a group.
    std::vector<size_t> groups_of(beginnings.size(), 1);
    for (size_t spare = 8 - (by_length ? lengths.size() : 0); by_length && spare > 0; --spare) {
      size_t most = 0;
      for (size_t k = 1; k < groups_of.size(); ++k) {
        if (beginnings[k].size() * groups_of[most] > beginnings[most].size() * groups_of[k]) most = k;
      }
      ++groups_of[most];
    }
    if (!by_length) groups_of[0] = 8;
    size_t first_group = 0;
    std::array<bool, 8> untold{};  // a group whose words allow a byte from 0x80 after them
    for (size_t k = 0; k < beginnings.size(); ++k) {
      for (size_t b = 0; b < beginnings[k].size(); ++b) {
        const size_t group = first_group + b % groups_of[k];
        const auto bit = static_cast<uint8_t>(1u << group);
        SetBeginning(beginnings[k][b], bit);
        if (!by_length) continue;
        group_length_[group] = lengths[k];
        for (const Word& w : words_) {
          if (w.text.size() == lengths[k] && w.text.substr(0, PrefixTables::kReach) == beginnings[k][b]) {
            for (size_t c = 0; c < 256; ++c) {
              if (!w.may_follow_within[c]) continue;
              if (c >= 0x80) untold[group] = true;  // read by the low seven bits: no test for it
              within_[group][c & 0x7F] = 0xFF;
            }
          }
        }
      }
      first_group += groups_of[k];
    }
    for (size_t g = 0; g < 8; ++g) {
      if (untold[g]) group_length_[g] = 0;
    }
    for (size_t c = 0; c < 128; ++c) word_byte_[c] = IsWordByte(static_cast<char>(c)) ? 0xFF : 0;
    for (size_t length : group_length_) farthest_ = std::max(farthest_, length);
  }

  // Fills `at[i]` with the places, ascending, where a lead word of pattern i begins in `text` and
  // a match of pattern i may begin: the byte before allows it (MayBeginAt) and what stands after
  // the name is what the pattern needs there (SecretPattern::after). Both are told before any
  // search, and each byte of the text is read a few times at most whatever it holds. Letter case
  // is ignored beyond ASCII too: the Kelvin sign is a "k", the long s an "s".
  void Find(std::string_view text, std::array<std::vector<size_t>, kPatternCount>& at) const {
    if (!HoldsWideFolds(text)) return FindIn(text, text, nullptr, at);
    std::string folded;
    std::vector<size_t> where;  // where each byte of `folded` stands in `text`
    for (size_t i = 0; i < text.size();) {
      const size_t wide = text.substr(i, 3) == "\xE2\x84\xAA" ? 3 : text.substr(i, 2) == "\xC5\xBF" ? 2 : 0;
      folded.push_back(wide == 3 ? 'k' : wide == 2 ? 's' : text[i]);
      where.push_back(i);
      i += wide == 0 ? 1 : wide;
    }
    FindIn(folded, text, &where, at);
  }

 private:
  struct Word {
    std::string_view text;
    std::vector<size_t> patterns;
    // The bytes that may follow the word in a match of one of its patterns (257: the end of the
    // text), and in one of those that need no word start.
    std::bitset<257> may_follow, may_follow_within;
  };

  static bool NameLetter(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == '-'; }
  static bool Blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  // Find in `search`, `text` with its wide letters folded; `where` maps its places to `text`'s
  // (none: they are the same).
  void FindIn(std::string_view search, std::string_view text, const std::vector<size_t>* where,
              std::array<std::vector<size_t>, kPatternCount>& at) const {
    const auto* t = reinterpret_cast<const unsigned char*>(search.data());
    const size_t n = search.size();
    // What follows the name letters read last, [run_from, run_end): the byte after them and the
    // blanks that follow (-1 for the end), and the same after a quote there. Every lead word inside
    // one run of letters shares them, so a run is read once however many lead words it holds.
    size_t run_from = 1, run_end = 0;
    int after = -1, after_quote = -1;
    auto past_blanks = [&](size_t k) {
      while (k < n && Blank(t[k])) ++k;
      return k < n ? static_cast<int>(t[k]) : -1;
    };
    auto follows = [&](size_t i, const SecretPattern& p) {
      if (p.after.empty()) return true;
      if (i < run_from || i >= run_end) {
        run_from = run_end = i;
        while (run_end < n && NameLetter(t[run_end])) ++run_end;
        after = past_blanks(run_end);
        after_quote = run_end < n && (t[run_end] == '"' || t[run_end] == '\'') ? past_blanks(run_end + 1) : after;
      }
      const int c = p.quoted_name ? after_quote : after;
      return c >= 0 && p.after.find(static_cast<char>(c)) != std::string_view::npos;
    };
    auto hit = [&](size_t i) {
      const uint8_t slot = pair_slot_[PairKey(t[i] | 0x20, t[i + 1] | 0x20)];
      if (slot == 0 || i + 2 >= n) return;
      // Most pairs stand in ordinary words: the third letter rules those out at once.
      const unsigned char third = Folded(t[i + 2]);
      if ((thirds_[slot - 1][third >> 6] >> (third & 63) & 1) == 0) return;
      const size_t place = where == nullptr ? i : (*where)[i];
      for (const Word* w : by_pair_[slot - 1]) {
        if (w->text.size() > n - i || !FoldedEquals(t + i, w->text)) continue;
        // The bytes before and after the word rule out most places before the name is read to its end.
        const int next = w->text.size() < n - i ? t[i + w->text.size()] : 256;
        if (!(MayBeginAt(text, kAnyWordStart, place) ? w->may_follow : w->may_follow_within)[static_cast<size_t>(next)])
          continue;
        for (size_t p : w->patterns) {
          if (!at[p].empty() && at[p].back() == place) continue;
          if (!may_follow_[p][static_cast<size_t>(next)]) continue;
          if (MayBeginAt(text, static_cast<int>(p), place) && follows(i, kSecretPatterns[p])) at[p].push_back(place);
        }
      }
    };
    size_t i = 0;
#if defined(__x86_64__)
    if (base::HasAvx512Vbmi()) {
      auto each = [&](size_t at) {
        hit(at);
        return false;
      };
      if (where == nullptr) {
        // The vector step reads two bytes before a place and one after its word.
        for (; i < 2 && i + 1 < n; ++i) {
          if (first_[t[i] | 0x20]) hit(i);
        }
        const size_t past_reach = farthest_ > PrefixTables::kReach ? farthest_ - PrefixTables::kReach : 0;
        if (n > past_reach) {
          beginnings_.Find(t, i, n - past_reach, each, true,
                           [this](const unsigned char* p, const __m512i& groups)
                               __attribute__((target("avx512bw,avx512vbmi"))) { return PlacesToLookInto(p, groups); });
        }
      } else {
        // A folded wide letter stands for bytes that are no letter: the byte before a place is
        // told in the text as given, one place at a time.
        beginnings_.Find(t, i, n, each);
      }
    } else if (base::HasAvx2() && pairs_.size() <= 16) {
      i = FindPairsAvx2(t, i, n, pairs_.data(), pairs_.size(), hit);
    }
#endif
    for (; i + 1 < n; ++i) {
      if (first_[t[i] | 0x20]) hit(i);
    }
  }

#if defined(__x86_64__)
  // Of the places at p..p+63 that agree on `groups` (a byte a place), those `hit` may keep, told
  // as it tells them first: a place after a byte that lets a word begin (MayBeginAt), or one
  // whose word is followed by a byte that a match inside a word allows (may_follow_within). Reads
  // p - 2 to p + 63 + farthest_.
  __attribute__((target("avx512bw,avx512vbmi"))) uint64_t PlacesToLookInto(const unsigned char* p,
                                                                            const __m512i& groups) const {
    const __m512i prev = _mm512_loadu_si512(p - 1);
    const __mmask64 word =
        _mm512_test_epi8_mask(_mm512_permutex2var_epi8(_mm512_loadu_si512(word_byte_), prev,
                                                       _mm512_loadu_si512(word_byte_ + 64)),
                              _mm512_set1_epi8(-1)) &
        ~_mm512_movepi8_mask(prev);
    const __mmask64 escape_letter =
        _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p - 2), _mm512_set1_epi8('\\')) &
        (_mm512_cmpeq_epi8_mask(prev, _mm512_set1_epi8('n')) | _mm512_cmpeq_epi8_mask(prev, _mm512_set1_epi8('r')) |
         _mm512_cmpeq_epi8_mask(prev, _mm512_set1_epi8('t')));
    uint64_t keep = ~static_cast<uint64_t>(word & ~escape_letter);
    for (size_t g = 0; g < 8; ++g) {
      const uint64_t in_group = _mm512_test_epi8_mask(groups, _mm512_set1_epi8(static_cast<char>(1u << g)));
      if ((in_group & ~keep) == 0) continue;
      if (group_length_[g] == 0) {
        keep |= in_group;
        continue;
      }
      const __m512i next = _mm512_loadu_si512(p + group_length_[g]);
      const __mmask64 allowed =
          _mm512_test_epi8_mask(_mm512_permutex2var_epi8(_mm512_loadu_si512(within_[g]), next,
                                                         _mm512_loadu_si512(within_[g] + 64)),
                                _mm512_set1_epi8(-1)) &
          ~_mm512_movepi8_mask(next);
      keep |= in_group & allowed;
    }
    return keep & _mm512_test_epi8_mask(groups, groups);
  }
#endif

  void SetBeginning(std::string_view b, uint8_t bit) {
    for (size_t k = 0; k < PrefixTables::kReach; ++k) {
      if (k >= b.size()) {
        beginnings_.SetAll(k, bit);
        continue;
      }
      const auto c = static_cast<unsigned char>(b[k]);
      beginnings_.Set(k, c, bit);
      if (c >= 'a' && c <= 'z') beginnings_.Set(k, static_cast<unsigned char>(c - 'a' + 'A'), bit);
    }
  }

  static unsigned char Folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; }

  // ASCII letters compare without case; the words hold lower-case letters, "_" and "-".
  static bool FoldedEquals(const unsigned char* p, std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i) {
      if (Folded(p[i]) != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
  }

  static unsigned PairKey(unsigned char a, unsigned char b) { return static_cast<unsigned>(a) << 8 | b; }

  std::vector<Word> words_;
  // For each pattern with an `after`: the bytes that may follow one of its lead words (a letter of
  // the name, a quote, a blank or one of `after`).
  std::array<std::bitset<257>, kPatternCount> may_follow_;
  std::vector<std::array<unsigned char, 2>> pairs_;
  // For each pair of letters, 1 + the index of its words in by_pair_, or 0: a flat table, as the
  // pairs stand often in ordinary text and each place costs one look-up.
  std::array<uint8_t, 1 << 16> pair_slot_{};
  std::vector<std::vector<const Word*>> by_pair_;
  std::vector<std::array<uint64_t, 4>> thirds_;  // the third letters of each pair's words
  std::array<bool, 256> first_{};
  PrefixTables beginnings_;
  // For the vector step: the length of each group's words (0: no test after them), the bytes a
  // match inside a word allows after them (0xFF, by their low seven bits), the longest such
  // length, and the bytes that are letters, digits or "_".
  std::array<size_t, 8> group_length_{};
  alignas(64) uint8_t within_[8][128] = {};
  size_t farthest_ = 0;
  alignas(64) uint8_t word_byte_[128] = {};
};

const LeadIndex& Leads() {
  static const LeadIndex kIndex;
  return kIndex;
}


// One match of a pattern: [start, end) of the text becomes `name`, the marker and `close`.
struct Replacement {
  size_t start = 0;
  size_t end = 0;
  std::string_view name;   // the first group
  std::string_view close;  // the second group (kNameAndClose), else empty
  int pattern = 0;
  bool read = false;  // whether the groups are read
};

// True when `name`, the group of a JSON pair pattern (`"name":` and what follows), names a
// member that ends in "key" and is known to hold no credential.
bool NamesPlainKey(std::string_view name) {
  const size_t open = name.find('"');
  const size_t close = open == std::string_view::npos ? open : name.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  std::string_view inner = name.substr(open + 1, close - open - 1);
  if (inner.ends_with('\\')) inner.remove_suffix(1);  // the name of an escaped pair
  return IsPlainKeyName(FoldedKeyName(inner));
}

// Whether a match of pattern `index` whose first group is `name` is one.
bool Counts(int index, std::string_view name) {
  return !kSecretPatterns[index].key_members || !NamesPlainKey(name);
}

// Reads the groups of `r`, a match of its pattern in `text`, from the match alone, which costs a
// few bytes' work instead of a second search through the rest of the text.
void ReadGroups(std::string_view text, const RE2& re, Replacement& r) {
  if (r.read) return;
  const int groups = kSecretPatterns[r.pattern].keep == Keep::kName ? 2 : 3;
  const re2::StringPiece found(text.data() + r.start, r.end - r.start);
  re2::StringPiece parts[3];
  if (!re.Match(found, 0, found.size(), RE2::ANCHOR_BOTH, parts, groups)) return;  // cannot happen
  r.name = std::string_view(parts[1].data(), parts[1].size());
  r.close = std::string_view(parts[2].data(), parts[2].size());
  r.read = true;
}

// For the patterns with an open value: the first group alone (the name and every name and scheme
// word after it), and what a value never begins with (a name and separator, or a scheme word and
// its blanks). Null for the others.
struct OpenValueReaders {
  std::array<std::unique_ptr<RE2>, kPatternCount> names;
  std::unique_ptr<RE2> heads;
};

const OpenValueReaders& OpenReaders() {
  static const OpenValueReaders kReaders = [] {
    OpenValueReaders readers;
    RE2::Options options;
    options.set_log_errors(false);
    for (size_t i = 0; i < kPatternCount; ++i) {
      const std::string_view expression = kSecretPatterns[i].expression;
      if (!kSecretPatterns[i].open_value) continue;
      readers.names[i] = std::make_unique<RE2>(
          std::string(Flags(expression)) + ExpandedPattern(FirstGroup(expression)), options);
      if (!readers.names[i]->ok()) PatternFailure(readers.names[i]->error());
    }
    readers.heads = std::make_unique<RE2>("(?i)" + Heads(true), options);
    if (!readers.heads->ok()) PatternFailure(readers.heads->error());
    return readers;
  }();
  return kReaders;
}

bool StartsWithFolded(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (base::AsciiLower(text[i]) != word[i]) return false;
  }
  return true;
}

// The scheme words ("Bearer", "Basic", ...) and the blanks after one at the start of `text`, or 0.
size_t SchemeAt(std::string_view text) {
  for (std::string_view word : {"bearer", "basic", "digest", "negotiate", "token"}) {
    if (!StartsWithFolded(text, word)) continue;
    size_t k = word.size();
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\n' || text[k] == '\f' ||
                               text[k] == '\r'))
      ++k;
    if (k > word.size()) return k;
  }
  return 0;
}

// Whether a name and separator of a pattern, or a scheme word and its blanks, begin `text`.
bool HeadAt(std::string_view text) {
  if (text.empty() || !(IsWordByte(text[0]) || text[0] == '-' || text[0] == '.')) return false;
  const re2::StringPiece piece(text.data(), text.size());
  return OpenReaders().heads->Match(piece, 0, text.size(), RE2::ANCHOR_START, nullptr, 0);
}

// Whether the match of pattern `index` at [start, end) of `text`, whose value is open, counts: its
// first group is the longest run of names and scheme words there (a match whose value begins with
// one of them, where the search took fewer, is the text before a credential, not one), and its
// value begins with neither the marker nor a name or scheme word. Reads the first group into `r`.
bool OpenValueCounts(std::string_view text, int index, size_t start, size_t end, std::string_view marker,
                     Replacement& r) {
  const re2::StringPiece whole(text.data(), text.size());
  re2::StringPiece name;
  if (!OpenReaders().names[index]->Match(whole, start, text.size(), RE2::ANCHOR_START, &name, 1)) return false;
  const size_t value = start + name.size();
  if (value >= end) return false;
  r.name = std::string_view(name.data(), name.size());
  r.close = {};
  r.read = true;
  size_t from = value;
  if (kSecretPatterns[index].schemes_in_value) {
    for (size_t k = SchemeAt(text.substr(from, end - from)); k > 0 && from + k < end;
         k = SchemeAt(text.substr(from, end - from)))
      from += k;
  }
  const std::string_view rest = text.substr(from);
  if (!marker.empty() && rest.starts_with(marker)) return false;
  return !kSecretPatterns[index].schemes_in_value || !HeadAt(rest);
}

// The match of pattern `index` at [start, end) of `text` as a replacement, or false when it does
// not count. Its groups are read now only when counting needs the name; otherwise once the match
// is known to stay (a match inside an earlier pattern's one is dropped unread).
bool Counted(std::string_view text, const RE2& re, int index, size_t start, size_t end, std::string_view marker,
             Replacement& r) {
  r = Replacement{start, end, {}, {}, index};
  if (kSecretPatterns[index].open_value) return OpenValueCounts(text, index, start, end, marker, r);
  if (kSecretPatterns[index].key_members) {
    ReadGroups(text, re, r);
    if (!r.read) return false;
  }
  return Counts(index, r.name);
}

// Appends every match of pattern `index` in `text`, leftmost first. The search finds only where
// each match lies. A match that does not count is passed over whole: no search starts again
// inside it, so the cost stays linear in the text.
void FindAll(std::string_view text, const RE2& re, int index, std::string_view marker,
             std::vector<Replacement>& out) {
  const re2::StringPiece whole(text.data(), text.size());
  re2::StringPiece found;
  for (size_t pos = 0; pos <= text.size() && re.Match(whole, pos, text.size(), RE2::UNANCHORED, &found, 1);) {
    const size_t start = static_cast<size_t>(found.data() - text.data());
    const size_t end = start + found.size();
    if (!MayBeginAt(text, index, start)) {
      pos = start + 1;  // no match begins here: the next place may
      continue;
    }
    pos = end > start ? end : end + 1;  // no pattern matches empty text, but never loop
    Replacement r;
    if (Counted(text, re, index, start, end, marker, r)) out.push_back(r);
  }
}

// As FindAll, trying only the places in `starts` (ascending), where every match of the pattern
// begins: the byte before a place is looked at first, then whether the pattern matches there. A
// place inside a match, counted or not, is passed over.
void FindLed(std::string_view text, const RE2& re, int index, const std::vector<size_t>& starts,
             std::string_view marker, std::vector<Replacement>& out) {
  const re2::StringPiece whole(text.data(), text.size());
  size_t free_from = 0;
  re2::StringPiece found;
  for (size_t start : starts) {
    if (start < free_from || !MayBeginAt(text, index, start) ||
        !re.Match(whole, start, text.size(), RE2::ANCHOR_START, &found, 1))
      continue;
    const size_t end = start + found.size();
    free_from = end > start ? end : end + 1;
    Replacement r;
    if (Counted(text, re, index, start, end, marker, r)) out.push_back(r);
  }
}

// A text as the patterns read it: a name or separator a server spelled as a JSON escape
// ("pass\u0077ord", "\u003d") or percent-encoded ("%3D", "%3d") reads as the letter it stands for,
// so that the patterns, written for plain names, find it. Only letters, digits and "_-.=:" are
// read so; every other escape stays as written (the values' own patterns read those). An escaped
// backslash ("\\") is one letter: what follows it is no escape. Only the backslashes and percent
// signs are visited; a text without an escape to read is searched as it is.
class Reading {
 public:
  explicit Reading(std::string_view raw) : raw_(raw) {
    if (!Walk([](size_t, size_t, int c) { return c >= 0; })) return;
    read_.reserve(raw.size());
    at_.reserve(raw.size() + 1);
    Walk([&](size_t from, size_t to, int c) {
      for (size_t k = from; k < to; ++k) at_.push_back(static_cast<uint32_t>(k));
      read_.append(raw_.substr(from, to - from));
      if (c >= 0) {
        at_.push_back(static_cast<uint32_t>(to));
        read_.push_back(static_cast<char>(c));
      }
      return false;
    });
    at_.push_back(static_cast<uint32_t>(raw.size()));
    read_escapes_ = true;
  }

  // The text to search.
  std::string_view text() const { return read_escapes_ ? std::string_view(read_) : raw_; }
  // Where place `k` of text() stands in the raw text.
  size_t Raw(size_t k) const { return read_escapes_ ? at_[k] : k; }

 private:
  static bool Readable(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '=' || c == ':';
  }
  // The readable letter an escape at raw[i] spells, -1 for none.
  static int Spelled(std::string_view raw, size_t i, size_t& length) {
    int code = -1;
    if (raw[i] == '%' && i + 2 < raw.size() && base::HexValue(raw[i + 1]) >= 0 &&
        base::HexValue(raw[i + 2]) >= 0) {
      code = base::HexValue(raw[i + 1]) << 4 | base::HexValue(raw[i + 2]);
      length = 3;
    } else if (raw[i] == '\\' && i + 5 < raw.size() && raw[i + 1] == 'u' && raw[i + 2] == '0' &&
               raw[i + 3] == '0' && base::HexValue(raw[i + 4]) >= 0 && base::HexValue(raw[i + 5]) >= 0) {
      code = base::HexValue(raw[i + 4]) << 4 | base::HexValue(raw[i + 5]);
      length = 6;
    }
    return Readable(code) ? code : -1;
  }

  // Hands `step` each run of the raw text up to an escape read as a letter, as (from, to, letter),
  // then the rest with letter -1; stops early when `step` answers true, and answers whether it did.
  template <class Step>
  bool Walk(const Step& step) const {
    const size_t n = raw_.size();
    auto next = [&](char c, size_t from) {
      const void* at = from < n ? std::memchr(raw_.data() + from, c, n - from) : nullptr;
      return at == nullptr ? n : static_cast<size_t>(static_cast<const char*>(at) - raw_.data());
    };
    size_t backslash = next('\\', 0), percent = next('%', 0), done = 0;
    for (;;) {
      const size_t i = std::min(backslash, percent);
      if (i == n) break;
      size_t length = 1;
      const int c = Spelled(raw_, i, length);
      if (c >= 0) {
        if (step(done, i, c)) return true;
        done = i + length;
      } else if (raw_[i] == '\\' && i + 1 < n && raw_[i + 1] == '\\') {
        length = 2;
      }
      if (backslash < i + length) backslash = next('\\', i + length);
      if (percent < i + length) percent = next('%', i + length);
    }
    return step(done, n, -1);
  }

  std::string_view raw_;
  std::string read_;
  std::vector<uint32_t> at_;
  bool read_escapes_ = false;
};

// The raw text of `reading` with every replacement (found in its text(), in order, none
// overlapping) made: the name and close as written, the marker between.
std::string Apply(std::string_view raw, const Reading& reading, const std::vector<Replacement>& replacements,
                  std::string_view marker) {
  std::string out;
  out.reserve(raw.size() + replacements.size() * marker.size());
  size_t done = 0;
  for (const Replacement& r : replacements) {
    const size_t start = reading.Raw(r.start);
    const size_t name_end = reading.Raw(r.start + r.name.size());
    const size_t close_start = reading.Raw(r.end - r.close.size());
    out.append(raw.substr(done, start - done));
    out.append(raw.substr(start, name_end - start));
    out.append(marker);
    out.append(raw.substr(close_start, reading.Raw(r.end) - close_start));
    done = reading.Raw(r.end);
  }
  out.append(raw.substr(done));
  return out;
}

// The replacements the patterns make one after the other, worked out from their matches in the
// text as given (sorted by start, earlier patterns first at one start); false when that cannot be
// told, because a match overlaps or touches a match of another pattern other than by lying inside
// the value of a match of an earlier one (`sorted` is then left in no particular state). A match
// inside an earlier pattern's value is dropped: once the earlier replacement is made, the value is
// the marker, where a later pattern no longer finds what it matched. One that begins in the earlier
// match's name is not: the name stays, and what the later pattern reads there after the replacement
// (an attribute of an XML element, a scheme named like a secret) is told only by reading it.
bool Resolve(std::string_view text, std::vector<Replacement>& sorted) {
  size_t kept = 0;  // sorted[0, kept) are the replacements kept so far
  for (const Replacement& r : sorted) {
    if (kept > 0) {
      Replacement& last = sorted[kept - 1];
      const bool apart = r.start > last.end || (r.pattern == last.pattern && r.start == last.end);
      if (!apart) {
        if (r.pattern > last.pattern && r.start >= last.start && r.end <= last.end) {
          ReadGroups(text, *CompiledSecretPatterns()[last.pattern], last);
          if (last.read && r.start >= last.start + last.name.size()) continue;
        }
        return false;
      }
    }
    sorted[kept++] = r;
  }
  sorted.resize(kept);
  return true;
}

constexpr std::string_view kSecretWords[] = {
    "authorization", "cookie", "accesstoken", "refreshtoken", "idtoken",      "token",         "password",
    "passwd",        "secret", "apikey",      "appkey",       "clientsecret", "opensecretkey", "safetymark"};

}  // namespace


namespace {

// Whether `text` holds `needle`; a text dense with its first byte ("xtoken:" over and over, for
// "://") costs no more than one without.
bool Holds(std::string_view text, std::string_view needle) {
  return memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
}

// Pattern `index`'s matches in `text` from the places where its lead words stand. Where they stand
// more often than once in kDenseLeads bytes, a pattern that needs no word start is looked for in
// one pass through the text instead: a search from each costs more than the pass.
constexpr size_t kDenseLeads = 64;

void FindLedOrAll(std::string_view text, size_t index, const std::vector<size_t>& starts, std::string_view marker,
                  std::vector<Replacement>& found) {
  if (starts.empty()) return;
  const RE2& re = *CompiledSecretPatterns()[index];
  if (!kSecretPatterns[index].word_start && starts.size() * kDenseLeads > text.size()) {
    FindAll(text, re, static_cast<int>(index), marker, found);
  } else {
    FindLed(text, re, static_cast<int>(index), starts, marker, found);
  }
}

// Appends the matches of every pattern in `text`: each looked for where its lead words stand, or
// with its automaton where the text holds what it needs.
void FindEvery(std::string_view text, std::string_view marker, std::vector<Replacement>& found) {
  const auto& patterns = CompiledSecretPatterns();
  std::array<std::vector<size_t>, kPatternCount> starts;
  Leads().Find(text, starts);
  size_t candidates = 0;
  for (const auto& s : starts) candidates += s.size();
  found.reserve(candidates);
  // Whether the text holds each pattern's needed text, looked for once for each text needed
  // (several patterns need the same one, and a text without it is read through each time).
  std::array<int8_t, kPatternCount> holds{};
  auto holds_needs = [&](size_t i) {
    if (holds[i] == 0) {
      const std::string_view needs = kSecretPatterns[i].needs;
      const int8_t answer = Holds(text, needs) ? 1 : -1;
      for (size_t k = i; k < kPatternCount; ++k) {
        if (kSecretPatterns[k].needs == needs) holds[k] = answer;
      }
    }
    return holds[i] > 0;
  };
  for (size_t i = 0; i < kPatternCount; ++i) {
    const SecretPattern& p = kSecretPatterns[i];
    if (p.leads.empty()) {
      if (p.needs.empty() || holds_needs(i)) FindAll(text, *patterns[i], static_cast<int>(i), marker, found);
    } else {
      FindLedOrAll(text, i, starts[i], marker, found);
    }
  }
}

// The matches of pattern `index` alone in `text`, leftmost first.
void FindOne(std::string_view text, size_t index, std::string_view marker, std::vector<Replacement>& found) {
  const SecretPattern& p = kSecretPatterns[index];
  if (p.leads.empty()) {
    if (p.needs.empty() || Holds(text, p.needs))
      FindAll(text, *CompiledSecretPatterns()[index], static_cast<int>(index), marker, found);
    return;
  }
  std::array<std::vector<size_t>, kPatternCount> starts;
  Leads().Find(text, starts);
  FindLedOrAll(text, index, starts[index], marker, found);
}

}  // namespace

std::string RedactPatterns(std::string_view text, std::string_view marker) {
  const auto& patterns = CompiledSecretPatterns();
  const Reading reading(text);
  std::vector<Replacement> found;
  FindEvery(reading.text(), marker, found);
  if (found.empty()) return std::string(text);
  // Matches of different patterns are mostly far apart, or one lies inside another: then every
  // replacement is found in the text as given and the text is written once.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.start != b.start ? a.start < b.start : a.pattern < b.pattern;
  });
  if (Resolve(reading.text(), found)) {
    for (Replacement& r : found) ReadGroups(reading.text(), *patterns[r.pattern], r);
    return Apply(text, reading, found, marker);
  }
  // Otherwise in their order: a later pattern sees what the earlier ones left.
  std::string current(text);
  for (size_t i = 0; i < kPatternCount; ++i) {
    const Reading now(current);
    found.clear();
    FindOne(now.text(), i, marker, found);
    for (Replacement& r : found) ReadGroups(now.text(), *patterns[i], r);
    if (!found.empty()) current = Apply(current, now, found, marker);
  }
  return current;
}

std::span<const PatternView> Patterns() {
  static const std::vector<PatternView> kViews = [] {
    std::vector<PatternView> views;
    for (const SecretPattern& p : kSecretPatterns) {
      views.push_back({.name = p.name,
                       .expression = ExpandedPattern(p.expression),
                       .keeps_close = p.keep == Keep::kNameAndClose,
                       .leads = p.leads,
                       .word_start = p.word_start,
                       .key_members = p.key_members,
                       .open_value = p.open_value,
                       .name_expression = p.open_value ? std::string(Flags(p.expression)) +
                                                             ExpandedPattern(FirstGroup(p.expression))
                                                       : std::string(),
                       .schemes_in_value = p.schemes_in_value,
                       .names = p.names,
                       .separators = p.separators});
    }
    return views;
  }();
  return kViews;
}

const std::string& HeadExpression() {
  static const std::string kHeads = "(?i)" + Heads(true);
  return kHeads;
}

size_t PatternCountForTesting() { return CompiledSecretPatterns().size(); }

std::string FoldedKeyName(std::string_view key) {
  std::string folded;
  for (char c : base::TrimSpace(key)) {
    if (c == '_' || c == '-' || c == '.' || c == ' ' || c == '\t') continue;
    folded.push_back(base::AsciiLower(c));
  }
  return folded;
}

bool IsSecretKey(std::string_view key) {
  const std::string folded = FoldedKeyName(key);
  if (folded.empty()) return false;
  for (std::string_view word : kSecretWords) {
    if (folded.find(word) != std::string::npos) return true;
  }
  return false;
}

// Names that end in "key" and hold no credential: references to records, fields, resources and
// steps of this tool's own files and of the platform's answers. docs/credentials.md lists them.
bool IsPlainKeyName(std::string_view folded) {
  static constexpr std::string_view kPlainKeyNames[] = {
      "key",          "primarykey",   "foreignkey",     "uniquekey",   "publickey",    "sortkey",
      "objectkey",    "fieldkey",     "cachekey",       "i18nkey",     "labelkey",     "messagekey",
      "routingkey",   "partitionkey", "idempotencykey", "resourcekey", "operationkey", "artifactkey",
      "targetkey",    "requiredshapekey"};
  return std::find(std::begin(kPlainKeyNames), std::end(kPlainKeyNames), folded) != std::end(kPlainKeyNames);
}

}  // namespace vellora::secrets
