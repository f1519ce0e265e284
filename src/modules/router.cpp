#include <fmt/format.h>

#include <string_view>

#include "base/error.h"
#include "command/invocation.h"
#include "modules/api_registrar.h"
#include "modules/chat_common.h"
#include "modules/class_dev.h"
#include "modules/class_publish.h"
#include "modules/client_scripts.h"
#include "modules/code_resource.h"
#include "modules/config_commands.h"
#include "modules/custom_page.h"
#include "modules/detail_page_report.h"
#include "modules/endpoints.h"
#include "modules/field_dependency.h"
#include "modules/field_tracking.h"
#include "modules/format_command.h"
#include "modules/generic.h"
#include "modules/html_components.h"
#include "modules/injection_page.h"
#include "modules/menu_commands.h"
#include "modules/meridane_pages.h"
#include "modules/modules.h"
#include "modules/object_commands.h"
#include "modules/page_component.h"
#include "modules/page_layout_commands.h"
#include "modules/project_command.h"
#include "modules/request.h"
#include "modules/schedule_job.h"
#include "modules/static_resources.h"
#include "modules/trigger_router.h"
#include "modules/user_commands.h"
#include "modules/validation_rules.h"

namespace vellora::modules {
namespace {

using command::InList;
using command::Invocation;

// Module word aliases, compared exactly; the verb is never aliased.
struct Alias {
  std::string_view from;
  std::string_view to;
};

constexpr Alias kAliases[] = {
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

std::string_view applyAlias(std::string_view module) {
  for (const Alias& alias : kAliases) {
    if (alias.from == module) return alias.to;
  }
  return module;
}

using ModuleHandler = void (*)(const Invocation&);

[[noreturn]] void refuseDeferred(const Invocation& inv) {
  throw Error(
      fmt::format("{} {} is deferred to P4 or a later task in the kiv rewrite", inv.verb, inv.target));
}

[[noreturn]] void refuseHighcode(const Invocation& inv) { command::UnsupportedAction("highcode", inv.verb); }

// A module word served by a handler of its own. The first row whose module words (and verbs,
// when given) hold the command's takes it; a module word listed here never reaches the report or
// endpoint rows under any verb its rows cover. The handler receives the invocation with the
// module word after aliasing, or `pass_module` when that is set.
struct HandlerRow {
  std::string_view modules;  // space-separated, compared exactly
  std::string_view verbs;    // space-separated; "" takes every verb
  ModuleHandler handler;
  std::string_view pass_module = {};
};

// clang-format off
constexpr HandlerRow kHandlers[] = {
    {"jsp site skill", "", refuseDeferred},
    {"page visualPage visualpage", "", handleVisualPage},
    {"customComponent customcomponent", "", handleMeridaneCustomComponent},
    {"classes", "format", handleJavaFormat},
    {"classes", "doctor prepare validate test", handleClassDev},
    {"classes", "publish", handleClassPublish},
    {"classes", "", handleClassResource},
    {"timer schedule", "format", handleJavaFormat},  // module word as typed
    {"timer schedule", "", handleTimerResource, "timer"},
    {"trigger triggers", "format", handleJavaFormat},
    {"trigger triggers", "", handleTrigger},
    {"highcode", "format", handleJavaFormat},
    {"highcode", "", refuseHighcode},
    {"script", "", handleScript},
    {"html", "", handleHTML},
    {"staticResource", "", handleStaticResource},
    {"validationRule", "", handleValidationRule},
    {"customPage", "", handleCustomPage},
    {"injectionPage", "", handleInjectionPage},
    {"pagecomponent plugin plugins", "", handlePageComponent},
    {"vlchat vlchatSetting vlchat-settings feedTracking vlchatFeedTracking vlchat-feed-tracking", "",
     handleVlchat},
    {"scheduleJob", "", handleScheduleJob},
    {"user", "", handleUser},
    {"pagelayout", "", handlePageLayout},
    {"menu", "", handleMenu},
    {"brief", "", handleBrief},
    {"object", "", handleObject},
    {"fields", "get", handleFieldsGet},  // its other verbs are table rows
    {"project", "", handleProject},
    {"config", "", handleConfig},
    {"fieldTracking", "", handleFieldTracking},
    {"fieldDependency", "", handleFieldDependency},
    {"detailPageReport", "", handleDetailPageReport},
};
// clang-format on

// The report modules: their rows post the normalised report definition.
constexpr std::string_view kReportModules =
    "report reports reportRatio reportFolder reportMatrix reportSummary reportTabular";

// The API registrar's log views and debug runs print through the redacting printer, and debug
// and test are checked first, so an unredacted log is never printed.
constexpr std::string_view kRedactedModule = "apiRegistrar";
constexpr std::string_view kRedactedVerbs = "logs test debug logDetail log-detail";
constexpr std::string_view kCheckedVerbs = "debug test";

const HandlerRow* findHandler(std::string_view module, std::string_view verb) {
  for (const HandlerRow& row : kHandlers) {
    if (InList(row.modules, module) && InList(row.verbs, verb)) return &row;
  }
  return nullptr;
}

void runHandler(const HandlerRow& row, const Invocation& inv, const std::string& module) {
  std::string passed = row.pass_module.empty() ? module : std::string(row.pass_module);
  std::vector<std::string> words = {inv.verb, passed};
  words.insert(words.end(), inv.rest.begin(), inv.rest.end());
  row.handler(Invocation{std::move(words), inv.verb, passed, inv.rest, inv.out, inv.err, inv.cwd});
}

void runTableRow(const endpoint& row, const Invocation& inv, const std::string& module) {
  responsePrinter printer = postClass;
  if (module == kRedactedModule && InList(kRedactedVerbs, inv.verb)) {
    if (InList(kCheckedVerbs, inv.verb)) validateApiRegistrarDebugCommand(inv.verb, inv.rest, inv.cwd);
    printer = postClassRedacted;
  }
  callGenericWithPrinter(row.base, row.path, inv.verb, module, printer, inv.rest, inv.out, inv.cwd);
}

}  // namespace

bool Serves(std::string_view verb, std::string_view module) {
  const std::string_view aliased = applyAlias(module);
  return findHandler(aliased, verb) != nullptr || findEndpoint(aliased, verb) != nullptr;
}

void Handle(const Invocation& inv) {
  const std::string module(applyAlias(inv.target));
  if (const HandlerRow* row = findHandler(module, inv.verb)) return runHandler(*row, inv, module);
  const endpoint* row = findEndpoint(module, inv.verb);
  if (row == nullptr) command::Unsupported(inv.verb, module);
  if (InList(kReportModules, module)) {
    return handleReportShortcut(row->base, row->path, inv.verb, module, inv.rest, inv.out, inv.cwd);
  }
  runTableRow(*row, inv, module);
}

}  // namespace vellora::modules
