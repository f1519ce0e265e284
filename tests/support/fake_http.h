// Values exchanged with the fake HTTP server (fake_server.h): what a test scripts as an answer
// and what the server recorded of each request.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellora::test {

// Header fields in the order they are kept; names compare case-insensitively (ASCII).
class HeaderList {
 public:
  void Add(std::string name, std::string value);
  // Replaces every field named `name` by one with `value`.
  void Set(std::string name, std::string value);
  void Remove(std::string_view name);

  bool Has(std::string_view name) const;
  // The first value of `name`, or nullopt.
  std::optional<std::string> Lookup(std::string_view name) const;
  // The first value of `name`, or "" when absent.
  std::string Get(std::string_view name) const;
  // Every value of `name`, in order.
  std::vector<std::string> GetAll(std::string_view name) const;

  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// One part of a multipart/form-data body.
struct MultipartPart {
  std::string name;                     // the "name" of its Content-Disposition
  std::optional<std::string> filename;  // the "filename", when the part announces one
  std::string content_type;             // its Content-Type, "" when absent
  HeaderList headers;                   // all of its header fields
  std::string content;                  // its bytes, exactly as sent
};

// One request as the fake server received it.
struct RecordedRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the request target before "?", exactly as sent (not percent-decoded)
  std::string query;   // the raw text after the first "?", "" when there is none
  HeaderList headers;  // as sent, in the server's order (sorted by name, case-insensitively)
  // The body after transfer decoding (chunked bodies are joined), at most the server's body
  // record limit bytes; multipart bodies are kept raw as well as parsed into `parts`.
  std::string body;
  uint64_t body_size = 0;     // bytes of body received, including any beyond the record limit
  std::string body_sha256;    // lower-case hex SHA-256 of the whole body received
  bool chunked = false;       // sent with "Transfer-Encoding: chunked"
  bool body_complete = true;  // false when the connection failed while the body was read
  // The parts of a multipart/form-data body (empty for other bodies, or when the body went
  // past the record limit or could not be parsed: see `multipart_error`).
  std::vector<MultipartPart> parts;
  std::string multipart_error;

  // The first value of header `name` (case-insensitive), "" when absent.
  std::string Header(std::string_view name) const { return headers.Get(name); }
  // The query decoded as a form ("+" is a space), pairs in the order sent.
  std::vector<std::pair<std::string, std::string>> QueryParams() const;
  // The first value of query parameter `name`, or nullopt.
  std::optional<std::string> QueryParam(std::string_view name) const;
  // The body decoded as application/x-www-form-urlencoded, pairs in the order sent.
  std::vector<std::pair<std::string, std::string>> FormParams() const;
  // The first part named `name`, or nullptr.
  const MultipartPart* Part(std::string_view name) const;
  // "POST /a/b?x=1": for failure messages.
  std::string Summary() const;
};

// What the fake server answers to one request.
struct FakeResponse {
  int status = 200;
  HeaderList headers;
  std::string body;
  // Sent as the Content-Type header when `headers` has none and this is not empty.
  std::string content_type = "application/json";
  // Milliseconds to wait before answering (or before dropping the connection).
  int delay_ms = 0;
  // Close the connection without sending any answer.
  bool drop = false;
  // Announce this Content-Length (more than `body` holds), send the status line, the headers and
  // `body`, then close the connection: an answer cut short after its headers. Plain HTTP only.
  size_t announced_length = 0;
  // Send exactly these bytes, then close the connection (plain HTTP only): an answer broken off
  // wherever a test wants, inside its header block say.
  std::optional<std::string> raw = std::nullopt;

  static FakeResponse Json(std::string body, int status = 200);
  static FakeResponse Text(std::string body, int status = 200);
  // An answer with `status` whose Location header is `location`.
  static FakeResponse Redirect(std::string location, int status = 302);
  // Closes the connection without answering.
  static FakeResponse Drop();
  // Announces `announced_length` bytes, sends only `body` (shorter) and closes the connection.
  static FakeResponse CutShort(std::string body, size_t announced_length, int status = 200);
  // Sends `bytes` as they are and closes the connection.
  static FakeResponse Raw(std::string bytes);

  FakeResponse& WithHeader(std::string name, std::string value) {
    headers.Add(std::move(name), std::move(value));
    return *this;
  }
  FakeResponse& WithDelay(int ms) {
    delay_ms = ms;
    return *this;
  }
};

// Decodes a form or query text: pairs split on "&", name and value on the first "=",
// "+" as a space and %XX escapes decoded (a malformed escape is kept as it is).
std::vector<std::pair<std::string, std::string>> ParseFormText(std::string_view text);

// Splits a multipart body whose boundary is `boundary` into its parts. Returns "" on success,
// otherwise the reason it could not be parsed (the parts found so far stay in `parts`).
std::string ParseMultipart(std::string_view body, std::string_view boundary,
                           std::vector<MultipartPart>& parts);

// The boundary parameter of a multipart Content-Type value, "" when absent.
std::string MultipartBoundary(std::string_view content_type);

}  // namespace vellora::test
