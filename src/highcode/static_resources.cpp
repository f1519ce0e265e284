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

struct StaticVerb {
  std::string_view verb;
  std::string_view path;
};

constexpr StaticVerb kGenericVerbs[] = {
    {"get", "/api/staticResource/list"},
    {"count", "/api/staticResource/count"},
    {"detail", "/api/staticResource/detail"},
    {"delete", "/api/staticResource/delete"},
};

// The meridane static resources: (verb, arguments, project, configuration, out, working directory).
using MeridaneStaticFn = void (*)(const std::string& verb, const std::vector<std::string>& args,
                                  const std::string& project, const config::Config& cfg, std::ostream& out,
                                  const std::string& cwd);
constexpr MeridaneStaticFn kHandleMeridaneStaticResource = HandleMeridaneStaticResource;

}  // namespace

void HandleStaticResource(const cli::Invocation& inv) {
  const std::string& verb = inv.verb;
  const std::vector<std::string>& args = inv.rest;
  const std::string project = verb == "create" ? inv.cwd : modules::ProjectPath(args, inv.cwd);
  config::Config cfg = config::Load(project);
  if (cfg.settings().IsMeridane()) {
    return kHandleMeridaneStaticResource(verb, args, project, cfg, inv.out, inv.cwd);
  }
  if (verb == "create") {
    if (args.size() < 2) throw Error("vellora create staticResource <name> <filePath>");
    return modules::PostClass(inv.out, project, cfg, "setup", kStaticResourceSavePath,
                              json{{"name", args[0]}, {"filePath", args[1]}});
  }
  for (const StaticVerb& row : kGenericVerbs) {
    if (row.verb != verb) continue;
    return modules::CallGenericWithPrinter("setup", row.path, verb, std::string(kStaticResourceModule),
                                           modules::PostClass, args, inv.out, inv.cwd);
  }
  cli::UnsupportedAction("staticResource", verb);
}

}  // namespace vellora::highcode
