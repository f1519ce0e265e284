#include "config/credentials.h"

#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/clock.h"
#include "base/error.h"
#include "base/files.h"
#include "secrets/secrets.h"
#include "base/unicode.h"
#include "base/url.h"
#include "build_settings.h"
#include "config/cache.h"
#include "config/internal.h"
#include "httpclient/client.h"
#include "httpclient/transport.h"
#include "httpclient/urlparts.h"
#include "jsonx/text.h"

namespace vellora::config {
namespace {

constexpr std::chrono::seconds kResolutionTimeLimit{60};

constexpr const char* kTokenPath = "/api/cauth/token";
constexpr const char* kTokenCheckHint =
    "; check vellora-cli.config.json active env for username/safetyMark/clientId/openSecretKey/orgId/apiSvc";

// A function's static, so that a program that never asks pays nothing at start or exit.
std::optional<std::string>& DeveloperAPIBaseOverride() {
  static std::optional<std::string> base;
  return base;
}

// The developer API of an environment: its baseUrl, else the built-in origin.
std::string DeveloperBase(const nlohmann::json& env) {
  std::string base = Settings::From(env).base_url.value;
  return base::TrimTrailingSlashes(base.empty() ? DefaultDeveloperAPIBase() : base);
}

// Credentials are learned from these answers, so they come back as received.
httpclient::Transport ResolutionTransport() {
  httpclient::Options options;
  options.timeout = kResolutionTimeLimit;
  options.credential_answers = true;
  return httpclient::Transport(options);
}

}  // namespace

std::string DefaultDeveloperAPIBase() {
  return DeveloperAPIBaseOverride().value_or(VELLORA_DEFAULT_DEVELOPER_API_BASE);
}

ScopedDeveloperAPIBaseForTesting::ScopedDeveloperAPIBaseForTesting(std::string base)
    : previous_(DefaultDeveloperAPIBase()) {
  DeveloperAPIBaseOverride() = std::move(base);
}

ScopedDeveloperAPIBaseForTesting::~ScopedDeveloperAPIBaseForTesting() {
  DeveloperAPIBaseOverride() = previous_;
}

namespace internal {

Config ResolveDevConsoleConfig(const std::string& project_dir, nlohmann::json env, bool forced) {
  // The cache entry records where the environment pointed before resolution filled its
  // addresses in, which is what a later command can compare without asking the platform.
  const nlohmann::json address = AddressSettings(env);
  if (FillsServiceURLs(env)) AddBaseURLs(env);
  httpclient::Client client(ResolutionTransport());
  AddBusToken(client, env, forced);
  AddSecretKey(env);
  if (StringValue(env, "version") != "private") AddPluginToken(client, env);
  // A token that would break the header it travels in is refused here, before any request and
  // before the cache could keep it for the next commands.
  httpclient::CheckHeader("accessToken", StringValue(env, "accessToken"));
  env["timestamp"] = base::NowUnixMillis();
  try {
    WriteCacheEntry(project_dir, env, address);
  } catch (const Error&) {
    // The cache only saves work: a project whose cache cannot be written resolves every time.
  }
  return Config(std::move(env));
}

bool FillsServiceURLs(const nlohmann::json& env) {
  return MemberOrNull(env, "apiSvc").is_null() || MemberOrNull(env, "setupSvc").is_null();
}

std::optional<std::pair<std::string, std::string>> BaseServiceURLs(const nlohmann::json& env) {
  const Settings settings = Settings::From(env);
  std::string base = base::TrimTrailingSlashes(settings.base_url.value);
  if (base.empty()) return std::nullopt;
  return std::pair{base + settings.api_svc_prefix.OrDefault(), base + settings.setup_svc_prefix.OrDefault()};
}

void AddBaseURLs(nlohmann::json& env) {
  if (auto urls = BaseServiceURLs(env)) {
    env["apiSvc"] = urls->first;
    env["setupSvc"] = urls->second;
    return;
  }
  const Settings settings = Settings::From(env);
  std::string setup_prefix = settings.setup_svc_prefix.OrDefault();
  std::string org = settings.org_id.value;
  if (org.empty()) return;
  httpclient::Request request;
  request.url =
      DefaultDeveloperAPIBase() + "/oauth/apidomain?scope=velloraCRM&orgId=" + base::QueryEscape(org);
  nlohmann::json answer = ParseObjectText(ResolutionTransport().Do(request).body);
  const nlohmann::json& result = MemberOrNull(answer, "result");
  if (!result.is_boolean() || !result.get<bool>()) return;
  std::string address = StringValue(answer, "orgapi_address");
  env["apiSvc"] = address;
  if (auto url = httpclient::ParseAbsoluteAddress(address))
    env["setupSvc"] = url->scheme + "://" + url->host + setup_prefix;
}

void AddBusToken(const httpclient::Client& client, nlohmann::json& env, bool forced) {
  if (!IsEmpty(env, "accessToken") && !forced) return;
  bool complete = true;
  for (const char* key : {"username", "safetyMark", "clientId", "openSecretKey", "orgId"}) {
    complete = complete && !IsEmpty(env, key);
  }
  if (!complete) {
    if (!forced) return;
    throw Error(
        "Vellora accessToken refresh failed before /api/cauth/token: refreshable credentials are missing; "
        "check "
        "vellora-cli.config.json active env for VelloraDev or "
        "username/safetyMark/clientId/openSecretKey/orgId");
  }
  std::string base = base::TrimTrailingSlashes(StringValue(env, "apiSvc"));
  if (base.empty()) {
    throw Error(
        "Vellora accessToken refresh failed before /api/cauth/token: apiSvc is missing; check "
        "vellora-cli.config.json active env for VelloraDev/baseUrl/orgId/apiSvc configuration");
  }
  nlohmann::json body = {{"username", env["username"]},
                         {"safetyMark", env["safetyMark"]},
                         {"clientId", env["clientId"]},
                         {"secretKey", env["openSecretKey"]},
                         {"orgId", env["orgId"]}};
  nlohmann::json answer;
  try {
    answer = ParseObjectText(client.PostJSON(base + kTokenPath, body, {}, nullptr, false));
  } catch (const Error& e) {
    throw Error(
        fmt::format("Vellora accessToken refresh failed at {}: {}{}", kTokenPath, e.what(), kTokenCheckHint),
        std::current_exception());
  }
  const nlohmann::json& result = MemberOrNull(answer, "result");
  bool accepted = (result.is_boolean() && result.get<bool>()) ||
                  httpclient::NumberOrString(&MemberOrNull(answer, "returnCode"), "") == "1";
  const nlohmann::json& data = MemberOrNull(answer, "data");
  if (accepted && data.is_object() && !IsEmpty(data, "accessToken")) {
    std::string token = StringValue(data, "accessToken");
    secrets::Register(token, secrets::Kind::kIssued);
    // The token travels in a header: one that would break the header is never used or cached.
    try {
      httpclient::CheckHeader("AccessToken", token);
    } catch (const Error& e) {
      throw Error(fmt::format("Vellora accessToken refresh failed at {}: {}{}", kTokenPath, e.what(),
                              kTokenCheckHint));
    }
    env["accessToken"] = std::move(token);
    return;
  }
  throw Error(fmt::format("Vellora accessToken refresh failed at {}: {}{}", kTokenPath,
                          VelloraResponseMessage(answer), kTokenCheckHint));
}

std::string VelloraResponseMessage(const nlohmann::json& answer) {
  std::string text = jsonx::FirstTextOf(answer, {"returnInfo", "message", "msg", "error", "returnMsg"});
  if (!text.empty()) return secrets::Message(text);
  std::string code = jsonx::FirstText({httpclient::NumberOrString(&MemberOrNull(answer, "returnCode"), "")});
  if (!code.empty()) return "returnCode=" + secrets::Message(code);
  return "response did not include data.accessToken";
}

void AddSecretKey(nlohmann::json& env) {
  if (!IsEmpty(env, "secretKey") || IsEmpty(env, "username")) return;
  httpclient::Request request;
  request.method = "POST";
  request.url = DeveloperBase(env) + "/sysconfig/auth/secretkey/get";
  request.body = "username=" + base::QueryEscape(StringValue(env, "username"));
  httpclient::SetHeader(request.headers, "Content-Type", "application/x-www-form-urlencoded");
  nlohmann::json answer = ParseObjectText(ResolutionTransport().Do(request).body);
  const nlohmann::json& data = MemberOrNull(answer, "data");
  if (!data.is_object()) return;
  // Only the member used is learned: the answer's size is the server's to choose, the cost of
  // looking for what it holds is not.
  const nlohmann::json& key = MemberOrNull(data, "secretKey");
  if (key.is_string()) secrets::Register(key.get_ref<const std::string&>(), secrets::Kind::kIssued);
  if (key.is_number()) secrets::Register(key.dump(), secrets::Kind::kIssued);
  env["secretKey"] = key;
}

void AddPluginToken(const httpclient::Client& client, nlohmann::json& env) {
  if (!IsEmpty(env, "pluginToken") || IsEmpty(env, "username") || IsEmpty(env, "secretKey")) return;
  nlohmann::json body = {{"username", env["username"]}, {"secretKey", env["secretKey"]}};
  nlohmann::json answer;
  client.PostEnvelope(DeveloperBase(env) + "/sysconfig/auth/pc/1.0/post/tokenInfo", body, nullptr, &answer);
  const nlohmann::json& data = MemberOrNull(answer, "data");
  if (StringValue(answer, "returnCode") == "200" && data.is_object()) {
    const nlohmann::json& token = MemberOrNull(data, "accessToken");
    if (token.is_string()) secrets::Register(token.get_ref<const std::string&>(), secrets::Kind::kIssued);
    if (token.is_string()) httpclient::CheckHeader("pluginToken", token.get_ref<const std::string&>());
    env["pluginToken"] = token;
  }
}

}  // namespace internal

Config RefreshAccessToken(const std::string& project_dir) {
  using namespace internal;
  const std::string dir = project_dir.empty() ? base::CurrentDir() : project_dir;
  try {
    ClearCacheEntry(dir);
  } catch (const Error&) {
    // Resolving below never consults the cache, and a solvane entry is overwritten by it.
  }
  std::optional<nlohmann::json> env;
  try {
    env = LoadJSONConfig(dir);
  } catch (const Error&) {
    // Without a usable configuration file only the legacy block can be refreshed.
  }
  std::optional<nlohmann::json> legacy;
  try {
    legacy = LoadOldPackage(dir);
  } catch (const Error&) {
    // A package.json that cannot be read holds no legacy block.
  }
  if (env) {
    if (legacy) FillFromLegacy(*env, *legacy);
    return ResolveConfig(dir, std::move(*env), true);
  }
  if (legacy) return ResolveConfig(dir, std::move(*legacy), true);
  throw Error(
      "Vellora accessToken refresh failed before /api/cauth/token: no refreshable Vellora credentials found; "
      "check "
      "vellora-cli.config.json active env for VelloraDev or "
      "username/safetyMark/clientId/openSecretKey/orgId/apiSvc");
}

}  // namespace vellora::config
