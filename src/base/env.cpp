/*
 * Wraps the C environment calls with std::string copies. LookupEnv keeps an unset variable apart
 * from an empty one, Getenv merges the two, and SetEnv with nullopt removes the variable.
 */
#include "base/env.h"

#include <cstdlib>

namespace vellora::base {

std::optional<std::string> LookupEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string Getenv(std::string_view name) { return LookupEnv(name).value_or(""); }

void SetEnv(std::string_view name, const std::optional<std::string>& value) {
  std::string n(name);
  if (value) {
    ::setenv(n.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(n.c_str());
  }
}

}  // namespace vellora::base
