#include "provider/provider.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/env.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "config/config.h"
#include "domaincatalog/domaincatalog.h"
#include "version/distribution.h"

namespace vellora::provider {
namespace {

constexpr std::string_view kConfigFile = "vellora-cli.config.json";
constexpr std::string_view kVadorSafety = "native_plan_apply_rollback";
constexpr std::string_view kUiapiSafety = "direct_uiapi_no_server_rollback";

std::string StripTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// validateEndpoint: an absolute http or https URL with a host.
void validateEndpoint(const std::string& url) {
  std::string text = base::TrimSpace(url);
  auto invalid = [&] { return Error(fmt::format("invalid MetadataService URL {}", base::Quote(text))); };
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == ' ') throw invalid();
  }
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) throw invalid();
  std::string scheme = base::ToLower(text.substr(0, colon));
  if (scheme != "http" && scheme != "https") throw invalid();
  std::string_view rest = std::string_view(text).substr(colon + 1);
  if (!rest.starts_with("//")) throw invalid();
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) throw invalid();
}

[[noreturn]] void missingEndpointError(const std::string& project_path) {
  throw Error(fmt::format(
      "MetadataService/VADOR URL is required for executionMode=vador; add metadataService.url to {} or set "
      "VELLORA_METADATA_SERVICE_URL",
      base::JoinPaths(project_path, kConfigFile)));
}

// The first value that is a JSON string and not blank, trimmed; "" when none.
std::string firstString(std::initializer_list<const nlohmann::json*> values) {
  for (const nlohmann::json* value : values) {
    if (value == nullptr || !value->is_string()) continue;
    std::string text = base::TrimSpace(value->get<std::string>());
    if (!text.empty()) return text;
  }
  return "";
}

const nlohmann::json* Member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

struct ModeAndEndpoint {
  std::string requested_mode;
  std::string endpoint;
};

ModeAndEndpoint requestedModeAndEndpoint(const std::string& project_path) {
  ModeAndEndpoint result;
  result.requested_mode = base::ToLower(base::TrimSpace(base::Getenv("VELLORA_EXECUTION_MODE")));
  if (result.requested_mode.empty()) {
    result.requested_mode = base::TrimSpace(version::CurrentDistribution().default_execution_mode);
  }
  std::string env_url = base::TrimSpace(base::Getenv("VELLORA_METADATA_SERVICE_URL"));
  if (!env_url.empty()) {
    validateEndpoint(env_url);
    result.endpoint = StripTrailingSlashes(env_url);
    return result;
  }
  // A configuration that cannot be read names no mode and no endpoint.
  nlohmann::json root;
  try {
    root = config::Root(project_path);
  } catch (const std::exception&) {
    return result;
  }
  const nlohmann::json* use = Member(root, "use");
  if (use == nullptr || !use->is_string()) return result;
  const nlohmann::json* env = Member(root, use->get<std::string>().c_str());
  if (env == nullptr || !env->is_object()) return result;
  std::string mode = firstString({Member(*env, "executionMode"), Member(*env, "execution_mode")});
  if (!mode.empty() && base::TrimSpace(base::Getenv("VELLORA_EXECUTION_MODE")).empty()) {
    result.requested_mode = base::ToLower(mode);
  }
  std::string url = firstString({Member(*env, "metadataServiceUrl"), Member(*env, "metadata_service_url")});
  const nlohmann::json* service = Member(*env, "metadataService");
  if (url.empty() && service != nullptr && service->is_object()) url = firstString({Member(*service, "url")});
  if (!url.empty()) {
    validateEndpoint(url);
    result.endpoint = StripTrailingSlashes(url);
  }
  return result;
}

}  // namespace

Selection Resolve(const std::string& project_path) {
  const version::Distribution& dist = version::CurrentDistribution();
  std::string platform_mode = config::ProjectPlatformMode(project_path);
  ModeAndEndpoint mode = requestedModeAndEndpoint(project_path);

  Selection s;
  s.package_name = dist.package_name;
  s.platform_mode = platform_mode;
  s.requested_mode = mode.requested_mode;
  s.strict_mode = dist.strict_execution_mode;
  s.endpoint = mode.endpoint;

  std::string strict = base::TrimSpace(dist.strict_execution_mode);
  if (!strict.empty()) {
    if (s.requested_mode != "auto" && s.requested_mode != strict) {
      throw Error(fmt::format("{} is a strict {} distribution; executionMode={} is not allowed",
                              s.package_name, strict, s.requested_mode));
    }
    s.selected_mode = strict;
    s.reason = "strict_distribution";
    if (strict == "vador" && s.endpoint.empty()) missingEndpointError(project_path);
  } else if (s.requested_mode == "auto") {
    if (!s.endpoint.empty()) {
      throw NotDecided("provider selection cannot probe MetadataService at " + s.endpoint + " yet");
    }
    s.selected_mode = "uiapi";
    s.reason = "metadata_service_not_configured";
  } else if (s.requested_mode == "vador") {
    if (s.endpoint.empty()) missingEndpointError(project_path);
    s.selected_mode = "vador";
    s.reason = "explicit_execution_mode";
  } else if (s.requested_mode == "uiapi") {
    s.selected_mode = "uiapi";
    s.reason = "explicit_execution_mode";
  } else {
    throw Error(fmt::format("unsupported executionMode {}; use auto, vador, or uiapi",
                            base::Quote(s.requested_mode)));
  }
  s.safety_level = std::string(s.selected_mode == "vador" ? kVadorSafety : kUiapiSafety);
  return s;
}

Selection ResolveForArgs(const std::vector<std::string>& args, const std::string& cwd) {
  std::string project = args.empty() ? "" : base::TrimSpace(args[0]);
  if (project.empty() || looksLikeJSONArg(project)) project = cwd;
  return Resolve(project);
}

void RequireVADOR(const std::string& project_path) {
  Selection s = Resolve(project_path);
  if (s.selected_mode != "vador") {
    throw Error(
        fmt::format("MetadataService command is unavailable with selected provider {}; set "
                    "executionMode=vador only when a "
                    "compatible MetadataService is configured",
                    s.selected_mode));
  }
}

void RequireDomain(const std::string& project_path, const std::string& domain_name) {
  std::optional<domaincatalog::Domain> domain = domaincatalog::Find(domain_name);
  if (!domain) throw Error(fmt::format("unknown Domain {}; run vellora domains", base::Quote(domain_name)));
  if (domaincatalog::AvailabilityFor(domaincatalog::PackageKind(), *domain) == "unavailable") {
    throw Error(fmt::format(
        "{} is unavailable in {}: this {} Domain requires executionMode=vador and MetadataService >= {}",
        domain->name, version::CurrentDistribution().package_name, domain->category,
        domain->minimum_backend_version));
  }
  if (domain->transport != "vador") return;
  Selection s = Resolve(project_path);
  if (s.selected_mode != "vador") {
    throw Error(fmt::format("{} requires executionMode=vador; selected provider is {}", domain->name,
                            s.selected_mode));
  }
}

void WriteDoctor(const std::string& project_path, std::ostream&) {
  Resolve(project_path);
  throw NotDecided("the provider doctor needs the compatibility report, which this build does not have yet");
}

bool looksLikeJSONArg(std::string_view text) {
  std::string trimmed = base::TrimSpace(text);
  if (trimmed.starts_with('{') || trimmed.starts_with('[') || trimmed.starts_with('@')) return true;
  return trimmed.find("%7B") != std::string::npos || trimmed.find("%7b") != std::string::npos;
}

}  // namespace vellora::provider
