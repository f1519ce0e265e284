/*
 * Posts service forms to the main application's distributor address and turns the answers into
 * sessions, validity results or errors. NewWithHTTPClient normalizes the address once, and the
 * constructor derives the post target from it. Login and IsValid each build a form, hand it to
 * Post and judge the JSON it gives back with Succeeded. So there are two layers of failure:
 * transport, size, status and format problems are thrown by Post, while a refusal inside a
 * well-formed answer becomes a RemoteError afterwards.
 */
#include "meridane/client.h"

#include <fmt/format.h>

#include <initializer_list>

#include "base/ascii.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/redact.h"
#include "httpclient/transport.h"
#include "secrets/secrets.h"
#include "base/unicode.h"
#include "base/url.h"
#include "httpclient/urlparts.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "meridane/remote_error.h"

namespace vellora::meridane {
namespace {

using jsonx::Member;

constexpr std::chrono::seconds kTimeout{60};

// A boolean `result` decides alone; otherwise a returnCode whose text is exactly "1".
bool Succeeded(const nlohmann::json& answer) {
  // The boolean wins even against a contradicting code: result false with returnCode "1" is a
  // rejection. A result that is not a boolean, such as the string "true", is passed over and the
  // returnCode decides.
  const nlohmann::json& result = Member(answer, "result");
  if (result.is_boolean()) return result.get<bool>();
  return TextOf(answer, "returnCode") == "1";
}

RemoteError RemoteErrorFrom(const std::string& operation, const nlohmann::json& answer,
                            const char* fallback) {
  // The fallback text stands in only when these fields yield no text, so the error still says
  // which step was refused.
  std::string message = jsonx::FirstTextOf(answer, {"returnInfo", "message", "msg"});
  return RemoteError(operation, TextOf(answer, "returnCode"), message.empty() ? fallback : message);
}

}  // namespace

httpclient::Transport DefaultTransport() {
  httpclient::Options options;
  options.timeout = kTimeout;
  options.cookies = true;
  options.follow_redirects = true;
  return httpclient::Transport(options);
}

Client NewWithHTTPClient(const std::string& address, std::optional<httpclient::Transport> http) {
  std::string text = base::TrimSpace(address);
  while (!text.empty() && text.back() == '/') text.pop_back();
  auto url = httpclient::ParseAbsoluteAddress(text);
  bool valid = url && (url->scheme == "http" || url->scheme == "https");
  if (!valid)
    throw Error(fmt::format("invalid meridane mainAppUrl {}", base::Quote(base::RedactUserInfo(address))));
  return Client(std::move(text), http ? std::move(*http) : DefaultTransport());
}

// Members are initialized in declaration order, so distributor_url_ must stay declared after
// base_url_. It reads the member, because inside the body of this list the parameter has already
// been moved from.
Client::Client(std::string base_url, httpclient::Transport http)
    : base_url_(std::move(base_url)),
      distributor_url_(base_url_ + "/distributor.action"),
      http_(std::move(http)) {}

nlohmann::json Client::Post(const Form& form, httpclient::Effect effect) const {
  httpclient::Request request;
  request.method = "POST";
  request.url = distributor_url_;
  httpclient::SetHeader(request.headers, "Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
  httpclient::SetHeader(request.headers, "Accept", "application/json");
  request.body = base::EncodeForm(form);
  request.body_holds_secret = true;
  request.effect = effect;
  request.max_body_bytes = kMaxAnswerBytes + 1;

  httpclient::Response response;
  // Neither handler may fall through: code after the try would judge a response that was never
  // filled in. The read failure has its own handler so that its message tells a lost body from a
  // failed request.
  try {
    response = http_.Do(request);
  } catch (const httpclient::ReadError&) {
    httpclient::RethrowWrappedFor(request, "meridane distributor response read failed: ");
  } catch (const Error&) {
    httpclient::RethrowWrappedFor(request, "meridane distributor request failed: ");
  }
  // The session cookies the main application sets are sent back with every later request.
  for (const auto& [name, value] : response.headers) {
    // Registered ahead of the size, status and format checks, so the cookie values are known to
    // the secrets registry even when this answer ends in an error.
    if (base::AsciiEqualFold(name, "Set-Cookie")) secrets::RegisterCookieValues(value);
  }
  if (response.body.size() > kMaxAnswerBytes) {
    throw Error(fmt::format("meridane distributor response exceeds {} bytes", kMaxAnswerBytes));
  }
  if (response.status < 200 || response.status > 299) {
    httpclient::ThrowStatusFailure(response, fmt::format("meridane distributor returned HTTP {}", response.status));
  }
  std::optional<nlohmann::json> answer;
  try {
    answer = jsonx::Parse(response.body);
  } catch (const Error&) {
    // Not JSON at all: the main application's login page, typically.
  }
  // Valid JSON of another kind, such as an array or a bare string, is refused exactly like a login
  // page. Null is let through and fails later in Succeeded, since it has no members.
  if (!answer || !(answer->is_object() || answer->is_null())) {
    httpclient::ThrowAnswerFailure(response.sent, "ACTION_REDIRECT_LOGIN: meridane distributor returned non-JSON response",
                                   true);
  }
  return std::move(*answer);
}

Session Client::Login(const std::string& user_name, const std::string& password,
                      const std::string& language) const {
  // Only the user name is trimmed. White space in a password may be part of it, so a password of
  // blanks passes this check and is sent.
  std::string user = base::TrimSpace(user_name);
  if (user.empty() || password.empty()) {
    throw Error("meridane login requires auth.username and auth.password");
  }
  std::string lang = base::TrimSpace(language).empty() ? "zh" : language;
  // The session is learned from the login's answer, which therefore comes back as received.
  const Client login(base_url_, http_.ForCredentialAnswers());
  nlohmann::json answer = login.Post(
      {{"serviceName", {"clogin"}}, {"userName", {user}}, {"password", {password}}, {"language", {lang}}},
      httpclient::Effect::kReads);
  if (!Succeeded(answer)) throw RemoteErrorFrom("login", answer, "login rejected");
  Session session;
  session.binding = TextOf(answer, "binding");
  // An answer can be accepted and still lack a binding. It is refused here because callers rely on
  // a session's binding being non-empty; a returnCode of "1" then appears in an error of class
  // ACTION_VALIDATION_FAILED.
  if (session.binding.empty()) {
    throw RemoteError("login", TextOf(answer, "returnCode"), "response did not include binding");
  }
  session.token = TextOf(answer, "token");
  // Registration precedes the header checks, so a value that fails them is already registered when
  // the error is raised.
  secrets::Register(session.binding, secrets::Kind::kIssued);
  secrets::Register(session.token, secrets::Kind::kIssued);
  // Both travel in headers and cookies later: one that would break them is never used or cached.
  httpclient::CheckHeader("binding", session.binding);
  httpclient::CheckHeader("token", session.token);
  const nlohmann::json& user_info = Member(answer, "userInfo");
  if (user_info.is_object()) session.user_info = user_info;
  session.return_code = TextOf(answer, "returnCode");
  return session;
}

bool Client::IsValid(const std::string& binding) const {
  if (base::TrimSpace(binding).empty()) return false;
  nlohmann::json answer =
      Post({{"serviceName", {"isValidWithBinding"}}, {"binding", {binding}}}, httpclient::Effect::kReads);
  // A rejected query throws instead of returning false, so a caller must handle both outcomes;
  // AcquireSession answers either with a new login.
  if (!Succeeded(answer)) throw RemoteErrorFrom("binding validation", answer, "validation rejected");
  const nlohmann::json& valid = Member(Member(answer, "data"), "isValid");
  return valid.is_boolean() && valid.get<bool>();
}

}  // namespace vellora::meridane
