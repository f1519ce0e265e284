// Stand-ins for shared base helpers that are still on their way; replaced by base:: calls.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::config::pending {

std::string TrimSpace(std::string_view s);
std::string ToLower(std::string_view s);
std::string Quote(std::string_view s);
std::string FormatFloatV(double v);
std::string QueryEscape(std::string_view s);

}  // namespace vellora::config::pending
