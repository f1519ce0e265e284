// The HTTP(S) client every caller of the platform builds: one RAII wrapper over libcurl, which is
// loaded on the first request only.
//
// Always: server certificates are verified (no switch turns that off); SSL_CERT_FILE names a file
// of trusted authorities and SSL_CERT_DIR folders of them, in place of the system's file and in
// addition to its folder; proxies come from HTTPS_PROXY/https_proxy, HTTP_PROXY/http_proxy and
// NO_PROXY/no_proxy, never for loopback hosts; only absolute http and https addresses are
// reached (an address without a scheme is refused, never guessed).
//
// Redirects (301, 302, 303, 307, 308) are followed here, not by libcurl, at most 10 in a row:
// 301/302/303 turn any method but GET and HEAD into GET without a body; 307/308 keep method and
// body (a streamed body cannot be sent twice, so its redirect answer is returned as it is). A hop
// to another origin than the request's own (scheme, host, port) carries no credentials: the
// headers Authorization, AccessToken, X-Vellora-User-AccessToken, Cookie and WWW-Authenticate are
// left off, the cookie store is neither sent nor filled, and a 307/308 that would carry a body
// marked as holding a secret is refused with an error.
//
// Answers are server text: their bodies (also when streamed to a sink) and header values come
// back through the server-text door (secrets::ServerText), so that no credential the process
// knows reaches what is printed or written from them. Only a transport made for credential
// answers hands them back as received, to the readers of token answers and logins, which learn
// their credentials from them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vellora::httpclient {

// The answer's head arrived but its body could not be read whole: the connection closed before
// the announced length, broke, or ran out of time while the body came. Its message has the form
// of every transport failure; callers that report a failed read apart from a failed request
// catch it first.
class ReadError : public Error {
 public:
  using Error::Error;
};

// The request was sent, wholly or in part, and no whole answer came: the connection dropped or was
// reset, the reply was empty, or the time to wait for the answer ran out. The service may have
// done what it was asked. A failure before anything was sent stays a plain Error.
class OutcomeUnknownError : public Error {
 public:
  using Error::Error;
};

// Header lines in the order they are sent or were received.
using Headers = std::vector<std::pair<std::string, std::string>>;

// "content-type" -> "Content-Type": upper-case first letter and letters after "-", the rest
// lower-case. Names holding a blank or a control character are returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// Throws Error("refused to send the <name> header: its value holds a line break (CR or LF) or
// NUL") when `name` or `value` holds CR, LF or NUL: such a value would end the header early and
// add headers of its own. Every request's headers pass it before anything is sent.
void CheckHeader(std::string_view name, std::string_view value);

// Removes every header named `name` (case-insensitive) and appends `name` (canonical) = `value`.
void SetHeader(Headers& headers, std::string_view name, std::string value);

// The value of the first header named `name` (case-insensitive), or "".
std::string HeaderValue(const Headers& headers, std::string_view name);

// Produces a streamed request body: writes at most `size` bytes into `buffer` and returns how
// many; 0 ends the body. An exception aborts the request and is rethrown by Transport::Do.
using BodyReader = std::function<size_t(char* buffer, size_t size)>;

// Receives the answer body piece by piece as it arrives, with the answer's status so that it can
// set aside the body of a failed answer. An exception aborts the transfer and is rethrown by
// Transport::Do.
using BodySink = std::function<void(int status, std::string_view piece)>;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;   // sent with its length when `reader` is empty (and not empty or not GET)
  BodyReader reader;  // when set: a body of unannounced length, sent chunked
  // The body holds a password or a token: it is never sent to another origin on a redirect.
  bool body_holds_secret = false;
  // Reads at most this many bytes of each answer and leaves the rest unread, so that an oversized
  // answer never sits whole in memory; the answer then comes back with the bytes read. 0: no cap.
  size_t max_body_bytes = 0;
  // When set, the answer body goes here instead of into Response::body (which stays empty), within
  // `max_body_bytes`; the body of a redirect that is followed is not handed to it.
  BodySink sink;
};

struct Response {
  int status = 0;
  Headers headers;  // of the last hop
  std::string body;
  std::string url;  // of the last hop
};

struct Options {
  // Limit for the whole exchange, redirects and reading the answer included; 0: none.
  std::chrono::milliseconds timeout{0};
  // Keep cookies in memory across the requests of this client and of its copies.
  bool cookies = false;
  // Follow redirects (at most 10); when false a redirect answer is returned as it is.
  bool follow_redirects = true;
  // The answers carry credentials that the caller learns from them (token answers, logins):
  // they come back as received, not through the server-text door.
  bool credential_answers = false;
};

inline constexpr int kMaxRedirects = 10;

class Transport {
 public:
  explicit Transport(Options options = {});

  const Options& options() const { return options_; }

  // A client with another time limit that shares this one's cookie store and redirect policy.
  Transport WithTimeout(std::chrono::milliseconds timeout) const;

  // The same client for answers that carry credentials (Options::credential_answers).
  Transport ForCredentialAnswers() const;

  // Sends `request` and reads the whole answer. A status outside 200-299 is not an error here.
  // Throws vellora::Error on a transport failure, the time limit, more than 10 redirects or a
  // refused redirect, as `<Method> "<url>": <reason>` (Method as in "Post"); rethrows the
  // exception of a body reader. Not for use by several threads at once.
  Response Do(const Request& request) const;

 private:
  struct CookieStore;
  Response Exchange(const Request& request, const BodySink* sink) const;
  Options options_;
  std::shared_ptr<CookieStore> cookies_;
};

}  // namespace vellora::httpclient
