#include "httpclient/urlparts.h"

#include <algorithm>
#include <cctype>

namespace vellora::httpclient {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsSchemeChar(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool IsUnreserved(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters that may stand unescaped in an escaped path as written.
bool ValidInEscapedPath(char c) {
  return IsUnreserved(c) || std::string_view("!$&'()*+,;=:@/[]").find(c) != std::string_view::npos;
}

// Characters left as they are when a path is escaped afresh.
bool KeptWhenEscaping(char c) {
  return IsUnreserved(c) || std::string_view("$&+,/:;=@").find(c) != std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

}  // namespace

std::string URLParts::Hostname() const {
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    return close == std::string::npos ? host.substr(1) : host.substr(1, close - 1);
  }
  size_t colon = host.rfind(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

std::string URLParts::Port() const {
  size_t colon = host.rfind(':');
  if (colon == std::string::npos) return "";
  if (host.front() == '[' && host.find(']') > colon) return "";
  return host.substr(colon + 1);
}

std::string SchemeOf(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(text[i], i == 0)) return "";
  }
  return std::string(text.substr(0, colon));
}

std::optional<URLParts> ParseAbsoluteURL(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(text[i], i == 0)) return std::nullopt;
  }
  URLParts u;
  u.scheme = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);

  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    u.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) u.path = std::string(rest.substr(slash));
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    u.userinfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  u.host = std::string(authority);
  if (u.Hostname().empty() || u.host.find(' ') != std::string::npos) return std::nullopt;
  std::string port = u.Port();
  if (!std::all_of(port.begin(), port.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  return u;
}

std::string Origin(const URLParts& url) {
  std::string scheme = Lower(url.scheme);
  std::string port = url.Port();
  if (port.empty()) port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
  std::string host = Lower(url.Hostname());
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return scheme + "://" + host + ":" + port;
}

bool SameOrigin(std::string_view a, std::string_view b) {
  auto ua = ParseAbsoluteURL(a);
  auto ub = ParseAbsoluteURL(b);
  return ua && ub && Origin(*ua) == Origin(*ub);
}

bool IsLoopbackHost(std::string_view hostname) {
  std::string h = Lower(hostname);
  if (h == "localhost" || (h.size() > 10 && h.ends_with(".localhost"))) return true;
  if (h == "::1" || h == "0:0:0:0:0:0:0:1") return true;
  if (!h.starts_with("127.")) return false;
  // Four dotted decimal parts, each 0-255.
  int parts = 0;
  size_t start = 0;
  while (start <= h.size()) {
    size_t dot = h.find('.', start);
    std::string_view part =
        std::string_view(h).substr(start, dot == std::string::npos ? h.npos : dot - start);
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

std::string EscapedPath(std::string_view path) {
  bool valid = true;
  for (size_t i = 0; i < path.size() && valid; ++i) {
    if (path[i] == '%') {
      valid = i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2]);
    } else {
      valid = ValidInEscapedPath(path[i]);
    }
  }
  if (valid) return std::string(path);
  // Decode the escapes that are well formed, then escape the bytes afresh.
  std::string raw;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2])) {
      raw += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      i += 2;
    } else {
      raw += path[i];
    }
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : raw) {
    if (KeptWhenEscaping(c)) {
      out += c;
    } else {
      auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace vellora::httpclient
