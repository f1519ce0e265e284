/*
 * Routes a static resource command by project kind first and by verb second. The configuration is
 * loaded up front because it decides between the meridane handler and the setup service. On the
 * solvane side create builds its own body, while the other verbs share a table that maps each to
 * its path and go through the generic call.
 */
#include "highcode/static_resources.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "highcode/meridane/static.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

constexpr std::string_view kStaticResourceModule = "staticResource";
constexpr std::string_view kStaticResourceSavePath = "/api/staticResource/save";

// The generic verbs, compared as typed, and the path each posts to.
constexpr cli::BasicRow<std::string_view> kGenericVerbs[] = {
    {"get", "", "/api/staticResource/list"},
    {"count", "", "/api/staticResource/count"},
    {"detail", "", "/api/staticResource/detail"},
    {"delete", "", "/api/staticResource/delete"},
};

}  // namespace

void HandleStaticResource(const cli::Invocation& inv) {
  const std::string& verb = inv.verb;
  const std::vector<std::string>& args = inv.rest;
  // The first argument of create is the resource name, not a project path, so the current folder
  // has to be the project.
  const base::TypedPath typed =
      verb == "create" ? base::TypedPath{inv.cwd, inv.cwd} : modules::TypedProjectPath(args, inv.cwd);
  const std::string& project = typed.open;
  config::Config cfg = config::Load(typed);
  // This comes before the argument check below, so the solvane usage text is not imposed on a
  // meridane project.
  if (cfg.settings().IsMeridane()) {
    return HandleMeridaneStaticResource(verb, args, project, cfg, inv.out, inv.cwd);
  }
  if (verb == "create") {
    if (args.size() < 2) throw Error("vellora create staticResource <name> <filePath>");
    return modules::PostClass(inv.out, project, cfg, "setup", kStaticResourceSavePath,
                              json{{"name", args[0]}, {"filePath", args[1]}});
  }
  if (const auto* row = cli::Find(kGenericVerbs, verb, "")) {
    return modules::CallGenericWithPrinter("setup", row->handler, verb, std::string(kStaticResourceModule),
                                           modules::PostClass, args, inv.out, inv.cwd);
  }
  cli::UnsupportedAction("staticResource", verb);
}

}  // namespace vellora::highcode
