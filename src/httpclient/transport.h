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
// 301/302/303 turn a read's method into GET without a body, and a write's answer comes back as it
// is (a write is never turned into another request; its caller's status rule leaves it unknown);
// 307/308 keep method and body (a streamed body cannot be sent twice, so its redirect answer is
// returned as it is). A hop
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
#include "base/temp_guard.h"

namespace vellora::httpclient {

// The request went out (its connection was made and its sending began) and no whole answer came
// back: the connection dropped or was reset, the answer was empty or cut short, or the time limit
// ran out while waiting for it. The service may have done what it was asked. A failure before
// anything was sent (a refused connection, a name that does not resolve, a TLS handshake) is a
// plain vellora::Error. For a write, the message ends with the lines of its WriteNote.
class OutcomeUnknownError : public Error {
 public:
  using Error::Error;
};

// The answer's head arrived but its body could not be read whole: the connection closed before
// the announced length, broke, or ran out of time while the body came. Its message has the form
// of every transport failure; callers that report a failed read apart from a failed request
// catch it first.
class ReadError : public OutcomeUnknownError {
 public:
  using OutcomeUnknownError::OutcomeUnknownError;
};

// Whether a request may change the tenant. Every request is one or the other where it is built;
// kByMethod leaves it to the method, so that a request nobody marked counts as a write unless it
// only reads by the rules of HTTP.
enum class Effect : unsigned char {
  kByMethod,  // a write unless its method is GET or HEAD
  kReads,     // only reads, whatever its method (a search or a detail over POST, a token request)
  kWrites,
};

// What is said of a write whose outcome is unknown, on standard error when a stop (SIGINT,
// SIGTERM, SIGHUP) comes while it is in flight, and after the error of a lost answer:
//   sent with its outcome unknown: <what>
//   find out with: <check>
//   <more>
// An empty `what` is the method and the address's path ("POST /api/x/save"), an empty `check` the
// command the running command's route names (ScopedFindOut); all are shown as messages are.
struct WriteNote {
  std::string what;
  std::string check;
  std::string more;
  // The caller names this write itself, with what only it knows (a run's state, the records left):
  // the transport keeps no note of it and adds no lines to its error, which is still an
  // OutcomeUnknownError when the answer is lost.
  bool namedByCaller = false;
};

// The command of this tool that finds out what a write of the running command did, built when a
// write goes out; "" when there is none.
using FindOut = std::function<std::string()>;

// Names the find-out of the running command while alive (the router of every command sets it from
// the row that runs it; a builder that knows more about its write, inside it), and `more`, the
// lines that go with it; the innermost one alive is asked. Not thread-safe.
class ScopedFindOut {
 public:
  explicit ScopedFindOut(FindOut find_out, std::string more = "");
  // Both built when a write goes out.
  ScopedFindOut(FindOut find_out, FindOut more);
  ~ScopedFindOut();
  ScopedFindOut(const ScopedFindOut&) = delete;
  ScopedFindOut& operator=(const ScopedFindOut&) = delete;

 private:
  FindOut find_out_;
  FindOut more_;
  const ScopedFindOut* previous_;
  friend WriteNote CurrentFindOut();
};

// The check and the more lines of the innermost ScopedFindOut alive (its `what` empty); empty
// when none is.
WriteNote CurrentFindOut();

// While alive, every request left to Effect::kByMethod only reads: for a builder of a read over
// POST (a detail, a list, a check) whose request a shared layer makes. Keep it around that one
// call. Not thread-safe.
class ScopedReads {
 public:
  ScopedReads();
  ~ScopedReads();
  ScopedReads(const ScopedReads&) = delete;
  ScopedReads& operator=(const ScopedReads&) = delete;

 private:
  bool previous_;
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
  // Whether it may change the tenant, and what is said of it when its outcome is unknown (null:
  // the default texts of WriteNote). Not for a transport made for credential answers, whose
  // requests only read.
  Effect effect = Effect::kByMethod;
  const WriteNote* note = nullptr;
  // Reads at most this many bytes of each answer and leaves the rest unread, so that an oversized
  // answer never sits whole in memory; the answer then comes back with the bytes read. 0: no cap.
  size_t max_body_bytes = 0;
  // When set, the answer body goes here instead of into Response::body (which stays empty), within
  // `max_body_bytes`; the body of a redirect that is followed is not handed to it.
  BodySink sink;
};

// What went out for an answer: whether it was a write, and the lines that name it when its
// outcome is unknown (empty for a write its caller names itself, WriteNote::namedByCaller).
struct Sent {
  bool write = false;
  std::string note;  // "sent with its outcome unknown: ..." and the lines after it
};

struct Response {
  int status = 0;
  Headers headers;  // of the last hop
  std::string body;
  std::string url;  // of the last hop
  Sent sent;
};

// Whether the status of an answer to a write leaves its outcome unknown: only a 4xx shows that the
// service refused it and only a 2xx is an answer to read; a 5xx (a gateway's too, given after the
// service may have acted), a 1xx or a 3xx shows neither.
bool StatusLeavesOutcomeUnknown(int status);

// The failure `message` of an answer to what `sent` names: when it was a write and `unknown`, an
// OutcomeUnknownError whose text is `message` followed by the write's note lines; otherwise a
// plain Error. The exception being handled, if any, stays its cause.
[[noreturn]] void ThrowAnswerFailure(const Sent& sent, const std::string& message, bool unknown);

// RethrowWrapped (base/error.h) for the failure of sending `request`: when it is a write whose
// outcome the failure left unknown, the wrapped error is an OutcomeUnknownError too. Call only
// inside a catch block.
[[noreturn]] void RethrowWrappedFor(const Request& request, const std::string& prefix);

// ThrowAnswerFailure for an answer whose status is outside 200-299, unknown by that status.
[[noreturn]] void ThrowStatusFailure(const Response& response, const std::string& message);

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

// Test seam: while one lives, `seen` is called with every request Do is given, before anything is
// sent, and whether it counts as a write, so that a test can find every write a command sends.
class ScopedRequestObserverForTesting {
 public:
  using Seen = std::function<void(const Request& request, bool write)>;
  explicit ScopedRequestObserverForTesting(Seen seen);
  ~ScopedRequestObserverForTesting();
  ScopedRequestObserverForTesting(const ScopedRequestObserverForTesting&) = delete;
  ScopedRequestObserverForTesting& operator=(const ScopedRequestObserverForTesting&) = delete;

 private:
  Seen seen_;
  const ScopedRequestObserverForTesting* previous_;
  friend class Transport;
};

// True when `request` may change the tenant: marked kWrites, or kByMethod with a method other than
// GET and HEAD and no ScopedReads alive.
bool IsWrite(const Request& request);

// The lines a write's note adds, after the error's own text or the "stopped by" line:
// "sent with its outcome unknown: <what>", then "find out with: <check>" when there is one, then
// each line of `more`; each line shown as a message (control characters escaped).
std::string WriteNoteHead(const WriteNote& note);
std::string WriteNoteLines(const WriteNote& note);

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
  // refused redirect, as `<Method> "<url>": <reason>` (Method as in "Post"), OutcomeUnknownError
  // when the failure came after the request went out; rethrows the exception of a body reader.
  // While a write (IsWrite) is in flight, from the moment its sending begins until its answer is
  // in, a stop names it on standard error with its WriteNote (base::SignalNote); when its answer
  // is lost, the error's text ends with the same lines. Not for use by several threads at once.
  Response Do(const Request& request) const;

 private:
  struct CookieStore;
  // A write on its way: the note a stop writes once its sending has begun, and its texts.
  struct WriteFlight {
    WriteFlight(std::string head_text, std::string lines_text)
        : head(std::move(head_text)), lines(std::move(lines_text)) {}
    std::string head;
    std::string lines;
    base::SignalNote note;
    // `error` followed by the note's lines.
    std::string Told(std::string_view error) const;
  };
  Response Receive(const Request& request, const BodySink* given, WriteFlight* flight) const;
  Response Exchange(const Request& request, const BodySink* sink, WriteFlight* flight) const;
  Options options_;
  std::shared_ptr<CookieStore> cookies_;
};

}  // namespace vellora::httpclient
