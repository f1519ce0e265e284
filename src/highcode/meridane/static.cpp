/*
 * Handles the verbs for static resources of a meridane project. Create goes its own way: it runs
 * the resolved publish and records the result in the resource's config.json. The downloads make
 * one call that writes to the given output path. The remaining verbs each fill a form, a mutating
 * flag and possibly a file path, and share one ExecuteStaticResource call at the end.
 */
#include "highcode/meridane/static.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "console/request_note.h"
#include "highcode/code_resource_files.h"
#include "highcode/meridane/publish.h"
#include "meridaneaction/publish.h"
#include "meridaneaction/resources.h"

namespace vellora::highcode {
namespace {

using meridaneaction::Receipt;
using meridaneaction::Values;
using nlohmann::json;

constexpr std::string_view kLabel = "staticResource";

// A stream with a null buffer is in a failed state from the start and drops whatever is written to
// it. It fills the warnings parameter of FinishMeridanePublish, for which create has no stream of
// its own.
std::ostream& Discard() {
  static std::ostream sink(nullptr);
  return sink;
}

// Here args starts with the resource name, not with a project path as for the other verbs.
void Create(const std::vector<std::string>& args, const std::string& project,
            const config::Config& configuration, std::ostream& out, const std::string& cwd) {
  if (args.size() < 2) throw Error("vellora create staticResource <name> <filePath> [description]");
  const std::string& name = args[0];
  ValidateMeridaneAPIName(kLabel, name);
  Values form = {{"m", {"save"}}, {"fileAPI", {name}}};
  if (args.size() > 2) form["description"] = {args[2]};
  std::string content_type = meridaneaction::StaticResourceExtension(args[1]);
  form["contentType"] = {content_type};
  std::string config_path = base::JoinPaths(project, std::string(kLabel), name, "config.json");
  json config = ReadMeridaneResourceConfig(config_path);
  // A recorded id is sent along so that the save addresses that record; without one the _id field
  // is left out altogether instead of being sent empty.
  if (std::string id = CleanAny(ConfigID(config)); !id.empty()) form["_id"] = {id};

  meridaneaction::PublishRequest request;
  request.ResourceKey = std::string(kLabel);
  request.ActionPath = meridaneaction::kStaticResourcePath;
  request.FormValues = form;
  request.IDField = "_id";
  request.Identity.APIName = name;
  request.Identity.ContentType = content_type;
  request.FilePath = base::AbsPath(args[1], cwd);
  // Its look-up finds what this save created: the same command goes on from it.
  meridaneaction::PublishOptions options;
  options.goOn = "vellora create staticResource";
  // Each word is quoted separately, so that a description such as my logo stays one argument when
  // the command is run again.
  for (const std::string& word : args) options.goOn += " " + console::ShellWord(word);
  Receipt receipt = meridaneaction::ExecuteResolvedPublish(project, configuration, request, options);

  // These members change only in memory here. FinishMeridanePublish writes them together with the
  // id, and only for a resolved receipt, so an unresolved publish leaves the old file as it was.
  config["name"] = name;
  // Leaving out the description clears the recorded one, although the form then omits the field.
  config["description"] = args.size() > 2 ? args[2] : "";
  config["contentType"] = content_type;
  config["sourceFile"] = LastPathElement(args[1]);
  FinishMeridanePublish(config_path, config, receipt, out, Discard(), false);
}

}  // namespace

void HandleMeridaneStaticResource(const std::string& verb, const std::vector<std::string>& args,
                                  const std::string& project, const config::Config& configuration,
                                  std::ostream& out, const std::string& cwd) {
  // Taken first because the argument checks below count the project path as args[0], which create
  // does not have.
  if (verb == "create") return Create(args, project, configuration, out, cwd);
  if (verb == "pull" || verb == "download") {
    if (args.size() < 3) {
      throw Error(fmt::format("vellora {} staticResource <projectPath> <resourceId> <outputPath>", verb));
    }
    return PrintReceipt(out, meridaneaction::ExecuteStaticResourceDownload(project, configuration, args[1],
                                                                           base::AbsPath(args[2], cwd)));
  }
  Values form;
  // Stays empty except for update, the one verb here that sends a file through the shared call.
  std::string file;
  bool mutating = false;
  if (verb == "get" || verb == "list") {
    form = {{"m", {"list"}}};
  } else if (verb == "detail" || verb == "delete") {
    mutating = verb == "delete";
    // A delete never goes out with a blank id: the page could read it as no record or all.
    if (args.size() < 2 || (mutating && base::TrimSpace(args[1]).empty())) {
      throw Error(fmt::format("vellora {} staticResource <projectPath> <resourceId>", verb));
    }
    // The verb doubles as the value of m, which works because both verbs are spelled like the
    // action. The id travels as resourceId here but as _id in the update form.
    form = {{"m", {verb}}, {"resourceId", {args[1]}}};
  } else if (verb == "update") {
    if (args.size() < 4) {
      throw Error("vellora update staticResource <projectPath> <resourceId> <name> <filePath> [description]");
    }
    ValidateMeridaneAPIName(kLabel, args[2]);
    form = {{"m", {"save"}}, {"_id", {args[1]}}, {"fileAPI", {args[2]}}};
    if (args.size() > 4) form["description"] = {args[4]};
    file = base::AbsPath(args[3], cwd);
    mutating = true;
  } else {
    // Throws, so the shared call below is not reached with an empty form.
    cli::UnsupportedAction("meridane staticResource", verb);
  }
  PrintReceipt(out,
               meridaneaction::ExecuteStaticResource(project, configuration, verb, form, mutating, file));
}

}  // namespace vellora::highcode
