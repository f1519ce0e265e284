// The secret patterns: credentials recognised by the name that stands before them rather than by
// a value the process knows. The message door (secrets.h) applies them to every message built
// from server or environment text; log views of stored text and configuration displays apply
// them too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "secrets/names.h"

namespace vellora::secrets {

// With kHiddenAfterAuthorization (the registrar log view's own reading), a scheme word after an
// Authorization name goes with the credential; with kStay it stays, as every name does.
enum class Schemes : uint8_t { kStay, kHiddenAfterAuthorization };

// `text` with each secret value replaced by `marker`; every byte outside a value stays:
//   - a value after a credential name (NamesCredential: one table for every view), the name in any
//     quoting (none, single, double, escaped at any depth, brackets) before a separator
//     (Separators()), blanks around it or not: "password=v", "token: 'v'", "{'X-Api-Key': 'v'}",
//     "\"secretKey\":\"v\"", "[password] => v", "signing_key = 12345678";
//   - the value of every cookie of a Cookie header, and of the cookie of a Set-Cookie header (its
//     names and attributes stay);
//   - the content of an XML element whose name is a credential name ("<password>v</password>");
//   - the credential after a "Bearer" anywhere, and after a scheme word of an Authorization value;
//   - the user information of an address, user and password as one value (with a password or
//     without): from after "scheme://" (its slashes escaped at any depth, ":\/\/") to the last
//     "@" before a blank or a quote, whatever a URL parser makes of it ("http://u:p/?#x@h"); an
//     address is shown without it.
// The text is read as its writer escaped it: JSON string escapes ("\"", "\'", "\n", "\/",
// "\uXXXX" and the rest), HTML character references ("&quot;", "&#39;", "&#x3D;", ...), the
// percent-encoding of a name's letters and separators, the Kelvin sign (a "k") and the long s (an
// "s") count as what they stand for. A quoted value ends at a quote spelt as the one that opened
// it, or at a line end of its own level of escaping or an outer one ("\n" ends a value opened by
// "\"" but not one opened by a plain quote, whose JSON text holds it); an unquoted value ends at a
// blank, a line end however spelt, a quote, or one of "<>,;&)}]". A value is never a lone scheme
// word (SchemeWords()), the marker, a JSON literal, the next line's name or a name and its
// separator ("token: password: v" hides only "v"). Blanks before a ":" follow no dotted name
// written bare ("c.e.TokenService : started" is a logger's name and its message).
// Costs time and memory linear in the text whatever it holds: each byte is looked at a bounded
// number of times (no search runs ahead from every start). Never fails.
std::string RedactPatterns(std::string_view text, std::string_view marker = "<redacted>",
                           Schemes schemes = Schemes::kStay);

namespace internal {
// How many times the pattern reader looks at a byte of `text` (as read, once its escapes are
// read): its cost, which a test bounds per byte over every shape it knows.
uint64_t PatternSteps(std::string_view text);
}  // namespace internal

// The separators a value follows a credential name with.
std::span<const std::string_view> Separators();

}  // namespace vellora::secrets
