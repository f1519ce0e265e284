/*
 * Routes the commands of classes and timers, which differ only in the words passed to
 * HandleCodeResource. Create and publish go straight to their own functions. Other verbs are first
 * offered to the meridane side; if it declines, a table gives the setup-service path and the kind
 * of body to post, and a verb outside the table is refused.
 */
#include "highcode/code_resource.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "highcode/code_resource_files.h"
#include "highcode/meridane/publish.h"
#include "highcode/triggers/timer_publish.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

// What the body of a request verb carries from the second argument.
enum class BodyKey { kOptionalName, kName, kId };

// Where a verb row posts, and what its body carries.
struct RequestAction {
  std::string_view path;  // after "/api/<path word>"
  BodyKey body;
};
using RequestVerb = cli::BasicRow<RequestAction>;

// The path is appended to the resource's own prefix: "get" with path word "vlfag" posts to
// /api/vlfag/list. One row can serve several verbs, as "pull detail" does.
constexpr RequestVerb kRequestVerbs[] = {
    {.verbs = "get", .handler = {"/list", BodyKey::kOptionalName}},
    {.verbs = "pullList", .handler = {"/detail", BodyKey::kOptionalName}},
    {.verbs = "pull detail", .handler = {"/detail", BodyKey::kName}},
    {.verbs = "delete", .handler = {"/delete", BodyKey::kId}},
};

// A meridane project never falls through to the setup service.
bool ServedByMeridane(const std::string& verb, std::string_view kind, const std::vector<std::string>& args,
                      std::ostream& out, const std::string& cwd) {
  return MeridaneCodeRemote(verb, kind, args, out, cwd);
}

// args[0] is the project, so the name or id is args[1] and two words must be present before it is
// read.
json RequestBody(const RequestAction& row, const std::string& verb, std::string_view kind,
                 const std::vector<std::string>& args) {
  switch (row.body) {
    case BodyKey::kOptionalName:
      return args.size() >= 2 ? json{{"name", args[1]}} : json::object();
    case BodyKey::kName:
      if (args.size() < 2) throw Error(fmt::format("vellora {} {} <projectPath> <name>", verb, kind));
      return json{{"name", args[1]}};
    case BodyKey::kId:
      // A delete never goes out without an id: the service could read a blank one as "all".
      if (args.size() < 2 || base::TrimSpace(args[1]).empty()) {
        throw Error(fmt::format("vellora delete {} <projectPath> <id>", kind));
      }
      return json{{"id", args[1]}};
  }
  // Each BodyKey value returns or throws above; this gives a result for a value outside the
  // enumeration.
  return json::object();
}

}  // namespace

bool MeridaneCodeRemoteServed(const std::string& verb, std::string_view kind,
                              const std::vector<std::string>& args, std::ostream& out,
                              const std::string& cwd) {
  return ServedByMeridane(verb, kind, args, out, cwd);
}

void HandleCodeResource(const std::string& verb, std::string_view kind, std::string_view directory,
                        std::string_view path_word, const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err, const std::string& cwd) {
  if (verb == "create") return CreateJavaResource(directory, kind, args, err, cwd);
  if (verb == "publish") {
    return PublishJavaResource(directory, path_word, args, out, err, cwd);
  }
  // Must stay ahead of the table lookup, which would otherwise post a meridane project's request,
  // deletes included, to the setup service.
  if (ServedByMeridane(verb, kind, args, out, cwd)) return;
  if (const RequestVerb* found = cli::Find(kRequestVerbs, verb, "")) {
    const RequestAction& row = found->handler;
    // Built before the configuration is loaded for the request, so a missing name or id ends the
    // command without anything being posted.
    json body = RequestBody(row, verb, kind, args);
    const std::string project = modules::ProjectPath(args, cwd);
    config::Config cfg = config::Load(modules::TypedProjectPath(args, cwd));
    return modules::PostClass(out, project, cfg, "setup", fmt::format("/api/{}{}", path_word, row.path),
                              body);
  }
  cli::UnsupportedAction(kind, verb);
}

void HandleClassResource(const cli::Invocation& inv) {
  HandleCodeResource(inv.verb, "classes", "classes", "vlfag", inv.rest, inv.out, inv.err, inv.cwd);
}

// The kind and the folder differ here: "timer" appears in messages and selects the timer scaffold
// in CreateJavaResource, which compares that exact word, while "schedule" is the folder under
// backend/.
void HandleTimerResource(const cli::Invocation& inv) {
  HandleCodeResource(inv.verb, "timer", "schedule", "vlPeak", inv.rest, inv.out, inv.err, inv.cwd);
}

}  // namespace vellora::highcode
