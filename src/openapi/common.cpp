/*
 * Supplies the steps an OpenAPI command is built from: the verb table, the endpoint of a project,
 * the post and the reading of its answer. LoadEndpoint refuses unusable configurations, PostClass
 * returns an object or throws, and Succeeded and ResponseError then interpret that object. The one
 * piece of mutable shared state is the time limits, which NewClient reads for each client it
 * builds and ScopedTimeLimitsForTesting swaps for a scope.
 */
#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
#include "openapi/internal.h"
#include "openapi/openapi.h"
#include "secrets/secrets.h"

namespace vellora::openapi {
namespace {

using jsonx::Member;
using nlohmann::json;

// Read and written without a lock, so a replacement must not overlap with a request on another
// thread.
TimeLimits limits;

constexpr std::array<std::pair<std::string_view, Spec>, 6> kOpenApiSpecs = {{
    {"query", {"Query", "cqueryWithRoleRight", false, ""}},
    {"pageQuery", {"Page Query", "pageQueryWithRoleRight", false, ""}},
    {"create", {"Create", "insertWithRoleRight", true, "Success! OpenAPI create completed."}},
    {"update", {"Update", "updateWithRoleRight", true, "Success! OpenAPI update completed."}},
    {"delete", {"Delete", "deleteWithRoleRight", true, "Success! OpenAPI delete completed."}},
    {"upsert", {"Upsert", "upsertWithRoleRight", true, "Success! OpenAPI upsert completed."}},
}};

}  // namespace

const TimeLimits& CurrentTimeLimits() { return limits; }

// Guards must be destroyed in reverse order of construction. Each restores the limits it found, so
// any other order would leave a replacement in force.
ScopedTimeLimitsForTesting::ScopedTimeLimitsForTesting(TimeLimits replacement) : previous_(limits) {
  limits = replacement;
}

ScopedTimeLimitsForTesting::~ScopedTimeLimitsForTesting() { limits = previous_; }

// The pointer refers into the constant table, so it stays valid for the whole run and is not the
// caller's to free.
const Spec* FindSpec(std::string_view verb) {
  for (const auto& [name, row] : kOpenApiSpecs) {
    if (name == verb) return &row;
  }
  return nullptr;
}

std::string ProjectPath(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.empty() || args[0].empty()) return cwd;
  return base::AbsPath(args[0], cwd);
}

bool Succeeded(const json& answer) {
  const json& result = Member(answer, "result");
  if (result.is_boolean() && result.get<bool>()) return true;
  // Either sign suffices: {"result":false,"returnCode":1} succeeds, while {"result":"true"} alone
  // does not, because the text "true" is not a boolean.
  return jsonx::TextOf(answer, "returnCode", kOpenAPIText) == "1";
}

std::string ResponseError(std::string_view label, const json& answer, std::string_view fallback) {
  std::string code = jsonx::FirstTextOf(answer, {"returnCode", "code"}, kOpenAPIText);
  std::string message = jsonx::FirstText(
      {jsonx::FirstTextOf(answer, {"returnInfo", "message"}, kOpenAPIText), std::string(fallback)},
      kOpenAPIText);
  // Code and message come from the remote answer, so both pass through secrets::Message before
  // they enter the error text.
  if (code.empty()) return fmt::format("{} OpenAPI Failed: {}", label, secrets::Message(message));
  return fmt::format("{} OpenAPI Failed [{}]: {}", label, secrets::Message(code),
                     secrets::Message(message));
}

std::string StringOption(const json& options, std::string_view key, std::string_view def) {
  const json& value = Member(options, key);
  // A text is returned even when blank, so an explicit "" is kept and does not fall back to def.
  if (value.is_string()) return value.get<std::string>();
  std::string text = jsonx::TextOf(value, kOpenAPIText);
  return text.empty() ? std::string(def) : text;
}

std::string MeridaneFormValue(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  try {
    return jsonx::Marshal(value);
  } catch (const Error&) {
    // A value that cannot be marshalled falls back to its text form, so the marshalling error does
    // not reach the caller.
    return jsonx::TextOf(value, kOpenAPIText);
  }
}

std::string NormalizeData(const json& value, bool wrap_array) {
  // A text is taken as already encoded and is not wrapped, even with wrap_array set. An object
  // {"id":"1"} with the flag becomes [{"id":"1"}], and a list is left as it is.
  if (value.is_string()) return value.get<std::string>();
  if (wrap_array && !value.is_array()) return jsonx::Marshal(json::array({value}));
  return jsonx::Marshal(value);
}

void RequireObjectAnswer(json& answer) {
  if (answer.is_null()) answer = json::object();
  if (!answer.is_object()) {
    throw Error(fmt::format("cannot decode answer: expected a JSON object, found {}", answer.type_name()));
  }
}

Endpoint EndpointOf(const config::Config& cfg) {
  const config::Settings& s = cfg.settings();
  // Trailing slashes go because callers append paths that begin with "/". Empty parts are not
  // refused here; RequireEndpoint does that.
  return {base::TrimTrailingSlashes(jsonx::FirstText({s.api_svc.value, s.api_svc_lowercase.value}, kOpenAPIText)),
          jsonx::FirstText({s.access_token.value, s.token.value}, kOpenAPIText)};
}

void RequireEndpoint(const Endpoint& endpoint) {
  if (endpoint.address.empty() || endpoint.token.empty()) {
    throw Error("OpenAPI Failed: apiSvc or accessToken is missing in resolved config");
  }
}

Endpoint LoadEndpoint(const std::string& project) {
  config::Config cfg = config::Load(project);
  // Checked before the endpoint, so a meridane project gets this message even when its address or
  // token is also missing.
  if (cfg.settings().IsMeridane())
    throw Error("this OpenAPI action is not yet supported for platformMode=meridane");
  Endpoint endpoint = EndpointOf(cfg);
  RequireEndpoint(endpoint);
  return endpoint;
}

httpclient::Client NewClient() {
  httpclient::Options options;
  options.timeout = limits.request;
  return httpclient::Client(httpclient::Transport(options));
}

json PostClass(const std::string& url, const json& body, const std::string& token) {
  json answer;
  NewClient().PostClass(url, body, token, &answer);
  // A null answer becomes {} here, which Succeeded then reads as a failure because it has neither
  // result nor returnCode.
  RequireObjectAnswer(answer);
  return answer;
}

}  // namespace vellora::openapi
