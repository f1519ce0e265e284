/*
 * Turns a local page component folder into one insertCustomComp request, or into a printed dry-run
 * record of the same inputs. Both commands check the folder name, read config.json, gather the
 * component's data from its main .vue file and then look for a prebuilt bundle, whose search needs
 * the element name found in that data. Publishing goes on to check the token, and for a component
 * without a stored id that config.json can be written, before it sends anything. After a
 * successful answer a new id is stored first, then reference hints are added and the answer is
 * printed. The dry run stops after the bundle search and prints what it found.
 */
#include "pages/component_publish.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <set>

#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/temp_guard.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "console/request_note.h"
#include "highcode/publish_validate.h"
#include "httpclient/saved_record.h"
#include "httpclient/transport.h"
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

// A missing argument reads as "", so callers treat an absent word and an empty one alike.
std::string ArgWord(const std::vector<std::string>& args, size_t i) { return i < args.size() ? args[i] : ""; }

// The trimmed folder name of the first argument; refused before anything is read when it is
// missing, blank or not one plain segment (it is joined into paths that publish writes under).
std::string FolderArgument(const std::vector<std::string>& args, std::string_view usage) {
  // Trimming comes before both checks: " sales-card " names the folder sales-card, and a name of
  // spaces gets the usage text, not the invalid-name message.
  const std::string folder = base::TrimSpace(ArgWord(args, 0));
  if (folder.empty()) throw Error(std::string(usage));
  RequirePlainPageComponentName(folder);
  return folder;
}

json ReadComponentConfig(const std::string& project, const std::string& folder) {
  try {
    // The path is built inside the try, so a symbolic link leading out of the project is reported
    // with the same prefix as a file that is missing or not a JSON object.
    return jsonx::ReadObjectFile(PageComponentPath(project, folder, "config.json"));
  } catch (const std::exception& e) {
    throw Error(fmt::format("cannot read pagecomponent config: {}", e.what()), std::current_exception());
  }
}

json ReadVueData(const std::string& source) {
  try {
    json data = ParsePageComponentVueData(source);
    // A data() that parses to something other than an object falls through to componentInfo, just
    // as a thrown Error does.
    if (data.is_object()) return data;
  } catch (const Error&) {
    // A data() that cannot be read still publishes: componentInfo alone stands in for it.
  }
  // With no usable componentInfo the result stays {}; an empty one is left out and not stored as
  // an empty member.
  json data = json::object();
  std::optional<json> info = ParsePageComponentInfo(source);
  if (info && info->is_object() && !info->empty()) data["componentInfo"] = *info;
  return data;
}

// Compact JSON text of a map member; "{}" for what cannot be encoded.
std::string EncodedOrEmpty(const json& value) {
  try {
    return jsonx::Marshal(value);
  } catch (const Error&) {
    return "{}";
  }
}

// Keys are the file paths and values their full texts, the map shape that pull reads back from
// compContentVue.
json FilesObject(const PageComponentFiles& files) {
  json object = json::object();
  for (const auto& [path, text] : files) object[path] = text;
  return object;
}

}  // namespace

ComponentPublishData ReadPageComponentPublishData(const std::string& project, const std::string& folder,
                                                  const json& component_config, const json& environment) {
  // PageComponentPath is used here instead of PageComponentMainFile because it refuses a link that
  // leads out of the project before the file is read.
  const std::string main_file = PageComponentPath(project, folder, folder + ".vue");
  const std::string source = base::ReadFile(main_file);
  ComponentPublishData data;
  data.folder = folder;
  data.vue_data = ReadVueData(source);
  // Defaults go in before componentInfo is looked up below, so anything they add there takes part
  // in the choices and comes ahead of config.json.
  FillPageComponentDefaults(data.vue_data);

  // The walk collects files starting from the main file, and the filter, which knows the folder,
  // decides which of them reach data.files. Only that result is sent or listed.
  PageComponentFiles walked;
  std::set<std::string> visited;
  CollectPageComponentDependency(main_file, project, visited, walked);
  data.files = SafePageComponentDependencies(project, folder, walked);

  // A componentInfo that is a text, a list or absent becomes null here, so each choice below falls
  // to config.json or its default.
  const json& info_member = Member(data.vue_data, "componentInfo");
  const json info = info_member.is_object() ? info_member : json();
  auto pick = [&](std::string_view key) {
    return modules::FirstAny({Member(info, key), Member(component_config, key)});
  };
  // For the folder sales-card with no component name in either place, the element is
  // "component-sales-card". The bundle search and the reference hints use this same value.
  data.element = modules::FirstAnyString(
      {Member(info, "component"), Member(component_config, "component"), json("component-" + folder)});
  data.label =
      modules::FirstAnyString({Member(info, "compName"), Member(component_config, "compName"), json(folder)});
  data.description = pick("compDesc");
  data.biz_type = pick("bizType");
  data.category = pick("category");
  // pick gives null when neither source has a usable value, and the outer FirstAny then settles on
  // "lazy".
  data.load_model = modules::FirstAny({pick("loadModel"), json("lazy")});
  data.ownership =
      modules::FirstAny({pick("belongOrgFlag"), Member(environment, "belongOrgFlag"), json("custom")});
  return data;
}

// The check before the request and the request's own token callback both come through here, so
// they follow one rule.
std::string PageComponentAccessToken(const config::Config& cfg) {
  std::string token = cfg.settings().plugin_token.value;
  return token.empty() ? cfg.settings().access_token.value : token;
}

// {"data": {"id": 42}} and {"data": 42} both give "42"; {"data": true} gives "".
std::string ReturnedPageComponentID(const json& answer) {
  const json& data = Member(answer, "data");
  if (data.is_object()) return modules::AnyString(Member(data, "id"));
  if (data.is_string() || data.is_number()) return modules::AnyString(data);
  return "";
}

json PageComponentPublishBody(const ComponentPublishData& data, const std::string& stored_id,
                              std::string bundle_text, const json& environment) {
  // Encoded once because the same text is sent twice, as compContentVue and as dependencies.
  const std::string files = EncodedOrEmpty(FilesObject(data.files));
  // An empty id asks for a new component. The fallbacks for loadModel and belongOrgFlag are
  // already applied in data from ReadPageComponentPublishData; repeating them keeps both members
  // filled for data built another way.
  return {{"id", stored_id},
          {"compLabel", data.label},
          {"compUniName", data.element},
          {"compContentJs", std::move(bundle_text)},
          {"compContentVue", files},
          {"vueData", EncodedOrEmpty(data.vue_data)},
          {"bizType", data.biz_type},
          {"compDesc", data.description},
          {"category", data.category},
          {"loadModel", modules::FirstAny({data.load_model, json("lazy")})},
          {"belongOrgFlag",
           modules::FirstAny({data.ownership, Member(environment, "belongOrgFlag"), json("custom")})},
          {"dependencies", files}};
}

void PageComponentPublish(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                          const std::string& cwd) {
  const std::string folder = FolderArgument(args, kPublishUsage);
  // A blank project word means the working directory. typed.shown goes into messages and suggested
  // commands, typed.real into file access and the request.
  const ComponentProject typed = PageComponentProjectFrom(ArgWord(args, 1), true, base::AbsPath(cwd, cwd));
  const std::string& project = typed.real;
  const config::Config cfg = config::Load(typed.Typed());
  // Not const, because a newly returned id is set in this object before it is written back.
  json component_config = ReadComponentConfig(project, folder);
  const ComponentPublishData data =
      ReadPageComponentPublishData(project, folder, component_config, cfg.raw());
  const ComponentBundle bundle =
      PageComponentPrebuiltBundlePath(project, folder, component_config, cfg.raw(), data.element);
  // An empty path means that no candidate was found, so the message lists each place that was
  // checked.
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
  if (PageComponentAccessToken(cfg).empty()) {
    throw Error("pagecomponent publish requires pluginToken or accessToken in config");
  }

  // Whether this is empty decides between create and update for the rest of the function; it is
  // read before component_config can change.
  const std::string stored_id = PageComponentConfigID(project, component_config);
  // A create keeps the new id in config.json once the console answers: a file that cannot be
  // written is found before anything is sent, not after the component exists.
  if (stored_id.empty()) highcode::CheckPublishConfigWritable(PageComponentPath(project, folder, "config.json"));
  // bundle_text is moved into the body and must not be used after this line.
  json body = PageComponentPublishBody(data, stored_id, std::move(bundle_text), cfg.raw());
  json answer = json::object();
  // A publish without a stored id creates the component: one whose answer never came may exist
  // on the console while no id is kept here, and the next publish would create a second one. Once
  // the answer names the new id, a stop names it until it is stored.
  const std::string config_shown = base::JoinPaths(PageComponentDir(typed.shown, folder), "config.json");
  {
    // Lives only for the request, hence the enclosing braces. The advice is empty for an update,
    // since publishing again with the stored id creates no second component.
    const httpclient::ScopedFindOut find_out(
        [&] { return GetPageComponentCommand(typed.shown); },
        stored_id.empty() ? fmt::format("if it is listed there, put its id in {} before publishing again", config_shown)
                          : "");
    // The callback takes the token from the configuration it is handed, not from cfg, so the token
    // belongs to the configuration the request is using.
    modules::PostDevconsoleEnvelopeResponse(
        project, cfg, kPageComponentPublishPath, body,
        [](const config::Config& c) {
          return json{{"accessToken", PageComponentAccessToken(c)}};
        },
        answer);
  }
  // Releases the bundle and source texts, which nothing below needs.
  body = json();
  const std::string returned = ReturnedPageComponentID(answer);
  // From the answer on, the new component exists: a stop or a failure names its id until the
  // publish is done, and until config.json holds it, where to keep it.
  std::optional<httpclient::SavedRecord> saved;
  // All three must hold: this was a create, the answer names an id, and its return code is good.
  // With "7" stored, an answer naming "9" leaves config.json as it is.
  const bool unknown_here = stored_id.empty() && !returned.empty() && PageComponentReturnCodeOK(answer);
  if (unknown_here) {
    // With dev as the active environment and 42 returned, the advice reads: put "devid": "42" in
    // the component's config.json.
    saved.emplace(fmt::format("page component {}", folder), returned,
                  fmt::format("vellora publish pagecomponent {} {}", console::ShellWord(folder),
                              console::ShellWord(typed.shown)),
                  fmt::format("put \"{}\": {} in {}", PageComponentConfigIDKey(project), base::Quote(returned),
                              config_shown));
  }
  // A refused publish ends here, before config.json is touched or anything is printed on out.
  if (!PageComponentReturnCodeOK(answer)) ThrowPageComponentFailure("Publish PageComponent", answer);

  // Held back so that the answer, which carries the result of a publish that did take effect, is
  // still printed before the failure is thrown.
  std::exception_ptr write_failure;
  if (unknown_here) {
    // Changes the object in memory; the atomic write below then replaces the whole file with it.
    SetPageComponentConfigID(project, component_config, returned);
    try {
      saved->Guard([&] {
        try {
          jsonx::WriteObjectFileAtomic(PageComponentPath(project, folder, "config.json"), component_config);
        } catch (const Error&) {
          // The next publish would otherwise create a second component on the platform.
          RethrowWrapped("pagecomponent published but local config id could not be updated: ");
        }
      });
      // Reached only after a successful write: the advice on where to keep the id is dropped,
      // while the record goes on naming the id until the function ends.
      saved->Keep("");
    } catch (const Error&) {
      write_failure = std::current_exception();
    }
  }
  // An update whose answer names no id falls back to the stored one, so the reference check still
  // has an id to look for.
  std::string reference_id = returned;
  if (reference_id.empty()) reference_id = PageComponentConfigID(project, component_config);
  // The component is already published, so a failed check is noted in the answer and does not fail
  // the command. Hints are attached once all are collected, never as a partial list.
  try {
    json hints = json::array();
    for (json& hint : PageComponentCustomPageReferenceHints(typed.Typed(), data.element, reference_id)) {
      hints.push_back(std::move(hint));
    }
    answer["customPageReferences"] = std::move(hints);
  } catch (const Error& e) {
    answer["customPageReferenceCheckError"] = e.what();
  }
  jsonx::Print(out, answer, jsonx::kLine);
  console::CheckWritten(out);
  if (write_failure) std::rethrow_exception(write_failure);
}

void PageComponentPackage(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  const std::string folder = FolderArgument(args, kPackageUsage);
  const std::string second = ArgWord(args, 1);
  // In "package pagecomponent sales-card --dry-run" the second word is an option, so the working
  // directory is the project.
  const bool use_second = !base::TrimSpace(second).empty() && !second.starts_with("--");
  const std::string project = use_second ? base::AbsPath(second, cwd) : base::AbsPath(cwd, cwd);
  // No configuration is loaded, so ownership comes from the component itself or is "custom", and
  // the bundle search gets no environment settings. A publish of the same folder can differ in
  // both.
  const json environment = json::object();
  const json component_config = ReadComponentConfig(project, folder);
  const ComponentPublishData data =
      ReadPageComponentPublishData(project, folder, component_config, environment);
  const ComponentBundle bundle =
      PageComponentPrebuiltBundlePath(project, folder, component_config, environment, data.element);

  const std::string dir = std::string(kPageComponentRoot) + "/" + folder;
  std::vector<std::string> files;
  // Only the paths are listed, not the texts. config.json is added by hand, and sorting then puts
  // it in its place among the source files.
  for (const auto& entry : data.files) files.push_back(entry.first);
  files.push_back(dir + "/config.json");
  std::sort(files.begin(), files.end());

  // Apart from the folder, the policy entries are fixed text; "files" shows what the dependency
  // filter actually kept.
  jsonx::Print(out,
               json{{"mode", "pagecomponent-package-dry-run"},
                    {"name", folder},
                    {"component", data.element},
                    {"projectPath", project},
                    {"files", files},
                    {"bundlePath", SlashRelOrAbs(project, bundle.path)},
                    {"checkedBundlePath", SlashRelList(project, bundle.candidates)},
                    {"safeDependencyPolicy",
                     {{"include", json::array({dir})},
                      {"exclude", {"vellora-cli.config.json", ".env", "token cache", ".quorl-local"}}}}},
               jsonx::kLine);
  console::CheckWritten(out);
}

}  // namespace vellora::pages
