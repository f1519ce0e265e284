// Addresses as output shows them: never with the user information (a name and password may be
// written before "@"). RedactEndpoint and RedactEndpointsInText also drop the query and the fragment
// of the configured text; RedactUserInfo keeps them and removes only the user information.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellora::base {

// `address` trimmed, without its user information (RedactUserInfo). When it then parses as a URL
// with both a scheme and a host, the URL written again without query and fragment ("https://u:p@h:1/x?q#f" gives
// "https://h:1/x"); otherwise the trimmed text with everything up to its last "@" removed
// ("user@host:8087" gives "host:8087", "host:8087" stays). "" for a blank text.
std::string RedactEndpoint(std::string_view address);

// Where the user information of `address` (one whole address; in a text, the word it stands in,
// which ends at a blank, a quote or an angle bracket) stands, for registering and hiding it: from
// the start of the authority (after "scheme://", or the start of a text without a scheme) to its
// last "@", whatever a URL parser makes of it (a password may hold "/", "?" or "#" unencoded): the
// start and the place of that "@", or nullopt when none.
std::optional<std::pair<size_t, size_t>> UserInfoSpan(std::string_view address);

// `address` as written, less its user information (UserInfoSpan) and that "@" ("FTP://u:p@h/x?q"
// gives "FTP://h/x?q", "u:s@h:1" gives "h:1", "http://u:a/b@h/x" gives "http://h/x"). Other text
// is kept as it is.
std::string RedactUserInfo(std::string_view address);

// `text` (an error message, a sentence) with every "scheme://..." word in it passed through
// RedactEndpoint; a word ends at a blank, a quote or "<" ">". Other text is kept as it is.
std::string RedactEndpointsInText(std::string_view text);

// The text a user may see for `e`: its message for a vellora::Error and for the system's own
// failures; for an exception of the JSON library, whose message names the library and its error
// codes ("[json.exception.type_error.316] ..."), a plain sentence of what went wrong.
// RethrowWrapped and the command runner show exceptions through it.
std::string MessageOf(const std::exception& e);

// `text` with its control characters shown escaped: C0 controls but newline and tab, and the C1
// controls (U+0080 to U+009F), as Quote writes them inside the quotes ("\a" "\b" "\f" "\r" "\v",
// "\x1b" for the other C0 codes, "\u009b" for C1). Every other byte stays as it is.
std::string EscapeControls(std::string_view text);

}  // namespace vellora::base
