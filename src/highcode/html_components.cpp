/*
 * Creates a component's two files locally, or sends them to the developer console as one JSON
 * object. HandleHTML picks the action by verb, and both actions get their folder from
 * ComponentFolder, so a refused name stops them before a file is touched. Publishing reads the
 * files, then the configuration, then checks the remote, and only after that builds the client and
 * posts.
 */
#include "highcode/html_components.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "console/guarded.h"
#include "highcode/resource_name.h"
#include "httpclient/client.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/file_creation.h"
#include "modules/request.h"
#include "projectlayout/projectlayout.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

// The console's fixed address of the save: the devSvcDispatch setting does not apply to it.
constexpr std::string_view kHtmlComponentSavePath = "/devconsole/htmlComponent/saveHtmlComponent";

constexpr std::string_view kIndexPage = "<!doctype html>\n<html><body></body></html>\n";

// The component's folder below `project`, with its name checked first.
std::string ComponentFolder(const std::string& project, const std::string& api_name) {
  // The check has to come first, because the name becomes part of a path on the next line.
  CheckResourceName(api_name);
  return projectlayout::SafePath(project, "html/" + api_name);
}

void CreateComponent(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.empty()) throw Error("vellora create html <apiName>");
  const std::string& api_name = args[0];
  const std::string dir = ComponentFolder(cwd, api_name);
  // The full name goes into both fields of config.json, so a name like "ui/Card" is stored with
  // its folder part.
  modules::CreateResourceFiles(
      cwd, dir,
      {{base::JoinPaths(dir, "index.html"), std::string(kIndexPage)},
       {base::JoinPaths(dir, "config.json"),
        jsonx::MarshalIndent(json{{"apiName", api_name}, {"htmlLabel", api_name}})}});
}

void PublishComponent(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  if (args.empty()) throw Error("vellora publish html <apiName> [projectPath]");
  // The typed path is kept beside the absolute one: "app" typed in "/w" gives the pair "app" and
  // "/w/app", and the component's files are opened through `open`.
  const base::TypedPath project =
      args.size() >= 2 ? base::TypedPath{args[1], base::AbsPath(args[1], cwd)} : base::TypedPath{cwd, cwd};
  const std::string dir = ComponentFolder(project.open, args[0]);
  json body = jsonx::ReadObjectFile(base::JoinPaths(dir, "config.json"));
  // The page text replaces any "htmlContent" from config.json in this request; the file on disk
  // stays as it is.
  body["htmlContent"] = base::ReadFile(base::JoinPaths(dir, "index.html"));
  config::Config cfg = config::Load(project);
  // Must stay ahead of the post, so that a refused project sends neither its page nor its token.
  modules::RequireSolvaneRemote(cfg, "HTML component publish");
  httpclient::Options options;
  options.timeout = modules::RequestTimeLimit();
  httpclient::Client client{httpclient::Transport(options)};
  json answer;
  client.PostJSON(modules::BaseURL(cfg) + std::string(kHtmlComponentSavePath), body,
                  {{"accessToken", cfg.settings().plugin_token.value}}, &answer, false);
  jsonx::Print(out, answer, jsonx::kLine);
  console::CheckWritten(out);
}

}  // namespace

void HandleHTML(const cli::Invocation& inv) {
  if (inv.verb == "create") return CreateComponent(inv.rest, inv.cwd);
  if (inv.verb == "publish") return PublishComponent(inv.rest, inv.out, inv.cwd);
  cli::UnsupportedAction("html", inv.verb);
}

}  // namespace vellora::highcode
