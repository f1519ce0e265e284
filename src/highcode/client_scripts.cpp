/*
 * Creates, publishes and queries client scripts. HandleScript sends create and publish through
 * ResolveResource, which turns the selector and project into paths, and sends the query verbs to
 * CallDevConsoleScript. Publishing cuts the body of the main function out of the local source,
 * puts it into the object read from config.json and posts that; queries post a small body of their
 * own. Both requests use the configuration itself as the envelope's head, and local input is read
 * before the configuration is loaded.
 */
#include "highcode/client_scripts.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "console/guarded.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/file_creation.h"
#include "modules/generic.h"
#include "modules/request.h"
#include "projectlayout/projectlayout.h"
#include "provider/provider.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

constexpr std::string_view kSavePath = "/script/saveClientScript";
constexpr std::string_view kQueryPath = "/script/pageClientScript";
// These verbs all post the same request; the verb itself only enters the label used when the body
// argument is parsed.
constexpr std::string_view kQueryVerbs = "get pull detail pullList";

constexpr std::string_view kScaffold =
    "function main($VLDK, obj) {\n"
    "    // TODO: implement client script\n"
    "}\n";

// The client-script envelope's head is the configuration in force, every key of it.
json ConfigurationHead(const config::Config& cfg) { return cfg.raw(); }

// The folder of a create or publish: `args` holds the selector and an optional project.
struct ScriptResource {
  std::string project;
  std::string typed_project;  // as typed, for messages
  std::string selector;
  std::string dir;
  std::string name;
};

// The project is made absolute first because the script folder is derived from it. The name is the
// folder's last element, so the selector "order/check" gives the name "check", which also names
// the .js file.
ScriptResource ResolveResource(const std::string& verb, const std::vector<std::string>& args,
                               const std::string& cwd) {
  if (args.empty() || args.size() > 2) {
    throw Error(fmt::format("vellora {} script <object/name> [projectPath]", verb));
  }
  ScriptResource r;
  r.typed_project = args.size() == 2 ? args[1] : cwd;
  r.project = base::AbsPath(r.typed_project, cwd);
  r.selector = args[0];
  r.dir = projectlayout::ScriptPath(r.project, r.selector);
  r.name = base::PathBase(r.dir);
  return r;
}

void CreateScript(const ScriptResource& r) {
  // Anything found at the folder's path stops the create before a file is written, so an existing
  // script is left as it was.
  if (base::LstatIfExists(r.dir))
    throw Error("script already exists; create never overwrites an existing resource");
  modules::CreateResourceFiles(
      r.project, r.dir,
      {{base::JoinPaths(r.dir, r.name + ".js"), std::string(kScaffold)},
       {base::JoinPaths(r.dir, "config.json"), jsonx::MarshalIndent(json{{"name", r.name}})}});
}

void PublishScript(const ScriptResource& r, std::ostream& out) {
  const std::string folder = projectlayout::ScriptRoot(r.project) + "/" + r.selector + "/";
  const std::string source_path = projectlayout::SafePath(r.project, folder + r.name + ".js");
  const std::string config_path = projectlayout::SafePath(r.project, folder + "config.json");
  std::string body_text = ExtractMainBody(base::ReadFile(source_path));
  json body = jsonx::ReadObjectFile(config_path);
  // Replaces any "scriptContent" already in config.json. From "function main($VLDK, obj) { return
  // 1; }" only "return 1;" is sent; text outside the braces of main stays local.
  body["scriptContent"] = base::TrimSpace(body_text);
  config::Config cfg = config::Load(base::TypedPath{r.typed_project, r.project});
  json answer;
  modules::PostDevconsoleEnvelopeResponse(r.project, cfg, kSavePath, body, ConfigurationHead, answer);
  jsonx::Print(out, answer, jsonx::kLine);
  console::CheckWritten(out);
}

// The query body: a plain word that is no JSON object asks for everything, but an argument that
// looks like JSON or names a file must be read, never replaced by {}.
json QueryBody(const std::string& verb, const std::vector<std::string>& args, const std::string& cwd) {
  if (args.size() < 2) return json::object();
  try {
    return jsonx::ParseEncodedObject(args[1], verb + " script", cwd);
  } catch (const Error&) {
    // The bare throw passes on the original parse error. Swallowing it would turn a mistyped
    // filter into an unfiltered query.
    if (provider::LooksLikeJSONArg(args[1])) throw;
    return json::object();
  }
}

}  // namespace

void HandleScript(const cli::Invocation& inv) {
  const std::string& verb = inv.verb;
  if (verb == "create") return CreateScript(ResolveResource(verb, inv.rest, inv.cwd));
  if (verb == "publish") return PublishScript(ResolveResource(verb, inv.rest, inv.cwd), inv.out);
  if (cli::InList(kQueryVerbs, verb)) return CallDevConsoleScript(verb, inv.rest, inv.out, inv.cwd);
  // The console offers no delete: posting the query would report success without deleting.
  if (verb == "delete") throw Error("delete script is not supported; nothing was deleted");
  cli::UnsupportedAction("script", verb);
}

void CallDevConsoleScript(const std::string& verb, const std::vector<std::string>& args, std::ostream& out,
                          const std::string& cwd) {
  const std::string project = modules::ProjectPath(args, cwd);
  // Built before the configuration is loaded, so a malformed argument is reported ahead of a
  // configuration problem.
  json body = QueryBody(verb, args, cwd);
  config::Config cfg = config::Load(modules::TypedProjectPath(args, cwd));
  json answer;
  {
    // The guard lives for this block only: it covers the request and is gone before the answer is
    // printed.
    const httpclient::ScopedReads reads;
    modules::PostDevconsoleEnvelopeResponse(project, cfg, kQueryPath, body, ConfigurationHead, answer);
  }
  jsonx::Print(out, answer, jsonx::kLine);
  console::CheckWritten(out);
}

std::string ExtractMainBody(std::string_view script) {
  size_t main = script.find("function main");
  if (main == std::string_view::npos) throw Error("no function main($VLDK, obj) found");
  size_t open = script.find('{', main);
  if (open == std::string_view::npos) throw Error("main function has no body");
  // The opening brace of main is already counted. In "{ if (x) { y('}'); } }" the inner "{" raises
  // the depth to 2, the quoted brace is ignored, the next "}" lowers it to 1, and the last one
  // ends the body.
  int depth = 1;
  bool escaped = false;
  char quote = 0;  // the quote of the string being read, 0 outside strings
  for (size_t i = open + 1; i < script.size(); ++i) {
    char c = script[i];
    // Tested before quotes and braces, so an escaped quote does not close its string. In a pair of
    // backslashes the second is the skipped one, and a quote after the pair closes normally.
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"' || c == '`') {
      quote = c;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // Both braces are left out: with open at 5 and i at 9, the 3 characters 6 to 8 are returned.
      // For "{}" the length is 0.
      if (depth == 1) return std::string(script.substr(open + 1, i - open - 1));
      --depth;
    }
  }
  // Also reached when a string is never closed, since no later brace is counted then.
  throw Error("main function braces are not balanced");
}

}  // namespace vellora::highcode
