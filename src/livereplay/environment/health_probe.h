// The MetadataService health probe of the environment audit: one unauthenticated GET of
// <base>/actuator/health. It sends no token, cookie or other credential (none on a redirect
// either), follows redirects, verifies certificates, reads none of the answer's body and never
// fails: every outcome is a status.
#pragma once

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::livereplay::environment {

// The whole-request limit of the probe, redirects included.
inline constexpr std::chrono::milliseconds kHealthProbeLimit{2000};

// JSON (ToJSON), in this order: url, reachable, status, httpCode (left out when 0), error (left
// out when empty).
struct EndpointCheck {
  std::string url;  // the base address, redacted
  bool reachable = false;
  // "not_configured", "invalid_url", "unreachable", "http_error", "reachable" or
  // "reachable_auth_required"
  std::string status = "not_configured";
  int httpCode = 0;
  std::string error;  // redacted like the address
};

nlohmann::ordered_json ToJSON(const EndpointCheck& check);

// Probes `BaseURL` (redacted first; trailing "/" dropped): a blank one is "not_configured"; an
// address no request can be built for is "invalid_url"; a failed exchange (refused, timed out,
// not resolved, certificate rejected, not http or https) is "unreachable"; 200-499 are reachable
// ("reachable_auth_required" for 401 and 403); any other status is "http_error". `limit` is
// lowered by tests only.
EndpointCheck EndpointHealth(std::string_view base_url, std::chrono::milliseconds limit = kHealthProbeLimit);

}  // namespace vellora::livereplay::environment
