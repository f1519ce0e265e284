#include "base/url.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/error.h"
#include "base/gotext.h"

namespace vellora::base {
namespace {

// Where a text stands in a URL: each place escapes and accepts a different set of bytes.
enum class Mode { kPath, kPathSegment, kHost, kZone, kUserPassword, kQueryComponent, kFragment };

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool ShouldEscape(unsigned char c, Mode mode) {
  if (IsAlnum(c)) return false;
  if (mode == Mode::kHost || mode == Mode::kZone) {
    // The sub-delimiters, ":" and the brackets of "[ipv6]:port", and the few other bytes a host
    // may hold as they are (escaping them would make the host unparsable).
    if (std::string_view("!$&'()*+,;=:[]<>\"").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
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
        case Mode::kUserPassword:
          return c == '@' || c == '/' || c == '?' || c == ':';
        case Mode::kQueryComponent:
          return true;
        case Mode::kFragment:
          return false;
        case Mode::kHost:
        case Mode::kZone:
          break;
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

// Decodes the %XX escapes of `s` (and "+" as a blank in a query component). The whole text is
// checked, in order, before anything is decoded, so a text with several faults names the first.
std::string Unescape(std::string_view s, Mode mode) {
  const bool host_like = mode == Mode::kHost || mode == Mode::kZone;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size() || HexValue(s[i + 1]) < 0 || HexValue(s[i + 2]) < 0) {
        throw Error("invalid URL escape " + Quote(s.substr(i, 3)));
      }
      std::string_view escape = s.substr(i, 3);
      auto byte = static_cast<unsigned char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      // A host may escape only bytes beyond ASCII ("%2f" would hide a "/" in it), except "%25"
      // for the "%" before an IPv6 zone; a zone may escape a blank and the ASCII bytes a host may
      // hold as they are, never a byte it could not hold written out.
      bool refused =
          escape != "%25" && ((mode == Mode::kHost && byte < 0x80) ||
                              (mode == Mode::kZone && byte != ' ' && ShouldEscape(byte, Mode::kHost)));
      if (refused) throw Error("invalid URL escape " + Quote(escape));
      i += 2;
    } else if (host_like && c < 0x80 && ShouldEscape(c, mode)) {
      throw Error("invalid character " + Quote(s.substr(i, 1)) + " in host name");
    }
  }
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else if (s[i] == '+' && mode == Mode::kQueryComponent) {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// True when `s` may stand as an escaped path or fragment as it is: every byte needs no escaping,
// is a sub-delimiter, ":", "@", a bracket (left alone by browsers) or the "%" of an escape.
bool ValidEncoded(std::string_view s, Mode mode) {
  return std::all_of(s.begin(), s.end(), [mode](char c) {
    return std::string_view("!$&'()*+,;=:@[]%").find(c) != std::string_view::npos ||
           !ShouldEscape(static_cast<unsigned char>(c), mode);
  });
}

// True when `raw` is a valid escaping of `decoded`, so that it may be written back as it came.
bool RawFits(const std::string& raw, const std::string& decoded, Mode mode) {
  if (raw.empty() || !ValidEncoded(raw, mode)) return false;
  try {
    return Unescape(raw, mode) == decoded;
  } catch (const Error&) {
    return false;  // a raw form that does not decode is ignored
  }
}

// ":" followed by digits, or nothing.
bool ValidOptionalPort(std::string_view p) {
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  return std::all_of(p.begin() + 1, p.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bytes user information may hold as written: unreserved, sub-delimiters, ":", "%" of an
// escape and "@".
bool ValidUserinfo(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return IsAlnum(static_cast<unsigned char>(c)) ||
           std::string_view("-._:~!$&'()*+,;=%@").find(c) != std::string_view::npos;
  });
}

// The host and port as written, decoded. The zone of a bracketed IPv6 literal ("%25" up to the
// "]") is decoded by the zone's rules, everything else by the host's.
std::string ParseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) throw Error("missing ']' in host");
    std::string_view colon_port = host.substr(close + 1);
    if (!ValidOptionalPort(colon_port)) throw Error("invalid port " + Quote(colon_port) + " after host");
    size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      std::string before = Unescape(host.substr(0, zone), Mode::kHost);
      std::string zone_text = Unescape(host.substr(zone, close - zone), Mode::kZone);
      return before + zone_text + Unescape(host.substr(close), Mode::kHost);
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view colon_port = host.substr(colon);
    if (!ValidOptionalPort(colon_port)) throw Error("invalid port " + Quote(colon_port) + " after host");
  }
  return Unescape(host, Mode::kHost);
}

void ParseAuthority(std::string_view authority, URL& u) {
  size_t at = authority.rfind('@');
  // The host is checked first, so a URL wrong in both places names the host.
  u.host = ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (at == std::string_view::npos) return;
  std::string_view user_info = authority.substr(0, at);
  if (!ValidUserinfo(user_info)) throw Error("net/url: invalid userinfo");
  Userinfo user;
  size_t colon = user_info.find(':');
  user.username = Unescape(user_info.substr(0, colon), Mode::kUserPassword);
  if (colon != std::string_view::npos) {
    user.password = Unescape(user_info.substr(colon + 1), Mode::kUserPassword);
    user.password_set = true;
  }
  u.user = std::move(user);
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
  if (rest.ends_with('?') && std::count(rest.begin(), rest.end(), '?') == 1) {
    u.force_query = true;
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.raw_query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with('/')) {
    if (!u.scheme.empty()) {
      u.opaque = std::string(rest);
      return u;
    }
    // "cache_object:foo/bar" is a malformed scheme, not a relative path.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      throw Error("first path segment in URL cannot contain colon");
    }
  }
  if ((!u.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    ParseAuthority(authority, u);
  } else if (!u.scheme.empty() && rest.starts_with('/')) {
    u.omit_host = true;
  }
  u.path = Unescape(rest, Mode::kPath);
  if (Escape(u.path, Mode::kPath) != rest) u.raw_path = std::string(rest);
  return u;
}

// The host and port of "host:port": the port only when it is made of digits, the brackets dropped.
std::pair<std::string_view, std::string_view> SplitHostPort(std::string_view host_port) {
  std::string_view host = host_port;
  std::string_view port;
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && ValidOptionalPort(host.substr(colon))) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, port};
}

}  // namespace

std::string QueryEscape(std::string_view s) { return Escape(s, Mode::kQueryComponent); }
std::string PathEscape(std::string_view s) { return Escape(s, Mode::kPathSegment); }
bool IsIdSegment(std::string_view id) { return !id.empty() && id != "." && id != ".."; }

std::string IdSegment(std::string_view id, std::string_view refusal) {
  if (!IsIdSegment(id)) throw Error(std::string(refusal));
  return PathEscape(id);
}

std::string PathUnescape(std::string_view s) { return Unescape(s, Mode::kPathSegment); }
std::string QueryUnescape(std::string_view s) { return Unescape(s, Mode::kQueryComponent); }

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

std::string Userinfo::String() const {
  std::string out = Escape(username, Mode::kUserPassword);
  if (password_set) {
    out.push_back(':');
    out += Escape(password, Mode::kUserPassword);
  }
  return out;
}

std::string URL::Hostname() const { return std::string(SplitHostPort(host).first); }
std::string URL::Port() const { return std::string(SplitHostPort(host).second); }

std::string URL::EscapedPath() const {
  if (RawFits(raw_path, path, Mode::kPath)) return raw_path;
  if (path == "*") return "*";
  return Escape(path, Mode::kPath);
}

std::string URL::EscapedFragment() const {
  return RawFits(raw_fragment, fragment, Mode::kFragment) ? raw_fragment : Escape(fragment, Mode::kFragment);
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) {
    out += scheme;
    out.push_back(':');
  }
  if (!opaque.empty()) {
    out += opaque;
  } else {
    if ((!scheme.empty() || !host.empty() || user) && !(omit_host && host.empty() && !user)) {
      if (!host.empty() || !path.empty() || user) out += "//";
      if (user) {
        out += user->String();
        out.push_back('@');
      }
      out += Escape(host, Mode::kHost);
    }
    std::string escaped_path = EscapedPath();
    if (!escaped_path.empty() && escaped_path[0] != '/' && !host.empty()) out.push_back('/');
    // A first segment holding ":" would read as a scheme.
    if (out.empty() && escaped_path.substr(0, escaped_path.find('/')).find(':') != std::string::npos) {
      out += "./";
    }
    out += escaped_path;
  }
  if (force_query || !raw_query.empty()) {
    out.push_back('?');
    out += raw_query;
  }
  if (!fragment.empty()) {
    out.push_back('#');
    out += EscapedFragment();
  }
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
  if (hash != std::string_view::npos && hash + 1 < text.size()) {
    std::string_view raw = text.substr(hash + 1);
    try {
      u.fragment = Unescape(raw, Mode::kFragment);
    } catch (const Error&) {
      RethrowWrapped("parse " + Quote(text) + ": ");
    }
    if (Escape(u.fragment, Mode::kFragment) != raw) u.raw_fragment = std::string(raw);
  }
  return u;
}

}  // namespace vellora::base
