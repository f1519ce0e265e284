/*
 * Routes the page component verbs through one table and implements get, detail and delete. Get and
 * detail by id print platform records, while detail by name builds its record from the local
 * component folder; fromLocal tells the two apart. Delete prefers the id stored in that folder
 * over the word typed. Each command works out its project first: its real path serves for reading
 * files and its shown path for text meant for the user. Platform answers to get and delete must
 * pass the returnCode check before their result is reported.
 */
#include "pages/component.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "config/config.h"
#include "console/guarded.h"
#include "console/request_note.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
#include "modules/request.h"
#include "pages/component_bind.h"
#include "pages/component_files.h"
#include "pages/component_publish.h"
#include "pages/component_query.h"

namespace vellora::pages {
namespace {

using cli::Invocation;
using jsonx::Member;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kDetailUsage =
    "vellora detail pagecomponent <name> [id] [projectPath] or vellora detail pagecomponent \"\" <id> "
    "[projectPath]";
constexpr std::string_view kDeleteUsage = "vellora delete pagecomponent <nameOrId> [projectPath]";

// The members of a get summary copied from the entry when usable, in the summary's order.
constexpr std::string_view kGetCopied[] = {
    "version",        "category",  "bizType", "createBy",  "createDate", "lastModifyBy",
    "lastModifyDate", "orgId",     "orgName", "isEnabled", "isDeleted",  "disableReason",
    "belongOrgFlag",  "loadModel", "apiName", "vueData",
};

// Compact JSON of a record (members in field order) and a line break.
void PrintRecord(std::ostream& out, const ordered_json& value) {
  jsonx::Print(out, value, jsonx::kLine);
  console::CheckWritten(out);
}

// A word left out reads as empty, so omitted and "" are treated alike. That is what lets detail
// take "" as the name and an id after it.
std::string Word(const std::vector<std::string>& args, size_t i) { return i < args.size() ? args[i] : ""; }

// Turns one platform list entry into the shape get prints, with members in the order they are
// assigned here. compUniName is preferred for both "name" and "component", so the two are equal
// whenever it is usable; the entry's own name and component are fallbacks. The id is copied as it
// stands.
ordered_json GetSummary(const json& entry) {
  ordered_json summary;
  summary["name"] =
      jsonx::ToOrdered(modules::FirstAny({Member(entry, "compUniName"), Member(entry, "name")}));
  summary["component"] =
      jsonx::ToOrdered(modules::FirstAny({Member(entry, "compUniName"), Member(entry, "component")}));
  summary["compName"] =
      jsonx::ToOrdered(modules::FirstAny({Member(entry, "compLabel"), Member(entry, "compName")}));
  summary["compDesc"] = jsonx::ToOrdered(modules::FirstAny({Member(entry, "compDesc")}));
  summary["id"] = jsonx::ToOrdered(Member(entry, "id"));
  for (std::string_view key : kGetCopied) {
    summary[std::string(key)] = jsonx::ToOrdered(modules::FirstAny({Member(entry, key)}));
  }
  summary["fromLocal"] = false;
  return summary;
}

// The name becomes part of two file paths, so the caller must have checked that it is a plain
// folder name. Files are read under project.real, while the not-found message shows the folder
// under project.shown.
void PrintLocalDetail(std::ostream& out, const ComponentProject& project, const std::string& name) {
  json config;
  try {
    // Read before the source, so a missing folder is reported as a missing component and not as a
    // missing source file.
    config = jsonx::ReadObjectFile(PageComponentPath(project.real, name, "config.json"));
  } catch (const std::exception& e) {
    throw Error(fmt::format("pagecomponent not found in local directory {}: {}",
                            PageComponentDir(project.shown, name), e.what()),
                std::current_exception());
  }
  std::string source;
  try {
    source = base::ReadFile(PageComponentPath(project.real, name, name + ".vue"));
  } catch (const std::exception& e) {
    throw Error(fmt::format("pagecomponent source not found: {}", e.what()), std::current_exception());
  }
  const std::string id = PageComponentConfigID(project.real, config);
  ordered_json detail;
  detail["name"] = name;
  // Without a usable value in config.json, the component name is built from the folder: "card"
  // gives "component-card". compName falls back to the bare "card".
  detail["component"] =
      jsonx::ToOrdered(modules::FirstAny({Member(config, "component"), json("component-" + name)}));
  detail["compName"] = jsonx::ToOrdered(modules::FirstAny({Member(config, "compName"), json(name)}));
  detail["compDesc"] = jsonx::ToOrdered(modules::FirstAny({Member(config, "compDesc")}));
  detail["id"] = id;
  detail["source"] = source;
  detail["config"] = jsonx::ToOrdered(config);
  // Derived from the stored id alone; the platform is not asked whether the component still exists
  // there.
  detail["published"] = !id.empty();
  detail["fromLocal"] = true;
  PrintRecord(out, detail);
}

// Adapters from the table's single handler signature to functions that take just what they need.
// They also fix the stream: get, detail, bind and package write to `out`, create, pull and delete
// to `err`, and publish gets both.
void RunGet(const Invocation& inv) { PageComponentGet(inv.rest, inv.out, inv.cwd); }
void RunDetail(const Invocation& inv) { PageComponentDetail(inv.rest, inv.out, inv.cwd); }
void RunCreate(const Invocation& inv) { PageComponentCreate(inv.rest, inv.err, inv.cwd); }
void RunPull(const Invocation& inv) { PageComponentPull(inv.rest, inv.err, inv.cwd); }
void RunDelete(const Invocation& inv) { PageComponentDelete(inv.rest, inv.err, inv.cwd); }
void RunBind(const Invocation& inv) { PageComponentBind(inv.rest, inv.out, inv.cwd); }
void RunPackage(const Invocation& inv) { PageComponentPackage(inv.rest, inv.out, inv.cwd); }
void RunPublish(const Invocation& inv) { PageComponentPublish(inv.rest, inv.out, inv.err, inv.cwd); }

// clang-format off
constexpr cli::Row kVerbs[] = {
    {"get", "", RunGet},
    {"bind", "", RunBind},
    {"pull", "", RunPull},
    {"create", "", RunCreate},
    {"delete", "", RunDelete},
    {"detail", "", RunDetail},
    {"package", "", RunPackage},
    {"publish", "", RunPublish},
};
// clang-format on

}  // namespace

void HandlePageComponent(const Invocation& inv) {
  const cli::Row* row = cli::Find(kVerbs, inv);
  if (row == nullptr) cli::UnsupportedAction("pagecomponent", inv.verb);
  row->handler(inv);
}

// Lists the components of the project's tenant, optionally for one name, and reduces each entry
// with GetSummary. Nothing is printed until every summary is built.
void PageComponentGet(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  const ComponentProject project = PageComponentProjectFrom(Word(args, 0), false, cwd);
  const config::Config cfg = config::Load(project.Typed());
  const json answer = PageComponentListAnswer(project.real, cfg, base::TrimSpace(Word(args, 1)));
  // Checked before the entries are read, so that a refusal is not shown as an empty list.
  if (!PageComponentReturnCodeOK(answer)) ThrowPageComponentFailure("Get PageComponent List", answer);
  ordered_json summaries;  // null when the list is empty
  for (const json& entry : PageComponentListEntries(answer)) summaries.push_back(GetSummary(entry));
  PrintRecord(out, summaries);
}

// A name takes precedence: when one is given, the id is ignored and the local folder is read.
void PageComponentDetail(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  const std::string name = base::TrimSpace(Word(args, 0));
  const std::string id = base::TrimSpace(Word(args, 1));
  const ComponentProject project = PageComponentProjectFrom(Word(args, 2), true, cwd);
  if (!name.empty()) {
    // Must come before PrintLocalDetail, which joins the name into paths; a name with path
    // separators could otherwise reach outside the component folder.
    RequirePlainPageComponentName(name);
    return PrintLocalDetail(out, project, name);
  }
  // Tested only after the local branch, since an id is needed just when no name was given.
  if (id.empty()) throw Error(std::string(kDetailUsage));
  json record = PageComponentDetailByID(project.Typed(), id);
  // The two members holding the component's code are left out of the printed record; erasing one
  // that is absent does nothing.
  record.erase("compContentJs");
  record.erase("compContentVue");
  record["fromLocal"] = false;
  jsonx::Print(out, record, jsonx::kLine);
  console::CheckWritten(out);
}

// Settles the id, announces it, posts the delete and confirms it. The id is shown before the
// request, so the user can see which component was meant even if the request fails.
void PageComponentDelete(const std::vector<std::string>& args, std::ostream& err, const std::string& cwd) {
  const std::string given = base::TrimSpace(Word(args, 0));
  if (given.empty()) throw Error(std::string(kDeleteUsage));
  const ComponentProject project = PageComponentProjectFrom(Word(args, 1), true, cwd);
  // The typed word is the fallback. If folder "card" stores the id "123", then "123" is deleted;
  // with no such folder, or no id in its config.json, "card" itself is sent as the id.
  std::string id = given;
  if (std::optional<json> config = ReadLocalPageComponentConfig(project.real, given)) {
    std::string stored = PageComponentConfigID(project.real, *config);
    if (!stored.empty()) id = stored;
  }
  const config::Config cfg = config::Load(project.Typed());
  err << "Deleting pagecomponent (ID: " << id << "), please wait...\n";
  json answer = json::object();
  // Has to be alive during the post below, so keep it declared before that call. The lambda holds
  // `project` by reference and supplies the get command with which the user can check whether the
  // component is still there.
  const httpclient::ScopedFindOut find_out([&] { return GetPageComponentCommand(project.shown); });
  modules::PostDevconsoleEnvelopeResponse(project.real, cfg, kPageComponentDeletePath, json{{"id", id}},
                                          PageComponentQueryHeader, answer);
  // A post that returns only means an answer arrived; its returnCode decides whether the success
  // line may be printed.
  if (!PageComponentReturnCodeOK(answer)) ThrowPageComponentFailure("Delete PageComponent", answer);
  err << "Success! PageComponent (ID: " << id << ") deleted from server.\n";
  console::CheckWritten(err);
}

}  // namespace vellora::pages
