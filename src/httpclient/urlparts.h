// Splitting of absolute addresses and the origin rule that redirects are judged by. Pure text
// work: no network library is involved.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::httpclient {

// The pieces of "scheme://[userinfo@]host[:port][/path][?query][#fragment]", as written.
struct URLParts {
  std::string scheme;    // as written (compare lower-cased)
  std::string userinfo;  // without the "@"
  std::string host;      // host with its port when one is written ("example.com:8443", "[::1]:80")
  std::string path;      // as written, "" when absent
  std::string query;     // without the "?"
  std::string fragment;  // without the "#"

  // The host without the port and without IPv6 brackets.
  std::string Hostname() const;
  // The written port, or "" when none is written.
  std::string Port() const;
};

// The scheme an address begins with ("https" of "https://h/"), as written; "" when it has none.
std::string SchemeOf(std::string_view text);

// Parses an absolute address. Returns nullopt when the scheme or the "//" authority is missing,
// the host is empty, the port is not made of digits, or the text holds control characters or
// blanks.
std::optional<URLParts> ParseAbsoluteURL(std::string_view text);

// "scheme://host:port" with scheme and host lower-cased and the scheme's default port filled in
// (80 for http, 443 for https). Two addresses have the same origin when these texts are equal.
std::string Origin(const URLParts& url);

// True when both addresses parse and have the same origin.
bool SameOrigin(std::string_view a, std::string_view b);

// True for "localhost" (and its subdomains), 127.0.0.0/8 and ::1.
bool IsLoopbackHost(std::string_view hostname);

// The path in escaped form: kept as written when it is a valid escaped path, otherwise every
// byte that may not appear unescaped in a path is percent-encoded.
std::string EscapedPath(std::string_view path);

}  // namespace vellora::httpclient
