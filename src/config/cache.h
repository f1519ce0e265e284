// The credential cache .vellora-cache.json in the project: resolved solvane environments keyed by
// their safetyMark (else secretKey), each recording in "issuedFor" the environment's name and
// address settings and serving no other; and meridane login sessions keyed by "meridane:" and a
// digest of environment, address and user. The file is owner-only (0600), rewritten whole
// through a temporary file, and never printed. An entry is fresh for one hour unless its token
// expires within 300 s.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace vellora::config {

inline constexpr const char* kCacheFile = ".vellora-cache.json";

// Removes the active environment's entry; deletes the file when it held no other entry, or
// entirely when the active environment has no cache name. A missing file is no error. Throws the
// failure to read the configuration (or its platformMode), to read the cache, or to write it.
void ClearCacheEntry(const std::string& project_dir);

struct MeridaneSession {
  std::string binding;
  std::string token;
  nlohmann::json user_info = nlohmann::json::object();
  int64_t saved_at = 0;  // milliseconds since the Unix epoch
  bool found = false;
};

// The cached login session of the active meridane environment; `found` is false when there is
// no fresh, well-formed one (nothing is removed). Never throws.
MeridaneSession LoadMeridaneSession(const std::string& project_dir);

// Stores a login session for the active meridane environment, stamped now. Throws "cannot save
// meridane session for a non-meridane active environment", "cannot cache an empty meridane
// binding", or the failure to read the configuration or write the cache.
void SaveMeridaneSession(const std::string& project_dir, const std::string& binding, const std::string& token,
                         const nlohmann::json& user_info);

}  // namespace vellora::config
