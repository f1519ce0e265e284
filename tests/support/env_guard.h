// Sets and unsets environment variables for a scope; the destructor puts back every value
// the guard changed (in reverse order), including variables that were unset before.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellora::test {

class EnvGuard {
 public:
  EnvGuard() = default;
  // Applies each (name, value) in order; a nullopt value unsets the name.
  EnvGuard(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void Change(const std::string& name, const std::optional<std::string>& value);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;  // earliest value per change
};

// For a test whose services are a fake server: unsets the variables that would send a command
// elsewhere (a MetadataService address, a proxy), hand it a credential or choose its mode.
inline EnvGuard ServiceVariablesUnset() {
  return EnvGuard{{"VELLORA_ACCESS_TOKEN", std::nullopt},
                  {"VELLORA_EXECUTION_MODE", std::nullopt},
                  {"VELLORA_METADATA_SERVICE_URL", std::nullopt},
                  {"VELLORA_METADATA_SERVICE_ACCESS_TOKEN", std::nullopt},
                  {"http_proxy", std::nullopt},
                  {"HTTP_PROXY", std::nullopt}};
}

}  // namespace vellora::test
