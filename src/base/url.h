// URL escaping, form encoding and a small URL parser, each with its rules stated below.
#pragma once

#include <map>
#include <optional>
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

// True when `id` can stand as one segment of a request path that names a record: not empty, not
// "." and not "..". A URL resolver drops such a segment or climbs to the parent, so the request
// would act on the collection or on another resource than the one named.
bool IsIdSegment(std::string_view id);

// PathEscape(id) when IsIdSegment(id); otherwise throws vellora::Error(`refusal`), the calling
// command's own error, before anything is sent.
std::string IdSegment(std::string_view id, std::string_view refusal);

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

// The user information of a URL, decoded: "j%40ne:pw" holds "j@ne" and "pw".
struct Userinfo {
  std::string username;
  std::string password;
  bool password_set = false;  // a ":" followed the user name, even with nothing after it

  // Escaped again for the place before "@": "@", "/", "?" and ":" of a name are escaped, so
  // "j@ne" gives "j%40ne"; ":password" follows when one was set.
  std::string String() const;
};

// The parts of an absolute or relative URL, "scheme://user@host:port/path?query#fragment", each
// held as its member says.
struct URL {
  std::string scheme{};            // lower-cased; "" for a relative reference
  std::string opaque{};            // the rest after "scheme:" when it does not begin with "/" ("mailto:a@b")
  std::optional<Userinfo> user{};  // present when the authority holds an "@"
  // The authority's host and port as written, decoded: "h", "h:8080", "192.168.0.2:" (empty port
  // kept), "[::1]:80", "[fe80::1%en0]". Use Hostname() and Port() to take them apart.
  std::string host{};
  std::string path{};        // decoded
  std::string raw_path{};    // the path as written when escaping `path` afresh would not give it back
  bool omit_host = false;    // "scheme:/path" without a "//" authority: String() writes no "//"
  bool force_query = false;  // a "?" with nothing after it: String() keeps it
  std::string raw_query{};   // as written, without the "?"
  std::string fragment{};    // decoded, without the "#"
  std::string
      raw_fragment{};  // the fragment as written when escaping `fragment` afresh would not give it back

  // The host without port and brackets: "::1" of "[::1]:80", "h" of "h:". A port that is not made
  // of digits is not split off ("h:x" stays whole).
  std::string Hostname() const;
  // The port digits, "" when there are none ("h:" and "h" alike).
  std::string Port() const;
  // The path in escaped form: raw_path when it is a valid escaping of `path` ("/a%2Fb" stays so),
  // otherwise `path` escaped afresh ("/a b" gives "/a%20b").
  std::string EscapedPath() const;
  // The fragment in escaped form, by the same rule over raw_fragment ("foo%26bar" stays so).
  std::string EscapedFragment() const;
  // The URL written back from its parts: user information re-escaped, the host escaped
  // ("%" of a zone as "%25", bytes beyond ASCII as %XX), "?" kept for force_query, and "./" before
  // a relative path whose first segment holds ":" ("./this:that").
  std::string String() const;
};

// Parses `text` as an absolute URL or a relative reference. Throws
// vellora::Error("parse \"<text>\": <reason>") for a control character, a missing scheme before
// ":", a bad "%" escape (in the host only bytes beyond ASCII may be escaped, and "%25" before an
// IPv6 zone), an unclosed "[" in the host, a port that is not made of digits, a host byte that may
// not stand there, or user information holding a byte other than letters, digits and
// -._:~!$&'()*+,;=%@ ("net/url: invalid userinfo").
URL ParseURL(std::string_view text);

}  // namespace vellora::base
