// Placing a published page component on a custom page (bind) and finding which custom pages
// already show a component (the reference hints that follow every publish). Both reuse the custom
// page requests, document rules and views.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "base/files.h"

namespace vellora::pages {

// The options after bind's third word. Only separate values are read; an option that is the last
// word is ignored, and so is every other word.
struct ComponentBindOptions {
  bool embeddedSet = false;
  bool embeddedArg = false;     // "--embedded <v>": true for "true" in any letter case or "1"
  std::string workspaceUrlArg;  // "--workspace-url <v>", as typed
  bool dryRunFlag = false;      // "--dry-run"
};
ComponentBindOptions ParsePageComponentBindOptions(const std::vector<std::string>& args);

// bind pagecomponent <projectPath> <pageApi> <componentIdOrName> [--embedded true|false]
// [--workspace-url <url>] [--dry-run]: rebinds the layout entry naming the component (else the
// first entry, or a new one on an empty layout), replaces compList by the component alone,
// validates the page and either prints the proposal (dry run, nothing sent) or saves the page and
// prints {current, pageApi, previous, response, status "updated"}. Throws the usage text, the
// look-up failures, "target pagecomponent id is required", "target pagecomponent compUniName is
// required", the validation failures and the save's failures ("Bind PageComponent Failed: ...")
// before anything is printed.
void PageComponentBind(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

// One hint per layout entry of every listed custom page that shows `component_name` (every entry
// when it is empty), with status "same_component_latest_version", "stale_component_reference" or
// "referenced_component_unknown" (no published id); a single "not_referenced" hint when none
// does. Throws the configuration's error, "Check CustomPage References Failed: ..." or the first
// failing page detail.
std::vector<nlohmann::json> PageComponentCustomPageReferenceHints(const base::TypedPath& project,
                                                                  const std::string& component_name,
                                                                  const std::string& published_id);

}  // namespace vellora::pages
