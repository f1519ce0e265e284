/*
 * Supplies the non-template steps of a token renewal: RunWithTokenRenewal calls the text search,
 * the environment check and the cache drop, while RefreshRejectedToken is there for a family's
 * renew hook.
 */
#include "config/renewal.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/env.h"
#include "base/unicode.h"
#include "config/cache.h"
#include "config/credentials.h"

namespace vellora::config {

std::string RejectionInFailure(std::string_view text) {
  // Wrapped as a JSON string, not parsed: JSON inside the text is matched as plain characters.
  return AccessTokenErrorMessage(nlohmann::json(std::string(text)));
}

bool TokenFromEnvironment(std::string_view name) {
  return !name.empty() && !base::TrimSpace(base::Getenv(name)).empty();
}

Config RefreshRejectedToken(const std::string& project, std::string_view who, const std::string& rejection) {
  try {
    return RefreshAccessToken(project);
  } catch (const Error& e) {
    // Built inside the handler, since std::current_exception gives the cause only while it is
    // being handled.
    throw Error(
        fmt::format("Vellora accessToken was rejected by {} ({}), and refresh through /api/cauth/token "
                    "failed: {}",
                    who, rejection, e.what()),
        std::current_exception());
  }
}

void DropCacheEntryQuietly(const std::string& project) {
  try {
    ClearCacheEntry(project);
  } catch (const Error&) {
    // The rejection is what the user must see; an entry that stays is renewed next time.
  }
}

}  // namespace vellora::config
