/*
 * Sends menu tab commands to the service. HandleMenu passes update to MenuUpdate, which checks its
 * JSON, loads the configuration and makes two requests in a row; the other verbs are looked up in
 * the endpoint table and become one generic call.
 */
#include "modules/menu_commands.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "modules/endpoints.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kMenuModule = "menu";

void MenuUpdate(const cli::Invocation& inv) {
  const std::vector<std::string>& args = inv.rest;
  if (args.size() < 2) throw Error("vellora update menu <projectPath> <encodedMenuJSON>");
  json tab = jsonx::ParseEncodedObject(args[1], "vellora update menu", inv.cwd);
  // The id serves the check and the first request only. {"tabId": "T1"} posts {"id": "T1"} first
  // and then {"tabId": "T1"} as it was given.
  std::string id =
      FirstAnyString({tab.value("id", json()), tab.value("tabid", json()), tab.value("tabId", json())});
  if (id.empty()) throw Error("vellora update menu requires id, tabid, or tabId");
  const std::string project = ProjectPath(args, inv.cwd);
  config::Config cfg = config::Load(TypedProjectPath(args, inv.cwd));
  json ignored;
  PostClassResponse(project, cfg, "setup", "/api/customTab/updatetab", json{{"id", id}}, ignored);
  PostClass(inv.out, project, cfg, "setup", "/api/customTab/updatesavetab", tab);
}

}  // namespace

void HandleMenu(const cli::Invocation& inv) {
  if (inv.verb == "update") return MenuUpdate(inv);
  const Endpoint* row = FindEndpoint(kMenuModule, inv.verb);
  // This call has to throw: row is dereferenced right after it.
  if (row == nullptr) cli::UnsupportedAction("menu", inv.verb);
  CallGenericWithPrinter(row->base, row->path, inv.verb, std::string(kMenuModule), PostClass, inv.rest,
                         inv.out, inv.cwd);
}

}  // namespace vellora::modules
