// Addresses as output shows them: never with the user information (a name and password may be
// written before "@"), the query or the fragment of the configured text.
#pragma once

#include <string>
#include <string_view>

namespace vellora::base {

// `address` trimmed. When it parses as a URL with both a scheme and a host, the URL written
// again without user information, query and fragment ("https://u:p@h:1/x?q#f" gives
// "https://h:1/x"); otherwise the trimmed text with everything up to its last "@" removed
// ("user@host:8087" gives "host:8087", "host:8087" stays). "" for a blank text.
std::string redactEndpoint(std::string_view address);

// `text` (an error message, a sentence) with every "scheme://..." word in it passed through
// redactEndpoint; a word ends at a blank, a quote or "<" ">". Other text is kept as it is.
std::string redactEndpointsInText(std::string_view text);

}  // namespace vellora::base
