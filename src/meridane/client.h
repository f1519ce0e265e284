// The meridane main application's login machinery: the distributor (the main-app address followed
// by "/distributor.action"), which takes form-encoded posts naming a service and answers with a
// JSON object; the login and session-validity exchanges; and the reuse of a cached session
// through the credential cache (config/cache.h).
//
// A Client holds no session itself: the main application's session lives in the cookie store of
// its transport and in the binding handed back to the caller. Nothing is retried.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "httpclient/transport.h"
#include "jsonx/text.h"

namespace vellora::meridane {

// The most an answer may hold; one byte more is read to tell an oversized answer apart.
inline constexpr size_t kMaxAnswerBytes = 16'777'216;

// A form: field name -> its values, in order. Encoded with the names in ascending byte order.
using Form = std::map<std::string, std::vector<std::string>>;

// A login session as the login and the acquire operations give it.
struct Session {
  std::string binding;       // the session credential; never empty
  std::string token;         // may be empty
  nlohmann::json user_info;  // the answer's `userInfo` object; null when it had none
  std::string return_code;   // the answer's returnCode as text; "" for a cached session
};

class Client {
 public:
  const std::string& BaseURL() const { return base_url_; }
  const std::string& DistributorURL() const { return distributor_url_; }
  const httpclient::Transport& http() const { return http_; }

  // POSTs `form` to the distributor ("application/x-www-form-urlencoded; charset=utf-8", "Accept:
  // application/json") and gives the answer: a JSON object, or null when the answer is JSON null
  // (which every success test treats as a rejection). The form counts as holding a secret: a
  // 307/308 redirect to another origin is refused. Throws Error:
  //   "meridane distributor request failed: <cause>" (transport failure, time limit, refused redirect),
  //   "meridane distributor response read failed: <cause>" (the head came, the body could not be read),
  //   "meridane distributor response exceeds 16777216 bytes" (checked before the status),
  //   "ACTION_REDIRECT_LOGIN: meridane distributor returned non-JSON response" (2xx, not an object),
  //   "meridane distributor returned HTTP <status>" (any other status; the body is not shown).
  // `effect` declares the post: a login or a query only reads (Effect::kReads), a record
  // operation that changes records writes (Effect::kWrites), and then a stop or a lost answer, a
  // 5xx or 3xx status and a 2xx that is no JSON end as httpclient::OutcomeUnknownError naming it
  // with the running command's find-out (httpclient::ScopedFindOut).
  nlohmann::json Post(const Form& form, httpclient::Effect effect) const;

  // Logs in with serviceName "clogin": the user name trimmed, the password unchanged, the language
  // as given unless blank ("zh" then). Throws "meridane login requires auth.username and
  // auth.password" before any request when the trimmed user name or the password is empty, the
  // error of Post, or a RemoteError ("login") for a rejection or an answer without a binding.
  Session Login(const std::string& user_name, const std::string& password, const std::string& language) const;

  // Whether the main application still accepts `binding` (serviceName "isValidWithBinding"). A
  // blank binding is "not valid" without a request; so is an accepted answer whose data.isValid
  // is not a JSON boolean. Throws the error of Post or a RemoteError ("binding validation").
  bool IsValid(const std::string& binding) const;

  // The project's cached session when the main application still accepts its binding; otherwise
  // (the cached entry dropped when its check failed) a fresh login, cached with the subset of its
  // user information. `settings` is the resolved environment (config::Load) whose username,
  // password and language hold the `auth` login fields. Gives the login's whole userInfo.
  // Throws what Login throws, or "meridane session cache failed: <cause>" when the new session
  // cannot be stored.
  Session AcquireSession(const std::string& project_path, const config::Config& settings) const;

  // Always a fresh login, never a cached session; the cache is refreshed. Throws as AcquireSession.
  Session AcquireActionSession(const std::string& project_path, const config::Config& settings) const;

 private:
  friend Client NewWithHTTPClient(const std::string& address, std::optional<httpclient::Transport> http);
  Client(std::string base_url, httpclient::Transport http);

  std::string base_url_;
  std::string distributor_url_;
  httpclient::Transport http_;
};

// The transport a Client makes when it is given none: cookies kept in memory, 60 s per request,
// redirects followed (at most 10; a 301/302/303 turns into a GET without body), certificates
// verified, answers read up to kMaxAnswerBytes + 1 bytes.
httpclient::Transport DefaultTransport();

// A client of the main application at `address`, which is trimmed of white space and of every
// trailing "/" and must then parse as an http or https URL with a host. `http` absent: the
// default transport. Throws "invalid meridane mainAppUrl <address quoted as given>".
Client NewWithHTTPClient(const std::string& address,
                         std::optional<httpclient::Transport> http = std::nullopt);

// The text form of an answer value: absent and null give "", anything else its default text form
// trimmed (integers exact, so a binding or an id keeps its digits).
inline std::string TextOf(const nlohmann::json& object, std::string_view key) {
  return jsonx::TextOf(object, key, {.nilIsEmpty = false});
}

}  // namespace vellora::meridane
