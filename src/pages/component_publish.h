// Publishing a page component to the developer console (one insertCustomComp request that both
// creates and updates) and the package dry run that reads the same inputs without any request.
// The folder name must be one plain path segment: it is refused before any file is read.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "config/config.h"
#include "pages/component_deps.h"

namespace vellora::pages {

inline constexpr std::string_view kPageComponentPublishPath = "/custom/pc/1.0/post/insertCustomComp";

// What publish and package read from one component folder. "Usable" below is FirstAny's rule.
struct ComponentPublishData {
  std::string folder;          // the name argument, trimmed
  std::string element;         // componentInfo.component, config component, "component-<folder>"
  std::string label;           // componentInfo.compName, config compName, the folder name
  nlohmann::json description;  // componentInfo.compDesc, config compDesc; null when neither
  nlohmann::json biz_type;     // bizType, the same way
  nlohmann::json category;     // category, the same way
  nlohmann::json load_model;   // loadModel, the same way, else "lazy"
  nlohmann::json ownership;    // belongOrgFlag, the same way, then the environment's, else "custom"
  nlohmann::json vue_data;     // data() object (or componentInfo alone) with the editor defaults
  PageComponentFiles files;    // the component's own source files, walked from the main file
};

// Reads the main .vue file (its read error passes unchanged), its data() object (falling back to
// {"componentInfo": ...} when a non-empty componentInfo object is found, else {}), adds the
// defaults and walks the imported files. `project` is absolute; `environment` the resolved
// environment ({} when none is loaded).
ComponentPublishData ReadPageComponentPublishData(const std::string& project, const std::string& folder,
                                                  const nlohmann::json& component_config,
                                                  const nlohmann::json& environment);

// The publish token: the environment's pluginToken when not empty, else its accessToken ("" when
// both are empty).
std::string PageComponentAccessToken(const config::Config& cfg);

// The platform id a publish answer gives: the trimmed text of data.id when data is an object, the
// trimmed text of data when it is a text or a number, else "" (also for an object without a usable
// id, an array or a boolean: nothing that is not an id is ever stored as one).
std::string ReturnedPageComponentID(const nlohmann::json& answer);

// The insertCustomComp body: exactly twelve members; maps are sent as compact JSON texts ("{}"
// when they cannot be encoded).
nlohmann::json PageComponentPublishBody(const ComponentPublishData& data, const std::string& stored_id,
                                        std::string bundle_text, const nlohmann::json& environment);

// publish pagecomponent <name> [projectPath]: prints "Publishing prebuilt pagecomponent bundle:
// <path>" on `err`, posts the component, stores a first returned id in config.json (atomically,
// under the environment id key), adds customPageReferences (or customPageReferenceCheckError) to
// the answer and prints it on `out`. Throws, before any request: the usage text, a folder name
// that is not one plain segment, the configuration's error, "cannot read pagecomponent config:
// <cause>", the main file's read error, the missing-bundle message listing every path tried,
// "cannot read prebuilt pagecomponent JS <path>: <cause>", "pagecomponent publish requires
// pluginToken or accessToken in config"; after it: the request's error or "Publish PageComponent
// Failed: <reason>" (nothing written). A failed id write-back is thrown after the answer is
// printed: "pagecomponent published but local config id could not be updated: <cause>".
void PageComponentPublish(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                          const std::string& cwd);

// package pagecomponent <name> [projectPath] --dry-run: prints the package record; loads no
// configuration and never sends anything. A missing bundle gives an empty bundlePath.
void PageComponentPackage(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

}  // namespace vellora::pages
