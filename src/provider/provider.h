// Provider selection: which execution provider serves a project's metadata work, "vador"
// (MetadataService: server-side plans, applies and rollbacks) or "uiapi" (the setup service's UI
// API: direct writes, no server rollback), and the refusal of commands the decision rules out.
//
// The decision depends on the distribution settings (cli/distribution.h), the environment
// variables VELLORA_EXECUTION_MODE and VELLORA_METADATA_SERVICE_URL, and the project's active
// environment in vellora-cli.config.json.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vellora::provider {

// The provider decision. The provider doctor writes it as JSON with the keys named below, in
// this order.
struct Selection {
  std::string package_name;    // packageName: the distribution's package name
  std::string platform_mode;   // platformMode: "solvane" or "meridane"
  std::string requested_mode;  // requestedMode
  std::string selected_mode;   // selectedMode: "vador" or "uiapi"
  std::string strict_mode;     // strictMode (omitted when empty): the strict mode as built
  std::string reason;          // reason: "strict_distribution", "explicit_execution_mode", ...
  std::string endpoint;        // metadataServiceEndpoint (omitted when empty), no trailing "/"
  std::string safety_level;    // safetyLevel
  // compatibility (omitted when absent): the compatibility report of the provider doctor.
  std::shared_ptr<const nlohmann::ordered_json> compatibility;
};

// The decision for the project at `project_path` (used as given; "" is the current directory).
// Reads the project's platform mode and active environment, VELLORA_EXECUTION_MODE and
// VELLORA_METADATA_SERVICE_URL; in a build without a strict mode, "auto" with an endpoint costs
// one capability probe (at most 3 s) and never falls back to uiapi when it fails.
// Throws vellora::Error when the configuration is invalid, an endpoint is not an http(s) URL, a
// mode is not allowed or unknown, vador lacks an endpoint, or the probe fails.
// A relative `project_path` is read against `cwd` (the process's folder when empty); messages
// name it as given.
Selection Resolve(const std::string& project_path, const std::string& cwd = "");

// The project whose configuration a route reads when the command may name one in `word`: `word`
// as typed when it names an existing folder (a relative one is looked for in `cwd`), else `cwd`.
// A word such as an object name or a scan word is thus never taken for a missing project.
std::string ConfigProject(const std::string& word, const std::string& cwd);

// Resolve for a low-code shortcut: the project is ConfigProject of the first of `args` (the words
// after the verb and the object word), trimmed, unless there is none, it is blank or it looks like
// JSON; then `cwd`.
Selection ResolveForArgs(const std::vector<std::string>& args, const std::string& cwd);

// Throws unless the selected provider for the project is "vador".
void RequireVADOR(const std::string& project_path, const std::string& cwd = "");

// Throws when the Domain `domain_name` is unknown, unavailable in this build's package kind, or
// served only through MetadataService while the selected provider is not "vador".
void RequireDomain(const std::string& project_path, const std::string& domain_name);

// `doctor provider`: writes the decision with its compatibility report as one line of compact
// JSON ("<", ">", "&" escaped) and a line end. Throws (having written nothing) when the decision
// fails; the compatibility report itself never fails.
void WriteDoctor(const std::string& project_path, std::ostream& out);

// True when `text`, trimmed, begins with "{", "[" or "@", or contains "%7B" or "%7b".
bool LooksLikeJSONArg(std::string_view text);

}  // namespace vellora::provider
