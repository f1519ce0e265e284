// The address rules of the transport, over base::URL: which addresses it can reach, the origin
// that redirects are judged by, and which hosts are loopback. Pure text work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace vellora::httpclient {

// The scheme an address begins with ("https" of "https://h/"), as written; "" when it has none.
// Works on any text, also one that does not parse, so that a refusal can name the scheme.
std::string SchemeOf(std::string_view text);

// Parses an address the transport can reach: base::ParseURL's rules, plus a scheme and a "//"
// authority with a non-empty host name are required. Returns nullopt for anything else: a relative
// reference, "scheme:opaque", an empty host, a port that is not made of digits, control
// characters, blanks in the host, a bad "%" escape.
std::optional<base::URL> ParseAbsoluteAddress(std::string_view text);

// "scheme://host:port" with scheme and host lower-cased and the scheme's default port filled in
// (80 for http, 443 for https). Two addresses have the same origin when these texts are equal.
std::string Origin(const base::URL& url);

// True when the path of `url` as written holds a "." or ".." segment, also spelled with "%2e".
// Such a segment never comes from an id that was refused where it was joined; one that gets
// here would make the request name the collection or a parent of the resource.
bool HasDotSegment(std::string_view url);

// True for "localhost" (and its subdomains), 127.0.0.0/8 and ::1. `hostname` is without port and
// brackets (base::URL::Hostname()).
bool IsLoopbackHost(std::string_view hostname);

}  // namespace vellora::httpclient
