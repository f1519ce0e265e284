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
std::string Base64Decode(std::string_view text);
std::string Base64URLDecode(std::string_view text);
std::string Base64Encode(std::string_view data);
std::string Base64URLEncode(std::string_view data);
std::string Sha256Hex(std::string_view data);

}  // namespace vellora::config::pending
