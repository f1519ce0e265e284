// The one accessor for environment variables, so that tests can set them with a guard
// (tests/support/env_guard.h) and no code reads the process environment behind its back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::base {

// The value of `name`, or nullopt when it is not set (an empty value is set).
std::optional<std::string> LookupEnv(std::string_view name);

// The value of `name`, or "" when it is not set.
std::string Getenv(std::string_view name);

// Sets or (with nullopt) unsets `name` in the process environment. For tests and for building
// child environments only.
void SetEnv(std::string_view name, const std::optional<std::string>& value);

}  // namespace vellora::base
