/*
 * Carries out the commands on meridane visual pages and custom components, from local creation to
 * publishing and the smaller remote actions. Both public handlers fix the target word and pass a
 * constant PageKind to Handle, which checks the platform mode and picks the path. Create writes a
 * source file and config.json under the current directory. Publish reads the two back, validates
 * the source, builds the save form and sends it. Other verbs are looked up in the kind's table and
 * posted by PostVerb.
 */
#include "highcode/meridane/pages.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "console/guarded.h"
#include "highcode/code_resource_files.h"
#include "highcode/meridane/page_templates.h"
#include "highcode/meridane/publish.h"
#include "jsonx/writer.h"
#include "meridaneaction/publish.h"
#include "meridaneaction/resources.h"
#include "modules/file_creation.h"
#include "modules/generic.h"

namespace vellora::highcode {
namespace {

using meridaneaction::PublishRequest;
using meridaneaction::Values;
using nlohmann::json;

// A verb that posts one form: the fixed fields, then the words after the project path under
// `word_fields` in order (all required).
// What a verb row posts: `form` to the resource, with the words after the project as
// `word_fields`.
struct FormAction {
  // May differ from the module word: assignProfiles on visualPage posts to visualPageAccess.
  std::string_view resource_key;
  Values form;
  std::vector<std::string> word_fields;
  // Passed on to ExecuteForm; together with a single word field it also makes PostVerb refuse a
  // blank id.
  bool mutating;
};

// A row's usage "" stands for "vellora <verb> <module> <projectPath> <id>".
using FormVerb = cli::BasicRow<FormAction>;

// What differs between visual pages and custom components; everything else is one code path.
struct PageKind {
  std::string_view label;      // the module word in messages and the resource key
  std::string_view directory;  // under the project
  std::string_view extension;  // of the source file
  // Thrown by create when the current directory's project is not meridane; other_refusal serves
  // the remaining verbs.
  std::string_view create_refusal;
  std::string_view other_refusal;
  std::string_view created;  // the creation line, "{}" the folder
  std::string (*source_template)();
  json (*create_config)(const std::string& name);
  // Refuses a source by throwing, which ends Publish before a request is built.
  void (*validate)(std::string_view source);
  // The save fields, the label among them, from the name, the source and config.json.
  Values (*form)(const std::string& name, const std::string& source, const json& config);
  std::string_view label_field;  // the save field whose value is the third identity text
  // A function rather than a reference, so that defining a PageKind does not build its table.
  const std::vector<FormVerb>& (*verbs)();
};

std::string ConfigText(const json& config, const char* key) {
  auto it = config.find(key);
  return it == config.end() ? "" : CleanAny(*it);
}

std::string OrDefault(std::string text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : text;
}

// Apart from the label, which starts as the name, these values equal the ones PageForm falls back
// to or fixes, so removing such a key from config.json does not change what a fresh page posts. No
// id is set here; PageForm asks ConfigID for it.
json PageConfig(const std::string& name) {
  return json{{"name", name},        {"label", name},
              {"functiontype", "P"}, {"versiontype", "oldsystem"},
              {"folderid", "wgd"},   {"appliedmobile", "false"}};
}

json ComponentConfig(const std::string& name) {
  return json{{"name", name}, {"label", name}, {"description", ""}};
}

// The name comes from the caller, not from config.json, so editing "name" there does not rename
// the page. The versiontype is fixed as well, whatever the file holds.
Values PageForm(const std::string& name, const std::string& source, const json& config) {
  return {
      {"m", {"save"}},
      {"visualPage.id", {CleanAny(ConfigID(config))}},
      {"visualPage.label", {OrDefault(ConfigText(config, "label"), name)}},
      {"visualPage.name", {name}},
      {"visualPage.functiontype", {OrDefault(ConfigText(config, "functiontype"), "P")}},
      {"visualPage.versiontype", {"oldsystem"}},
      {"visualPage.folderid", {OrDefault(ConfigText(config, "folderid"), "wgd")}},
      {"visualPage.appliedmobile", {OrDefault(ConfigText(config, "appliedmobile"), "false")}},
      {"visualPage.pageSource", {source}},
  };
}

// A missing description is posted as empty text, while an empty label becomes the name. Both
// visibility and isenable go out as "1" regardless of config.json.
Values ComponentForm(const std::string& name, const std::string& source, const json& config) {
  return {
      {"m", {"save"}},
      {"customComponent.id", {CleanAny(ConfigID(config))}},
      {"customComponent.label", {OrDefault(ConfigText(config, "label"), name)}},
      {"customComponent.name", {name}},
      {"customComponent.description", {ConfigText(config, "description")}},
      {"customComponent.visibility", {"1"}},
      {"customComponent.isenable", {"1"}},
      {"customComponent.content", {source}},
      {"rtnURL", {"/customComponent.action?m=index"}},
  };
}

// The verb tables are built on first use, not at the start of every command.
const std::vector<FormVerb>& PageVerbs() {
  // The order of word_fields is the order of the words on the command line: assignProfiles takes
  // the page and then the profiles, enableForProfile the profile and then the pages. These two
  // rows carry their own usage because the default one shows a single id.
  static const std::vector<FormVerb> kVerbs = {
      {.verbs = "get list",
       .handler = {"visualPage", {{"m", {"list"}}, {"shownum", {"2000"}}, {"showpage", {"1"}}}, {}, false}},
      {.verbs = "pull detail", .handler = {"visualPage", {{"m", {"detail"}}}, {"id"}, false}},
      {.verbs = "delete", .handler = {"visualPage", {{"m", {"delete"}}}, {"id"}, true}},
      {.verbs = "assignProfiles",
       .handler = {"visualPageAccess", {}, {"vid", "pids"}, true},
       .usage = "vellora assignProfiles visualPage <projectPath> <pageId> <profileIds>"},
      {.verbs = "enableForProfile",
       .handler = {"visualPageProfileEnable", {}, {"editpid", "vpageids"}, true},
       .usage = "vellora enableForProfile visualPage <projectPath> <profileId> <pageIds>"},
  };
  return kVerbs;
}

const std::vector<FormVerb>& ComponentVerbs() {
  // The "m" values differ from those of visual pages: a list is "index" here, not "list", and a
  // detail is "queryById", not "detail".
  static const std::vector<FormVerb> kVerbs = {
      {.verbs = "get list", .handler = {"customComponent", {{"m", {"index"}}}, {}, false}},
      {.verbs = "pull detail", .handler = {"customComponent", {{"m", {"queryById"}}}, {"id"}, false}},
      {.verbs = "used", .handler = {"customComponent", {{"m", {"used"}}}, {"id"}, false}},
      {.verbs = "delete", .handler = {"customComponent", {{"m", {"delete"}}}, {"id"}, true}},
  };
  return kVerbs;
}

// The initialisers are positional and many neighbours share a type, so two swapped texts would
// still compile. The label is also the prefix of the id field that Publish builds, and label_field
// has to be a key that the form function fills.
const PageKind kVisualPage{
    "visualPage",
    "visualpage",
    ".jsp",
    "visualPage is a meridane-only resource; use customPage for Solvane",
    "visualPage is supported only for platformMode=meridane",
    "Created meridane VisualPage: {}",
    VisualPageTemplate,
    PageConfig,
    ValidateMeridaneVisualPage,
    PageForm,
    "visualPage.label",
    PageVerbs,
};

const PageKind kComponent{
    "customComponent",
    "customComponent",
    ".vlcomponent",
    "customComponent is meridane-only and is not Solvane pagecomponent",
    "customComponent is meridane-only; use pagecomponent for Solvane",
    "Created meridane customComponent: {}",
    CustomComponentTemplate,
    ComponentConfig,
    ValidateMeridaneComponent,
    ComponentForm,
    "customComponent.label",
    ComponentVerbs,
};

void CreateResource(const PageKind& kind, const std::string& argument, std::ostream& err,
                    const std::string& project_dir) {
  // An argument given as a path is reduced to its last element, which then names both the folder
  // and the source file. For Foo the page source is visualpage/Foo/Foo.jsp.
  std::string name = LastPathElement(base::TrimSpace(argument));
  ValidateMeridaneAPIName(kind.label, name);
  std::string dir = base::JoinPaths(project_dir, std::string(kind.directory), name);
  modules::CreateResourceFiles(
      project_dir, dir,
      {{base::JoinPaths(dir, name + std::string(kind.extension)), kind.source_template()},
       {base::JoinPaths(dir, "config.json"), jsonx::MarshalIndent(kind.create_config(name))}},
      [&] {
        // The text is chosen at run time, so fmt cannot check it while compiling; each created
        // text needs its one placeholder for the folder.
        err << fmt::format(fmt::runtime(kind.created), dir) << "\n";
        console::CheckWritten(err);
      });
}

// Local work comes first: the name, the source and config.json are dealt with before
// ExecuteResolvedPublish is called, so an error in any of them leaves the request unsent.
void Publish(const PageKind& kind, const cli::Invocation& inv, const std::string& project,
             const config::Config& configuration) {
  std::string name = LastPathElement(inv.rest[0]);
  ValidateMeridaneAPIName(kind.label, name);
  std::string dir = base::JoinPaths(project, std::string(kind.directory), name);
  // The path must be built as CreateResource builds it, from the kind's directory, the name and
  // the extension, or a created resource could not be found again.
  std::string source = base::ReadFile(base::JoinPaths(dir, name + std::string(kind.extension)));
  kind.validate(source);
  std::string config_path = base::JoinPaths(dir, "config.json");
  json config = ReadMeridaneResourceConfig(config_path);
  PublishRequest request;
  request.ResourceKey = std::string(kind.label);
  request.ActionPath = meridaneaction::ActionPathOf(request.ResourceKey);
  request.FormValues = kind.form(name, source, config);
  // Has to match the id key in the form, for example "visualPage.id" in PageForm.
  request.IDField = std::string(kind.label) + ".id";
  request.Identity.RecordName = name;
  // Read back from the form rather than from config.json, so the identity carries the label as
  // posted. With an empty label in the file, a page named Foo has Foo as both name and label.
  request.Identity.RecordLabel = request.FormValues[std::string(kind.label_field)].front();
  meridaneaction::PublishOptions options;
  options.goOn = PublishCommand(kind.label, inv.rest[0], project);
  meridaneaction::Receipt receipt = meridaneaction::ExecuteResolvedPublish(project, configuration, request, options);
  // Reached only when publishing returned a receipt; if it throws, this step is skipped.
  FinishMeridanePublish(config_path, config, receipt, inv.out, inv.err);
}

void PostVerb(const FormVerb& row, const cli::Invocation& inv, const std::string& project,
              const config::Config& configuration) {
  const std::vector<std::string>& args = inv.rest;
  const FormAction& action = row.handler;
  // A copy, because the row lives in a static table and the words added below belong to this call
  // alone.
  Values form = action.form;
  // The first word is the project path, hence the added one: delete needs two words,
  // assignProfiles three. The check below reads args[1] only after this one has passed.
  bool missing = args.size() < 1 + action.word_fields.size();
  // A delete never goes out with a blank id: the page could read it as no record or all.
  if (!missing && action.mutating && action.word_fields.size() == 1)
    missing = base::TrimSpace(args[1]).empty();
  if (missing) {
    throw Error(row.usage.empty() ? fmt::format("vellora {} {} <projectPath> <id>", inv.verb, inv.target)
                                  : std::string(row.usage));
  }
  // Words are posted as typed, since trimming served only the blank test. Words beyond the listed
  // fields are ignored.
  for (size_t i = 0; i < action.word_fields.size(); ++i) form[action.word_fields[i]] = {args[i + 1]};
  meridaneaction::Receipt receipt = meridaneaction::ExecuteForm(
      project, configuration, std::string(action.resource_key), inv.verb, form, action.mutating);
  // The row may have posted under another resource key, so the receipt is given the module word
  // before printing.
  receipt.Resource = inv.target;
  PrintReceipt(inv.out, receipt);
}

void Handle(const PageKind& kind, const cli::Invocation& inv) {
  const std::vector<std::string>& args = inv.rest;
  // Handled before a project path is resolved or a configuration loaded, because create takes a
  // name and works in the current directory.
  if (inv.verb == "create") {
    if (args.empty()) throw Error(fmt::format("vellora create {} <name>", kind.label));
    if (config::ProjectPlatformMode(inv.cwd) != "meridane") throw Error(std::string(kind.create_refusal));
    return CreateResource(kind, args[0], inv.err, inv.cwd);
  }
  const bool publishing = inv.verb == "publish";
  if (publishing && args.empty())
    throw Error(fmt::format("vellora publish {} <name> [projectPath]", kind.label));
  // The first word of publish is the resource name, so its project path is the second: "publish
  // visualPage Foo ../app" resolves ../app. With the name alone an empty list is passed along with
  // the current directory. The other verbs hand over their words unchanged.
  const base::TypedPath typed =
      publishing
          ? modules::TypedProjectPath(
                args.size() > 1 ? std::vector<std::string>{args[1]} : std::vector<std::string>{}, inv.cwd)
          : modules::TypedProjectPath(args, inv.cwd);
  const std::string& project = typed.open;
  config::Config configuration = config::Load(typed);
  // The mode is part of the loaded settings, so this test follows Load, and it precedes both paths
  // that send a request.
  if (!configuration.settings().IsMeridane()) throw Error(std::string(kind.other_refusal));
  if (publishing) return Publish(kind, inv, project, configuration);
  if (const FormVerb* row = cli::Find(kind.verbs(), inv.verb, ""))
    return PostVerb(*row, inv, project, configuration);
  // Reached when the kind's table has no row for the verb.
  cli::UnsupportedAction(kind.label, inv.verb);
}

// The invocation is const, so a new one is built with the target replaced. Usage messages and
// receipts print that target, so they show the fixed module word rather than the one that came in.
cli::Invocation WithTarget(const cli::Invocation& inv, std::string_view target) {
  return cli::Invocation{inv.words, inv.verb, std::string(target), inv.rest, inv.out, inv.err, inv.cwd};
}

}  // namespace

void HandleVisualPage(const cli::Invocation& inv) { Handle(kVisualPage, WithTarget(inv, "visualPage")); }

void HandleMeridaneCustomComponent(const cli::Invocation& inv) {
  Handle(kComponent, WithTarget(inv, "customComponent"));
}

}  // namespace vellora::highcode
