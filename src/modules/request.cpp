/*
 * Posts JSON to the setup, API and developer-console services, and repeats a post once with a
 * renewed access token when the first was rejected. The post functions refuse meridane
 * configurations, then hand a lambda for one attempt to PostWithRenewal, which wires it into
 * config::RunWithTokenRenewal. On a retry, setup and API posts keep their address and change the
 * token, while console posts rebuild address and head from the renewed configuration. Other
 * helpers pick values out of JSON and recognise destructive paths. The time limit is shared
 * mutable state, read whenever a client is built.
 */
#include "modules/request.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <type_traits>

#include "base/env.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/credentials.h"
#include "config/renewal.h"
#include "console/guarded.h"
#include "httpclient/client.h"
#include "httpclient/transport.h"
#include "jsonx/document.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/record_id.h"
#include "jsonx/writer.h"
#include "modules/endpoints.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::chrono::milliseconds kRequestTimeLimit = std::chrono::seconds(60);
// Mutable so that the test class can replace it. A client takes the value when it is built, so a
// change reaches the next attempt and not one already under way.
std::chrono::milliseconds request_time_limit = kRequestTimeLimit;

constexpr std::string_view kEnvToken = "VELLORA_ACCESS_TOKEN";

// The path of an absolute address, without query and fragment: "/api/role/deleteRole".
std::string_view PathOf(std::string_view url) {
  size_t scheme = url.find("://");
  size_t start = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (start == std::string_view::npos) return {};
  std::string_view path = url.substr(start);
  return path.substr(0, path.find_first_of("?#"));
}

// The client of a post to `url`: a write unless the endpoint table says its path only reads (or
// its builder does, httpclient::ScopedReads).
httpclient::Client NewClient(std::string_view url) {
  httpclient::Options options;
  options.timeout = request_time_limit;
  // The endpoint table is asked for the bare path, so an address with a query is classed like the
  // same address without one.
  return httpclient::Client(httpclient::Transport(options))
      .WithEffect(IsReadPath(PathOf(url)) ? httpclient::Effect::kReads : httpclient::Effect::kByMethod);
}

// Runs `attempt` with the renewal every module request has (config::RunWithTokenRenewal), worded
// for "the target service".
template <class Answer>
void PostWithRenewal(const std::string& project, const config::Config& cfg,
                     const std::type_identity_t<RenewingAttempt<Answer>>& attempt, Answer& answer,
                     bool retry_judged = true) {
  // Empty until r.renew has filled it. The attempt dereferences it on a retry, so a renewal must
  // come before the retry. It is declared ahead of `r`, whose lambdas refer to it and to the
  // arguments, so the run has to finish within this call.
  std::optional<config::Config> renewed;
  config::TokenRenewal<Answer> r;
  r.project = project;
  r.user_token_variable = kEnvToken;
  r.attempt = [&](bool retry, Answer& target) { attempt(retry ? *renewed : cfg, retry, target); };
  r.answer_rejection = [](const Answer& a) { return config::RejectionInAnswer(a); };
  // Renewing would not help for long: ChooseToken prefers the variable, so the next command would
  // send the rejected token again. The error names the variable for that reason.
  r.user_token_rejected = [](const std::string& found) {
    throw Error(
        fmt::format("Vellora accessToken was rejected by the target service, but VELLORA_ACCESS_TOKEN is "
                    "explicitly set so "
                    "the CLI will not refresh it automatically: {}",
                    found));
  };
  r.renew = [&](const std::string& found, const Error*) {
    renewed = config::RefreshRejectedToken(project, "the target service", found);
    // A refresh can return without an error and still hold no token; stopping here keeps the retry
    // from going out with an empty one.
    if (renewed->settings().access_token.value.empty()) {
      throw Error(
          fmt::format("Vellora accessToken was rejected by the target service ({}), and refresh through "
                      "/api/cauth/token did not return data.accessToken",
                      found));
    }
    return true;
  };
  if (retry_judged) {
    r.still_rejected = [](const std::string& again) {
      throw Error(
          fmt::format("Vellora accessToken refresh succeeded but the target service still rejected the "
                      "refreshed token: {}",
                      again));
    };
  }
  config::RunWithTokenRenewal(r, answer);
}

std::string DevconsoleAddress(const config::Config& cfg, std::string_view path) {
  return base::TrimTrailingSlashes(BaseURL(cfg)) + cfg.settings().dev_svc_dispatch.OrDefault() + std::string(path);
}

// The answer's text as the decoded answer would be read from it.
void ReadAnswer(std::string text, json& answer) { answer = jsonx::Parse(text); }
// Overload resolution on the type of `answer` lets the one PostClassAbsolute template fill both
// decoded values and documents kept as received.
void ReadAnswer(std::string text, jsonx::Document& answer) { answer = jsonx::Document(std::move(text)); }

// The common body of the setup and API posts. The platform check and the record check run before a
// token is chosen and outside the renewal, so a refusal cannot set off a token refresh.
template <class Answer>
void PostClassAbsolute(const std::string& project, const config::Config& cfg, const std::string& url,
                       const json& body, Answer& answer) {
  RequireSolvaneRemote(cfg, "setup/api service request");
  // Without an id the service may delete nothing and answer success, or read it as "all".
  if (IsDestructivePath(url) && !jsonx::NamesRecord(body)) {
    // The message points at the blank id member found in the body; a result that is no id name
    // gives way to "id".
    std::string member = jsonx::BlankRecordMember(body);
    if (!jsonx::IsIdName(member)) member = "id";
    throw Error(fmt::format("refused to post {}: the JSON body names no record (give a non-blank {})",
                            PathOf(url), base::Quote(member)));
  }
  const std::string token = ChooseToken(cfg);
  PostWithRenewal<Answer>(
      project, cfg,
      [&](const config::Config& in_force, bool retry, Answer& target) {
        // The renewed token is sent as the token service gave it; the environment no longer counts.
        ReadAnswer(
            NewClient(url).PostClass(url, body, retry ? in_force.settings().access_token.value : token, nullptr),
            target);
      },
      answer);
}

// FirstAny's test: an object or a list, or a value with a kAnyText text.
bool FirstAnyTakes(const json& value) {
  return value.is_structured() || !jsonx::TextOf(value, kAnyText).empty();
}

}  // namespace

std::string ChooseToken(const config::Config& cfg) {
  return jsonx::FirstText({base::Getenv(kEnvToken), cfg.settings().access_token.value});
}

void PostClass(std::ostream& out, const std::string& project, const config::Config& cfg,
               std::string_view base, std::string_view path, const json& body) {
  // nlohmann::json sorts object members by name, while a Document holds the answer as received, so
  // this type decides what the user sees printed.
  jsonx::Document answer;
  PostClassResponse(project, cfg, base, path, body, answer);
  answer.Print(out, answer.Root(), jsonx::kLine);
  console::CheckWritten(out);
}

void PostClassResponse(const std::string& project, const config::Config& cfg, std::string_view base,
                       std::string_view path, const json& body, json& answer) {
  // `path` must begin with a slash: the base has lost its trailing ones and none is put in
  // between.
  PostClassAbsoluteResponse(project, cfg, PostClassServiceBase(cfg, base) + std::string(path), body, answer);
}

void PostClassResponse(const std::string& project, const config::Config& cfg, std::string_view base,
                       std::string_view path, const json& body, jsonx::Document& answer) {
  PostClassAbsolute(project, cfg, PostClassServiceBase(cfg, base) + std::string(path), body, answer);
}

void PostClassAbsoluteResponse(const std::string& project, const config::Config& cfg, const std::string& url,
                               const json& body, json& answer) {
  PostClassAbsolute(project, cfg, url, body, answer);
}

void PostDevconsoleEnvelopeResponse(const std::string& project, const config::Config& cfg,
                                    std::string_view path, const json& body, const EnvelopeHeadBuilder& head,
                                    json& answer) {
  RequireSolvaneRemote(cfg, "devconsole request");
  // Answer is deduced from `answer` alone, because type_identity_t takes the attempt out of
  // deduction; that is what lets a plain lambda convert to the std::function.
  PostWithRenewal(
      project, cfg,
      [&](const config::Config& in_force, bool, json& target) {
        // Address and head come from the configuration in force, so a retry carries the renewed
        // values without looking at the retry flag.
        std::string url = DevconsoleAddress(in_force, path);
        json built = head ? head(in_force) : json();
        // A null head becomes a null pointer, which asks the client for its default head. `built`
        // is a local so that the pointer stays valid until the post returns.
        NewClient(url).PostEnvelope(url, body, built.is_null() ? nullptr : &built, &target);
      },
      answer);
}

void PostDevconsoleRawEnvelopeResponse(const std::string& project, const config::Config& cfg,
                                       std::string_view path, const json& body,
                                       const EnvelopeHeadBuilder& head, json& answer) {
  RequireSolvaneRemote(cfg, "devconsole request");
  PostWithRenewal(
      project, cfg,
      [&](const config::Config& in_force, bool, json& target) {
        std::string url = DevconsoleAddress(in_force, path);
        // The envelope is assembled here and not by PostEnvelope, so nothing is filled in: without
        // a builder the service receives a "head" of null.
        json envelope = {{"head", head ? head(in_force) : json()}, {"body", body}};
        NewClient(url).PostJSON(url, envelope, {}, &target, false);
      },
      answer);
}

std::string PostClassServiceBase(const config::Config& cfg, std::string_view base) {
  const config::Settings& s = cfg.settings();
  // Any word but exactly "api", such as "API" or an empty one, selects the setup service.
  return base::TrimTrailingSlashes(base == "api" ? s.api_svc.value : s.setup_svc.value);
}

std::string BaseURL(const config::Config& cfg) {
  std::string base = cfg.settings().base_url.value;
  if (base.empty()) return config::DefaultDeveloperAPIBase();
  return base::TrimTrailingSlashes(std::move(base));
}

void RequireSolvaneRemote(const config::Config& cfg, std::string_view kind) {
  if (!cfg.settings().IsMeridane()) return;
  throw Error(fmt::format(
      "{} is not yet supported for platformMode=meridane; no Solvane setup-svc/api-svc fallback is allowed",
      kind));
}

// Gives callers with their own kind of attempt the same renewal, fixed to json answers. The
// platform is not checked here; a caller that must refuse meridane calls RequireSolvaneRemote
// first.
void PostWithTokenRenewal(const std::string& project, const config::Config& cfg,
                          const RenewingAttempt<json>& attempt, json& answer, bool retry_judged) {
  PostWithRenewal<json>(project, cfg, attempt, answer, retry_judged);
}

json FirstAny(std::initializer_list<json> values) {
  for (const json& value : values) {
    // Order decides, not type: from "", [] and 5 the empty list is returned, because a structured
    // value counts without any text.
    if (FirstAnyTakes(value)) return value;
  }
  return json();
}

json FirstAnyMember(const json& object, std::initializer_list<std::string_view> keys) {
  // For {"id": {}, "code": 7} and the keys id, code this finds 7, where FirstWholeMember returns
  // the empty object. The value is copied out, so the result does not depend on the life of
  // `object`.
  const json* value = jsonx::FirstMemberWithText(object, keys, kAnyText);
  return value != nullptr ? *value : json();
}

json FirstWholeMember(const json& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (const json& value = jsonx::Member(object, key); FirstAnyTakes(value)) return value;
  }
  return json();
}

std::string FirstAnyString(std::initializer_list<json> values) {
  for (const json& value : values) {
    // The test looks at the untrimmed text and trimming comes after, so of "<nil>", "  " and "x"
    // the second wins and the result is "".
    if (std::string text = jsonx::TextOf(value, kAnyText); !text.empty()) return base::TrimSpace(text);
  }
  return "";
}

bool IsDestructivePath(std::string_view url) {
  std::string_view path = PathOf(url);
  const std::string last = base::ToLower(path.substr(path.rfind('/') + 1));
  for (std::string_view action : {"del", "remove", "purge", "disable", "deactivate"}) {
    if (last.starts_with(action)) return true;
  }
  return false;
}

std::chrono::milliseconds RequestTimeLimit() { return request_time_limit; }

ScopedRequestTimeLimitForTesting::ScopedRequestTimeLimitForTesting(std::chrono::milliseconds limit)
    : previous_(request_time_limit) {
  // The limit found before is already saved, so nested objects must end in reverse order for the
  // 60 seconds to come back.
  request_time_limit = limit;
}

ScopedRequestTimeLimitForTesting::~ScopedRequestTimeLimitForTesting() { request_time_limit = previous_; }

}  // namespace vellora::modules
