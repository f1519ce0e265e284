#include "base/url.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/error.h"
#include "base/gotext.h"

namespace vellora::base {
namespace {

enum class Mode { kPath, kPathSegment, kQueryComponent, kFragment };

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool ShouldEscape(unsigned char c, Mode mode) {
  if (IsAlnum(c)) return false;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
      return false;
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
      switch (mode) {
        case Mode::kPath:
          return c == '?';
        case Mode::kPathSegment:
          return c == '/' || c == ';' || c == ',' || c == '?';
        case Mode::kQueryComponent:
          return true;
        case Mode::kFragment:
          return false;
      }
      break;
    default:
      break;
  }
  if (mode == Mode::kFragment && (c == '!' || c == '(' || c == ')' || c == '*')) return false;
  return true;
}

std::string Escape(std::string_view s, Mode mode) {
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == ' ' && mode == Mode::kQueryComponent) {
      out.push_back('+');
    } else if (ShouldEscape(c, mode)) {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

bool HostByteAllowed(unsigned char c) {
  if (c >= 0x80 || IsAlnum(c)) return true;
  return std::string_view("-_.~!$&'()*+,;=:[]<>\"%").find(static_cast<char>(c)) != std::string_view::npos;
}

// Where a text being unescaped stands; the host allows fewer escapes than the rest.
enum class Part { kPath, kQuery, kHost, kZone };

std::string Unescape(std::string_view s, Part part) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || HexValue(s[i + 1]) < 0 || HexValue(s[i + 2]) < 0) {
        throw Error("invalid URL escape " + Quote(s.substr(i, 3)));
      }
      auto byte = static_cast<unsigned char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      std::string_view escape = s.substr(i, 3);
      // A host name may escape only bytes beyond ASCII ("%2f" would hide a "/" in the host),
      // except "%25" for the "%" before an IPv6 zone; a zone may escape a blank and the ASCII
      // bytes a host name may hold as they are.
      bool refused = escape != "%25" &&
                     ((part == Part::kHost && byte < 0x80) ||
                      (part == Part::kZone && byte != ' ' && (byte >= 0x80 || !HostByteAllowed(byte))));
      if (refused) throw Error("invalid URL escape " + Quote(escape));
      out.push_back(static_cast<char>(byte));
      i += 2;
    } else if (c == '+' && part == Part::kQuery) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// True when `s` may stand as an escaped path as it is: every byte needs no escaping, is a
// sub-delimiter or a bracket (left alone by browsers), or starts a well-formed "%XX".
bool ValidEncodedPath(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (i + 2 >= s.size() || HexValue(s[i + 1]) < 0 || HexValue(s[i + 2]) < 0) return false;
      i += 2;
    } else if (std::string_view("!$&'()*+,;=:@[]").find(s[i]) == std::string_view::npos &&
               ShouldEscape(static_cast<unsigned char>(s[i]), Mode::kPath)) {
      return false;
    }
  }
  return true;
}

// ":" followed by digits, or nothing.
bool ValidOptionalPort(std::string_view p) {
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  return std::all_of(p.begin() + 1, p.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bytes a user name or password may hold as written: unreserved, sub-delimiters, ":", "%"
// of an escape and "@".
bool ValidUserInfo(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return IsAlnum(static_cast<unsigned char>(c)) ||
           std::string_view("-._:~!$&'()*+,;=%@").find(c) != std::string_view::npos;
  });
}

// The host name as written, unescaped: the zone of a bracketed IPv6 literal ("%25" onwards) by
// the zone's rules, the rest by the host's.
std::string UnescapeHost(std::string_view name, bool bracketed) {
  size_t zone = bracketed ? name.find("%25") : std::string_view::npos;
  if (zone == std::string_view::npos) return Unescape(name, Part::kHost);
  return Unescape(name.substr(0, zone), Part::kHost) + Unescape(name.substr(zone), Part::kZone);
}

void ParseAuthority(std::string_view authority, URL& u) {
  size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view name = host;
  std::string_view colon_port;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) throw Error("missing ']' in host");
    colon_port = host.substr(close + 1);
    name = host.substr(1, close - 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    colon_port = host.substr(colon);
    name = host.substr(0, colon);
  }
  if (!ValidOptionalPort(colon_port)) throw Error("invalid port " + Quote(colon_port) + " after host");
  for (char c : name) {
    if (!HostByteAllowed(static_cast<unsigned char>(c))) {
      throw Error("invalid character " + Quote(std::string_view(&c, 1)) + " in host name");
    }
  }
  u.host = UnescapeHost(name, !host.empty() && host[0] == '[');
  u.port = colon_port.empty() ? "" : std::string(colon_port.substr(1));
  u.has_authority = true;
  if (at == std::string_view::npos) return;
  // Checked after the host, so a URL wrong in both places names the host.
  std::string_view user_info = authority.substr(0, at);
  if (!ValidUserInfo(user_info)) throw Error("net/url: invalid userinfo");
  // Kept as written, but its escapes must be sound; the name and the password are read apart.
  size_t colon = user_info.find(':');
  Unescape(user_info.substr(0, colon), Part::kPath);
  if (colon != std::string_view::npos) Unescape(user_info.substr(colon + 1), Part::kPath);
  u.user_info = std::string(user_info);
}

URL ParseWithoutFragment(std::string_view text) {
  URL u;
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    throw Error("net/url: invalid control character in URL");
  }
  if (text == "*") {
    u.path = "*";
    return u;
  }
  std::string_view rest = text;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) throw Error("missing protocol scheme");
      u.scheme = AsciiToLower(text.substr(0, i));
      rest = text.substr(i + 1);
    }
    break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.raw_query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.empty() || rest[0] != '/') {
    if (!u.scheme.empty()) {
      u.opaque = std::string(rest);
      return u;
    }
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      throw Error("first path segment in URL cannot contain colon");
    }
  }
  if ((!u.scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    ParseAuthority(authority, u);
  }
  u.path = Unescape(rest, Part::kPath);
  if (Escape(u.path, Mode::kPath) != rest) u.raw_path = std::string(rest);
  return u;
}

}  // namespace

std::string QueryEscape(std::string_view s) { return Escape(s, Mode::kQueryComponent); }
std::string PathEscape(std::string_view s) { return Escape(s, Mode::kPathSegment); }
std::string PathUnescape(std::string_view s) { return Unescape(s, Part::kPath); }
std::string QueryUnescape(std::string_view s) { return Unescape(s, Part::kQuery); }

std::string TrimTrailingSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

std::string EncodeForm(const std::map<std::string, std::vector<std::string>>& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    std::string k = QueryEscape(key);
    for (const auto& v : list) {
      if (!out.empty()) out.push_back('&');
      out += k;
      out.push_back('=');
      out += QueryEscape(v);
    }
  }
  return out;
}

std::string URL::HostPort() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return port.empty() ? h : h + ":" + port;
}

std::string URL::EscapedPath() const {
  if (!raw_path.empty() && ValidEncodedPath(raw_path) && Unescape(raw_path, Part::kPath) == path)
    return raw_path;
  if (path == "*") return "*";
  return Escape(path, Mode::kPath);
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (!opaque.empty()) {
    out += opaque;
  } else {
    if (has_authority) {
      out += "//";
      if (!user_info.empty()) out += user_info + "@";
      out += HostPort();
      if (!path.empty() && path[0] != '/') out.push_back('/');
    }
    out += EscapedPath();
  }
  if (!raw_query.empty()) out += "?" + raw_query;
  if (!fragment.empty()) out += "#" + Escape(fragment, Mode::kFragment);
  return out;
}

URL ParseURL(std::string_view text) {
  size_t hash = text.find('#');
  std::string_view before = text.substr(0, hash);
  URL u;
  try {
    u = ParseWithoutFragment(before);
  } catch (const Error&) {
    RethrowWrapped("parse " + Quote(before) + ": ");
  }
  if (hash != std::string_view::npos) {
    try {
      u.fragment = Unescape(text.substr(hash + 1), Part::kPath);
    } catch (const Error&) {
      RethrowWrapped("parse " + Quote(text) + ": ");
    }
  }
  return u;
}

}  // namespace vellora::base
