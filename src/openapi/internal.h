// Shared pieces of the openapi commands: reading answers, the API-service endpoint and the
// command entry points behind Handle. Internal to the package.
#pragma once

#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"
#include "config/config.h"
#include "httpclient/client.h"

namespace vellora::openapi {

// One record operation.
struct Spec {
  std::string_view label;         // the operation's name in messages
  std::string_view serviceName;   // the platform service name sent with the request
  bool wrapArray;                 // a `data` that is not a list is sent as a one-element list
  std::string_view successLabel;  // written to standard error after a successful write; "" for reads
};

// The record operation of `verb` (exact, case-sensitive), or nullptr.
const Spec* FindSpec(std::string_view verb);

// The project of a command: `args[0]` resolved against `cwd` when present and not empty, else `cwd`.
std::string ProjectPath(const std::vector<std::string>& args, const std::string& cwd);

// How these commands read a value's text (jsonx::TextOf): texts untrimmed, integers exact, other
// numbers in their shortest form (1e+06); blank texts, "<nil>", objects and lists are absent.
inline constexpr jsonx::TextRule kOpenAPIText{.trim = false};

// True when `result` is the JSON boolean true or the text form of `returnCode` is exactly "1".
bool Succeeded(const nlohmann::json& answer);

// "<label> OpenAPI Failed [<code>]: <message>" (without " [<code>]" when the answer has no
// returnCode or code); the message is the answer's returnInfo, message or `fallback`.
std::string ResponseError(std::string_view label, const nlohmann::json& answer, std::string_view fallback);

// The option's text: a text untrimmed, a number or a boolean its text form, `def` for anything
// else (absent, null, an object or a list).
std::string StringOption(const nlohmann::json& options, std::string_view key, std::string_view def);

// A form value: a text unchanged, anything else its compact JSON text ("null" for null).
std::string MeridaneFormValue(const nlohmann::json& value);

// The `data` sent to the platform, always a text: a text unchanged; anything else, wrapped into a
// one-element list first when `wrapArray` is set and it is not a list, as compact JSON.
std::string NormalizeData(const nlohmann::json& value, bool wrap_array);

// Checks a decoded answer: JSON null becomes {}; any other value but an object throws
// "cannot decode answer: expected a JSON object, found <kind>".
void RequireObjectAnswer(nlohmann::json& answer);

// The API-service address (apiSvc, else apisvc, without trailing "/") and token (accessToken,
// else token) of a resolved configuration; either may be "".
struct Endpoint {
  std::string address;
  std::string token;
};
Endpoint EndpointOf(const config::Config& cfg);

// The solvane endpoint of the project. Throws what config::Load throws, "this OpenAPI action is
// not yet supported for platformMode=meridane", or "OpenAPI Failed: apiSvc or accessToken is
// missing in resolved config".
Endpoint LoadEndpoint(const std::string& project);

// Throws the missing-endpoint failure when the address or the token is empty.
void RequireEndpoint(const Endpoint& endpoint);

// A new client for one API-service request, limited to CurrentTimeLimits().request.
httpclient::Client NewClient();

// PostClass of `body` to `url` with the token on a new client; the answer as an object (see
// RequireObjectAnswer). Throws the failure of the post unchanged.
nlohmann::json PostClass(const std::string& url, const nlohmann::json& body, const std::string& token);

// The commands behind Handle.
void RecordOperation(const cli::Invocation& inv);
void UploadAttachment(const cli::Invocation& inv);
void SubmitApproval(const cli::Invocation& inv);

}  // namespace vellora::openapi
