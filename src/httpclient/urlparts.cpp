/*
 * Judges addresses as text, over base::ParseURL, and keeps no state between calls.
 * ParseAbsoluteAddress turns a parse error into nullopt, and HasDotSegment goes through it, so
 * text it refuses counts as having no dot segment. Origin and IsLoopbackHost work on parts already
 * parsed, while SchemeOf scans raw text and needs no successful parse.
 */
#include "httpclient/urlparts.h"

#include <cctype>

#include "base/ascii.h"
#include "base/error.h"

namespace vellora::httpclient {
namespace {

bool IsSchemeChar(char c, bool first) {
  // The cast matters: std::isalpha and std::isdigit are undefined for negative values, which a
  // plain char above 0x7F can be.
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

}  // namespace

std::string SchemeOf(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  // "/a:b" gives "" because of its slash, but "localhost:8080" gives "localhost".
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(text[i], i == 0)) return "";
  }
  return std::string(text.substr(0, colon));
}

std::optional<base::URL> ParseAbsoluteAddress(std::string_view text) {
  base::URL u;
  try {
    u = base::ParseURL(text);
  } catch (const Error&) {
    // The refusal is the answer: callers treat an unparsable address as one with no origin.
    return std::nullopt;
  }
  // ParseURL also takes relative references, "scheme:opaque" and an authority without a host
  // name ("http://:80").
  if (u.scheme.empty() || u.Hostname().empty()) return std::nullopt;
  return u;
}

bool HasDotSegment(std::string_view url) {
  std::optional<base::URL> parsed = ParseAbsoluteAddress(url);
  if (!parsed) return false;
  std::string path = parsed->EscapedPath();
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string_view segment = std::string_view(path).substr(start, slash - start);
    // Servers decode "%2e" before they resolve dot segments.
    std::string dots;
    // Stops once three characters rule the segment out; "%2E." becomes ".." after two rounds.
    for (size_t i = 0; i < segment.size() && dots.size() <= 2;) {
      if (segment[i] == '.') {
        dots.push_back('.');
        ++i;
      } else if (base::AsciiToLower(segment.substr(i, 3)) == "%2e") {
        dots.push_back('.');
        i += 3;
      } else {
        dots = "not a dot segment";
      }
    }
    if (dots == "." || dots == "..") return true;
    if (slash == std::string::npos) return false;
    start = slash + 1;
  }
}

std::string Origin(const base::URL& url) {
  std::string port = url.Port();
  if (port.empty()) port = url.scheme == "https" ? "443" : url.scheme == "http" ? "80" : "";
  std::string host = base::AsciiToLower(url.Hostname());
  // Brackets keep an IPv6 host apart from the port: "::1" with 8080 ends as "[::1]:8080".
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return url.scheme + "://" + host + ":" + port;
}

bool IsLoopbackHost(std::string_view hostname) {
  std::string h = base::AsciiToLower(hostname);
  if (h == "localhost" || (h.size() > 10 && h.ends_with(".localhost"))) return true;
  if (h == "::1" || h == "0:0:0:0:0:0:0:1") return true;
  if (!h.starts_with("127.")) return false;
  // Four dotted decimal parts, each 0-255.
  int parts = 0;
  size_t start = 0;
  // "<=" lets the empty part after a trailing dot be seen, so "127.0.0.1." is refused.
  while (start <= h.size()) {
    size_t dot = h.find('.', start);
    std::string_view part =
        std::string_view(h).substr(start, dot == std::string::npos ? h.npos : dot - start);
    // With the digit check below, this keeps std::stoi from throwing: it gets one to three digits.
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // Short forms such as "127.1" have too few parts and do not count as loopback.
  return parts == 4;
}

}  // namespace vellora::httpclient
