// Addresses as output shows them: never with the user information (a name and password may be
// written before "@"), the query or the fragment of the configured text.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vellora::base {

// `address` trimmed. When it parses as a URL with both a scheme and a host, the URL written
// again without user information, query and fragment ("https://u:p@h:1/x?q#f" gives
// "https://h:1/x"); otherwise the trimmed text with everything up to its last "@" removed
// ("user@host:8087" gives "host:8087", "host:8087" stays). "" for a blank text.
std::string RedactEndpoint(std::string_view address);

// `address` as written, less the user information of its authority: everything from the start of
// the authority (after "scheme://", or the start of a text without a scheme) to its last "@"
// ("FTP://u:p@h/x?q" gives "FTP://h/x?q", "u:s@h:1" gives "h:1"). Other text is kept as it is.
std::string RedactUserInfo(std::string_view address);

// `text` (an error message, a sentence) with every "scheme://..." word in it passed through
// RedactEndpoint; a word ends at a blank, a quote or "<" ">". Other text is kept as it is.
std::string RedactEndpointsInText(std::string_view text);

// The text a user may see for `e`: its message for a vellora::Error and for the system's own
// failures; for an exception of the JSON library, whose message names the library and its error
// codes ("[json.exception.type_error.316] ..."), a plain sentence of what went wrong.
// RethrowWrapped and the command runner show exceptions through it.
std::string MessageOf(const std::exception& e);

// The one set of secret patterns, for every place where a server answer or a stored value
// reaches a message or a log view. `text` with each secret value replaced by `marker`; the
// secret's name and separator stay ("Bearer", "Basic" and the like go with the credential):
//   - XML elements and name="value" attributes whose name holds a secret word;
//   - JSON pairs inside a text whose key holds a secret word, with a text or a number value;
//   - "name: value", "name: \"value\"" and query "name=value" forms of the secret names
//     (token, password, passwd, secret, api key, app key, client secret, safety mark, access,
//     refresh and id tokens);
//   - Authorization values, "Bearer <token>" anywhere, and Cookie and Set-Cookie header lines
//     wherever they start (to the end of the line or a double quote);
//   - the user information of an address ("scheme://user:password@").
// Linear in the length of the text; never fails.
std::string RedactSecretsInText(std::string_view text, std::string_view marker = "<redacted>");

// `text` with its control characters shown escaped: C0 controls but newline and tab, and the C1
// controls (U+0080 to U+009F), as Quote writes them inside the quotes ("\a" "\b" "\f" "\r" "\v",
// "\x1b" for the other C0 codes, "\u009b" for C1). Every other byte stays as it is.
std::string EscapeControls(std::string_view text);

// The one way text from a server (a business failure's message, a status body, a receipt's
// content, an echoed answer) becomes part of what the user is shown: RedactSecretsInText with
// `marker`, then EscapeControls, so that neither a credential nor a terminal control gets through.
// No handler puts server text into a message any other way.
std::string ServerTextMessage(std::string_view text, std::string_view marker = "<redacted>");

// The number of secret patterns, all compiled; a pattern that does not compile stops the
// program. Compilation happens once, on first use.
size_t SecretPatternCount();

// A member or parameter name as the credential rules compare it: trimmed, without "_", "-", "."
// and blanks (tabs too), ASCII letters in lower case.
std::string FoldedKeyName(std::string_view key);

// True when FoldedKeyName(key) is not empty and contains one of the secret words (authorization, cookie, accesstoken, refreshtoken, idtoken,
// token, password, passwd, secret, apikey, appkey, clientsecret, opensecretkey, safetymark).
// Containment is enough: "tokenType", "X-Access-Token" and "clientSecretHash" are secrets,
// "Author" is not.
bool IsSecretKey(std::string_view key);

// True when `folded` (a FoldedKeyName) ends in "key"
// and is known to hold no credential ("primarykey", "sortkey", "publickey", ...): the one list
// that both the registration of credentials and the message patterns read.
bool IsPlainKeyName(std::string_view folded);

}  // namespace vellora::base
