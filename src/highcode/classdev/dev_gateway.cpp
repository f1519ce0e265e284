// The class publish gateway of a resolved configuration.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/env.h"
#include "base/error.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/url.h"
#include "highcode/classdev/workflow.h"
#include "jsonx/text.h"

namespace vellora::highcode {
namespace {

// How a base address's path is completed to the gateway's setup path: the first row whose
// suffix ends the path; `replace` characters at its end give way to `append`.
struct PathCompletion {
  std::string_view suffix;
  size_t replace;
  std::string_view append;
};

constexpr PathCompletion kPathCompletions[] = {
    {"/vldomaingateway/setup", 0, ""}, {"/setup", 0, ""},        {"/vldomaingateway/apisvc", 7, "/setup"},
    {"/vldomaingateway", 0, "/setup"}, {"/apisvc", 7, "/setup"},
};

std::string CompletedGatewayPath(std::string path) {
  while (path.ends_with('/')) path.pop_back();
  if (path.empty()) return "/vldomaingateway/setup";
  for (const PathCompletion& row : kPathCompletions) {
    if (path.ends_with(row.suffix))
      return path.substr(0, path.size() - row.replace) + std::string(row.append);
  }
  return path + "/vldomaingateway/setup";
}

}  // namespace

std::string ValidateClassPublishURL(std::string_view text) {
  const std::string trimmed = base::TrimTrailingSlashes(base::TrimSpace(text));
  try {
    base::URL url = base::ParseURL(trimmed);
    if ((url.scheme == "http" || url.scheme == "https") && !url.host.empty()) {
      return base::TrimTrailingSlashes(url.String());
    }
  } catch (const Error&) {
    // Reported below in the same words as a URL of another kind.
  }
  throw Error(fmt::format("invalid Vellora class publish gateway URL: {}", base::RedactUserInfo(text)));
}

std::string ClassPublishBaseURL(const config::Config& cfg) {
  if (std::string text =
          jsonx::FirstText({base::Getenv("VELLORA_CLASS_PUBLISH_URL"), cfg.settings().class_publish_url.value,
                            cfg.settings().setup_svc.value});
      !text.empty()) {
    return ValidateClassPublishURL(text);
  }
  for (const config::Text* setting : {&cfg.settings().base_url, &cfg.settings().api_svc}) {
    std::string text = setting->Trimmed();
    if (text.empty()) continue;
    base::URL url;
    try {
      url = base::ParseURL(text);
    } catch (const Error&) {
      continue;
    }
    if (url.scheme.empty() || url.host.empty()) continue;
    url.path = CompletedGatewayPath(url.path);
    url.raw_path.clear();
    url.raw_query.clear();
    url.force_query = false;
    url.fragment.clear();
    url.raw_fragment.clear();
    return ValidateClassPublishURL(url.String());
  }
  throw Error(
      "target Vellora class publish gateway is missing; configure VelloraDev/baseUrl or classPublishUrl");
}

}  // namespace vellora::highcode
