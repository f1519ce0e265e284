// The one road by which module commands reach the solvane platform: the setup service, the API
// service and the developer console. Every post refuses meridane configurations, uses a new HTTP
// client with its own time limit, and renews a rejected access token at most once, followed by
// exactly one retry. Nothing is printed by a failing post.
//
// Token rejections: a failed post (a status outside 200-299, a transport failure, an envelope
// business failure) is searched whole for an invalid-or-expired-token text; a successful answer
// only in its top-level status and message members (error, returnInfo, message, msg, returnMsg,
// code, returnCode), so that a save whose echoed record mentions an expired token is not posted
// twice.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "config/config.h"
#include "jsonx/document.h"
#include "jsonx/text.h"

namespace vellora::modules {

// What a table row does with a setup/API answer: (out, project path, configuration, base word,
// path, body). PostClass is the standard printer.
using ResponsePrinter = void (*)(std::ostream& out, const std::string& project, const config::Config& cfg,
                                 std::string_view base, std::string_view path, const nlohmann::json& body);

// Builds the head of a developer-console envelope from the configuration in force for one
// attempt; a null result means "no head". Called once per attempt.
using EnvelopeHeadBuilder = std::function<nlohmann::json(const config::Config& cfg)>;

// Posts `body` to the `base` service at `path` (PostClassResponse) and prints the answer on one
// line (jsonx::kLine). Throws what the post throws, having printed nothing.
void PostClass(std::ostream& out, const std::string& project, const config::Config& cfg,
               std::string_view base, std::string_view path, const nlohmann::json& body);

// PostClassAbsoluteResponse to PostClassServiceBase(cfg, base) followed directly by `path`.
void PostClassResponse(const std::string& project, const config::Config& cfg, std::string_view base,
                       std::string_view path, const nlohmann::json& body, nlohmann::json& answer);
// The same, with the answer held as received: for answers printed whole or reshaped record by
// record, which can be large.
void PostClassResponse(const std::string& project, const config::Config& cfg, std::string_view base,
                       std::string_view path, const nlohmann::json& body, jsonx::Document& answer);

// The setup/API post: `body` as JSON with the header accessToken (VELLORA_ACCESS_TOKEN, else the
// configuration's accessToken, each trimmed; "" and "<nil>" are passed over). The decoded answer
// replaces `answer` (JSON null stays null); any 2xx answer counts, whatever its business code.
// Throws: the meridane refusal ("setup/api service request ..."), "OpenAPI Token is null. ..."
// (no request, no renewal), "http <status>: <text>", the transport's or the decoder's error, or
// one of the renewal failures; after a failure the content of `answer` is unspecified. A
// destructive request (IsDestructivePath) whose body names no record (jsonx::NamesRecord) is refused before
// any request: "refused to post <path>: the JSON body names no record (give a non-blank \"<member>\")",
// the member being its first blank id member, else "id".
void PostClassAbsoluteResponse(const std::string& project, const config::Config& cfg, const std::string& url,
                               const nlohmann::json& body, nlohmann::json& answer);

// The developer-console envelope post to BaseURL(cfg) + (devSvcDispatch or "/devconsole") +
// `path`: {"head": head, "body": body}, where a missing head becomes {"appVersion": "1.0.0"} and
// "source" is always "vellora_cli"; no accessToken header. An answer whose "code" is neither 200
// nor empty fails with its "msg" (or "Unknown exception"). Renewal as for the setup/API post,
// with the address and head rebuilt from the renewed configuration.
void PostDevconsoleEnvelopeResponse(const std::string& project, const config::Config& cfg,
                                    std::string_view path, const nlohmann::json& body,
                                    const EnvelopeHeadBuilder& head, nlohmann::json& answer);

// As PostDevconsoleEnvelopeResponse, but the head is sent exactly as built (null when there is
// none) and any 2xx answer is a success whatever its "code".
void PostDevconsoleRawEnvelopeResponse(const std::string& project, const config::Config& cfg,
                                       std::string_view path, const nlohmann::json& body,
                                       const EnvelopeHeadBuilder& head, nlohmann::json& answer);

// The token of a setup/API post: VELLORA_ACCESS_TOKEN, else the configuration's accessToken,
// the first that jsonx::FirstText takes (trimmed; "" and "<nil>" are passed over).
std::string ChooseToken(const config::Config& cfg);

// The configuration's apiSvc when `base` is exactly "api", else its setupSvc; trailing "/" removed.
std::string PostClassServiceBase(const config::Config& cfg, std::string_view base);

// The configuration's baseUrl without trailing "/" when baseUrl is not empty (a baseUrl of only
// slashes gives ""), else the built-in developer API address.
std::string BaseURL(const config::Config& cfg);

// Throws "<kind> is not yet supported for platformMode=meridane; no Solvane setup-svc/api-svc
// fallback is allowed" when the configuration is a meridane one.
void RequireSolvaneRemote(const config::Config& cfg, std::string_view kind);

// One attempt of a request with the configuration in force: `retry` tells the first attempt from
// the one after a renewal. Fills `answer` or throws.
template <class Answer>
using RenewingAttempt = std::function<void(const config::Config& cfg, bool retry, Answer& answer)>;

// Runs `attempt` with `cfg` and renews a rejected token as every module request does
// (config::RunWithTokenRenewal): the failures read "Vellora accessToken was rejected by the target
// service, but VELLORA_ACCESS_TOKEN is explicitly set so the CLI will not refresh it
// automatically: <rejection>", "... rejected by the target service (<rejection>), and refresh
// through /api/cauth/token failed: <error>" (the renewal's error stays the cause), "... did not
// return data.accessToken", and "Vellora accessToken refresh succeeded but the target service still
// rejected the refreshed token: <rejection>" (unless `retry_judged` is false: the retry's answer
// is then the caller's to judge, the cache entry dropped all the same). The retry runs with the
// renewed configuration.
void PostWithTokenRenewal(const std::string& project, const config::Config& cfg,
                          const RenewingAttempt<nlohmann::json>& attempt, nlohmann::json& answer,
                          bool retry_judged = true);

// How the module commands read a value that must be there: its text untrimmed (" " counts),
// "" and "<nil>" do not.
inline constexpr jsonx::TextRule kAnyText{.trim = false, .blankIsEmpty = false};

// The first value that is an object, a list, or has a kAnyText text; null when none. Objects and
// lists count even when empty: a caller that wants a list finds it.
nlohmann::json FirstAny(std::initializer_list<nlohmann::json> values);

// The value's text form trimmed; "" for null, an empty text, "<nil>", an object and a list.
inline std::string AnyString(const nlohmann::json& value) { return jsonx::TextOf(value); }

// The value of the first of `keys` in `object` that has a kAnyText text, whatever its type (a
// number stays a number); objects and lists pass over. Null when none. For a member whose text is
// wanted; a member copied unchanged is FirstWholeMember's.
nlohmann::json FirstAnyMember(const nlohmann::json& object, std::initializer_list<std::string_view> keys);

// The value of the first of `keys` in `object` that FirstAny takes, kept whole: an object or a
// list (empty ones too), a blank text, a number of any size. Null when none, so null members, ""
// and "<nil>" give way to the next key. For members copied unchanged into a request or a view.
nlohmann::json FirstWholeMember(const nlohmann::json& object, std::initializer_list<std::string_view> keys);

// The text, trimmed, of the first of `values` that has a kAnyText text, where a value's text is
// wanted (an id, a name, a request member): a blank one wins and gives "", while "<nil>", objects
// and lists are passed over. "" when none.
std::string FirstAnyString(std::initializer_list<nlohmann::json> values);

// True when the last segment of `url`'s path names a delete, disable, deactivate or purge action
// ("deleteRole", "delProfile", "removeReportChartRecord", "delete", ...). "validDelete" and other
// checks that only ask are not destructive.
bool IsDestructivePath(std::string_view url);

// The overall time limit of one attempt (connect, send, read the whole answer): 60 s.
std::chrono::milliseconds RequestTimeLimit();

// Replaces RequestTimeLimit() while alive. For tests only; not thread-safe.
class ScopedRequestTimeLimitForTesting {
 public:
  explicit ScopedRequestTimeLimitForTesting(std::chrono::milliseconds limit);
  ~ScopedRequestTimeLimitForTesting();
  ScopedRequestTimeLimitForTesting(const ScopedRequestTimeLimitForTesting&) = delete;
  ScopedRequestTimeLimitForTesting& operator=(const ScopedRequestTimeLimitForTesting&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

}  // namespace vellora::modules
