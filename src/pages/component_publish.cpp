#include "pages/component_publish.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <exception>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
#include "modules/request.h"
#include "pages/component_bind.h"
#include "pages/component_files.h"
#include "pages/component_query.h"
#include "pages/component_vue.h"

namespace vellora::pages {
namespace {

using jsonx::Member;
using nlohmann::json;

constexpr std::string_view kPublishUsage = "vellora publish pagecomponent <name> [projectPath]";
constexpr std::string_view kPackageUsage = "vellora package pagecomponent <name> [projectPath] --dry-run";

std::string argWord(const std::vector<std::string>& args, size_t i) { return i < args.size() ? args[i] : ""; }

// The trimmed folder name of the first argument; refused before anything is read when it is
// missing, blank or not one plain segment (it is joined into paths that publish writes under).
std::string folderArgument(const std::vector<std::string>& args, std::string_view usage) {
  const std::string folder = base::TrimSpace(argWord(args, 0));
  if (folder.empty()) throw Error(std::string(usage));
  requirePlainPageComponentName(folder);
  return folder;
}

json readComponentConfig(const std::string& project, const std::string& folder) {
  try {
    return jsonx::ReadObjectFile(pageComponentPath(project, folder, "config.json"));
  } catch (const std::exception& e) {
    throw Error(fmt::format("cannot read pagecomponent config: {}", e.what()), std::current_exception());
  }
}

json readVueData(const std::string& source) {
  try {
    json data = parsePageComponentVueData(source);
    if (data.is_object()) return data;
  } catch (const std::exception&) {
    // A data() that cannot be read still publishes: componentInfo alone stands in for it.
  }
  json data = json::object();
  std::optional<json> info = parsePageComponentInfo(source);
  if (info && info->is_object() && !info->empty()) data["componentInfo"] = *info;
  return data;
}

// Compact JSON text of a map member; "{}" for what cannot be encoded.
std::string encodedOrEmpty(const json& value) {
  try {
    return jsonx::Marshal(value);
  } catch (const std::exception&) {
    return "{}";
  }
}

json filesObject(const pageComponentFiles& files) {
  json object = json::object();
  for (const auto& [path, text] : files) object[path] = text;
  return object;
}

}  // namespace

ComponentPublishData readPageComponentPublishData(const std::string& project, const std::string& folder,
                                                  const json& component_config, const json& environment) {
  const std::string main_file = pageComponentPath(project, folder, folder + ".vue");
  const std::string source = base::ReadFile(main_file);
  ComponentPublishData data;
  data.folder = folder;
  data.vue_data = readVueData(source);
  fillPageComponentDefaults(data.vue_data);

  pageComponentFiles walked;
  std::set<std::string> visited;
  collectPageComponentDependency(main_file, project, visited, walked);
  data.files = safePageComponentDependencies(project, folder, walked);

  const json& info_member = Member(data.vue_data, "componentInfo");
  const json info = info_member.is_object() ? info_member : json();
  auto pick = [&](std::string_view key) {
    return modules::firstAny({Member(info, key), Member(component_config, key)});
  };
  data.element = modules::firstAnyString(
      {Member(info, "component"), Member(component_config, "component"), json("component-" + folder)});
  data.label =
      modules::firstAnyString({Member(info, "compName"), Member(component_config, "compName"), json(folder)});
  data.description = pick("compDesc");
  data.biz_type = pick("bizType");
  data.category = pick("category");
  data.load_model = modules::firstAny({pick("loadModel"), json("lazy")});
  data.ownership =
      modules::firstAny({pick("belongOrgFlag"), Member(environment, "belongOrgFlag"), json("custom")});
  return data;
}

std::string pageComponentAccessToken(const config::Config& cfg) {
  std::string token = config::stringValue(cfg, "pluginToken");
  return token.empty() ? config::stringValue(cfg, "accessToken") : token;
}

std::string returnedPageComponentID(const json& answer) {
  const json& data = Member(answer, "data");
  if (data.is_object()) return modules::anyString(Member(data, "id"));
  if (data.is_string() || data.is_number()) return modules::anyString(data);
  return "";
}

json pageComponentPublishBody(const ComponentPublishData& data, const std::string& stored_id,
                              std::string bundle_text, const json& environment) {
  const std::string files = encodedOrEmpty(filesObject(data.files));
  return {{"id", stored_id},
          {"compLabel", data.label},
          {"compUniName", data.element},
          {"compContentJs", std::move(bundle_text)},
          {"compContentVue", files},
          {"vueData", encodedOrEmpty(data.vue_data)},
          {"bizType", data.biz_type},
          {"compDesc", data.description},
          {"category", data.category},
          {"loadModel", modules::firstAny({data.load_model, json("lazy")})},
          {"belongOrgFlag",
           modules::firstAny({data.ownership, Member(environment, "belongOrgFlag"), json("custom")})},
          {"dependencies", files}};
}

void pageComponentPublish(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                          const std::string& cwd) {
  const std::string folder = folderArgument(args, kPublishUsage);
  const std::string project = pageComponentProjectFrom(argWord(args, 1), true, base::AbsPath(cwd, cwd)).real;
  const config::Config cfg = config::Load(project);
  json component_config = readComponentConfig(project, folder);
  const ComponentPublishData data = readPageComponentPublishData(project, folder, component_config, cfg);
  const ComponentBundle bundle =
      pageComponentPrebuiltBundlePath(project, folder, component_config, cfg, data.element);
  if (bundle.path.empty()) {
    throw Error(fmt::format(
        "pagecomponent publish requires a prebuilt UMD bundle; checked {}. Build the bundle outside the kiv "
        "skill runtime, or set bundlePath/prebuiltBundlePath in frontend/pagecomponents/{}/config.json. The "
        "kiv CLI does not invoke Node/npm",
        fmt::join(bundle.candidates, ", "), folder));
  }
  err << "Publishing prebuilt pagecomponent bundle: " << bundle.path << "\n";
  std::string bundle_text;
  try {
    bundle_text = base::ReadFile(bundle.path);
  } catch (const std::exception& e) {
    throw Error(fmt::format("cannot read prebuilt pagecomponent JS {}: {}", bundle.path, e.what()),
                std::current_exception());
  }
  if (pageComponentAccessToken(cfg).empty()) {
    throw Error("pagecomponent publish requires pluginToken or accessToken in config");
  }

  const std::string stored_id = pageComponentConfigID(project, component_config);
  json body = pageComponentPublishBody(data, stored_id, std::move(bundle_text), cfg);
  json answer = json::object();
  modules::postDevconsoleEnvelopeResponse(
      project, cfg, kPageComponentPublishPath, body,
      [](const config::Config& c) {
        return json{{"accessToken", pageComponentAccessToken(c)}};
      },
      answer);
  body = json();
  if (!pageComponentReturnCodeOK(answer)) throwPageComponentFailure("Publish PageComponent", answer);

  const std::string returned = returnedPageComponentID(answer);
  std::string write_failure;
  std::exception_ptr write_cause;
  if (stored_id.empty() && !returned.empty()) {
    setPageComponentConfigID(project, component_config, returned);
    try {
      jsonx::WriteObjectFileAtomic(pageComponentPath(project, folder, "config.json"), component_config);
    } catch (const std::exception& e) {
      write_failure = e.what();
      write_cause = std::current_exception();
    }
  }
  std::string reference_id = returned;
  if (reference_id.empty()) reference_id = pageComponentConfigID(project, component_config);
  try {
    json hints = json::array();
    for (json& hint : pageComponentCustomPageReferenceHints(project, data.element, reference_id)) {
      hints.push_back(std::move(hint));
    }
    answer["customPageReferences"] = std::move(hints);
  } catch (const std::exception& e) {
    answer["customPageReferenceCheckError"] = e.what();
  }
  modules::printJSON(out, answer);
  if (write_cause) {
    // The next publish would otherwise create a second component on the platform.
    throw Error("pagecomponent published but local config id could not be updated: " + write_failure,
                write_cause);
  }
}

void pageComponentPackage(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  const std::string folder = folderArgument(args, kPackageUsage);
  const std::string second = argWord(args, 1);
  const bool use_second = !base::TrimSpace(second).empty() && !second.starts_with("--");
  const std::string project = use_second ? base::AbsPath(second, cwd) : base::AbsPath(cwd, cwd);
  const json environment = json::object();
  const json component_config = readComponentConfig(project, folder);
  const ComponentPublishData data =
      readPageComponentPublishData(project, folder, component_config, environment);
  const ComponentBundle bundle =
      pageComponentPrebuiltBundlePath(project, folder, component_config, environment, data.element);

  const std::string dir = std::string(kPageComponentRoot) + "/" + folder;
  std::vector<std::string> files;
  for (const auto& entry : data.files) files.push_back(entry.first);
  files.push_back(dir + "/config.json");
  std::sort(files.begin(), files.end());

  modules::printJSON(
      out, json{{"mode", "pagecomponent-package-dry-run"},
                {"name", folder},
                {"component", data.element},
                {"projectPath", project},
                {"files", files},
                {"bundlePath", slashRelOrAbs(project, bundle.path)},
                {"checkedBundlePath", slashRelList(project, bundle.candidates)},
                {"safeDependencyPolicy",
                 {{"include", json::array({dir})},
                  {"exclude", {"vellora-cli.config.json", ".env", "token cache", ".quorl-local"}}}}});
}

}  // namespace vellora::pages
