// Completing a solvane environment through the platform: service addresses, the access token,
// the developer secret key and the plugin token; and recognising a rejected token in an answer.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "config/config.h"

namespace vellora::config {

// The developer API origin used when an environment has no baseUrl (a build setting).
std::string DefaultDeveloperAPIBase();

// Replaces DefaultDeveloperAPIBase() while alive. For tests only; not thread-safe.
class ScopedDeveloperAPIBaseForTesting {
 public:
  explicit ScopedDeveloperAPIBaseForTesting(std::string base);
  ~ScopedDeveloperAPIBaseForTesting();
  ScopedDeveloperAPIBaseForTesting(const ScopedDeveloperAPIBaseForTesting&) = delete;
  ScopedDeveloperAPIBaseForTesting& operator=(const ScopedDeveloperAPIBaseForTesting&) = delete;

 private:
  std::string previous_;
};

// Drops the active environment's cache entry (failures ignored) and resolves the environment
// again with a new access token from the token service, never reusing the configured or cached
// one; writes the new cache entry. A meridane environment comes back as configured.
// `project_dir` "" = the current directory. Throws the failure of resolution, or "Vellora
// accessToken refresh failed before /api/cauth/token: no refreshable Vellora credentials found;
// ..." when the project has no usable configuration.
Config RefreshAccessToken(const std::string& project_dir);

// The text that shows a rejected or expired token, searched in `value` and what it holds down to
// six levels below depth 0 (members error, returnInfo, message, msg, returnMsg, code, returnCode
// first, then all members in ascending key order; list elements in order), or "".
std::string AccessTokenErrorMessage(const nlohmann::json& value, int depth = 0);

}  // namespace vellora::config
