// The platform's JSON-over-POST conventions on top of one Transport built by the caller: plain
// JSON, the developer-console envelope, JSON carrying the platform token, and a streamed
// multipart file upload. Addresses, tokens and retries belong to the callers.
//
// Every post throws vellora::Error:
//   - the transport's error unchanged (time limit included);
//   - "http <status>: <answer text>" for a status outside 200-299;
//   - with the business check: the answer's "msg" (a non-empty text) or "Unknown exception" when
//     the answer is a JSON object whose "code" (number or text) is neither "200" nor "";
//   - the JSON reader's error when a target is given and the answer does not parse.
// For a write (IsWrite) only a refusal is a plain failure: a 4xx, or a business check that
// refuses it. A 5xx or 3xx status and a 2xx answer that is no JSON (cut short by a close, a
// proxy's or a login page) throw OutcomeUnknownError: the text above, then the write's note.
// Each returns the answer text as received; when `target` is not null the answer is parsed into it.
#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "httpclient/transport.h"

namespace vellora::httpclient {

inline constexpr const char* kEmptyTokenMessage =
    "OpenAPI Token is null. Please check your vellora-cli.config file or cache";

// The overall limit of a multipart upload unless the caller names another.
inline constexpr std::chrono::milliseconds kUploadTimeLimit{600'000};

class Client {
 public:
  explicit Client(Transport transport) : transport_(std::move(transport)) {}

  const Transport& transport() const { return transport_; }

  // The same client whose requests are marked `effect` (Request::effect): kReads for one that
  // posts only to read.
  Client WithEffect(Effect effect) const {
    Client copy = *this;
    copy.effect_ = effect;
    return copy;
  }

  // POSTs `body` as compact JSON ("Content-Type: application/json; charset=utf-8"), then the
  // extra `headers` (each replacing a header of the same name). `check`: the business check.
  // The body counts as holding a secret: a 307/308 redirect to another origin is refused.
  std::string PostJSON(const std::string& url, const nlohmann::json& body,
                       const std::map<std::string, std::string>& headers, nlohmann::json* target,
                       bool check) const;

  // POSTs {"body": body, "head": head} with the business check. `head` may be null (then
  // {"appVersion": "1.0.0"} is used); its "source" is set to "vellora_cli" in the caller's object.
  std::string PostEnvelope(const std::string& url, const nlohmann::json& body, nlohmann::json* head,
                           nlohmann::json* target) const;

  // POSTs `body` as JSON with the header "accessToken: <token>", without the business check.
  // An empty token fails with kEmptyTokenMessage before any request.
  std::string PostClass(const std::string& url, const nlohmann::json& body, const std::string& token,
                        nlohmann::json* target) const;

  // POSTs a multipart/form-data body: `fields` in ascending name order, then the file part "file"
  // announced as `file_name` (application/octet-stream) streamed from `file_path`, with the header
  // "accessToken: <token>"; sent on a copy of the held client whose overall limit is `time_limit`
  // (600 s unless given). An empty token fails
  // with kEmptyTokenMessage and an unreadable file with the system's error, both before any
  // request. No business check.
  std::string PostMultipartFile(const std::string& url, const std::string& file_path,
                                std::string_view file_name, const std::map<std::string, std::string>& fields,
                                const std::string& token, nlohmann::json* target,
                                std::chrono::milliseconds time_limit = kUploadTimeLimit) const;

 private:
  Transport transport_;
  Effect effect_ = Effect::kByMethod;
};

// A business code's text: `def` for an absent (null pointer) or null value, a number in "%.0f"
// form, a text itself, anything else its compact JSON text.
std::string NumberOrString(const nlohmann::json* value, std::string_view def);

}  // namespace vellora::httpclient
