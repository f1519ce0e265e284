/*
 * Changes environment variables through one private step that logs the earlier value, then replays
 * the log backwards on destruction.
 */
#include "support/env_guard.h"

#include "base/env.h"

namespace vellora::test {

EnvGuard::EnvGuard(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
  for (const auto& [name, value] : vars) Change(name, value);
}

EnvGuard::~EnvGuard() {
  // Newest first matters for a name changed twice: the intermediate value is put back, then
  // overwritten by the original.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) base::SetEnv(it->first, it->second);
}

void EnvGuard::Set(const std::string& name, const std::string& value) { Change(name, value); }

void EnvGuard::Unset(const std::string& name) { Change(name, std::nullopt); }

void EnvGuard::Change(const std::string& name, const std::optional<std::string>& value) {
  saved_.emplace_back(name, base::LookupEnv(name));
  base::SetEnv(name, value);
}

}  // namespace vellora::test
