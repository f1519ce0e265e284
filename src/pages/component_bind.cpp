#include "pages/component_bind.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "config/config.h"
#include "jsonx/member.h"
#include "modules/generic.h"
#include "modules/request.h"
#include "pages/component_query.h"
#include "pages/custom_page_payload.h"
#include "pages/custom_page_wire.h"

namespace vellora::pages {
namespace {

using jsonx::Member;
using nlohmann::json;

constexpr const char* kBindUsage =
    "vellora bind pagecomponent <projectPath> <pageApi> <componentIdOrName> [--embedded true|false] "
    "[--workspace-url <url>] [--dry-run]";

// The page members a bind carries over from the current page.
constexpr std::string_view kBindCopied[] = {
    "id", "pageLabel", "pageApi", "orgId", "renderVersion", "canvasStyleData", "isTemplate"};

std::string entryName(const json& entry) {
  return modules::firstAnyString(
      {Member(entry, "name"), Member(entry, "component"), Member(entry, "compUniName")});
}

json objectOrEmpty(const json& value) { return value.is_object() ? value : json::object(); }

void rebind(json& entry, const json& component, const std::string& id, const std::string& name,
            const ComponentBindOptions& options) {
  entry["name"] = name;
  entry["comId"] = id;
  if (options.embeddedSet) entry["embedded"] = options.embeddedArg;
  json prop = objectOrEmpty(Member(entry, "propObj"));
  if (!options.workspaceUrlArg.empty()) prop["workspaceUrl"] = options.workspaceUrlArg;
  entry["propObj"] = std::move(prop);
  json info = objectOrEmpty(Member(entry, "componentInfo"));
  json load_model =
      modules::firstAny({Member(component, "loadModel"), Member(info, "loadModel"), json("lazy")});
  info["id"] = id;
  info["component"] = name;
  info["loadModel"] = std::move(load_model);
  entry["componentInfo"] = std::move(info);
}

json bindPayload(const json& page, const std::string& page_arg, json entries, const std::string& id,
                 const std::string& name) {
  json payload = json::object();
  for (std::string_view key : kBindCopied) {
    const json& value = Member(page, key);
    if (!value.is_null()) payload[std::string(key)] = value;
  }
  payload["pageApi"] = modules::firstAny({Member(page, "pageApi"), json(page_arg)});
  payload["pageContent"] = std::move(entries);
  payload["compList"] = json::array({{{"id", id}, {"compUniName", name}}});
  return payload;
}

json referenceHint(const json& page, const std::string& listed_api, const json& ref,
                   const std::string& published_id) {
  const std::string current = modules::anyString(Member(ref, "comId"));
  const char* status = published_id.empty()      ? "referenced_component_unknown"
                       : current == published_id ? "same_component_latest_version"
                                                 : "stale_component_reference";
  const json& workspace = Member(ref, "workspaceUrl");
  return {{"componentName", modules::anyString(Member(ref, "name"))},
          {"currentComponentId", current},
          {"customPageId", modules::firstAny({Member(page, "id"), Member(page, "customPageId")})},
          {"embedded", Member(ref, "embedded")},
          {"pageApi", modules::firstAny({Member(page, "pageApi"), json(listed_api)})},
          {"pageLabel",
           modules::firstAny({Member(page, "pageLabel"), Member(page, "label"), Member(page, "name")})},
          {"publishedComponentId", published_id},
          {"status", status},
          {"workspaceUrl", modules::anyString(workspace).empty() ? json() : workspace}};
}

}  // namespace

ComponentBindOptions parsePageComponentBindOptions(const std::vector<std::string>& args) {
  ComponentBindOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--embedded" && has_value) {
      const std::string value = base::ToLower(args[++i]);
      options.embeddedSet = true;
      options.embeddedArg = value == "true" || value == "1";
    } else if (arg == "--workspace-url" && has_value) {
      options.workspaceUrlArg = args[++i];
    } else if (arg == "--dry-run") {
      options.dryRunFlag = true;
    }
  }
  return options;
}

json resolvePageComponentForBind(const std::string& project, const std::string& argument) {
  std::exception_ptr list_failure;
  if (base::TrimSpace(argument).starts_with("component-")) {
    try {
      return pageComponentDetailFromList(project, argument);
    } catch (const Error&) {
      list_failure = std::current_exception();
    }
  }
  try {
    return pageComponentDetailByID(project, argument);
  } catch (const Error&) {
    if (list_failure) std::rethrow_exception(list_failure);
  }
  return pageComponentDetailFromList(project, argument);
}

void pageComponentBind(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  if (args.size() < 3) throw Error(kBindUsage);
  const ComponentBindOptions options =
      parsePageComponentBindOptions(std::vector<std::string>(args.begin() + 3, args.end()));
  const std::string project = modules::projectPath(args, cwd);
  const std::string& page_arg = args[1];
  const json page = customPageDetailData(project, page_arg);
  const json component = resolvePageComponentForBind(project, args[2]);
  const std::string id = modules::anyString(Member(component, "id"));
  if (id.empty()) throw Error("target pagecomponent id is required");
  const std::string name = modules::firstAnyString(
      {Member(component, "compUniName"), Member(component, "component"), Member(component, "name")});
  if (name.empty()) throw Error("target pagecomponent compUniName is required");
  const json previous = {{"componentRefs", customPageComponentRefs(page)}};

  std::vector<json> entries = customPageObjectList(Member(page, "pageContent"));
  if (entries.empty()) entries.push_back({{"name", name}});
  size_t chosen = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entryName(entries[i]) == name) {
      chosen = i;
      break;
    }
  }
  rebind(entries[chosen], component, id, name, options);
  const json payload = bindPayload(page, page_arg, json(std::move(entries)), id, name);
  validateCustomPagePayload(payload);

  if (options.dryRunFlag) {
    modules::printJSON(
        out, json{{"pageApi", page_arg},
                  {"previous", previous},
                  {"proposed", {{"componentId", id}, {"componentName", name}, {"payload", payload}}},
                  {"status", "dry_run"}});
    return;
  }
  const config::Config cfg = config::Load(project);
  json answer;
  customPageSavePost(project, cfg, payload, answer);
  requireVelloraSuccess(answer, "Bind PageComponent Failed");
  json detail = json::object();
  try {
    detail = customPageSummary(customPageDetailData(project, page_arg));
  } catch (const Error&) {
    // The save succeeded; a page that cannot be read back only leaves the view empty.
  }
  modules::printJSON(out,
                     json{{"current", {{"componentId", id}, {"componentName", name}, {"detail", detail}}},
                          {"pageApi", page_arg},
                          {"previous", previous},
                          {"response", answer},
                          {"status", "updated"}});
}

std::vector<json> pageComponentCustomPageReferenceHints(const std::string& project,
                                                        const std::string& component_name,
                                                        const std::string& published_id) {
  const config::Config cfg = config::Load(project);
  const json answer = customPageRequest(project, cfg, kCustomPageListPath, customPageListBody(""),
                                        "Check CustomPage References Failed");
  std::vector<json> hints;
  for (const json& listed : responseList(answer)) {
    const std::string api = modules::firstAnyString(
        {Member(listed, "pageApi"), Member(listed, "apiName"), Member(listed, "apiname")});
    if (api.empty()) continue;
    const json page = customPageDetailData(project, api);
    for (const json& ref : customPageComponentRefs(page)) {
      if (!component_name.empty() && modules::anyString(Member(ref, "name")) != component_name) continue;
      hints.push_back(referenceHint(page, api, ref, published_id));
    }
  }
  if (hints.empty()) {
    hints.push_back({{"componentName", component_name},
                     {"publishedComponentId", published_id},
                     {"status", "not_referenced"}});
  }
  return hints;
}

}  // namespace vellora::pages
