#include "base/redact.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/ascii.h"
#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"

namespace vellora::base {
namespace {

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

bool EndsWord(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '"' || c == '\'' || c == '<' || c == '>';
}

}  // namespace

std::string redactEndpoint(std::string_view address) {
  std::string trimmed = TrimSpace(address);
  if (trimmed.empty()) return "";
  try {
    URL url = ParseURL(trimmed);
    if (!url.scheme.empty() && !url.host.empty()) {
      url.user.reset();
      url.raw_query.clear();
      url.force_query = false;
      url.fragment.clear();
      url.raw_fragment.clear();
      return url.String();
    }
  } catch (const Error&) {
    // Not a URL: only the part before an "@" can hold a name or a password.
  }
  size_t at = trimmed.rfind('@');
  return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

std::string redactUserInfo(std::string_view address) {
  // A "://" inside a path or query is no scheme's.
  size_t start = address.find("://");
  if (start != std::string_view::npos && address.find_first_of("/?#@") < start)
    start = std::string_view::npos;
  start = start == std::string_view::npos ? 0 : start + 3;
  const size_t end = std::min(address.find_first_of("/?#", start), address.size());
  const size_t at = address.substr(0, end).rfind('@');
  if (at == std::string_view::npos || at < start) return std::string(address);
  return std::string(address.substr(0, start)) + std::string(address.substr(at + 1));
}

std::string redactEndpointsInText(std::string_view text) {
  std::string out;
  size_t done = 0;
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
    if (mark < done) continue;
    size_t start = mark;
    while (start > done && IsSchemeChar(text[start - 1])) --start;
    size_t end = mark + 3;
    while (end < text.size() && !EndsWord(text[end])) ++end;
    out.append(text.substr(done, start - done));
    out.append(redactEndpoint(text.substr(start, end - start)));
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace vellora::base

namespace vellora::base {
namespace {

// How a pattern's match is rewritten: the first group and the marker, or the first group, the
// marker and the second group (a closing tag or quote).
enum class Keep : std::uint8_t { kName, kNameAndClose };

struct SecretPattern {
  std::string_view expression;
  Keep keep;
};

// Order matters: the patterns that keep a closing tag or quote run first, so that the open-ended
// ones below never eat a closing quote or tag; JSON pairs run before "name: value" forms. A
// cookie value ends at the line's end or at a double quote (no cookie holds one), so a header
// echoed inside a JSON text leaves the text's closing quote.
constexpr SecretPattern kSecretPatterns[] = {
    {R"((?is)(<(?:(?:[A-Za-z_][A-Za-z0-9_.-]*):)?[A-Za-z0-9_.-]*(?:authorization|cookie|token|password|passwd|secret|apikey|appkey|safetymark)[A-Za-z0-9_.-]*(?:\s[^>]*)?>).*?(</(?:(?:[A-Za-z_][A-Za-z0-9_.-]*):)?[A-Za-z0-9_.-]*(?:authorization|cookie|token|password|passwd|secret|apikey|appkey|safetymark)[A-Za-z0-9_.-]*\s*>))",
     Keep::kNameAndClose},
    {R"((?i)(\b(?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|token|password|passwd|secret|api[_-]?key|app[_-]?key|client[_-]?secret|safety[_-]?mark)\s*=\s*["'])[^"']*(["']))",
     Keep::kNameAndClose},
    {R"((?i)("[A-Za-z0-9_. -]*(?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|token|password|passwd|secret|api[_-]?key|app[_-]?key|safety[_-]?mark)[A-Za-z0-9_. -]*"\s*:\s*")(?:[^"\\]|\\.)*("))",
     Keep::kNameAndClose},
    {R"((?i)("[A-Za-z0-9_. -]*(?:authorization|cookie|access[_-]?token|refresh[_-]?token|id[_-]?token|token|password|passwd|secret|api[_-]?key|app[_-]?key|safety[_-]?mark)[A-Za-z0-9_. -]*"\s*:\s*)-?[0-9][0-9.eE+-]*)",
     Keep::kName},
    {R"((?i)(\b(?:token|password|passwd|secret|api[_-]?key|app[_-]?key|client[_-]?secret|safety[_-]?mark)\s*:\s*["'])[^"'\r\n]*(["']))",
     Keep::kNameAndClose},
    {R"((?i)(authorization\s*[:=]\s*)(?:(?:bearer|basic|digest|negotiate|token)\s+)?[A-Za-z0-9._~+/=-]+)",
     Keep::kName},
    {R"((?i)(access[_-]?token\s*[:=]\s*)[A-Za-z0-9._~+/=-]+)", Keep::kName},
    {R"((?i)(refresh[_-]?token\s*[:=]\s*)[A-Za-z0-9._~+/=-]+)", Keep::kName},
    {R"((?i)(id[_-]?token\s*[:=]\s*)[A-Za-z0-9._~+/=-]+)", Keep::kName},
    {R"((?i)((?:token|secret|password|passwd|api[_-]?key|app[_-]?key|safety[_-]?mark)=)[^&\s"'<>]+)",
     Keep::kName},
    {R"((?i)(\b(?:set-)?cookie[ \t]*:[ \t]*)[^\r\n"]*[^\s\r\n"])", Keep::kName},
    {R"((?i)(\bbearer[ \t]+)[A-Za-z0-9._~+/=-]+)", Keep::kName},
    {R"((?i)(\b[a-z][a-z0-9+.-]*://)[^/\s@"'<>?#]+(@))", Keep::kNameAndClose},
    {R"((?i)(\b(?:token|password|passwd|secret|api[_-]?key|app[_-]?key|client[_-]?secret|safety[_-]?mark)\s*:\s*)[^\s"'<>&,;]+)",
     Keep::kName},
};

// The patterns, and a set of them all that finds in one pass which of them match a text at all:
// most texts hold no secret, or the forms of only a few patterns.
struct CompiledPatterns {
  std::vector<std::unique_ptr<RE2>> each;
  std::unique_ptr<RE2::Set> any;
};

[[noreturn]] void PatternFailure(const std::string& error) {
  std::fprintf(stderr, "vellora: secret pattern does not compile: %s\n", error.c_str());
  std::abort();
}

const CompiledPatterns& compiledSecretPatterns() {
  static const CompiledPatterns patterns = [] {
    CompiledPatterns out;
    RE2::Options options;
    options.set_log_errors(false);
    // Room for the DFA on texts of many megabytes, so matching stays on the linear fast path.
    options.set_max_mem(int64_t{64} << 20);
    out.any = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
    for (const SecretPattern& p : kSecretPatterns) {
      auto re = std::make_unique<RE2>(p.expression, options);
      if (!re->ok()) PatternFailure(re->error());
      std::string error;
      if (out.any->Add(p.expression, &error) < 0) PatternFailure(error);
      out.each.push_back(std::move(re));
    }
    if (!out.any->Compile()) PatternFailure("the set of all patterns");
    return out;
  }();
  return patterns;
}

// One match of a pattern: [start, end) of the text becomes `name`, the marker and `close`.
struct Replacement {
  size_t start = 0;
  size_t end = 0;
  std::string_view name;   // the first group
  std::string_view close;  // the second group (kNameAndClose), else empty
  int pattern = 0;
};

// Appends every match of pattern `index` in `text`, leftmost first. The search finds only where
// each match lies; its groups are then read from the match alone, which costs a few bytes' work
// instead of a second search through the rest of the text.
void FindAll(std::string_view text, const RE2& re, int index, std::vector<Replacement>& out) {
  const re2::StringPiece whole(text.data(), text.size());
  const int groups = kSecretPatterns[index].keep == Keep::kName ? 2 : 3;
  re2::StringPiece found;
  for (size_t pos = 0; pos <= text.size() && re.Match(whole, pos, text.size(), RE2::UNANCHORED, &found, 1);) {
    const size_t start = static_cast<size_t>(found.data() - text.data());
    const size_t end = start + found.size();
    re2::StringPiece parts[3];
    if (!re.Match(found, 0, found.size(), RE2::ANCHOR_BOTH, parts, groups)) break;  // cannot happen
    out.push_back({start, end, std::string_view(parts[1].data(), parts[1].size()),
                   std::string_view(parts[2].data(), parts[2].size()), index});
    pos = end > start ? end : end + 1;  // no pattern matches empty text, but never loop
  }
}

// `text` with every replacement (in order, none overlapping) made.
std::string Apply(std::string_view text, const std::vector<Replacement>& replacements,
                  std::string_view marker) {
  std::string out;
  out.reserve(text.size() + replacements.size() * marker.size());
  size_t done = 0;
  for (const Replacement& r : replacements) {
    out.append(text.substr(done, r.start - done));
    out.append(r.name);
    out.append(marker);
    out.append(r.close);
    done = r.end;
  }
  out.append(text.substr(done));
  return out;
}

// The replacements the patterns make one after the other, worked out from their matches in the
// text as given (sorted by start, earlier patterns first at one start); false when that cannot be
// told, because a match overlaps or touches a match of another pattern other than by lying inside
// a match of an earlier one. A match inside an earlier pattern's match is dropped: once the
// earlier replacement is made, what is left there is that pattern's name, the marker and its
// close, where a later pattern no longer finds the value it matched.
bool Resolve(std::vector<Replacement>& sorted) {
  std::vector<Replacement> kept;
  kept.reserve(sorted.size());
  for (const Replacement& r : sorted) {
    if (!kept.empty()) {
      const Replacement& last = kept.back();
      const bool apart = r.start > last.end || (r.pattern == last.pattern && r.start == last.end);
      if (!apart) {
        if (r.pattern > last.pattern && r.start >= last.start && r.end <= last.end) continue;
        return false;
      }
    }
    kept.push_back(r);
  }
  sorted.swap(kept);
  return true;
}

constexpr std::string_view kSecretWords[] = {
    "authorization", "cookie", "accesstoken", "refreshtoken", "idtoken",      "token",         "password",
    "passwd",        "secret", "apikey",      "appkey",       "clientsecret", "opensecretkey", "safetymark"};

}  // namespace

std::string MessageOf(const std::exception& e) {
  if (dynamic_cast<const Error*>(&e) != nullptr) return e.what();
  if (const auto* json_error = dynamic_cast<const nlohmann::json::exception*>(&e)) {
    // 316: a text with bytes that are not UTF-8 was to be written as JSON.
    if (json_error->id == 316) return "a text holds bytes that are not valid UTF-8";
    return "a value could not be read or written as JSON";
  }
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  return e.what();
}

std::string redactSecretsInText(std::string_view text, std::string_view marker) {
  const CompiledPatterns& patterns = compiledSecretPatterns();
  std::vector<int> matching;
  RE2::Set::ErrorInfo error;
  if (!patterns.any->Match(re2::StringPiece(text.data(), text.size()), &matching, &error)) {
    if (error.kind == RE2::Set::kNoError) return std::string(text);
    // The set could not tell (out of memory): every pattern runs.
    matching.resize(patterns.each.size());
    for (size_t i = 0; i < matching.size(); ++i) matching[i] = static_cast<int>(i);
  }
  // Matches of different patterns are mostly far apart, or one lies inside another: then every
  // replacement is found in the text as given and the text is written once.
  std::sort(matching.begin(), matching.end());
  std::vector<Replacement> found;
  for (int i : matching) FindAll(text, *patterns.each[i], i, found);
  if (found.empty()) return std::string(text);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.start != b.start ? a.start < b.start : a.pattern < b.pattern;
  });
  if (Resolve(found)) return Apply(text, found, marker);
  // Otherwise in their order: a later pattern sees what the earlier ones left.
  std::string current(text);
  for (int i : matching) {
    found.clear();
    FindAll(current, *patterns.each[i], i, found);
    if (!found.empty()) current = Apply(current, found, marker);
  }
  return current;
}

size_t secretPatternCount() { return compiledSecretPatterns().each.size(); }

bool isSecretKey(std::string_view key) {
  std::string folded;
  for (char c : TrimSpace(key)) {
    if (c == '_' || c == '-' || c == ' ' || c == '\t') continue;
    folded.push_back(AsciiLower(c));
  }
  if (folded.empty()) return false;
  for (std::string_view word : kSecretWords) {
    if (folded.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vellora::base
