#include "app/modules_router.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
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

// The project word of `inv` as typed at `at` ("." when none is there, or it names no folder: a
// command of the current project names none).
std::string ProjectWordAt(const Invocation& inv, size_t at) {
  if (inv.rest.size() > at && !inv.rest[at].empty() && base::IsDirectory(base::AbsPath(inv.rest[at], inv.cwd)))
    return inv.rest[at];
  return ".";
}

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

// "vellora <words...>", each word as the shell reads it.
std::string CommandLine(std::initializer_list<std::string_view> words) {
  std::string line = "vellora";
  for (std::string_view word : words) line += " " + console::ShellWord(word);
  return line;
}

using FindOutOf = httpclient::WriteNote (*)(const Invocation&);

// What a family served by a handler of its own sends, declared on its row: its verbs that only
// read, and for every other verb the find-out of its write (the command with every word it needs,
// and what in its answer shows the record, or where to look when no command reads it back). A
// verb the module table holds a row for is declared by that row. Made only by Local() and
// Family(), so that a handler row declaring neither does not compile.
class Declared {
 public:
  static constexpr Declared Local() { return Declared("", nullptr); }
  static constexpr Declared Family(std::string_view reads, FindOutOf find_out) { return Declared(reads, find_out); }

  // An empty list names no verb here (a routing row's empty list would take every word): a family
  // declared with no reading verb writes with each of them.
  bool Reads(std::string_view verb) const { return find_out_ == nullptr || (!reads_.empty() && InList(reads_, verb)); }
  httpclient::WriteNote FindOut(const Invocation& inv) const { return find_out_(inv); }

 private:
  constexpr Declared(std::string_view reads, FindOutOf find_out) : reads_(reads), find_out_(find_out) {}
  std::string_view reads_;
  FindOutOf find_out_;
};

httpclient::WriteNote VisualPageFindOut(const Invocation& inv) {
  return {"", CommandLine({"get", "visualPage", ProjectWordAt(inv, inv.verb == "publish" ? 1 : 0)}),
          "its answer shows the page by its name"};
}

httpclient::WriteNote CustomComponentFindOut(const Invocation& inv) {
  return {"", CommandLine({"get", "customComponent", ProjectWordAt(inv, inv.verb == "publish" ? 1 : 0)}),
          "its answer shows the component by its name"};
}

// A code resource published from its folder: no command of this tool reads one back.
httpclient::WriteNote CodeResourceFindOut(const Invocation& inv) {
  const std::string name = inv.rest.empty() ? "" : inv.rest.front();
  return {"", "",
          fmt::format("no command of this tool reads a published {} back: look for {} on the platform before "
                      "publishing it again",
                      inv.target, console::MessageText(name))};
}

httpclient::WriteNote TriggerFindOut(const Invocation& inv) {
  // "publish trigger <name> [projectPath]"; "create triggers <json>" works on the current project.
  const size_t at = inv.verb == "publish" ? 1 : 0;
  const std::string project = inv.target == "triggers" && inv.verb == "create" ? "." : ProjectWordAt(inv, at);
  return {"", CommandLine({"get", "trigger", project}), "its answer shows the trigger by its name"};
}

httpclient::WriteNote StaticResourceFindOut(const Invocation& inv) {
  // "create staticResource <name> <file>" works on the current project.
  return {"", CommandLine({"get", "staticResource", inv.verb == "create" ? "." : ProjectWordAt(inv, 0)}),
          "its answer shows the resource by its name"};
}

httpclient::WriteNote ValidationRuleFindOut(const Invocation& inv) {
  return {"", CommandLine({"get", "validationRule", ProjectWordAt(inv, 0), ObjectOf(inv, 1)}),
          "its answer shows the rule by its name"};
}

httpclient::WriteNote CustomPageFindOut(const Invocation& inv) {
  return {"", CommandLine({"get", "customPage", ProjectWordAt(inv, 0)}), "its answer shows the page by its pageApi"};
}

httpclient::WriteNote PageComponentFindOut(const Invocation& inv) {
  // "bind pagecomponent <projectPath> ..."; the others name the component first.
  return {"", CommandLine({"get", "pagecomponent", ProjectWordAt(inv, inv.verb == "bind" ? 0 : 1)}),
          "its answer shows the component by its name"};
}

// The object the command names after the resource word: the word itself, or for an update the
// object of its JSON argument.
std::string TrackedObject(const Invocation& inv, size_t at) {
  if (inv.verb == "clear") return inv.rest.size() > at ? std::string(base::TrimSpace(inv.rest[at])) : "";
  return ObjectOf(inv, at);
}

httpclient::WriteNote VlchatFindOut(const Invocation& inv) {
  // "<verb> vlchat <projectPath> <resource> ..." or "<verb> feedTracking <projectPath> ...".
  const bool named = inv.target == "vlchat";
  const std::string resource = named ? (inv.rest.size() > 1 ? base::TrimSpace(inv.rest[1]) : "")
                               : InList("vlchatSetting vlchat-settings", inv.target) ? "settings"
                                                                                     : "feedTracking";
  const std::string project = ProjectWordAt(inv, 0);
  if (resource == "settings")
    return {"", CommandLine({"get", "vlchat", project, "settings"}), "its answer shows the settings saved"};
  return {"", CommandLine({"get", "vlchat", project, "feedTracking", TrackedObject(inv, named ? 2 : 1)}),
          "its answer shows the object's tracked fields"};
}

httpclient::WriteNote FieldTrackingFindOut(const Invocation& inv) {
  return {"", CommandLine({"get", "fieldTracking", ProjectWordAt(inv, 0), TrackedObject(inv, 1)}),
          "its answer shows the object's fields with selected true for those tracked"};
}

httpclient::WriteNote PageLayoutFindOut(const Invocation& inv) {
  return {"", CommandLine({"get", "pagelayout", ProjectWordAt(inv, 0), ObjectOf(inv, 1)}),
          "its answer shows the layout by its name"};
}

httpclient::WriteNote MenuFindOut(const Invocation& inv) {
  return {"", CommandLine({"get", "menu", ProjectWordAt(inv, 0)}), "its answer shows the tab by its name"};
}

httpclient::WriteNote ObjectFindOut(const Invocation& inv) {
  return {"", CommandLine({"get", "object", ProjectWordAt(inv, 0)}), "its answer shows the object by its API name"};
}

// The families whose writes are all rows of the module table, which declare them.
httpclient::WriteNote ByTableRows(const Invocation&) { return {}; }

// A module word served by a handler of its own: a row's targets are module words and its verbs
// (every verb when empty) the verbs, both compared as typed after the module word is aliased. The
// first row that holds the command's takes it; a module word listed here never reaches the report
// or endpoint rows under any verb its rows cover. The handler receives the invocation with the
// module word after aliasing, or `pass_module` when that is set.
struct ModuleAction {
  ModuleHandler run;
  Declared declared;
  std::string_view pass_module = {};
};

using HandlerRow = cli::BasicRow<ModuleAction>;

constexpr Declared kLocal = Declared::Local();

// clang-format off
constexpr HandlerRow kHandlers[] = {
    {"", "jsp site skill", {RefuseDeferred, kLocal}},
    {"", "page visualPage visualpage", {highcode::HandleVisualPage, Declared::Family("get detail", VisualPageFindOut)}},
    {"", "customComponent customcomponent",
     {highcode::HandleMeridaneCustomComponent, Declared::Family("get detail used", CustomComponentFindOut)}},
    {"format", "classes", {highcode::HandleJavaFormat, kLocal}},
    {"doctor prepare validate test", "classes", {highcode::HandleClassDev, Declared::Family("doctor prepare validate test", CodeResourceFindOut)}},
    {"publish", "classes", {highcode::HandleClassPublish, Declared::Family("", CodeResourceFindOut)}},
    {"", "classes", {highcode::HandleClassResource, Declared::Family("", CodeResourceFindOut)}},
    {"format", "timer schedule", {highcode::HandleJavaFormat, kLocal}},  // module word as typed
    {"", "timer schedule", {highcode::HandleTimerResource, Declared::Family("", CodeResourceFindOut), "timer"}},
    {"format", "trigger triggers", {highcode::HandleJavaFormat, kLocal}},
    {"", "trigger triggers", {highcode::HandleTrigger, Declared::Family("get pull detail pullList", TriggerFindOut)}},
    {"format", "highcode", {highcode::HandleJavaFormat, kLocal}},
    {"", "highcode", {RefuseHighcode, kLocal}},
    {"", "script", {highcode::HandleScript, Declared::Family("", CodeResourceFindOut)}},
    {"", "html", {highcode::HandleHTML, Declared::Family("", CodeResourceFindOut)}},
    {"", "staticResource", {highcode::HandleStaticResource, Declared::Family("get count detail pull", StaticResourceFindOut)}},
    {"", "validationRule", {highcode::HandleValidationRule, Declared::Family("get", ValidationRuleFindOut)}},
    {"", "customPage", {pages::HandleCustomPage, Declared::Family("get list detail", CustomPageFindOut)}},
    {"", "injectionPage", {pages::HandleInjectionPage, Declared::Family("verify", ByTableRows)}},
    {"", "pagecomponent plugin plugins",
     {pages::HandlePageComponent, Declared::Family("get pull detail package", PageComponentFindOut)}},
    {"", "vlchat vlchatSetting vlchat-settings feedTracking vlchatFeedTracking vlchat-feed-tracking",
     {modules::HandleVlchat, Declared::Family("get getList candidates", VlchatFindOut)}},
    {"", "scheduleJob", {modules::HandleScheduleJob, Declared::Family("get getList detail", ByTableRows)}},
    {"", "user", {modules::HandleUser, Declared::Family("", ByTableRows)}},
    {"", "pagelayout",
     {modules::HandlePageLayout, Declared::Family("get query list getList detail editInfo buttons queryButtons query-buttons", PageLayoutFindOut)}},
    {"", "menu", {modules::HandleMenu, Declared::Family("get", MenuFindOut)}},
    {"", "brief", {modules::HandleBrief, Declared::Family("get", ByTableRows)}},
    {"", "object", {modules::HandleObject, Declared::Family("get", ObjectFindOut)}},
    {"get", "fields", {modules::HandleFieldsGet, Declared::Family("get", ByTableRows)}},  // its other verbs are table rows
    {"", "project", {modules::HandleProject, kLocal}},
    {"", "config", {modules::HandleConfig, kLocal}},
    {"", "fieldTracking", {modules::HandleFieldTracking, Declared::Family("get getList candidates", FieldTrackingFindOut)}},
    {"", "fieldDependency", {modules::HandleFieldDependency, Declared::Family("", ByTableRows)}},
    {"", "detailPageReport", {modules::HandleDetailPageReport, Declared::Family("", ByTableRows)}},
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

// The command the row's declaration names for a write of `inv`, with the project as typed, and
// the line that tells what in its answer shows the record.
httpclient::WriteNote DeclaredFindOut(const modules::Reach& reach, const Invocation& inv) {
  std::string line = CommandLine({reach.verb(), reach.module(), ProjectWordAt(inv, 0)});
  if (reach.words() == modules::Reach::Words::kProjectObject) line += " " + console::ShellWord(ObjectOf(inv, 1));
  return {"", std::move(line), fmt::format("its answer shows {}", reach.shows())};
}

}  // namespace

void HandleModuleCommand(const Invocation& inv) {
  const std::string module(ApplyAlias(inv.target));
  // What the command sends is declared by its row: the module table's row of the module and verb,
  // else the row of the family whose handler serves it.
  const modules::Reach* reach = modules::FindReach(module, inv.verb);
  const HandlerRow* handler = FindHandler(module, inv.verb);
  const bool reads = reach != nullptr ? !reach->writes() : handler != nullptr && handler->handler.declared.Reads(inv.verb);
  std::optional<httpclient::ScopedReads> only_reads;
  if (reads) only_reads.emplace();
  // Built when a write goes out: the object word may sit in a large body file.
  std::optional<httpclient::WriteNote> note;
  auto find_out = [&]() -> const httpclient::WriteNote& {
    if (!note) {
      note = reach != nullptr    ? DeclaredFindOut(*reach, inv)
             : handler != nullptr ? handler->handler.declared.FindOut(inv)
                                  : httpclient::WriteNote{};
    }
    return *note;
  };
  const httpclient::ScopedFindOut scoped([&] { return find_out().check; }, [&] { return find_out().more; });
  if (handler != nullptr) return RunHandler(*handler, inv, module);
  const modules::Endpoint* row = modules::FindEndpoint(module, inv.verb);
  if (row == nullptr) cli::Unsupported(inv.verb, module);
  if (InList(kReportModules, module)) {
    return modules::HandleReportShortcut(row->base, row->path, inv.verb, module, inv.rest, inv.out, inv.cwd);
  }
  RunTableRow(*row, inv, module);
}

}  // namespace vellora::app
