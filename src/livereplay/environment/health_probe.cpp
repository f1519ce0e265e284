/*
 * Classifies one address in stages: redact, trim, check the syntax, send the request, judge the
 * status code. A stage that fails sets its status and returns at once, leaving `reachable` false.
 */
#include "livereplay/environment/health_probe.h"

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/url.h"
#include "httpclient/transport.h"

namespace vellora::livereplay::environment {

nlohmann::ordered_json ToJSON(const EndpointCheck& check) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["url"] = check.url;
  out["reachable"] = check.reachable;
  out["status"] = check.status;
  if (check.httpCode != 0) out["httpCode"] = check.httpCode;
  if (!check.error.empty()) out["error"] = check.error;
  return out;
}

EndpointCheck EndpointHealth(std::string_view base_url, std::chrono::milliseconds limit) {
  EndpointCheck check;
  check.url = base::RedactEndpoint(base_url);
  std::string base = base::TrimTrailingSlashes(base::TrimSpace(check.url));
  // The status is still the default "not_configured" here.
  if (base.empty()) return check;

  httpclient::Request request;  // GET, no body, and no header of our own: nothing that identifies us
  request.url = base + "/actuator/health";
  try {
    // The parsed result is dropped; the call only separates "invalid_url" from "unreachable".
    base::ParseURL(request.url);
  } catch (const Error& e) {
    check.status = "invalid_url";
    check.error = base::RedactEndpointsInText(e.what());
    return check;
  }
  // The status line is all the probe needs; the body is left unread.
  request.max_body_bytes = 1;
  request.sink = [](int, std::string_view) {};

  httpclient::Options options;
  options.timeout = limit;
  options.cookies = false;
  options.follow_redirects = true;
  try {
    check.httpCode = httpclient::Transport(options).Do(request).status;
  } catch (const Error& e) {
    check.status = "unreachable";
    check.error = base::RedactEndpointsInText(e.what());
    return check;
  }
  // An error such as 404 still proves that a server answers, so it counts as reachable; 503 does
  // not.
  check.reachable = check.httpCode >= 200 && check.httpCode <= 499;
  if (!check.reachable) {
    check.status = "http_error";
  } else {
    check.status = check.httpCode == 401 || check.httpCode == 403 ? "reachable_auth_required" : "reachable";
  }
  return check;
}

}  // namespace vellora::livereplay::environment
