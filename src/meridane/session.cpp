/*
 * Obtains sessions with the help of the project's credential cache. AcquireSession tries the
 * cached binding against the main application and falls back to AcquireActionSession, which logs
 * in and stores the result.
 */
#include <array>
#include <string_view>

#include "base/error.h"
#include "config/cache.h"
#include "meridane/client.h"

namespace vellora::meridane {
namespace {

// The members of a login's userInfo that the cache keeps.
constexpr std::array<std::string_view, 10> kCachedUserInfo = {
    "userId", "userid", "orgId", "orgid", "profileId", "profileid", "roleId", "roleid", "language", "dbType"};

// Absent keys are skipped rather than stored as null, and user information that is no object gives
// an empty object.
nlohmann::json CachedSubset(const nlohmann::json& user_info) {
  nlohmann::json subset = nlohmann::json::object();
  if (!user_info.is_object()) return subset;
  for (std::string_view key : kCachedUserInfo) {
    auto it = user_info.find(key);
    if (it != user_info.end()) subset[std::string(key)] = *it;
  }
  return subset;
}

}  // namespace

Session Client::AcquireActionSession(const std::string& project_path, const config::Config& settings) const {
  Session session = Login(settings.settings().username.value, settings.settings().password.value,
                          settings.settings().language.value);
  // A failed save fails the whole call, although the login itself succeeded.
  try {
    config::SaveMeridaneSession(project_path, session.binding, session.token,
                                CachedSubset(session.user_info));
  } catch (const Error&) {
    RethrowWrapped("meridane session cache failed: ");
  }
  // The caller gets the full user information here, while a later cached session carries only the
  // stored subset.
  return session;
}

Session Client::AcquireSession(const std::string& project_path, const config::Config& settings) const {
  config::MeridaneSession cached = config::LoadMeridaneSession(project_path);
  if (cached.found) {
    // Stays false when IsValid throws, so a network failure also leads to the login below.
    bool valid = false;
    try {
      valid = IsValid(cached.binding);
    } catch (const Error&) {
      // A binding that cannot be checked is replaced like one that is no longer accepted.
    }
    if (valid) return Session{cached.binding, cached.token, cached.user_info, ""};
    try {
      config::ClearCacheEntry(project_path);
    } catch (const Error&) {
      // The new login's entry replaces it anyway.
    }
  }
  return AcquireActionSession(project_path, settings);
}

}  // namespace vellora::meridane
