/*
 * Decides whether vador or uiapi serves a project and turns that decision into a report or a
 * refusal. Resolve is the centre: it gathers the requested mode and endpoint from environment
 * variables, project configuration and distribution default, applies the distribution's strict
 * mode, and probes the service only when "auto" meets an endpoint. RequireVADOR, RequireDomain and
 * WriteDoctor each call Resolve afresh and pass its errors on; no decision is kept between calls,
 * so each call may cost a probe.
 */
#include "provider/provider.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/env.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "base/url.h"
#include "cli/distribution.h"
#include "compatibility/compatibility.h"
#include "compatibility/probe.h"
#include "config/config.h"
#include "domaincatalog/domaincatalog.h"
#include "jsonx/member.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"

namespace vellora::provider {
namespace {

using jsonx::Member;

constexpr std::string_view kVadorSafety = "native_plan_apply_rollback";
constexpr std::string_view kUiapiSafety = "direct_uiapi_no_server_rollback";

// Execution modes and addresses are read from JSON texts only, trimmed; a blank one passes.
constexpr jsonx::TextRule kConfiguredText{.nilIsEmpty = false, .textsOnly = true};

// An http or https URL with a host, by the shared URL parser's rules (a port that is not made of
// digits or a bad "%" escape anywhere makes it invalid). The host is the authority as the parser
// reads it, so "http://:8087" has the host ":8087".
void ValidateEndpoint(const std::string& url) {
  std::string text = base::TrimSpace(url);
  bool valid = false;
  try {
    base::URL parsed = base::ParseURL(text);
    // An address that parses can still fail here, such as one with the scheme ftp or one without a
    // host.
    valid = !parsed.host.empty() && (parsed.scheme == "http" || parsed.scheme == "https");
  } catch (const Error&) {
    // An address that does not parse is invalid: the message below says so.
  }
  // The address may carry a name and password before "@": the message shows it without them.
  if (!valid)
    throw Error(fmt::format("invalid MetadataService URL {}", base::Quote(base::RedactEndpoint(text))));
}

std::string CheckedEndpoint(const std::string& url) {
  ValidateEndpoint(url);
  return base::TrimTrailingSlashes(base::TrimSpace(url));
}

[[noreturn]] void MissingEndpointError(const std::string& project_path) {
  throw Error(fmt::format(
      "MetadataService/VADOR URL is required for executionMode=vador; add metadataService.url to {} or set "
      "VELLORA_METADATA_SERVICE_URL",
      base::JoinPaths(project_path, config::kConfigFile)));
}

struct ModeAndEndpoint {
  std::string requested_mode;
  std::string endpoint;  // "" when none is configured
};

// The mode comes from the environment variable, else from the project's active environment, else
// from the distribution default. An early return keeps the mode found so far, so an unreadable
// configuration or an unknown active environment is no error here. An invalid address is one,
// because CheckedEndpoint throws.
ModeAndEndpoint RequestedModeAndEndpoint(const std::string& project_path) {
  ModeAndEndpoint result;
  std::string env_mode = base::ToLower(base::TrimSpace(base::Getenv("VELLORA_EXECUTION_MODE")));
  result.requested_mode = env_mode;
  if (result.requested_mode.empty()) {
    // The default is trimmed but not lower-cased, and Resolve compares modes exactly, so a
    // distribution has to spell it in lower case.
    result.requested_mode = base::TrimSpace(cli::CurrentDistribution().default_execution_mode);
  }
  // An address from the environment stands for the whole configuration: its mode does not count.
  std::string env_url = base::TrimSpace(base::Getenv("VELLORA_METADATA_SERVICE_URL"));
  if (!env_url.empty()) {
    result.endpoint = CheckedEndpoint(env_url);
    // Returning here skips the project file altogether. With a default of "auto" and a project
    // that says "uiapi", setting only the address variable requests "auto", and Resolve then
    // probes that address.
    return result;
  }

  nlohmann::json root;
  try {
    root = config::Root(project_path);
  } catch (const Error&) {
    return result;  // no readable configuration: no endpoint
  }
  const nlohmann::json& use = Member(root, "use");
  if (!use.is_string()) return result;
  const nlohmann::json& env = Member(root, use.get_ref<const std::string&>());
  if (!env.is_object()) return result;

  std::string configured_mode = jsonx::FirstTextOf(env, {"executionMode", "execution_mode"}, kConfiguredText);
  if (!configured_mode.empty() && env_mode.empty()) result.requested_mode = base::ToLower(configured_mode);

  std::string endpoint =
      jsonx::FirstTextOf(env, {"metadataServiceUrl", "metadata_service_url"}, kConfiguredText);
  // The nested metadataService.url is tried last, so a flat key with a value overrides it.
  if (endpoint.empty()) endpoint = jsonx::TextOf(Member(env, "metadataService"), "url", kConfiguredText);
  if (!endpoint.empty()) result.endpoint = CheckedEndpoint(endpoint);
  return result;
}

// One GET of the capabilities, no headers and no body; the answer's body is not read on.
void ProbeMetadataService(const std::string& endpoint) {
  httpclient::Request request;
  request.url = base::TrimTrailingSlashes(endpoint) + "/metadata/v1/capabilities";
  request.max_body_bytes = 1;  // only the status matters
  httpclient::Response response = compatibility::ProbeTransport().Do(request);
  // Any status outside 200 to 299 is a failure: a running service that answers 401 or 404 also
  // makes Resolve refuse auto mode.
  if (response.status < 200 || response.status > 299) {
    throw Error(fmt::format("capability probe returned HTTP {}", response.status));
  }
}

nlohmann::ordered_json ToJSON(const Selection& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["packageName"] = s.package_name;
  out["platformMode"] = s.platform_mode;
  out["requestedMode"] = s.requested_mode;
  out["selectedMode"] = s.selected_mode;
  if (!s.strict_mode.empty()) out["strictMode"] = s.strict_mode;
  out["reason"] = s.reason;
  if (!s.endpoint.empty()) out["metadataServiceEndpoint"] = s.endpoint;
  out["safetyLevel"] = s.safety_level;
  if (s.compatibility) out["compatibility"] = *s.compatibility;
  return out;
}

}  // namespace

// A strict distribution is handled before the requested mode is looked at on its own. After that
// only "auto" can touch the network, and each path either throws or sets both selected_mode and
// reason, on which the safety level at the end relies.
Selection Resolve(const std::string& project_path, const std::string& cwd) {
  const cli::Distribution& dist = cli::CurrentDistribution();
  // Read where the words were typed; messages name the project as typed.
  const std::string folder = base::PathFromCwd(project_path, cwd);
  std::string platform_mode = config::ProjectPlatformMode(folder);
  ModeAndEndpoint mode = RequestedModeAndEndpoint(folder);

  Selection s;
  s.package_name = dist.package_name;
  s.platform_mode = platform_mode;
  s.requested_mode = mode.requested_mode;
  s.strict_mode = dist.strict_execution_mode;
  s.endpoint = mode.endpoint;

  std::string strict = base::TrimSpace(dist.strict_execution_mode);
  if (!strict.empty()) {
    // A strict vador build accepts "auto" and "vador" and refuses "uiapi"; an empty or unknown
    // mode is refused here too.
    if (s.requested_mode != "auto" && s.requested_mode != strict) {
      throw Error(fmt::format("{} is a strict {} distribution; executionMode={} is not allowed",
                              s.package_name, strict, s.requested_mode));
    }
    s.selected_mode = strict;
    s.reason = "strict_distribution";
    // Strict and explicit vador require an endpoint but do not probe it, so an unreachable service
    // shows up only when it is used.
    if (strict == "vador" && s.endpoint.empty()) MissingEndpointError(project_path);
  } else if (s.requested_mode == "auto") {
    if (!s.endpoint.empty()) {
      // Catches std::exception rather than only Error, so that other standard exceptions from the
      // transport get the same explanation. Choosing uiapi here instead would swap planned,
      // reversible changes for direct writes without the user noticing.
      try {
        ProbeMetadataService(s.endpoint);
      } catch (const std::exception&) {
        RethrowWrapped(
            "MetadataService is configured for auto mode but cannot be used; refusing silent UIAPI "
            "fallback: ");
      }
      s.selected_mode = "vador";
      s.reason = "metadata_service_capability_probe_passed";
    } else {
      s.selected_mode = "uiapi";
      s.reason = "metadata_service_not_configured";
    }
  } else if (s.requested_mode == "vador") {
    if (s.endpoint.empty()) MissingEndpointError(project_path);
    s.selected_mode = "vador";
    s.reason = "explicit_execution_mode";
  } else if (s.requested_mode == "uiapi") {
    // The endpoint stays in the selection if one is configured, so a report can name a service
    // that this mode does not use.
    s.selected_mode = "uiapi";
    s.reason = "explicit_execution_mode";
  } else {
    throw Error(fmt::format("unsupported executionMode {}; use auto, vador, or uiapi",
                            base::Quote(s.requested_mode)));
  }
  s.safety_level = std::string(s.selected_mode == "vador" ? kVadorSafety : kUiapiSafety);
  return s;
}

std::string ConfigProject(const std::string& word, const std::string& cwd) {
  if (word.empty()) return cwd;
  // An object name such as "Account" selects cwd unless a folder of that name exists there. The
  // word is returned as typed, not as the absolute path used for the test.
  return base::IsDirectory(cwd.empty() ? word : base::AbsPath(word, cwd)) ? word : cwd;
}

Selection ResolveForArgs(const std::vector<std::string>& args, const std::string& cwd) {
  std::string project = args.empty() ? "" : base::TrimSpace(args[0]);
  if (project.empty() || LooksLikeJSONArg(project)) return Resolve(cwd);
  return Resolve(ConfigProject(project, cwd));
}

// Runs the whole decision, so in auto mode this costs a probe, and a configuration or probe error
// surfaces before the message below.
void RequireVADOR(const std::string& project_path, const std::string& cwd) {
  Selection s = Resolve(project_path, cwd);
  if (s.selected_mode != "vador") {
    throw Error(
        fmt::format("MetadataService command is unavailable with selected provider {}; set "
                    "executionMode=vador only when a "
                    "compatible MetadataService is configured",
                    s.selected_mode));
  }
}

// Checks run from cheap to costly: the catalog and the package kind settle the first two refusals
// without reading the project.
void RequireDomain(const std::string& project_path, const std::string& domain_name) {
  std::optional<domaincatalog::Domain> domain = domaincatalog::Find(domain_name);
  if (!domain) throw Error(fmt::format("unknown Domain {}; run vellora domains", base::Quote(domain_name)));
  if (domaincatalog::AvailabilityFor(domaincatalog::PackageKind(), *domain) == "unavailable") {
    throw Error(fmt::format(
        "{} is unavailable in {}: this {} Domain requires executionMode=vador and MetadataService >= {}",
        domain->name, cli::CurrentDistribution().package_name, domain->category,
        domain->minimum_backend_version));
  }
  // Domains with another transport stop here, so they work without a valid project configuration
  // and never trigger a probe.
  if (domain->transport != "vador") return;
  Selection s = Resolve(project_path);
  if (s.selected_mode != "vador") {
    throw Error(fmt::format("{} requires executionMode=vador; selected provider is {}", domain->name,
                            s.selected_mode));
  }
}

void WriteDoctor(const std::string& project_path, std::ostream& out) {
  Selection s = Resolve(project_path);
  // Resolve leaves this pointer null, and ToJSON then omits the key; only the doctor fills it in.
  // The checks run after the decision, so a failed decision skips them.
  s.compatibility = std::make_shared<const nlohmann::ordered_json>(
      compatibility::ToJSON(compatibility::CheckAll(project_path)));
  jsonx::Print(out, ToJSON(s), jsonx::kLine);
}

bool LooksLikeJSONArg(std::string_view text) {
  std::string trimmed = base::TrimSpace(text);
  if (trimmed.starts_with('{') || trimmed.starts_with('[') || trimmed.starts_with('@')) return true;
  // "%7B" is a percent-encoded "{", and its hex digit may be in either case. It is searched for
  // anywhere in the text, not only at the start.
  return trimmed.find("%7B") != std::string::npos || trimmed.find("%7b") != std::string::npos;
}

}  // namespace vellora::provider
