#include "config/cache.h"

#include <optional>

#include "base/clock.h"
#include "base/contained.h"
#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/config.h"
#include "config/internal.h"
#include "httpclient/urlparts.h"
#include "jsonx/jsonx.h"
#include "jsonx/number.h"
#include "jsonx/writer.h"
#include "secrets/secrets.h"

namespace vellora::config {
namespace internal {
namespace {

constexpr int64_t kMaxAgeMillis = 3'600'000;
constexpr int64_t kExpiryMarginSeconds = 300;
constexpr std::string_view kMeridanePrefix = "meridane:";
// The member of a solvane entry that names the environment it was issued for.
constexpr const char* kIssuedFor = "issuedFor";

std::string CachePath(const std::string& project_dir) { return JoinPath(project_dir, kCacheFile); }

// Removes the cache file; a file that is already gone is no error.
void RemoveCache(const std::string& project_dir) {
  try {
    base::Remove(CachePath(project_dir));
  } catch (const base::PathError& e) {
    if (!base::IsNotExist(e)) throw;
  }
}

bool Fresh(double stamped_millis, std::string_view token) {
  // Stamps in the future count as fresh.
  return static_cast<double>(base::NowUnixMillis()) - stamped_millis <= static_cast<double>(kMaxAgeMillis) &&
         !TokenNearExpiry(token, kExpiryMarginSeconds);
}

nlohmann::json IssuedFor(const std::string& env_name, const nlohmann::json& address) {
  return {{"environment", env_name}, {"address", address}};
}

// The active environment as loading hands it to resolution: the file's, with its VelloraDev
// block and the legacy block filling what it leaves out.
nlohmann::json UnresolvedEnvironment(const std::string& project_dir) {
  nlohmann::json env = LoadJSONConfig(project_dir);
  std::optional<nlohmann::json> legacy;
  try {
    legacy = LoadOldPackage(project_dir);
  } catch (const Error&) {
    // A package.json that cannot be read holds no legacy block.
  }
  if (legacy) FillFromLegacy(env, *legacy);
  return env;
}

}  // namespace

nlohmann::json ReadCache(const std::string& project_dir) {
  std::string path = CachePath(project_dir);
  if (!base::StatIfExists(path)) return nlohmann::json::object();
  // The cache is the tool's own file: one that a link puts outside the project is never read
  // (the next write replaces the link).
  const std::string cwd = base::CurrentDir();
  if (!base::StaysInside(base::AbsPath(project_dir, cwd), base::AbsPath(path, cwd))) {
    return nlohmann::json::object();
  }
  nlohmann::json cache = jsonx::ReadObjectFile(path);
  secrets::RegisterIn(cache);
  return cache;
}

nlohmann::json ReadCacheOrEmpty(const std::string& project_dir) {
  try {
    return ReadCache(project_dir);
  } catch (const Error&) {
    return nlohmann::json::object();  // an unreadable cache is replaced
  }
}

void WriteCache(const std::string& project_dir, const nlohmann::json& cache) {
  // Owner-only whatever the earlier file's mode, and never seen half written.
  jsonx::WriteFile(CachePath(project_dir), cache,
                   {.mode = jsonx::FileMode::kOwnerOnly,
                    .temp_pattern = ".vellora-config-*",
                    // The cache is the tool's own file: a link at its path is replaced, so a
                    // project cannot make a token refresh rewrite a file outside it.
                    .at_link = base::AtLink::kReplace});
}

std::string CacheKey(const nlohmann::json& env) {
  std::string key = StringValue(env, "safetyMark");
  return key.empty() ? StringValue(env, "secretKey") : key;
}

std::optional<Config> LoadCache(const std::string& project_dir) {
  std::string key;
  nlohmann::json cache;
  nlohmann::json issued_for;
  nlohmann::json configured;
  try {
    nlohmann::json root = Root(project_dir);
    ActiveEnvironment active = FindActiveEnvironment(root);
    if (active.env == nullptr) return std::nullopt;
    if (PlatformModeValue(MemberOrNull(*active.env, "platformMode")) == "meridane") return std::nullopt;
    key = CacheKey(*active.env);
    if (key.empty()) return std::nullopt;
    cache = ReadCache(project_dir);
    configured = UnresolvedEnvironment(project_dir);
    issued_for = IssuedFor(active.name, AddressSettings(configured));
  } catch (const Error&) {
    return std::nullopt;  // an unreadable configuration or cache only means no cached entry
  }
  const nlohmann::json& entry = MemberOrNull(cache, key);
  const nlohmann::json& stamp = MemberOrNull(entry, "timestamp");
  if (!entry.is_object() || !stamp.is_number()) return std::nullopt;
  // Environments may share a safety mark (the scaffold's placeholder left in each), and an
  // environment may be pointed at another tenant: a token serves only the environment and the
  // address it was issued for. An entry that does not say whom it was issued for (written
  // before entries did) cannot be told apart from another environment's and is not used.
  if (MemberOrNull(entry, kIssuedFor) != issued_for) return std::nullopt;
  // The label says whom the entry was issued for, its own members where its requests go: a copied
  // or planted entry that names another server is never used, whatever its label says.
  if (!EntryAddressesAgree(entry, configured)) return std::nullopt;
  if (!Fresh(stamp.get<double>(), StringValue(entry, "accessToken"))) return std::nullopt;
  nlohmann::json env = entry;
  env.erase(kIssuedFor);
  return Config(std::move(env));
}

bool EntryAddressesAgree(const nlohmann::json& entry, const nlohmann::json& configured) {
  // The members a request's address is made of.
  static constexpr const char* kAddressMembers[] = {
      "baseUrl",    "apiSvc",    "setupSvc",           "apiSvcPrefix",         "setupSvcPrefix",
      "devSvcDispatch", "classPublishUrl", "mainAppUrl", "endpoints",        "metadataServiceUrl",
      "metadata_service_url", "metadataService", "metadataService.url", "orgId"};
  nlohmann::json expected = configured;
  bool platform_filled = false;
  if (FillsServiceURLs(configured)) {
    if (auto urls = BaseServiceURLs(configured)) {
      expected["apiSvc"] = urls->first;
      expected["setupSvc"] = urls->second;
    } else {
      platform_filled = true;
    }
  }
  for (const char* key : kAddressMembers) {
    if (platform_filled && (std::string_view(key) == "apiSvc" || std::string_view(key) == "setupSvc")) continue;
    if (MemberOrNull(entry, key) != MemberOrNull(expected, key)) return false;
  }
  return true;
}

nlohmann::json AddressSettings(const nlohmann::json& env) {
  nlohmann::json address = nlohmann::json::object();
  for (const char* key : {"apiSvc", "setupSvc", "baseUrl", "apiSvcPrefix", "setupSvcPrefix", "orgId"}) {
    auto it = env.find(key);
    if (it != env.end()) address[key] = *it;
  }
  return address;
}

void WriteCacheEntry(const std::string& project_dir, const nlohmann::json& env,
                     const nlohmann::json& address) {
  std::string key = CacheKey(env);
  if (key.empty()) return;
  // Only the configuration file names environments: what was resolved from the legacy block
  // alone belongs to none of them and is not kept.
  nlohmann::json root = Root(project_dir);
  ActiveEnvironment active = FindActiveEnvironment(root);
  if (active.env == nullptr) return;
  nlohmann::json cache = ReadCacheOrEmpty(project_dir);
  cache[key] = env;
  cache[key][kIssuedFor] = IssuedFor(active.name, address);
  WriteCache(project_dir, cache);
}

std::string ActiveCacheKey(const std::string& project_dir) {
  nlohmann::json root = Root(project_dir);
  ActiveEnvironment active = FindActiveEnvironment(root);
  if (active.env == nullptr) return "";
  const nlohmann::json& env = *active.env;
  if (PlatformModeValue(MemberOrNull(env, "platformMode")) != "meridane") return CacheKey(env);
  std::string base = NormalizedMeridaneBase(FirstNonBlank(
      {StringValue(env, "mainAppUrl"), StringValue(MemberOrNull(env, "endpoints"), "mainAppUrl")}));
  std::string user = base::ToLower(
      FirstNonBlank({StringValue(env, "username"), StringValue(MemberOrNull(env, "auth"), "username")}));
  return std::string(kMeridanePrefix) + base::Sha256Hex(active.name + "|meridane|" + base + "|" + user);
}

std::string NormalizedMeridaneBase(std::string_view text) {
  std::string trimmed = base::TrimTrailingSlashes(base::TrimSpace(text));
  auto url = httpclient::ParseAbsoluteAddress(trimmed);
  if (!url) return trimmed;
  return url->scheme + "://" + base::ToLower(url->host) + base::TrimTrailingSlashes(url->EscapedPath());
}

std::string FirstNonBlank(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    std::string trimmed = base::TrimSpace(t);
    if (!trimmed.empty()) return trimmed;
  }
  return "";
}

bool TokenNearExpiry(std::string_view token, int64_t margin_seconds) {
  std::string t = base::TrimSpace(token);
  size_t first = t.find('.');
  if (first == std::string::npos) return false;
  size_t second = t.find('.', first + 1);
  if (second == std::string::npos || t.find('.', second + 1) != std::string::npos) return false;
  nlohmann::json claims;
  try {
    claims =
        ParseObjectText(base::Base64URLDecode(std::string_view(t).substr(first + 1, second - first - 1)));
  } catch (const Error&) {
    return false;  // an opaque token is never near expiry
  }
  std::optional<int64_t> exp = jsonx::LenientWholeNumber(MemberOrNull(claims, "exp"));
  if (!exp || *exp <= 0) return false;
  int64_t now_seconds = base::NowUnixMillis() / 1000;
  return now_seconds + margin_seconds >= *exp;
}

}  // namespace internal

void ClearCacheEntry(const std::string& project_dir) {
  using namespace internal;
  std::string key = ActiveCacheKey(project_dir);
  if (key.empty()) {
    RemoveCache(project_dir);
    return;
  }
  nlohmann::json cache = ReadCache(project_dir);
  cache.erase(key);
  if (cache.empty()) {
    RemoveCache(project_dir);
  } else {
    WriteCache(project_dir, cache);
  }
}

MeridaneSession LoadMeridaneSession(const std::string& project_dir) {
  using namespace internal;
  MeridaneSession none;
  nlohmann::json entry;
  try {
    std::string key = ActiveCacheKey(project_dir);
    if (!key.starts_with(kMeridanePrefix)) return none;
    entry = MemberOrNull(ReadCache(project_dir), key);
  } catch (const Error&) {
    return none;
  }
  if (!entry.is_object()) return none;
  const nlohmann::json& binding = MemberOrNull(entry, "binding");
  const nlohmann::json& token = MemberOrNull(entry, "token");
  const nlohmann::json& user_info = MemberOrNull(entry, "userInfo");
  const nlohmann::json& saved_at = MemberOrNull(entry, "savedAt");
  if (!(binding.is_null() || binding.is_string()) || !(token.is_null() || token.is_string()) ||
      !(user_info.is_null() || user_info.is_object()) ||
      !(saved_at.is_null() || jsonx::WholeNumber(saved_at).kind == jsonx::WholeKind::kWhole)) {
    return none;
  }
  MeridaneSession s;
  s.binding = StringValue(binding);
  s.token = StringValue(token);
  if (user_info.is_object()) s.user_info = user_info;
  if (!saved_at.is_null()) s.saved_at = jsonx::WholeNumber(saved_at).value;
  if (base::TrimSpace(s.binding).empty() || s.saved_at <= 0) return none;
  if (!Fresh(static_cast<double>(s.saved_at), s.token)) return none;
  s.found = true;
  return s;
}

void SaveMeridaneSession(const std::string& project_dir, const std::string& binding, const std::string& token,
                         const nlohmann::json& user_info) {
  using namespace internal;
  std::string key = ActiveCacheKey(project_dir);
  if (!key.starts_with(kMeridanePrefix))
    throw Error("cannot save meridane session for a non-meridane active environment");
  if (base::TrimSpace(binding).empty()) throw Error("cannot cache an empty meridane binding");
  nlohmann::json record = {{"binding", binding}, {"savedAt", base::NowUnixMillis()}};
  if (!token.empty()) record["token"] = token;
  if (user_info.is_object() && !user_info.empty()) record["userInfo"] = user_info;
  nlohmann::json cache = ReadCacheOrEmpty(project_dir);
  cache[key] = record;
  WriteCache(project_dir, cache);
}

}  // namespace vellora::config
