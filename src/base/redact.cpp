#include "base/redact.h"

#include <re2/re2.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/ascii.h"
#include "base/cpu.h"
#include "base/error.h"
#include "base/gotext.h"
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

std::optional<std::pair<size_t, size_t>> UserInfoSpan(std::string_view address) {
  // A "://" inside a path or query is no scheme's.
  size_t start = address.find("://");
  if (start != std::string_view::npos && address.find_first_of("/?#@") < start) start = std::string_view::npos;
  start = start == std::string_view::npos ? 0 : start + 3;
  // Not where a URL parser ends the authority ("/", "?", "#"): a password may hold those
  // unencoded, and the address would then be shown and registered with part of it.
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos || at < start) return std::nullopt;
  return std::pair{start, at};
}

std::string RedactEndpoint(std::string_view address) {
  std::string trimmed = RedactUserInfo(TrimSpace(address));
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

std::string RedactUserInfo(std::string_view address) {
  const auto span = UserInfoSpan(address);
  if (!span) return std::string(address);
  return std::string(address.substr(0, span->first)) + std::string(address.substr(span->second + 1));
}

std::string RedactEndpointsInText(std::string_view text) {
  std::string out;
  size_t done = 0;
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
    if (mark < done) continue;
    size_t start = mark;
    while (start > done && IsSchemeChar(text[start - 1])) --start;
    size_t end = mark + 3;
    while (end < text.size() && !EndsWord(text[end])) ++end;
    out.append(text.substr(done, start - done));
    out.append(RedactEndpoint(text.substr(start, end - start)));
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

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

std::string EscapeControls(std::string_view text) {
  // C0 controls but newline and tab; a C1 control is U+0080..U+009F, in UTF-8 0xC2 0x80..0x9F.
  const auto is_c0 = [](unsigned char c) { return c < 0x20 && c != '\n' && c != '\t'; };
  const auto is_c1_second = [](unsigned char c) { return c >= 0x80 && c <= 0x9F; };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_c0(c)) {
      AppendQuotedRune(out, c);
    } else if (c == 0xC2 && i + 1 < text.size() && is_c1_second(static_cast<unsigned char>(text[i + 1]))) {
      AppendQuotedRune(out, static_cast<unsigned char>(text[++i]));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace vellora::base
