// The secret patterns: credentials recognised by the name that stands before them rather than by
// a value the process knows. The message door (secrets.h) applies them to every message built
// from server or environment text; log views of stored text apply them too.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vellora::secrets {

// `text` with each secret value replaced by `marker`; the secret's name and separator stay
// ("Bearer", "Basic" and the like go with the credential):
//   - XML elements whose name holds a secret word (their content);
//   - name="value" and name='value' pairs of the secret names, attributes among them;
//   - JSON pairs inside a text, also inside a JSON text echoed in a string (\"name\":\"value\"),
//     whose key holds a secret word or ends in "key" (but a plain key name, IsPlainKeyName), with a
//     text or a number value;
//   - "name: value", "name: 'value'", "'name': 'value'" and query "name=value" forms of the
//     secret names (token, password, passwd, secret, api key, app key, private key, signing key,
//     client secret, safety mark, binding, access, refresh and id tokens), blanks around the
//     separator or not;
//   - Authorization values, "Bearer <token>" anywhere, and Cookie and Set-Cookie header lines
//     wherever they start (to the end of the line or a double quote);
//   - the user information of an address: from "scheme://" to the last "@" before a blank or a
//     quote, whatever a URL parser makes of it ("http://u:p/?#x@h").
// A value never begins with a lead word, a scheme word or the marker: the names and scheme words
// that stand before a value read as far as its letters go go with the name ("X-Access-Token:
// Bearer <marker>", "token: password: <marker>"), and a value that would begin with the marker is
// no value (a text passed twice, or a pattern reading what an earlier one left).
// A name or separator spelled as a JSON escape ("pass\u0077ord", "\u003d", either case) or
// percent-encoded ("%3D", "%3d") reads as the letter it stands for; a value is read as far as its
// own spelling goes. ASCII letter case is ignored, and the Kelvin sign is a "k", the long s an "s".
// Names that begin a word do so only after a byte that is no letter, digit or "_" (or after the
// letter of a JSON escape: "\nCookie: ..."). The result is that of a plain reading of Patterns().
// Costs time linear in the text whatever it holds: each place where a lead word stands is looked
// at once and told by the bytes before and after it before any search, and a match that does not
// count is passed over whole, never searched again inside. Never fails.
std::string RedactPatterns(std::string_view text, std::string_view marker = "<redacted>");

// One secret pattern as a reader outside this file sees it: what RedactPatterns does is, for each
// pattern in list order, on the text the earlier ones left (its names spelled as escapes or
// percent-encoded read as the letters they stand for): from the text's start, the leftmost place
// where the pattern matches and a match may begin (`word_start`) is taken, its match replaced
// when it counts (`key_members`, `open_value`), and the search goes on at the match's end, never
// inside it.
struct PatternView {
  std::string_view name;        // what the pattern finds, for people
  std::string expression;       // the RE2 expression, placeholders written out
  bool keeps_close;             // the second group (a closing tag or quote) stays after the marker
  std::string_view leads;       // lower-case words, blank-separated, one of which begins every match; "" for none
  bool word_start;              // no letter, digit or "_" may stand before a match, unless it is the letter of
                                // a JSON escape (backslash-n, -r or -t)
  bool key_members;             // a match whose JSON member name is a plain key name (IsPlainKeyName) does not count
  bool open_value;              // the value is read as far as its letters go; its first group takes every name
                                // and scheme word that stands before it, and a match does not count when its
                                // first group is shorter than `name_expression` reads at its start (the value
                                // would be a name), or its value begins with the marker
  std::string name_expression;  // for those: the first group alone, as an expression
  bool schemes_in_value;        // scheme words ("Bearer ") between the first group and the value go with the
                                // value; the value's start is read after them, and does not count either when
                                // a name or scheme word (HeadExpression) begins it
  std::string_view names;       // the names the pattern reads, as people write them, blank-separated
  std::string_view separators;  // the separators after them, blank-separated, "_" for a blank inside one
};

// The secret patterns, in the order RedactPatterns applies them.
std::span<const PatternView> Patterns();

// What the value of an open pattern never begins with: the name and separator of a pattern with
// lead words ("token: ", "password='", "Cookie: "), or a scheme word ("Bearer", "Basic", "Digest",
// "Negotiate", "token") and the blanks after it. Matched at the value's start.
const std::string& HeadExpression();

// The number of secret patterns, all compiled; a pattern that does not compile stops the
// program. Compilation happens once, on first use.
size_t PatternCountForTesting();

// A member or parameter name as the credential rules compare it: trimmed, without "_", "-", "."
// and blanks (tabs too), ASCII letters in lower case.
std::string FoldedKeyName(std::string_view key);

// True when FoldedKeyName(key) is not empty and contains one of the secret words (authorization,
// cookie, accesstoken, refreshtoken, idtoken, token, password, passwd, secret, apikey, appkey,
// clientsecret, opensecretkey, safetymark). Containment is enough: "tokenType", "X-Access-Token"
// and "clientSecretHash" are secrets, "Author" is not.
bool IsSecretKey(std::string_view key);

// True when `folded` (a FoldedKeyName) ends in "key" and is known to hold no credential
// ("primarykey", "sortkey", "publickey", ...): the one list that both the registration of
// credentials and the message patterns read.
bool IsPlainKeyName(std::string_view folded);

}  // namespace vellora::secrets
