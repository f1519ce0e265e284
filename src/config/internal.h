// The steps of loading, resolving and caching that the package's files share, exposed for its
// tests. Not for use outside src/config.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "httpclient/client.h"

namespace vellora::config::internal {

// `name` joined to `dir` and cleaned, or `name` alone when `dir` is empty.
std::string JoinPath(const std::string& dir, std::string_view name);

// stringValue(object[key]) == "" / blank after trimming. Absent keys and null are both.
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
Config loadJSONConfig(const std::string& project_dir);
nlohmann::json decodeVelloraDev(std::string_view text);
// The legacy block, or nullopt when package.json has none. Throws when package.json cannot be
// read or parsed.
std::optional<nlohmann::json> loadOldPackage(const std::string& project_dir);
// The legacy block fills every key of `env` whose value is empty.
void fillFromLegacy(Config& env, const nlohmann::json& legacy);
Config resolveConfig(const std::string& project_dir, Config env, bool forced);
void normalizePlatform(Config& env);
void copyMissing(nlohmann::json& target, const nlohmann::json& source, const std::string& key);

// --- credential resolution -------------------------------------------------------------------
Config resolveDevConsoleConfig(const std::string& project_dir, Config env, bool forced);
void addBaseURLs(Config& env);
void addBusToken(const httpclient::Client& client, Config& env, bool forced);
void addSecretKey(Config& env);
void addPluginToken(const httpclient::Client& client, Config& env);
std::string velloraResponseMessage(const nlohmann::json& answer);

// --- cache -----------------------------------------------------------------------------------
nlohmann::json readCache(const std::string& project_dir);
// readCache, with a file that cannot be read counting as an empty object (writers replace it).
nlohmann::json readCacheOrEmpty(const std::string& project_dir);
void writeCache(const std::string& project_dir, const nlohmann::json& cache);
std::optional<Config> loadCache(const std::string& project_dir);
void writeCacheEntry(const std::string& project_dir, const Config& env);
std::string cacheKey(const nlohmann::json& env);
std::string activeCacheKey(const std::string& project_dir);
std::string normalizedMeridaneBase(std::string_view text);
std::string firstNonBlank(const std::vector<std::string>& texts);
bool tokenNearExpiry(std::string_view token, int64_t margin_seconds);
std::optional<int64_t> numericClaim(const nlohmann::json& value);

}  // namespace vellora::config::internal
