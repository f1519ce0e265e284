#include "app/modules_router.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "cli/invocation.h"
#include "console/request_note.h"
#include "highcode/classdev/publish.h"
#include "highcode/classdev/workflow.h"
#include "highcode/client_scripts.h"
#include "highcode/code_resource.h"
#include "highcode/format_command.h"
#include "highcode/html_components.h"
#include "highcode/meridane/pages.h"
#include "highcode/static_resources.h"
#include "highcode/triggers/router.h"
#include "highcode/validation_rules.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/text.h"
#include "metadata/connection.h"
#include "modules/api_registrar.h"
#include "modules/chat_common.h"
#include "modules/config_commands.h"
#include "modules/detail_page_report.h"
#include "modules/endpoints.h"
#include "modules/field_dependency.h"
#include "modules/field_tracking.h"
#include "modules/generic.h"
#include "modules/menu_commands.h"
#include "modules/object_commands.h"
#include "modules/page_layout_commands.h"
#include "modules/project_command.h"
#include "modules/request.h"
#include "modules/schedule_job.h"
#include "modules/user_commands.h"
#include "pages/component.h"
#include "pages/custom_page.h"
#include "pages/injection_page.h"

namespace vellora::app {
namespace {

using cli::InList;
using cli::Invocation;

// Module word aliases, compared exactly; the verb is never aliased.
struct ModuleAlias {
  std::string_view from;
  std::string_view to;
};

constexpr ModuleAlias kAliases[] = {
    {"apiRegister", "apiRegistrar"},
    {"api-registrar", "apiRegistrar"},
    {"api-register", "apiRegistrar"},
    {"fieldTrack", "fieldTracking"},
    {"field-tracking", "fieldTracking"},
    {"field-dependency", "fieldDependency"},
    {"field-dependencies", "fieldDependency"},
    {"detail-page-report", "detailPageReport"},
    {"detailPageChart", "detailPageReport"},
    {"detail-page-chart", "detailPageReport"},
    {"vlChat", "vlchat"},
};

std::string_view ApplyAlias(std::string_view module) {
  for (const ModuleAlias& alias : kAliases) {
    if (alias.from == module) return alias.to;
  }
  return module;
}

using ModuleHandler = void (*)(const Invocation&);

[[noreturn]] void RefuseDeferred(const Invocation& inv) {
  throw Error(
      fmt::format("{} {} is deferred to P4 or a later task in the kiv rewrite", inv.verb, inv.target));
}

[[noreturn]] void RefuseHighcode(const Invocation& inv) { cli::UnsupportedAction("highcode", inv.verb); }

// A module word served by a handler of its own: a row's targets are module words and its verbs
// (every verb when empty) the verbs, both compared as typed after the module word is aliased. The
// first row that holds the command's takes it; a module word listed here never reaches the report
// or endpoint rows under any verb its rows cover. The handler receives the invocation with the
// module word after aliasing, or `pass_module` when that is set.
struct ModuleAction {
  ModuleHandler run;
  std::string_view pass_module = {};
};

using HandlerRow = cli::BasicRow<ModuleAction>;

// clang-format off
constexpr HandlerRow kHandlers[] = {
    {"", "jsp site skill", {RefuseDeferred}},
    {"", "page visualPage visualpage", {highcode::HandleVisualPage}},
    {"", "customComponent customcomponent", {highcode::HandleMeridaneCustomComponent}},
    {"format", "classes", {highcode::HandleJavaFormat}},
    {"doctor prepare validate test", "classes", {highcode::HandleClassDev}},
    {"publish", "classes", {highcode::HandleClassPublish}},
    {"", "classes", {highcode::HandleClassResource}},
    {"format", "timer schedule", {highcode::HandleJavaFormat}},  // module word as typed
    {"", "timer schedule", {highcode::HandleTimerResource, "timer"}},
    {"format", "trigger triggers", {highcode::HandleJavaFormat}},
    {"", "trigger triggers", {highcode::HandleTrigger}},
    {"format", "highcode", {highcode::HandleJavaFormat}},
    {"", "highcode", {RefuseHighcode}},
    {"", "script", {highcode::HandleScript}},
    {"", "html", {highcode::HandleHTML}},
    {"", "staticResource", {highcode::HandleStaticResource}},
    {"", "validationRule", {highcode::HandleValidationRule}},
    {"", "customPage", {pages::HandleCustomPage}},
    {"", "injectionPage", {pages::HandleInjectionPage}},
    {"", "pagecomponent plugin plugins", {pages::HandlePageComponent}},
    {"", "vlchat vlchatSetting vlchat-settings feedTracking vlchatFeedTracking vlchat-feed-tracking",
     {modules::HandleVlchat}},
    {"", "scheduleJob", {modules::HandleScheduleJob}},
    {"", "user", {modules::HandleUser}},
    {"", "pagelayout", {modules::HandlePageLayout}},
    {"", "menu", {modules::HandleMenu}},
    {"", "brief", {modules::HandleBrief}},
    {"", "object", {modules::HandleObject}},
    {"get", "fields", {modules::HandleFieldsGet}},  // its other verbs are table rows
    {"", "project", {modules::HandleProject}},
    {"", "config", {modules::HandleConfig}},
    {"", "fieldTracking", {modules::HandleFieldTracking}},
    {"", "fieldDependency", {modules::HandleFieldDependency}},
    {"", "detailPageReport", {modules::HandleDetailPageReport}},
};
// clang-format on

// The API registrar's log views and debug runs print through the redacting printer, and debug
// and test are checked first, so an unredacted log is never printed.
constexpr std::string_view kRedactedModule = "apiRegistrar";
constexpr std::string_view kRedactedVerbs = "logs test debug logDetail log-detail";
constexpr std::string_view kCheckedVerbs = "debug test";

const HandlerRow* FindHandler(std::string_view module, std::string_view verb) {
  return cli::Find(kHandlers, verb, module);
}

void RunHandler(const HandlerRow& row, const Invocation& inv, const std::string& module) {
  std::string passed = row.handler.pass_module.empty() ? module : std::string(row.handler.pass_module);
  std::vector<std::string> words = {inv.verb, passed};
  words.insert(words.end(), inv.rest.begin(), inv.rest.end());
  row.handler.run(Invocation{std::move(words), inv.verb, passed, inv.rest, inv.out, inv.err, inv.cwd});
}

void RunTableRow(const modules::Endpoint& row, const Invocation& inv, const std::string& module) {
  modules::ResponsePrinter printer = modules::PostClass;
  if (module == kRedactedModule && InList(kRedactedVerbs, inv.verb)) {
    if (InList(kCheckedVerbs, inv.verb))
      modules::ValidateApiRegistrarDebugCommand(inv.verb, inv.rest, inv.cwd);
    printer = modules::PostClassRedacted;
  }
  modules::CallGenericWithPrinter(row.base, row.path, inv.verb, module, printer, inv.rest, inv.out, inv.cwd);
}

}  // namespace

bool ServesModuleCommand(std::string_view verb, std::string_view module) {
  const std::string_view aliased = ApplyAlias(module);
  return FindHandler(aliased, verb) != nullptr || modules::FindEndpoint(aliased, verb) != nullptr;
}

namespace {

// The report modules: their rows post the normalised report definition.
constexpr std::string_view kReportModules =
    "report reports reportRatio reportFolder reportMatrix reportSummary reportTabular";

// The verbs that list or show a module's records, in the order a find-out prefers them.
constexpr std::string_view kFindOutVerbs[] = {"get", "getList", "detail"};

// Modules whose list shows the records of one object, named after the project.
constexpr std::string_view kObjectLists = "fields pagelayout validationRule fieldDependency";

// The text of the first of the object members a module body names its object by, or the word
// itself when it is no JSON document (the positional forms name the object there); "" when the
// body names none.
std::string ObjectOf(const Invocation& inv, size_t at) {
  if (inv.rest.size() <= at) return "";
  if (!metadata::IsDocumentArg(inv.rest[at])) return inv.rest[at];
  try {
    const nlohmann::json body = jsonx::ParseEncodedObject(inv.rest[at], "find out", inv.cwd);
    for (std::string_view key : {"objid", "objectApiName", "objectid", "object"}) {
      if (std::string text = jsonx::TextOf(body, key); !text.empty()) return text;
    }
  } catch (const Error&) {
    // Not a JSON object: nothing was sent for it, or it names no object.
  }
  return "";
}

// The command that shows what a write of `module` did: the module's list (or detail) with the
// project as typed, and "." when none was. A module command names its project first; a publish
// names the resource first and the project after it, and its find-out looks for that resource.
// "" when the module has no list.
std::string ModuleFindOut(const Invocation& inv, const std::string& module) {
  const bool publish = inv.verb == "publish";
  const size_t project_at = publish ? 1 : 0;
  // A command of the current project (a create that names the resource first, a JSON argument)
  // has no project word there: a word that names no folder is not a project.
  std::string project = ".";
  if (inv.rest.size() > project_at && !inv.rest[project_at].empty() &&
      base::IsDirectory(base::AbsPath(inv.rest[project_at], inv.cwd))) {
    project = inv.rest[project_at];
  }
  // A resource named with its object ("Account/T1") is saved under its own name.
  std::string resource = publish && !inv.rest.empty() ? inv.rest.front() : "";
  if (size_t slash = resource.rfind('/'); slash != std::string::npos) resource.erase(0, slash + 1);
  // The typed reports are listed with the reports.
  const std::string listed = InList(kReportModules, module) ? "report" : module;
  for (std::string_view verb : kFindOutVerbs) {
    if (!ServesModuleCommand(verb, listed)) continue;
    std::string line = fmt::format("vellora {} {} {}", verb, console::ShellWord(listed), console::ShellWord(project));
    if (!resource.empty()) line = fmt::format("{} {}", line, console::ShellWord(resource));
    if (InList(kObjectLists, module))
      line = fmt::format("{} {}", line, console::ShellWord(ObjectOf(inv, project_at + 1)));
    return line;
  }
  return "";
}

}  // namespace

void HandleModuleCommand(const Invocation& inv) {
  const std::string module(ApplyAlias(inv.target));
  // A read verb only reads, whatever the method of its posts; every other verb may write, and
  // names the module's list to find out what it did.
  std::optional<httpclient::ScopedReads> reads;
  if (modules::IsReadVerb(inv.verb)) reads.emplace();
  const httpclient::ScopedFindOut find_out([&] { return ModuleFindOut(inv, module); });
  if (const HandlerRow* row = FindHandler(module, inv.verb)) return RunHandler(*row, inv, module);
  const modules::Endpoint* row = modules::FindEndpoint(module, inv.verb);
  if (row == nullptr) cli::Unsupported(inv.verb, module);
  if (InList(kReportModules, module)) {
    return modules::HandleReportShortcut(row->base, row->path, inv.verb, module, inv.rest, inv.out, inv.cwd);
  }
  RunTableRow(*row, inv, module);
}

}  // namespace vellora::app
