/*
 * Points a custom page at one page component, and reports which custom pages already show a
 * component. A bind reads the page and the component, picks one layout entry, rewrites it in place
 * and builds a reduced page document around the changed layout. That document is validated before
 * the run splits: a dry run prints it and stops, while a real run saves it, checks the answer and
 * reads the page back for the report. The reference hints walk the page list instead, open each
 * page that has an api name and compare the component ids found there with the published one.
 * Nothing is shared between calls; all state is passed through arguments and local JSON values.
 */
#include "pages/component_bind.h"

#include <fmt/format.h>

#include <exception>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "config/config.h"
#include "console/guarded.h"
#include "console/request_note.h"
#include "httpclient/transport.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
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

// The name is looked for under three keys in this order, because layout entries and component
// records do not use the same key. PageComponentBind compares the result with the target's name to
// find the entry to rebind.
std::string EntryName(const json& entry) {
  return modules::FirstAnyString(
      {Member(entry, "name"), Member(entry, "component"), Member(entry, "compUniName")});
}

// A missing or non-object member becomes {}, because assigning by key into a JSON string, number
// or array throws.
json ObjectOrEmpty(const json& value) { return value.is_object() ? value : json::object(); }

// Edits the entry in place, so keys not named here, including unknown ones inside propObj and
// componentInfo, survive the bind.
void Rebind(json& entry, const json& component, const std::string& id, const std::string& name,
            const ComponentBindOptions& options) {
  entry["name"] = name;
  entry["comId"] = id;
  // Written only when the option was given; otherwise the entry keeps the value it has on the
  // page.
  if (options.embeddedSet) entry["embedded"] = options.embeddedArg;
  json prop = ObjectOrEmpty(Member(entry, "propObj"));
  if (!options.workspaceUrlArg.empty()) prop["workspaceUrl"] = options.workspaceUrlArg;
  entry["propObj"] = std::move(prop);
  json info = ObjectOrEmpty(Member(entry, "componentInfo"));
  // The component's own loadModel comes first, then the one already in the entry, then "lazy". It
  // is worked out before info is written back, so the entry's old value is still there to read.
  json load_model =
      modules::FirstAny({Member(component, "loadModel"), Member(info, "loadModel"), json("lazy")});
  info["id"] = id;
  info["component"] = name;
  info["loadModel"] = std::move(load_model);
  entry["componentInfo"] = std::move(info);
}

// Builds the document to save from a fixed set of page members plus the new layout. Page members
// outside kBindCopied are not carried over, so a member that must survive a bind has to be added
// to that list.
json BindPayload(const json& page, const std::string& page_arg, json entries, const std::string& id,
                 const std::string& name) {
  json payload = json::object();
  for (std::string_view key : kBindCopied) {
    const json& value = Member(page, key);
    // Absent members are left out rather than sent as explicit nulls.
    if (!value.is_null()) payload[std::string(key)] = value;
  }
  // Set again after the copy loop, so that a page whose detail lacks pageApi still gets the word
  // the user typed.
  payload["pageApi"] = modules::FirstAny({Member(page, "pageApi"), json(page_arg)});
  payload["pageContent"] = std::move(entries);
  // The outer braces are the array's element list, the next pair the single object and the inner
  // pairs its members. Dropping one level would change the shape of compList.
  payload["compList"] = json::array({{{"id", id}, {"compUniName", name}}});
  return payload;
}

// Describes one layout entry of one page. listed_api is the name the page list gave, used when the
// detail itself has no pageApi.
json ReferenceHint(const json& page, const std::string& listed_api, const json& ref,
                   const std::string& published_id) {
  const std::string current = modules::AnyString(Member(ref, "comId"));
  // The unknown case must be tested first: with no published id and an entry without comId, both
  // strings are empty and the comparison would report the latest version. With published id "7",
  // an entry holding "7" is the same version and one holding "5" is stale.
  const char* status = published_id.empty()      ? "referenced_component_unknown"
                       : current == published_id ? "same_component_latest_version"
                                                 : "stale_component_reference";
  const json& workspace = Member(ref, "workspaceUrl");
  return {{"componentName", modules::AnyString(Member(ref, "name"))},
          {"currentComponentId", current},
          {"customPageId", modules::FirstAny({Member(page, "id"), Member(page, "customPageId")})},
          {"embedded", Member(ref, "embedded")},
          {"pageApi", modules::FirstAny({Member(page, "pageApi"), json(listed_api)})},
          {"pageLabel",
           modules::FirstAny({Member(page, "pageLabel"), Member(page, "label"), Member(page, "name")})},
          {"publishedComponentId", published_id},
          {"status", status},
          {"workspaceUrl", modules::AnyString(workspace).empty() ? json() : workspace}};
}

}  // namespace

// Expects only the words after the three positional ones; the caller cuts those off.
ComponentBindOptions ParsePageComponentBindOptions(const std::vector<std::string>& args) {
  ComponentBindOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A value option in last place fails this test, matches no later branch and is skipped.
    const bool has_value = i + 1 < args.size();
    if (arg == "--embedded" && has_value) {
      // The increment steps over the value, so the loop does not read it again as an option.
      const std::string value = base::ToLower(args[++i]);
      options.embeddedSet = true;
      // Other words, such as "yes", give false, and embeddedSet still makes Rebind write that
      // false to the entry.
      options.embeddedArg = value == "true" || value == "1";
    } else if (arg == "--workspace-url" && has_value) {
      options.workspaceUrlArg = args[++i];
    } else if (arg == "--dry-run") {
      options.dryRunFlag = true;
    }
  }
  return options;
}

void PageComponentBind(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  if (args.size() < 3) throw Error(kBindUsage);
  // The size check above keeps begin() + 3 within the vector.
  const ComponentBindOptions options =
      ParsePageComponentBindOptions(std::vector<std::string>(args.begin() + 3, args.end()));
  const base::TypedPath project = modules::TypedProjectPath(args, cwd);
  const std::string& page_arg = args[1];
  const json page = CustomPageDetailData(project, page_arg);
  const json component = ResolvePageComponentReference(project, args[2]);
  const std::string id = modules::AnyString(Member(component, "id"));
  if (id.empty()) throw Error("target pagecomponent id is required");
  const std::string name = modules::FirstAnyString(
      {Member(component, "compUniName"), Member(component, "component"), Member(component, "name")});
  if (name.empty()) throw Error("target pagecomponent compUniName is required");
  // Taken from the untouched page, so the report shows the references as they were before the
  // bind.
  const json previous = {{"componentRefs", CustomPageComponentRefs(page)}};

  std::vector<json> entries = CustomPageObjectList(Member(page, "pageContent"));
  // An empty layout gets a stub holding only the name. The search below then finds it at index 0
  // and Rebind fills in the rest.
  if (entries.empty()) entries.push_back({{"name", name}});
  // Index 0 doubles as the fallback. With entries a, b, c, binding b changes index 1, while
  // binding d matches nothing and takes over a. Of several entries with the same name only the
  // first is changed.
  size_t chosen = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (EntryName(entries[i]) == name) {
      chosen = i;
      break;
    }
  }
  Rebind(entries[chosen], component, id, name, options);
  const json payload = BindPayload(page, page_arg, json(std::move(entries)), id, name);
  // Runs before the dry-run branch, so a dry run fails on the same invalid documents as a real
  // save.
  ValidateCustomPagePayload(payload);

  if (options.dryRunFlag) {
    jsonx::Print(out,
                 json{{"pageApi", page_arg},
                      {"previous", previous},
                      {"proposed", {{"componentId", id}, {"componentName", name}, {"payload", payload}}},
                      {"status", "dry_run"}},
                 jsonx::kLine);
    console::CheckWritten(out);
    return;
  }
  const config::Config cfg = config::Load(project);
  json answer;
  {
    // The write is the page's: its detail shows which component it holds.
    const httpclient::ScopedFindOut find_out([&] {
      return fmt::format("vellora detail customPage {} {}",
                         console::ShellWord(project.typed.empty() ? "." : project.typed), console::ShellWord(page_arg));
    });
    CustomPageSavePost(project.open, cfg, payload, answer);
  }
  // Must pass before the read-back and the "updated" report, since the post returning does not by
  // itself mean the save was accepted.
  RequireVelloraSuccess(answer, "Bind PageComponent Failed");
  json detail = json::object();
  try {
    detail = CustomPageSummary(CustomPageDetailData(project, page_arg));
  } catch (const Error&) {
    // The save succeeded; a page that cannot be read back only leaves the view empty.
  }
  jsonx::Print(out,
               json{{"current", {{"componentId", id}, {"componentName", name}, {"detail", detail}}},
                    {"pageApi", page_arg},
                    {"previous", previous},
                    {"response", answer},
                    {"status", "updated"}},
               jsonx::kLine);
  console::CheckWritten(out);
}

// Opens the listed pages one after another, so the cost grows with the number of pages, and a
// failing detail ends the whole check instead of giving a partial list.
std::vector<json> PageComponentCustomPageReferenceHints(const base::TypedPath& project,
                                                        const std::string& component_name,
                                                        const std::string& published_id) {
  const config::Config cfg = config::Load(project);
  const json answer = CustomPageRequest(project.open, cfg, kCustomPageListPath, CustomPageListBody(""),
                                        "Check CustomPage References Failed");
  std::vector<json> hints;
  for (const json& listed : ResponseList(answer)) {
    const std::string api = modules::FirstAnyString(
        {Member(listed, "pageApi"), Member(listed, "apiName"), Member(listed, "apiname")});
    // Without an api name the page's detail cannot be looked up.
    if (api.empty()) continue;
    const json page = CustomPageDetailData(project, api);
    for (const json& ref : CustomPageComponentRefs(page)) {
      if (!component_name.empty() && modules::AnyString(Member(ref, "name")) != component_name) continue;
      hints.push_back(ReferenceHint(page, api, ref, published_id));
    }
  }
  // The list returned is therefore never empty: callers get a single "not_referenced" hint
  // instead.
  if (hints.empty()) {
    hints.push_back({{"componentName", component_name},
                     {"publishedComponentId", published_id},
                     {"status", "not_referenced"}});
  }
  return hints;
}

}  // namespace vellora::pages
