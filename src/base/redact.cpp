#include "base/redact.h"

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
