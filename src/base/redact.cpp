#include "base/redact.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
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

const std::vector<std::unique_ptr<RE2>>& compiledSecretPatterns() {
  static const std::vector<std::unique_ptr<RE2>> patterns = [] {
    std::vector<std::unique_ptr<RE2>> out;
    RE2::Options options;
    options.set_log_errors(false);
    // Room for the DFA on texts of many megabytes, so matching stays on the linear fast path.
    options.set_max_mem(int64_t{64} << 20);
    for (const SecretPattern& p : kSecretPatterns) {
      auto re = std::make_unique<RE2>(p.expression, options);
      if (!re->ok()) {
        std::fprintf(stderr, "vellora: secret pattern does not compile: %s\n", re->error().c_str());
        std::abort();
      }
      out.push_back(std::move(re));
    }
    return out;
  }();
  return patterns;
}

// The marker as RE2 rewrite text: a backslash stands for itself only when doubled.
std::string RewriteText(std::string_view marker) {
  std::string out;
  for (char c : marker) {
    if (c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

constexpr std::string_view kSecretWords[] = {
    "authorization", "cookie", "accesstoken", "refreshtoken", "idtoken",      "token",         "password",
    "passwd",        "secret", "apikey",      "appkey",       "clientsecret", "opensecretkey", "safetymark"};

// Credentials shorter than this are not remembered.
constexpr size_t kShortestRemembered = 8;

std::mutex remembered_mutex;
std::set<std::string>& remembered() {
  static std::set<std::string> values;
  return values;
}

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
  std::string out(text);
  const std::string shown = RewriteText(marker);
  const std::string name_only = "\\1" + shown;
  const std::string name_and_close = "\\1" + shown + "\\2";
  const auto& patterns = compiledSecretPatterns();
  for (size_t i = 0; i < patterns.size(); ++i) {
    const std::string& rewrite = kSecretPatterns[i].keep == Keep::kName ? name_only : name_and_close;
    RE2::GlobalReplace(&out, *patterns[i], re2::StringPiece(rewrite.data(), rewrite.size()));
  }
  return out;
}

size_t secretPatternCount() { return compiledSecretPatterns().size(); }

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

void rememberSecret(std::string_view value) {
  std::string trimmed = TrimSpace(value);
  if (trimmed.size() < kShortestRemembered) return;
  std::lock_guard<std::mutex> lock(remembered_mutex);
  remembered().insert(std::move(trimmed));
}

void forgetSecrets() {
  std::lock_guard<std::mutex> lock(remembered_mutex);
  remembered().clear();
}

std::string redactRememberedSecrets(std::string_view text, std::string_view marker) {
  std::string out(text);
  std::lock_guard<std::mutex> lock(remembered_mutex);
  // Longest first, so a token never leaves the tail of a longer one that holds it.
  std::vector<std::string_view> values(remembered().begin(), remembered().end());
  std::stable_sort(values.begin(), values.end(), [](auto a, auto b) { return a.size() > b.size(); });
  for (std::string_view value : values) {
    for (size_t at = out.find(value); at != std::string::npos; at = out.find(value, at + marker.size())) {
      out.replace(at, value.size(), marker);
    }
  }
  return out;
}

}  // namespace vellora::base
