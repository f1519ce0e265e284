// URL escaping, form encoding and a small URL parser with the results of Go's net/url.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::base {

// For a query component: keeps A-Z a-z 0-9 - _ . ~, writes a space as "+" and every other byte
// as %XX (upper-case hex). QueryEscape("a b&c=d/é") == "a+b%26c%3Dd%2F%C3%A9".
std::string QueryEscape(std::string_view s);

// For one path segment: keeps A-Z a-z 0-9 - _ . ~ and $ & + : = @; writes every other byte,
// "/" ";" "," "?" and the space included, as %XX.
std::string PathEscape(std::string_view s);

// Percent-decoding: each "%XX" becomes that byte. PathUnescape keeps "+" as "+"; QueryUnescape
// turns it into a space. Both throw vellora::Error(`invalid URL escape "%zz"`) when a "%" is not
// followed by two hexadecimal digits (the quoted text is the "%" and at most two bytes after it).
std::string PathUnescape(std::string_view s);
std::string QueryUnescape(std::string_view s);

// `s` without its trailing "/" characters: "https://h/api//" gives "https://h/api", "/" gives "".
std::string TrimTrailingSlashes(std::string_view s);

// The form encoding of `values`: "key=value" pairs joined with "&", keys in ascending byte order,
// each key's values in their order, keys and values through QueryEscape. A key without values
// writes nothing.
std::string EncodeForm(const std::map<std::string, std::vector<std::string>>& values);

// The parts of an absolute or relative URL ("scheme://user_info@host:port/path?raw_query#fragment").
struct URL {
  std::string scheme;          // lower-cased; "" for a relative reference
  std::string user_info;       // as written (still escaped), without the "@"
  bool has_authority = false;  // "//" followed: host and port are meaningful
  std::string host;            // host name or IP address; an IPv6 address without its brackets
  std::string port;            // digits, or "" when none was given
  std::string path;            // decoded
  std::string raw_path;        // the path as written when escaping `path` afresh would not give it back
  std::string raw_query;       // as written, without the "?"
  std::string fragment;        // decoded, without the "#"
  std::string opaque;          // the rest after "scheme:" when it does not begin with "/" ("mailto:a@b")

  // "host:port", "host", "[::1]:8080" as in a request's Host line.
  std::string HostPort() const;
  // The path in escaped form: raw_path when it is a valid escaping of `path` ("/a%2Fb" stays so),
  // otherwise `path` escaped afresh ("/a b" gives "/a%20b").
  std::string EscapedPath() const;
  // The URL written back, the path through EscapedPath and the fragment escaped again.
  std::string String() const;
};

// Parses `text` with Go's url.Parse rules. Throws vellora::Error("parse \"<text>\": <reason>")
// for a control character, a missing scheme before ":", a bad "%" escape (in the host only bytes
// beyond ASCII may be escaped, and "%25" before an IPv6 zone), an unclosed "[" in the host, a
// port that is not made of digits, or user information holding a byte other than letters,
// digits and -._:~!$&'()*+,;=%@ ("net/url: invalid userinfo").
URL ParseURL(std::string_view text);

}  // namespace vellora::base
