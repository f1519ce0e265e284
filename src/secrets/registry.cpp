#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/ascii.h"
#include "base/crypto.h"
#include "base/env.h"
#include "base/error.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/url.h"
#include "secrets/matcher.h"
#include "secrets/patterns.h"
#include "secrets/secrets.h"

namespace vellora::secrets {

using internal::SecretMatcher;

namespace {

// What each door looks for: the server-text door only values that no ordinary text holds by
// chance, the message door every registered value.
enum Door : uint8_t { kServerDoor, kMessageDoor, kDoors };

struct Registry {
  std::mutex mutex;
  std::map<std::string, Kind> values;  // as the search reads them; issued wins over chosen
  std::atomic<uint64_t> version{1};
  std::shared_ptr<const SecretMatcher> matchers[kDoors];
  uint64_t matcher_version[kDoors] = {};
};

// A function's static: nothing is built before the first credential is learned.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// A chosen password that cannot be an ordinary word or number of the data: eight bytes or more,
// holding a letter (of any script) and something that is not one. "password", "Schlüssel",
// "success" and "123456" stand in data too, and replacing them in an answer would change the data.
bool CannotBeWord(std::string_view value) {
  if (value.size() < 8) return false;
  bool letter = false, other = false;
  for (size_t i = 0; i < value.size();) {
    const base::DecodedRune d = base::DecodeRune(value.substr(i));
    // A malformed byte decodes as U+FFFD, which is no letter.
    (base::IsLetter(d.rune) ? letter : other) = true;
    i += d.size;
  }
  return letter && other;
}

bool ServedBy(Door door, const std::string& value, Kind kind) {
  return door == kMessageDoor || kind == Kind::kIssued || CannotBeWord(value);
}

std::shared_ptr<const SecretMatcher> CurrentMatcher(Door door, uint64_t& version) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  version = r.version.load();
  if (r.matcher_version[door] != version) {
    r.matchers[door].reset();
    std::vector<std::string> sorted;
    for (const auto& [value, kind] : r.values) {
      if (ServedBy(door, value, kind)) sorted.push_back(value);
    }
    // The server-text door replaces whole values only, so that data stays whole; a message may
    // hold a value anywhere (glued to a word it was pasted into).
    if (!sorted.empty())
      r.matchers[door] = std::make_shared<const SecretMatcher>(
          sorted, door == kMessageDoor ? internal::Reach::kAnywhere : internal::Reach::kWhole);
    r.matcher_version[door] = version;
  }
  return r.matchers[door];
}

void RegisterOne(Registry& r, std::string value, Kind kind) {
  if (value.size() < kShortest) return;
  auto [it, inserted] = r.values.emplace(std::move(value), kind);
  if (inserted) {
    r.version.fetch_add(1);
  } else if (kind == Kind::kIssued && it->second != Kind::kIssued) {
    it->second = Kind::kIssued;
    r.version.fetch_add(1);
  }
}

bool IsSchemeByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

constexpr int kMaxDepth = 64;

// The parameters of a JDBC address that hold its password.
constexpr std::array<std::string_view, 3> kJdbcPasswordParameters = {"password", "pwd", "passwd"};

void RegisterLeaves(const nlohmann::json& value, const Kind* kind, int depth) {
  if (depth > kMaxDepth) return;
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      for (auto it = value.begin(); it != value.end(); ++it) {
        static constexpr Kind kIssued = Kind::kIssued, kChosen = Kind::kChosen;
        const Kind* inner = kind;
        if (inner == nullptr && NamesCredential(it.key())) inner = NamesChosen(it.key()) ? &kChosen : &kIssued;
        RegisterLeaves(it.value(), inner, depth + 1);
      }
      break;
    case nlohmann::json::value_t::array:
      for (const auto& item : value) RegisterLeaves(item, kind, depth + 1);
      break;
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (kind != nullptr) Register(text, *kind);
      RegisterAddressCredentials(text);
      break;
    }
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      if (kind != nullptr) Register(value.dump(), *kind);
      break;
    default:
      break;
  }
}

// Registers `user_info`'s password (as written and percent-decoded) as chosen, and the Basic
// authorization of the whole, which the HTTP library sends and a server may echo, as issued. The
// user is no secret.
void RegisterUserInfoParts(std::string_view user_info) {
  const size_t colon = user_info.find(':');
  if (colon == std::string_view::npos) return;  // a user alone
  Register(base::Base64Encode(user_info), Kind::kIssued);
  try {
    Register(base::Base64Encode(base::PathUnescape(user_info)), Kind::kIssued);
  } catch (const Error&) {
    // Not percent-encoded text: the form as written is registered.
  }
  const std::string_view password = user_info.substr(colon + 1);
  Register(password, Kind::kChosen);
  try {
    Register(base::PathUnescape(password), Kind::kChosen);
  } catch (const Error&) {
    // Not percent-encoded text: the form as written is registered.
  }
}

}  // namespace

void Register(std::string_view value, Kind kind) {
  std::string trimmed = base::TrimSpace(value);
  if (trimmed.size() < kShortest || trimmed == kPasswordPlaceholder || trimmed == kMarker) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The search reads every spelling as the bytes it stands for; a value that holds an escape of
  // its own is looked for as written too (read as it would be read).
  std::string read = internal::DecodeSpelling(trimmed);
  if (trimmed.find_first_of("%&") != std::string::npos) {
    // Inside a JSON text a "%" or an "&" stays as it is, and the search reads it as percent-encoding
    // or a character reference.
    const std::string quoted = nlohmann::json(trimmed).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    RegisterOne(r, internal::DecodeSpelling(std::string_view(quoted).substr(1, quoted.size() - 2)), kind);
  }
  for (char& c : trimmed) {
    if (c == '+') c = ' ';
  }
  RegisterOne(r, std::move(read), kind);
  RegisterOne(r, std::move(trimmed), kind);
}

void RegisterAddressCredentials(std::string_view text) {
  size_t done = 0;  // the end of the last address read: a "://" inside it is its path's or query's
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
    if (mark < done || mark == 0 || !IsSchemeByte(text[mark - 1])) continue;
    // The address is the word "://" stands in.
    const std::string_view address = text.substr(mark, text.find_first_of(" \t\r\n\"'<>", mark) - mark);
    done = mark + address.size();
    if (const auto span = base::UserInfoSpan(address))
      RegisterUserInfoParts(address.substr(span->first, span->second - span->first));
  }
}

void RegisterIn(const nlohmann::json& value) { RegisterLeaves(value, nullptr, 0); }

void RegisterEnvironment() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("VELLORA_") && !text.starts_with("MDS_")) continue;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view value = text.substr(equals + 1);
    const std::string_view name = text.substr(0, equals);
    if (NamesCredential(name)) Register(value, NamesChosen(name) ? Kind::kChosen : Kind::kIssued);
    RegisterAddressCredentials(value);
    if (name == "MDS_JDBC_URL") RegisterJdbcCredentials(value);
  }
  // A proxy's password goes to the proxy only, and the HTTP library names the proxy in its
  // errors.
  for (std::string_view name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    if (auto value = base::LookupEnv(name)) RegisterUserInfo(*value);
  }
}

void RegisterUserInfo(std::string_view address) {
  const std::string trimmed = base::TrimSpace(address);
  if (const auto span = base::UserInfoSpan(trimmed))
    RegisterUserInfoParts(std::string_view(trimmed).substr(span->first, span->second - span->first));
}

void RegisterJdbcCredentials(std::string_view url) {
  RegisterAddressCredentials(url);
  // "jdbc:oracle:thin:user/password@host:1521:sid": the password after the "/" of the user
  // information that follows the last ":" before "@".
  if (const size_t at = url.find('@'); at != std::string_view::npos && url.find("://") == std::string_view::npos) {
    const std::string_view head = url.substr(0, at);
    const size_t colon = head.rfind(':');
    const std::string_view user_info = colon == std::string_view::npos ? head : head.substr(colon + 1);
    const size_t slash = user_info.find('/');
    if (slash != std::string_view::npos) Register(user_info.substr(slash + 1), Kind::kChosen);
  }
  // "?user=u&password=p" and ";user=u;password=p".
  size_t i = url.find_first_of("?;");
  while (i != std::string_view::npos && i < url.size()) {
    const size_t next = url.find_first_of("&;", i + 1);
    const std::string_view pair = url.substr(i + 1, (next == std::string_view::npos ? url.size() : next) - i - 1);
    if (const size_t equals = pair.find('='); equals != std::string_view::npos) {
      const std::string name = FoldedKeyName(pair.substr(0, equals));
      if (std::find(kJdbcPasswordParameters.begin(), kJdbcPasswordParameters.end(), name) !=
          kJdbcPasswordParameters.end())
        Register(pair.substr(equals + 1), Kind::kChosen);
    }
    i = next;
  }
}

void RegisterCookieValues(std::string_view set_cookie) {
  // "NAME=VALUE; Path=/; HttpOnly": the value is the credential.
  const std::string_view first = set_cookie.substr(0, set_cookie.find(';'));
  const size_t equals = first.find('=');
  if (equals == std::string_view::npos) return;
  std::string_view value = first.substr(equals + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  Register(value, Kind::kIssued);
}

void Forget() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.values.empty()) return;
  r.values.clear();
  r.version.fetch_add(1);
}

namespace {

// How many levels of text held in text the doors read: JSON text quoted inside JSON text (a
// record's member holding JSON, which an answer holds as JSON again), percent-encoded text
// encoded again (an address carried in an address's query). Each level doubles the escapes'
// backslashes ("\\u0041" is an "A" two levels down) or spells their "%" as "%25", so a few levels
// are all a server writes, and the bound keeps the cost linear in the text.
constexpr int kHeldLevels = 8;

// `text` as one door's search leaves it. When nothing is found the text is handed back as it is,
// without a copy: most answers hold no credential, and a large one is never copied for nothing.
std::string Searched(const SecretMatcher& matcher, std::string text, std::string_view marker) {
  std::string out;
  size_t same = 0;  // bytes handed on unchanged from the start
  bool changed = false;
  matcher.Redact({}, text, true, marker, [&](std::string_view piece) {
    if (!changed && piece.data() == text.data() + same) {
      same += piece.size();
      return;
    }
    if (!changed) {
      out.reserve(text.size());
      out.assign(text, 0, same);
      changed = true;
    }
    out.append(piece);
  });
  return changed ? out : std::move(text);
}

// The text a held text (a quoted JSON text's content, a percent-encoded word) spells, and for
// each byte of it where its spelling begins in the held text. An escape that is none stands for
// itself.
struct Unescaped {
  std::string text;
  std::vector<uint32_t> from;
};

// The text `quoted` spells; with `offsets`, where each byte's spelling begins too (only a text
// that hides something needs them, and most hide nothing).
Unescaped Unquoted(std::string_view quoted, bool offsets) {
  Unescaped u;
  u.text.reserve(quoted.size());
  if (offsets) u.from.reserve(quoted.size());
  auto hex4 = [&](size_t i) -> int32_t {
    if (i + 4 > quoted.size()) return -1;
    int32_t v = 0;
    for (size_t k = i; k < i + 4; ++k) {
      const int d = base::HexValue(quoted[k]);
      if (d < 0) return -1;
      v = v << 4 | d;
    }
    return v;
  };
  // Bytes [at, at + count) spelt as themselves.
  auto plain = [&](size_t at, size_t count) {
    u.text.append(quoted, at, count);
    if (offsets) {
      for (size_t k = at; k < at + count; ++k) u.from.push_back(static_cast<uint32_t>(k));
    }
  };
  auto put = [&](char c, size_t at) {
    u.text.push_back(c);
    if (offsets) u.from.push_back(static_cast<uint32_t>(at));
  };
  for (size_t i = 0; i < quoted.size();) {
    const size_t slash = std::min(quoted.find('\\', i), quoted.size());
    if (slash > i) {
      plain(i, slash - i);
      i = slash;
      continue;
    }
    if (i + 1 >= quoted.size()) {
      put(quoted[i], i);
      ++i;
      continue;
    }
    const char e = quoted[i + 1];
    char spelt = 0;
    switch (e) {
      case '"': case '\\': case '/': case '\'': spelt = e; break;
      case 'b': spelt = '\b'; break;
      case 'f': spelt = '\f'; break;
      case 'n': spelt = '\n'; break;
      case 'r': spelt = '\r'; break;
      case 't': spelt = '\t'; break;
      default: break;
    }
    if (spelt != 0) {
      put(spelt, i);
      i += 2;
      continue;
    }
    const int32_t high = e == 'u' ? hex4(i + 2) : -1;
    if (high < 0) {  // no escape: the backslash stands for itself
      put(quoted[i], i);
      ++i;
      continue;
    }
    char32_t rune = static_cast<char32_t>(high);
    size_t length = 6;
    if (high >= 0xD800 && high < 0xDC00 && quoted.substr(i + 6, 2) == "\\u") {
      const int32_t low = hex4(i + 8);
      if (low >= 0xDC00 && low < 0xE000) {
        rune = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        length = 12;
      }
    }
    base::AppendRune(u.text, rune);
    if (offsets) u.from.resize(u.text.size(), static_cast<uint32_t>(i));
    i += length;
  }
  return u;
}

Unescaped PercentDecoded(std::string_view word, bool offsets) {
  Unescaped u;
  u.text.reserve(word.size());
  if (offsets) u.from.reserve(word.size());
  for (size_t i = 0; i < word.size();) {
    if (offsets) u.from.push_back(static_cast<uint32_t>(i));
    if (word[i] == '%' && i + 2 < word.size() && base::HexValue(word[i + 1]) >= 0 && base::HexValue(word[i + 2]) >= 0) {
      u.text.push_back(static_cast<char>(base::HexValue(word[i + 1]) << 4 | base::HexValue(word[i + 2])));
      i += 3;
    } else {
      u.text.push_back(word[i++]);
    }
  }
  return u;
}

// The kinds of held text.
enum class Held : uint8_t { kQuoted, kPercent };

// Where a word read as a percent-encoding ends (a quoted text ends at its quote).
constexpr std::string_view kWordEnds = " \t\r\n\"'<>";

// `text` spelt as a held text of `held`'s kind: in a quoted JSON text the quote, the backslash and
// the control characters escaped; in a percent-encoded word "%", blanks, quotes and the control
// characters encoded. Every other byte as it is (the marker too).
void AppendSpelt(Held held, std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (held == Held::kPercent) {
      if (c == '%' || c == ' ' || c == '"' || c == '\'' || byte < 0x20 || byte == 0x7F) {
        out += fmt::format("%{:02X}", static_cast<unsigned>(byte));
      } else {
        out.push_back(c);
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(byte));
        } else {
          out.push_back(c);
        }
    }
  }
}

std::string Read(Door door, const SecretMatcher& matcher, std::string text, std::string_view marker, int level);

// Puts in `out` `raw`, one held text of `held`'s kind, with what the text it spells hides when
// read one level deeper; false, leaving `out` alone, when that hides nothing. Only the part from the
// first to the last byte that changed is spelt anew (out to whole escapes: a letter spelt by one
// "\u" escape is written anew whole); every byte before and after stays as written.
bool ReadHeld(Held held, Door door, const SecretMatcher& matcher, std::string_view raw, std::string_view marker,
              int level, std::string& out) {
  // The offsets are kept in 32 bits: a held text of 4 GiB is not read again.
  if (raw.size() >= UINT32_MAX) return false;
  auto spelt = [&](bool offsets) { return held == Held::kQuoted ? Unquoted(raw, offsets) : PercentDecoded(raw, offsets); };
  Unescaped u = spelt(false);
  const std::string inner = Read(door, matcher, u.text, marker, level + 1);
  if (inner == u.text) return false;
  u = spelt(true);
  const size_t n = u.text.size();
  size_t p = 0;
  while (p < n && p < inner.size() && u.text[p] == inner[p]) ++p;
  size_t s = 0;
  while (s < n - p && s < inner.size() - p && u.text[n - 1 - s] == inner[inner.size() - 1 - s]) ++s;
  size_t begin = p, end = n - s;
  while (begin > 0 && begin < n && u.from[begin - 1] == u.from[begin]) --begin;
  while (end > 0 && end < n && u.from[end] == u.from[end - 1]) ++end;
  const size_t raw_begin = begin < n ? u.from[begin] : raw.size();
  const size_t raw_end = end < n ? u.from[end] : raw.size();
  std::string changed(std::string_view(u.text).substr(begin, p - begin));
  changed.append(inner, p, inner.size() - s - p);
  changed.append(std::string_view(u.text).substr(n - s, end - (n - s)));
  out.append(raw.substr(0, raw_begin));
  AppendSpelt(held, out, changed);
  out.append(raw.substr(raw_end));
  return true;
}

// Whether the text a quoted text spells holds an escape of its own, where the backslashes before
// `next` (`run` of them) leave one: an even run spells run / 2 backslashes and `next` as itself,
// the last of them then opening an escape of `next`; an odd run of three or more spells an escaped
// quote after them. An escaped backslash alone ("\\w" spelling "\w") opens nothing: read again it
// reads as it did.
bool OpensInnerEscape(size_t run, char next) {
  if (run % 2 == 1) return run >= 3 && (next == '"' || next == '\'');
  return run >= 2 && std::string_view("untrbf/'").find(next) != std::string_view::npos;
}

// The first place from `i` on where a quote, a backslash or a line break stands (`text.size()`
// when none does): one look-up a byte, where a search for any of several bytes would read each
// byte once for each of them.
size_t NextQuotingByte(std::string_view text, size_t i) {
  static constexpr auto kStops = [] {
    std::array<bool, 256> stops{};
    for (const unsigned char c : std::string_view("\"\\\r\n")) stops[c] = true;
    return stops;
  }();
  while (i < text.size() && !kStops[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

// Every quoted text of `out` that spells an escape of its own, read again as the text it spells.
// A quoted text ends at its closing quote on its own line (JSON text holds no line break between
// its quotes).
std::string ReadQuotedTexts(Door door, const SecretMatcher& matcher, std::string out, std::string_view marker,
                            int level) {
  std::string read;
  size_t copied = 0;
  const size_t n = out.size();
  for (size_t i = 0; i < n;) {
    const size_t quote = NextQuotingByte(out, i);
    if (quote >= n) break;
    if (out[quote] != '"') {
      i = quote + (out[quote] == '\\' ? 2 : 1);
      continue;
    }
    size_t j = quote + 1;
    bool held = false;
    for (;;) {
      j = NextQuotingByte(out, j);
      if (j >= n || out[j] != '\\') break;
      size_t run = 0;
      while (j + run < n && out[j + run] == '\\') ++run;
      const char next = j + run < n ? out[j + run] : '\0';
      // A "&" or "%" spelt as an escape may begin a reference or a percent-encoding that only the
      // text it spells shows.
      held = held || OpensInnerEscape(run, next) ||
             (run % 2 == 1 && next == 'u' && (base::AsciiEqualFold(std::string_view(out).substr(j + run, 5), "u0026") ||
                                              base::AsciiEqualFold(std::string_view(out).substr(j + run, 5), "u0025")));
      // An odd run escapes the byte after it, a quote or a line break too.
      j += run + (run % 2);
    }
    if (j >= n || out[j] != '"') {
      // No closing quote on this line, so no other quote either: the line is read on as text.
      i = j;
      continue;
    }
    if (held) {
      std::string spelt;
      if (ReadHeld(Held::kQuoted, door, matcher, std::string_view(out).substr(quote + 1, j - quote - 1), marker,
                   level, spelt)) {
        read.append(out, copied, quote + 1 - copied);
        read += spelt;
        copied = j;
      }
    }
    i = j + 1;
  }
  if (copied == 0) return out;
  read.append(out, copied, std::string::npos);
  return read;
}

// Every word of `out` (up to a blank, a quote, "<" or ">") where `lead` stands, read again as the
// text it spells as a held text of `held`'s kind: "%25" spells the "%" of a percent-encoding of a
// level below. (Character references need no such reading: the search reads them as it goes.)
std::string ReadWords(Held held, std::string_view lead, Door door, const SecretMatcher& matcher, std::string out,
                      std::string_view marker, int level) {
  std::string read;
  size_t copied = 0;
  for (size_t at = out.find(lead); at != std::string::npos;) {
    const size_t before = at == 0 ? std::string::npos : out.find_last_of(kWordEnds, at - 1);
    const size_t begin = std::max(before == std::string::npos ? 0 : before + 1, copied);
    const size_t end = std::min(out.find_first_of(kWordEnds, at), out.size());
    std::string spelt;
    if (ReadHeld(held, door, matcher, std::string_view(out).substr(begin, end - begin), marker, level, spelt)) {
      read.append(out, copied, begin - copied);
      read += spelt;
      copied = end;
    }
    at = out.find(lead, end);
  }
  if (copied == 0) return out;
  read.append(out, copied, std::string::npos);
  return read;
}

// `text` through one door, then the texts it holds read again as the texts they spell, down to
// kHeldLevels levels.
std::string Read(Door door, const SecretMatcher& matcher, std::string text, std::string_view marker, int level) {
  std::string out = Searched(matcher, std::move(text), marker);
  if (level >= kHeldLevels) return out;
  if (out.find('\\') != std::string::npos) out = ReadQuotedTexts(door, matcher, std::move(out), marker, level);
  constexpr std::string_view kPercentOfPercent = "%25";
  if (out.find(kPercentOfPercent) != std::string::npos)
    out = ReadWords(Held::kPercent, kPercentOfPercent, door, matcher, std::move(out), marker, level);
  return out;
}

std::string Replaced(Door door, std::string text, std::string_view marker = kMarker) {
  uint64_t version = 0;
  auto matcher = CurrentMatcher(door, version);
  if (!matcher) return text;
  return Read(door, *matcher, std::move(text), marker, 0);
}

}  // namespace

std::string ServerText(std::string text) { return Replaced(kServerDoor, std::move(text)); }

std::string MessageText(std::string_view text, std::string_view marker) {
  return RedactPatterns(Replaced(kMessageDoor, std::string(text), marker), marker);
}

std::string Message(std::string_view text, std::string_view marker) {
  return base::EscapeControls(MessageText(text, marker));
}

namespace {

// Below this a held tail is read again with every piece (it is what a spelt value's start or a
// value's next letter needs, and handing it on at once matters more than its cost).
constexpr size_t kRereadFloor = 4096;

}  // namespace

ServerTextFilter::ServerTextFilter(Sink sink) : sink_(std::move(sink)) {}
ServerTextFilter::~ServerTextFilter() = default;

void ServerTextFilter::Remember(std::string_view handed) {
  if (handed.size() >= internal::kSecretContext) {
    before_.assign(handed.substr(handed.size() - internal::kSecretContext));
    return;
  }
  before_.append(handed);
  if (before_.size() > internal::kSecretContext) before_.erase(0, before_.size() - internal::kSecretContext);
}

void ServerTextFilter::Write(std::string_view piece) {
  if (TheRegistry().version.load(std::memory_order_relaxed) != version_) matcher_ = CurrentMatcher(kServerDoor, version_);
  if (!matcher_) {
    if (!pending_.empty()) {
      sink_(pending_);
      Remember(pending_);
      pending_.clear();
    }
    if (!piece.empty()) {
      sink_(piece);
      Remember(piece);
    }
    held_ = 0;
    return;
  }
  if (pending_.empty()) {
    const size_t handed = matcher_->Redact(before_, piece, false, kMarker, sink_);
    Remember(piece.substr(0, handed));
    pending_.assign(piece.substr(handed));
    held_ = pending_.size();
    return;
  }
  pending_.append(piece);
  // A run the reading cannot tell yet (values written one after another, which count only once the
  // run ends whole) is read again only once it has doubled: each reading then costs no more than
  // the bytes that came since the last, and the stream stays linear in its length.
  if (held_ >= kRereadFloor && pending_.size() < 2 * held_) return;
  const size_t handed = matcher_->Redact(before_, pending_, false, kMarker, sink_);
  Remember(std::string_view(pending_).substr(0, handed));
  pending_.erase(0, handed);
  held_ = pending_.size();
}

void ServerTextFilter::Finish() {
  if (pending_.empty()) return;
  if (TheRegistry().version.load(std::memory_order_relaxed) != version_) matcher_ = CurrentMatcher(kServerDoor, version_);
  std::string rest = std::move(pending_);
  pending_.clear();
  held_ = 0;
  if (matcher_) {
    matcher_->Redact(before_, rest, true, kMarker, sink_);
  } else {
    sink_(rest);
  }
  Remember(rest);
}

}  // namespace vellora::secrets
