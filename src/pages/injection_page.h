// "vellora verify injectionPage <projectPath> <pageApi> [options]": checks that a custom page
// mounts the expected page component (by id, by name and by version) and, given a runtime
// snapshot of the rendered page, that the component's element, iframe or content were seen.
// Read-only: one custom page detail request and at most two page component look-ups.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "cli/invocation.h"

namespace vellora::pages {

struct InjectionVerifyOptions {
  std::string expectedComponentArg;     // --expected-component, as typed
  std::string expectedComponentIDArg;   // --expected-component-id, as typed
  std::string expectedVersionArg;       // --expected-component-version or --expected-version, as typed
  std::string stalePolicy = "failure";  // --stale-policy: "warning" or "failure"
  nlohmann::json snapshot;              // --snapshot: an object, or null when not given
};

// Reads the options after the page argument. Every option takes the next argument as its value,
// whatever it is; a later one replaces an earlier one; other arguments are ignored. A snapshot is
// read like a payload argument (CustomPagePayload, relative files from `cwd`). Throws "<option>
// requires a value" (the option as typed), "--stale-policy requires warning or failure" (also for
// a value other than warning or failure after trimming and lower-casing), "--snapshot requires a
// JSON value or @file", or the snapshot's reading failure.
InjectionVerifyOptions ParseInjectionVerifyOptions(const std::vector<std::string>& args,
                                                   const std::string& cwd);

// The platform record of the page component `reference` names (ResolvePageComponentReference).
// Throws "pagecomponent is required" for a blank reference, or the failure of the look-up.
nlohmann::json ResolvePageComponentForVerify(const base::TypedPath& project, std::string_view reference);

// True when the snapshot object shows `version` (trimmed, not empty): equal to the trimmed text of
// componentVersion, expectedVersion, version, buildVersion or scriptVersion; inside the text of
// scriptUrl, script or bundleUrl; or inside the text of an object (every nested key and value) or
// element of scriptUrls, scripts or resources.
bool SnapshotContainsVersion(const nlohmann::json& snapshot, std::string_view version);

// Runs the check and prints the report as one compact JSON line, whatever its status. Throws,
// printing nothing: "unsupported injectionPage action: <verb>" for a verb other than verify, the
// usage text when the project path or page is missing, the option failures, and the failure of
// the custom page detail request.
void HandleInjectionPage(const cli::Invocation& inv);

}  // namespace vellora::pages
