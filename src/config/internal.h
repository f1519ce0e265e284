// The steps of loading, resolving and caching that the package's files share, exposed for its
// tests. Not for use outside src/config.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "httpclient/client.h"

namespace vellora::config::internal {

// `name` joined to `dir` and cleaned, or `name` alone when `dir` is empty.
std::string JoinPath(const std::string& dir, std::string_view name);

// StringValue(object[key]) == "" / blank after trimming. Absent keys and null are both.
bool IsEmpty(const nlohmann::json& object, std::string_view key);
bool IsBlank(const nlohmann::json& object, std::string_view key);

// object[key], or a JSON null when `object` is not an object or lacks the key.
const nlohmann::json& MemberOrNull(const nlohmann::json& object, std::string_view key);

// The environment that `use` names in the root object of vellora-cli.config.json.
struct ActiveEnvironment {
  std::string name;                     // `use` when it is a JSON string, else ""
  const nlohmann::json* env = nullptr;  // the member of exactly that name when it is an object
};
ActiveEnvironment FindActiveEnvironment(const nlohmann::json& root);

// How blank a `use` name may be before it counts as missing: loading refuses only an empty
// name, the routing question (ProjectPlatformMode) also one of white space alone.
enum class UseRule { kEmptyIsMissing, kBlankIsMissing };

// The active environment of `root`. Throws "vellora-cli.config.json missing use" when the name
// is missing under `rule`, "vellora-cli.config.json missing env <name>" when no object has it.
const nlohmann::json& RequireActiveEnvironment(const nlohmann::json& root, UseRule rule);

// Parses a server's answer or a decoded block as a JSON object. Throws Error with the reader's
// reason or "JSON value is not an object but <type>".
nlohmann::json ParseObjectText(std::string_view text);

// --- loading ---------------------------------------------------------------------------------
nlohmann::json LoadJSONConfig(const std::string& project_dir);
nlohmann::json DecodeVelloraDev(std::string_view text);
// The legacy block, or nullopt when package.json has none. Throws when package.json cannot be
// read or parsed.
std::optional<nlohmann::json> LoadOldPackage(const std::string& project_dir);
// The legacy block fills every key of `env` whose value is empty.
void FillFromLegacy(nlohmann::json& env, const nlohmann::json& legacy);
Config ResolveConfig(const std::string& project_dir, nlohmann::json env, bool forced);
void NormalizePlatform(nlohmann::json& env);
void CopyMissing(nlohmann::json& target, const nlohmann::json& source, const std::string& key);

// --- credential resolution -------------------------------------------------------------------
Config ResolveDevConsoleConfig(const std::string& project_dir, nlohmann::json env, bool forced);
void AddBaseURLs(nlohmann::json& env);
// Whether resolution fills in `env`'s service addresses (apiSvc and setupSvc): when either is
// missing. It then makes them of the base address (BaseServiceURLs) where there is one, else asks
// the platform for the tenant's address.
bool FillsServiceURLs(const nlohmann::json& env);
// The apiSvc and setupSvc that resolution makes of `env`'s baseUrl, or nullopt without one.
std::optional<std::pair<std::string, std::string>> BaseServiceURLs(const nlohmann::json& env);
void AddBusToken(const httpclient::Client& client, nlohmann::json& env, bool forced);
void AddSecretKey(nlohmann::json& env);
void AddPluginToken(const httpclient::Client& client, nlohmann::json& env);
std::string VelloraResponseMessage(const nlohmann::json& answer);

// --- cache -----------------------------------------------------------------------------------
nlohmann::json ReadCache(const std::string& project_dir);
// ReadCache, with a file that cannot be read counting as an empty object (writers replace it).
nlohmann::json ReadCacheOrEmpty(const std::string& project_dir);
void WriteCache(const std::string& project_dir, const nlohmann::json& cache);
std::optional<Config> LoadCache(const std::string& project_dir);
// The settings that decide where an environment's token and requests go (apiSvc, setupSvc,
// baseUrl, apiSvcPrefix, setupSvcPrefix, orgId), as they stand before resolution.
nlohmann::json AddressSettings(const nlohmann::json& env);
// Whether the cache entry `entry` sends its requests where the unresolved environment `configured`
// says: every member that names an address (or a prefix, a dispatch path, the tenant) is the
// configured one, and the service addresses resolution fills in are those it makes of the base
// address (those the platform's look-up of the tenant gave cannot be told offline, and count).
bool EntryAddressesAgree(const nlohmann::json& entry, const nlohmann::json& configured);
// Stores `env`, resolved from settings whose AddressSettings were `address`, as the entry of the
// configuration file's active environment.
void WriteCacheEntry(const std::string& project_dir, const nlohmann::json& env,
                     const nlohmann::json& address);
std::string CacheKey(const nlohmann::json& env);
std::string ActiveCacheKey(const std::string& project_dir);
std::string NormalizedMeridaneBase(std::string_view text);
std::string FirstNonBlank(const std::vector<std::string>& texts);
bool TokenNearExpiry(std::string_view token, int64_t margin_seconds);

}  // namespace vellora::config::internal
