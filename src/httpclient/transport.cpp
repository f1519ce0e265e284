#include "httpclient/transport.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include "base/ascii.h"
#include "base/env.h"
#include "base/error.h"
#include "base/heap.h"
#include "base/redact.h"
#include "base/temp_guard.h"
#include "console/request_note.h"
#include "secrets/secrets.h"
#include "httpclient/curl_api.h"
#include "httpclient/request_text.h"
#include "httpclient/urlparts.h"

namespace vellora::httpclient {
namespace {

// libcurl enforces each hop's limit in real time, so the time left is measured on the real
// clock, not on base's clock that tests may hold still.
using Clock = std::chrono::steady_clock;

using base::AsciiEqualFold;

// Headers that identify the caller; they stay with the request's own origin.
constexpr std::array<std::string_view, 5> kCredentialHeaders = {
    "Authorization", "AccessToken", "X-Vellora-User-AccessToken", "Cookie", "WWW-Authenticate"};

bool IsCredentialHeader(std::string_view name) {
  return std::any_of(kCredentialHeaders.begin(), kCredentialHeaders.end(),
                     [&](std::string_view c) { return AsciiEqualFold(c, name); });
}

void RemoveHeader(Headers& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& h) { return AsciiEqualFold(h.first, name); });
}

// "POST" -> "Post", the form errors name the method in.
std::string Op(std::string_view method) {
  if (method.empty()) return "";
  return std::string(method.substr(0, 1)) + base::AsciiToLower(method.substr(1));
}

// An address as errors show it: without the user information of its authority, and through the
// message door (after a redirect it is a server's text, and a query may hold a token).
std::string Shown(std::string_view url) { return secrets::Message(base::RedactUserInfo(url)); }

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> FirstSet(std::string_view upper, std::string_view lower) {
  for (auto name : {upper, lower}) {
    auto v = base::LookupEnv(name);
    if (v && !v->empty()) return v;
  }
  return std::nullopt;
}

// The proxy for `url` from the environment, or "" for none. Loopback is never proxied.
std::string ProxyFor(const std::string& url) {
  auto u = ParseAbsoluteAddress(url);
  if (!u || IsLoopbackHost(u->Hostname())) return "";
  const std::string& scheme = u->scheme;
  std::optional<std::string> proxy;
  if (scheme == "https") proxy = FirstSet("HTTPS_PROXY", "https_proxy");
  if (scheme == "http") proxy = FirstSet("HTTP_PROXY", "http_proxy");
  return proxy.value_or("");
}

// One request and its answer, without redirects.
struct Hop {
  std::string method;
  std::string url;
  Headers headers;
  const std::string* body = nullptr;
  const BodyReader* reader = nullptr;
  CURLSH* cookies = nullptr;  // the cookie store to send and fill, or none
  long timeout_ms = 0;        // 0: none
  size_t max_body_bytes = 0;  // 0: none
  const BodySink* sink = nullptr;
  bool follow_redirects = false;  // the body of a redirect that will be followed is dropped
  // Set when the request begins to go out; a write's note then stands (its texts given here).
  bool* sent = nullptr;
  base::SignalNote* note = nullptr;
  const std::string* note_head = nullptr;
  const std::string* note_lines = nullptr;
};

// Called by libcurl once the connection is made (TLS included), right before the request goes
// out: from here on the service may act on it.
int OnSending(void* userdata, char*, char*, int, int) {
  const Hop* hop = static_cast<const Hop*>(userdata);
  *hop->sent = true;
  if (hop->note != nullptr) hop->note->Set(*hop->note_head, *hop->note_lines);
  return CURL_PREREQFUNC_OK;
}

struct HopResult {
  Response response;
  std::string location;  // absolute redirect target, "" when none
};

struct ReadContext {
  const BodyReader* reader;
  std::exception_ptr error;
};

size_t OnRead(char* buffer, size_t size, size_t count, void* userdata) {
  auto* ctx = static_cast<ReadContext*>(userdata);
  try {
    return (*ctx->reader)(buffer, size * count);
  } catch (...) {
    ctx->error = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

struct WriteContext {
  std::string* body = nullptr;
  size_t cap = 0;  // 0: none
  const BodySink* sink = nullptr;
  // The handle, and with a sink the headers, that tell the answer's length, status and redirect target.
  const internal::CurlApi* api = nullptr;
  CURL* handle = nullptr;
  const Headers* headers = nullptr;
  bool drop_followed_redirects = false;
  size_t received = 0;
  bool capped = false;
  std::exception_ptr error;
};

int ReceivingStatus(const WriteContext& ctx) {
  long status = 0;
  ctx.api->easy_getinfo(ctx.handle, CURLINFO_RESPONSE_CODE, &status);
  return static_cast<int>(status);
}

// Makes room for the body the answer announces (within the cap), so that a large answer is not
// copied again and again as it grows. A length beyond kMostReserved is taken as the guess it may be.
void ReserveAnnounced(WriteContext& ctx) {
  constexpr curl_off_t kMostReserved = curl_off_t{1} << 30;
  curl_off_t length = -1;
  if (ctx.api->easy_getinfo(ctx.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length <= 0) {
    return;
  }
  length = std::min(length, kMostReserved);
  if (ctx.cap != 0) length = std::min(length, static_cast<curl_off_t>(ctx.cap));
  // Each first touch of a small page is a trap, and on a virtual machine a costly one: a large
  // answer asks for large pages where the kernel gives them on request, with room enough past its
  // end that the last of them covers it too.
  const bool large = static_cast<size_t>(length) >= 2 * base::kLargePageBytes;
  ctx.body->reserve(static_cast<size_t>(length) + (large ? base::kLargePageBytes : 0));
  if (large) base::AdviseLargePages(ctx.body->data(), ctx.body->capacity());
}

size_t OnWrite(char* data, size_t size, size_t count, void* userdata) {
  auto* ctx = static_cast<WriteContext*>(userdata);
  size_t n = size * count;
  size_t room = ctx->cap == 0 ? n : ctx->cap - std::min(ctx->cap, ctx->received);
  size_t take = std::min(n, room);
  if (ctx->sink == nullptr) {
    if (ctx->received == 0) ReserveAnnounced(*ctx);
    ctx->body->append(data, take);
  } else if (int status = ReceivingStatus(*ctx); !(ctx->drop_followed_redirects && IsRedirect(status) &&
                                                   !HeaderValue(*ctx->headers, "Location").empty())) {
    try {
      (*ctx->sink)(status, std::string_view(data, take));
    } catch (...) {
      ctx->error = std::current_exception();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  ctx->received += take;
  if (n <= room) return n;
  ctx->capped = true;
  return CURL_WRITEFUNC_ERROR;  // stops the transfer; the bytes beyond the cap stay unread
}

// The header lines of the answer being received, and whether its header block has ended.
struct HeaderContext {
  Headers* headers = nullptr;
  bool ended = false;
};

size_t OnHeader(char* data, size_t size, size_t count, void* userdata) {
  auto* ctx = static_cast<HeaderContext*>(userdata);
  Headers* headers = ctx->headers;
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    headers->clear();  // a new answer begins (after "100 Continue" or a proxy's CONNECT)
    ctx->ended = false;
  } else if (line.empty()) {
    ctx->ended = true;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    headers->emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

class EasyHandle {
 public:
  explicit EasyHandle(const internal::CurlApi& api) : api_(api), h_(api.easy_init()) {
    if (h_ == nullptr) throw Error("cannot create an HTTP request handle");
  }
  ~EasyHandle() {
    api_.easy_cleanup(h_);
    if (list_ != nullptr) api_.slist_free_all(list_);
  }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;

  template <class T>
  void Set(CURLoption option, T value) {
    CURLcode rc = api_.easy_setopt(h_, option, value);
    if (rc != CURLE_OK)
      throw Error(std::string("cannot configure an HTTP request: ") + api_.easy_strerror(rc));
  }
  void AddHeader(const std::string& line) {
    curl_slist* next = api_.slist_append(list_, line.c_str());
    if (next == nullptr) throw Error("cannot build an HTTP request: out of memory");
    list_ = next;
  }
  curl_slist* header_list() const { return list_; }
  CURL* get() const { return h_; }

 private:
  const internal::CurlApi& api_;
  CURL* h_;
  curl_slist* list_ = nullptr;
};

HopResult Perform(const internal::CurlApi& api, const Hop& hop) {
  EasyHandle h(api);
  char errbuf[CURL_ERROR_SIZE] = {0};
  HopResult result;
  ReadContext read_ctx{hop.reader, nullptr};
  WriteContext write_ctx;
  write_ctx.body = &result.response.body;
  write_ctx.cap = hop.max_body_bytes;
  write_ctx.api = &api;
  write_ctx.handle = h.get();
  if (hop.sink != nullptr) {
    write_ctx.sink = hop.sink;
    write_ctx.headers = &result.response.headers;
    write_ctx.drop_followed_redirects = hop.follow_redirects;
  }

  h.Set(CURLOPT_ERRORBUFFER, errbuf);
  h.Set(CURLOPT_URL, hop.url.c_str());
  h.Set(CURLOPT_PATH_AS_IS, 1L);
  h.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  h.Set(CURLOPT_FOLLOWLOCATION, 0L);
  h.Set(CURLOPT_NOSIGNAL, 1L);
  h.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  h.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (auto file = base::LookupEnv("SSL_CERT_FILE"); file && !file->empty())
    h.Set(CURLOPT_CAINFO, file->c_str());
  if (auto dir = base::LookupEnv("SSL_CERT_DIR"); dir && !dir->empty()) h.Set(CURLOPT_CAPATH, dir->c_str());
  // Setting both keeps libcurl from reading the environment on its own.
  std::string proxy = ProxyFor(hop.url);
  std::string no_proxy = FirstSet("NO_PROXY", "no_proxy").value_or("");
  h.Set(CURLOPT_PROXY, proxy.c_str());
  h.Set(CURLOPT_NOPROXY, no_proxy.c_str());
  h.Set(CURLOPT_ACCEPT_ENCODING, "");
  if (hop.timeout_ms > 0) h.Set(CURLOPT_TIMEOUT_MS, hop.timeout_ms);
  if (hop.cookies != nullptr) {
    h.Set(CURLOPT_SHARE, hop.cookies);
    h.Set(CURLOPT_COOKIEFILE, "");  // turns the cookie engine on, in memory only
  }

  if (hop.method == "GET") {
    h.Set(CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD") {
    h.Set(CURLOPT_NOBODY, 1L);
  } else {
    if (hop.method != "POST") h.Set(CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    if (hop.reader != nullptr) {
      h.Set(CURLOPT_POST, 1L);
      h.Set(CURLOPT_READFUNCTION, &OnRead);
      h.Set(CURLOPT_READDATA, &read_ctx);
    } else if (hop.body != nullptr) {
      h.Set(CURLOPT_POST, 1L);
      h.Set(CURLOPT_POSTFIELDS, hop.body->data());
      h.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    }
  }

  for (const auto& [name, value] : hop.headers) {
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    h.AddHeader(value.empty() ? name + ";" : name + ": " + value);
  }
  if (HeaderValue(hop.headers, "Expect").empty()) h.AddHeader("Expect:");  // no 100-continue pause
  // libcurl adds "Accept: */*" on its own; a request names what it accepts or sends none.
  if (std::none_of(hop.headers.begin(), hop.headers.end(),
                   [](const auto& hd) { return AsciiEqualFold(hd.first, "Accept"); })) {
    h.AddHeader("Accept:");
  }
  // libcurl labels every body it sends as a form; a request names its own type or has none.
  if ((hop.body != nullptr || hop.reader != nullptr) && HeaderValue(hop.headers, "Content-Type").empty()) {
    h.AddHeader("Content-Type:");
  }
  h.Set(CURLOPT_HTTPHEADER, h.header_list());

  h.Set(CURLOPT_WRITEFUNCTION, &OnWrite);
  h.Set(CURLOPT_WRITEDATA, &write_ctx);
  HeaderContext header_ctx{&result.response.headers};
  h.Set(CURLOPT_HEADERFUNCTION, &OnHeader);
  h.Set(CURLOPT_HEADERDATA, &header_ctx);
  h.Set(CURLOPT_PREREQFUNCTION, &OnSending);
  h.Set(CURLOPT_PREREQDATA, const_cast<Hop*>(&hop));

  CURLcode rc = api.easy_perform(h.get());
  if (read_ctx.error) std::rethrow_exception(read_ctx.error);
  if (write_ctx.error) std::rethrow_exception(write_ctx.error);
  long status = 0;
  api.easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && write_ctx.capped)) {
    std::string why = errbuf[0] != '\0' ? errbuf : api.easy_strerror(rc);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    // The library names an unparsable proxy as it was given, user and password included.
    if (!proxy.empty()) {
      const std::string shown = base::RedactUserInfo(proxy);
      for (size_t at = why.find(proxy); at != std::string::npos; at = why.find(proxy, at + shown.size()))
        why.replace(at, proxy.size(), shown);
    }
    // The library's words name what it was given (the address, the proxy) and what the server said.
    std::string message = fmt::format("{} \"{}\": {}", Op(hop.method), Shown(hop.url), secrets::Message(why));
    // A status means the head came: what failed was reading the body (cut short, broken or late).
    if (status != 0) throw ReadError(message);
    if (*hop.sent) throw OutcomeUnknownError(message);
    throw Error(message);
  }
  // libcurl takes a connection closed inside the header block for an answer without a body; it is
  // an answer cut off, which a proxy's or a server's failure leaves, never an empty success.
  if (!header_ctx.ended) {
    throw OutcomeUnknownError(fmt::format("{} \"{}\": connection closed before the end of the answer's header block",
                            Op(hop.method), Shown(hop.url)));
  }
  result.response.status = static_cast<int>(status);
  result.response.url = hop.url;
  char* location = nullptr;
  if (api.easy_getinfo(h.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
    result.location = location;
  }
  return result;
}

}  // namespace

void CheckHeader(std::string_view name, std::string_view value) {
  constexpr std::string_view kBreaks("\r\n\0", 3);
  if (name.find_first_of(kBreaks) == std::string_view::npos &&
      value.find_first_of(kBreaks) == std::string_view::npos)
    return;
  throw Error(fmt::format("refused to send the {} header: its value holds a line break (CR or LF) or NUL",
                          name.find_first_of(kBreaks) == std::string_view::npos ? name : "named"));
}

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  for (char c : out) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return out;
  }
  bool upper = true;
  for (char& c : out) {
    c = upper ? base::AsciiUpper(c) : base::AsciiLower(c);
    upper = c == '-';
  }
  return out;
}

void SetHeader(Headers& headers, std::string_view name, std::string value) {
  RemoveHeader(headers, name);
  headers.emplace_back(CanonicalHeaderKey(name), std::move(value));
}

std::string HeaderValue(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (AsciiEqualFold(k, name)) return v;
  }
  return "";
}

struct Transport::CookieStore {
  CURLSH* share = nullptr;  // created with the first request that uses it
  CookieStore() = default;
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;
  ~CookieStore() {
    if (share != nullptr) internal::Curl().share_cleanup(share);
  }
  CURLSH* Get(const internal::CurlApi& api) {
    if (share == nullptr) {
      share = api.share_init();
      if (share == nullptr || api.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
        throw Error("cannot create the HTTP cookie store");
      }
    }
    return share;
  }
};

Transport::Transport(Options options)
    : options_(options), cookies_(options.cookies ? std::make_shared<CookieStore>() : nullptr) {}

Transport Transport::WithTimeout(std::chrono::milliseconds timeout) const {
  Transport copy = *this;
  copy.options_.timeout = timeout;
  return copy;
}

Transport Transport::ForCredentialAnswers() const {
  Transport copy = *this;
  copy.options_.credential_answers = true;
  return copy;
}

namespace {

const ScopedFindOut* innermost_find_out = nullptr;
const ScopedRequestObserverForTesting* request_observer = nullptr;
bool reads_only = false;

// The method and the address's path and query, as a write's note names what was sent.
std::string SentText(const Request& request) {
  auto url = ParseAbsoluteAddress(request.url);
  if (!url) return request.method + " " + Shown(request.url);
  std::string target = url->EscapedPath().empty() ? "/" : url->EscapedPath();
  if (!url->raw_query.empty()) target += "?" + url->raw_query;
  return request.method + " " + secrets::Message(target);
}

}  // namespace

ScopedFindOut::ScopedFindOut(FindOut find_out, std::string more)
    : ScopedFindOut(std::move(find_out), [more = std::move(more)] { return more; }) {}

ScopedFindOut::ScopedFindOut(FindOut find_out, FindOut more)
    : find_out_(std::move(find_out)), more_(std::move(more)), previous_(innermost_find_out) {
  innermost_find_out = this;
}

ScopedFindOut::~ScopedFindOut() { innermost_find_out = previous_; }

WriteNote CurrentFindOut() {
  if (innermost_find_out == nullptr) return {};
  const ScopedFindOut& scope = *innermost_find_out;
  return {"", scope.find_out_ ? scope.find_out_() : "", scope.more_ ? scope.more_() : ""};
}

std::string Transport::WriteFlight::Told(std::string_view error) const {
  std::string text(error);
  text += "\n" + head + "\n" + lines;
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

ScopedRequestObserverForTesting::ScopedRequestObserverForTesting(Seen seen)
    : seen_(std::move(seen)), previous_(request_observer) {
  request_observer = this;
}

ScopedRequestObserverForTesting::~ScopedRequestObserverForTesting() { request_observer = previous_; }

ScopedReads::ScopedReads() : previous_(reads_only) { reads_only = true; }

ScopedReads::~ScopedReads() { reads_only = previous_; }

bool IsWrite(const Request& request) {
  switch (request.effect) {
    case Effect::kReads:
      return false;
    case Effect::kWrites:
      return true;
    case Effect::kByMethod:
      break;
  }
  return !reads_only && request.method != "GET" && request.method != "HEAD";
}

bool StatusLeavesOutcomeUnknown(int status) {
  return !(status >= 200 && status <= 299) && !(status >= 400 && status <= 499);
}

void ThrowAnswerFailure(const Sent& sent, const std::string& message, bool unknown) {
  std::exception_ptr cause = std::current_exception();
  if (!sent.write || !unknown) throw Error(message, cause);
  throw OutcomeUnknownError(sent.note.empty() ? message : message + "\n" + sent.note, cause);
}

void RethrowWrappedFor(const Request& request, const std::string& prefix) {
  try {
    throw;
  } catch (const OutcomeUnknownError& e) {
    if (!IsWrite(request)) RethrowWrapped(prefix);
    throw OutcomeUnknownError(prefix + e.what(), std::current_exception());
  } catch (...) {
    RethrowWrapped(prefix);
  }
}

void ThrowStatusFailure(const Response& response, const std::string& message) {
  ThrowAnswerFailure(response.sent, message, StatusLeavesOutcomeUnknown(response.status));
}

std::string WriteNoteHead(const WriteNote& note) { return console::InFlightHead(note.what); }

std::string WriteNoteLines(const WriteNote& note) { return console::InFlightLines(note.check, note.more); }

Response Transport::Do(const Request& request) const {
  const BodySink* given = request.sink ? &request.sink : nullptr;
  if (request_observer != nullptr) request_observer->seen_(request, !options_.credential_answers && IsWrite(request));
  if (options_.credential_answers) return Exchange(request, given, nullptr);
  std::optional<WriteFlight> flight;
  if (IsWrite(request) && !(request.note != nullptr && request.note->namedByCaller)) {
    WriteNote note = request.note != nullptr ? *request.note : WriteNote{};
    if (note.what.empty()) note.what = SentText(request);
    if (note.check.empty() || note.more.empty()) {
      WriteNote command = CurrentFindOut();
      if (note.check.empty()) note.check = std::move(command.check);
      if (note.more.empty()) note.more = std::move(command.more);
    }
    flight.emplace(WriteNoteHead(note), WriteNoteLines(note));
  }
  try {
    Response response = Receive(request, given, flight ? &*flight : nullptr);
    response.sent.write = IsWrite(request);
    if (flight) response.sent.note = flight->head + "\n" + flight->lines;
    while (response.sent.note.ends_with('\n')) response.sent.note.pop_back();
    return response;
  } catch (const ReadError& e) {
    if (!flight) throw;
    throw ReadError(flight->Told(e.what()));
  } catch (const OutcomeUnknownError& e) {
    if (!flight) throw;
    throw OutcomeUnknownError(flight->Told(e.what()));
  }
}

Response Transport::Receive(const Request& request, const BodySink* given, WriteFlight* flight) const {
  int status = 0;
  std::optional<secrets::ServerTextFilter> filter;
  BodySink door;
  if (given != nullptr) {
    filter.emplace([&](std::string_view piece) { (*given)(status, piece); });
    door = [&](int piece_status, std::string_view piece) {
      status = piece_status;
      filter->Write(piece);
    };
  }
  Response response = Exchange(request, given != nullptr ? &door : nullptr, flight);
  if (filter) filter->Finish();
  response.body = secrets::ServerText(std::move(response.body));
  for (auto& header : response.headers) header.second = secrets::ServerText(std::move(header.second));
  return response;
}

Response Transport::Exchange(const Request& request, const BodySink* sink, WriteFlight* flight) const {
  const internal::CurlApi& api = internal::Curl();
  auto first = ParseAbsoluteAddress(request.url);
  const std::string origin = first ? Origin(*first) : "";
  auto same_origin = [&](const std::string& url) {
    auto u = ParseAbsoluteAddress(url);
    return u && Origin(*u) == origin;
  };
  const auto deadline = Clock::now() + options_.timeout;
  const bool write = !options_.credential_answers && IsWrite(request);

  Hop hop;
  hop.method = request.method;
  hop.url = request.url;
  hop.max_body_bytes = request.max_body_bytes;
  hop.sink = sink;
  hop.follow_redirects = options_.follow_redirects;
  bool sent = false;
  hop.sent = &sent;
  if (flight != nullptr) {
    hop.note = &flight->note;
    hop.note_head = &flight->head;
    hop.note_lines = &flight->lines;
  }
  if (request.reader) {
    hop.reader = &request.reader;
  } else if (!request.body.empty() || (request.method != "GET" && request.method != "HEAD")) {
    hop.body = &request.body;
  }
  CheckRequestText(request, Op(hop.method), Shown(hop.url));
  // The path goes out exactly as built (CURLOPT_PATH_AS_IS): a dot segment that libcurl would
  // resolve away must not get this far, since the request would reach another resource.
  if (HasDotSegment(hop.url)) {
    throw Error(fmt::format("{} \"{}\": refused to send a path with a \".\" or \"..\" segment",
                            Op(hop.method), Shown(hop.url)));
  }
  Headers headers = request.headers;
  for (const auto& [name, value] : headers) {
    CheckHeader(name, value);
    if (!IsCredentialHeader(name)) continue;
    // A server answer that echoes the caller's own credentials is never shown with them.
    secrets::Register(value, secrets::Kind::kIssued);
    if (size_t blank = value.find(' '); blank != std::string::npos)
      secrets::Register(value.substr(blank + 1), secrets::Kind::kIssued);
  }

  for (int redirects = 0;; ++redirects) {
    // libcurl would guess "http://" for an address without a scheme and send credentials in
    // clear; only absolute http and https addresses are reached.
    std::string scheme = SchemeOf(hop.url);
    if (!AsciiEqualFold(scheme, "http") && !AsciiEqualFold(scheme, "https")) {
      throw Error(fmt::format("{} \"{}\": unsupported protocol scheme \"{}\"", Op(hop.method), Shown(hop.url),
                              scheme));
    }
    bool own_origin = redirects == 0 || same_origin(hop.url);
    hop.headers = headers;
    if (!own_origin) std::erase_if(hop.headers, [](const auto& h) { return IsCredentialHeader(h.first); });
    hop.cookies = own_origin && cookies_ ? cookies_->Get(api) : nullptr;
    if (options_.timeout.count() > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        throw Error(fmt::format("{} \"{}\": time limit exceeded", Op(hop.method), Shown(hop.url)));
      hop.timeout_ms = static_cast<long>(left);
    }

    HopResult r = Perform(api, hop);
    int status = r.response.status;
    if (!options_.follow_redirects || !IsRedirect(status) || r.location.empty()) return std::move(r.response);
    if (redirects == kMaxRedirects) {
      throw Error(fmt::format("{} \"{}\": stopped after {} redirects", Op(hop.method), Shown(r.location),
                              kMaxRedirects));
    }
    if (status == 307 || status == 308) {
      // The same method and body again: impossible for a stream that was already sent.
      if (hop.reader != nullptr) return std::move(r.response);
      if (request.body_holds_secret && hop.body != nullptr && !same_origin(r.location)) {
        throw Error(
            fmt::format("{} \"{}\": refused to resend credentials to another origin on redirect to {}",
                        Op(hop.method), Shown(hop.url), Shown(r.location)));
      }
    } else if (write) {
      // Sent again as a GET it would be another request, and the page it leads to no answer to
      // the write: the caller is given the redirect, which leaves the write unknown.
      return std::move(r.response);
    } else if (hop.method != "GET" && hop.method != "HEAD") {
      hop.method = "GET";
      hop.body = nullptr;
      hop.reader = nullptr;
      RemoveHeader(headers, "Content-Type");
      RemoveHeader(headers, "Content-Length");
    }
    hop.url = r.location;
  }
}

}  // namespace vellora::httpclient
