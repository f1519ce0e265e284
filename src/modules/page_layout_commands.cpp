/*
 * Turns the words of a pagelayout command into a request to the setup service, whose answer is
 * printed. Dispatch first looks for a kind word after the project path and hands such commands to
 * HandlePageLayoutKind, which loads the settings and shares them with the kind handlers in a
 * KindContext. Other commands take a plain form, or the endpoint table when the verb is not one of
 * the built-in ones. Layout JSON is read by ParsePageLayoutEncodedObject on both routes, and
 * whole-layout saves then pass it through NormalizePageLayoutJSON to get the text and id to send.
 */
#include "modules/page_layout_commands.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "jsonx/request.h"
#include "jsonx/jsonx.h"
#include "jsonx/record_id.h"
#include "jsonx/writer.h"
#include "modules/endpoints.h"
#include "modules/generic.h"
#include "modules/request.h"
#include "shortcuts/shortcuts.h"

namespace vellora::modules {
namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

constexpr std::string_view kPageLayoutModule = "pagelayout";
// Shared by the desktop and the mobile save; the mobile one is told apart by "type": "mobile" in
// the body.
constexpr std::string_view kSaveLayout = "/api/modifyLayoutSolvane/saveLayout";
constexpr std::string_view kQueryLayout = "/api/modifyLayoutSolvane/queryLayout";
// Takes both the full edit of a dynamic layout and the enable/disable switch, which sends id and
// isActive over an optional body.
constexpr std::string_view kEditDynamic = "/api/dynamicPageLayout/editDynamic";
// Thrown as it stands and not through need(), so it spells out both verbs and has no {} to fill.
constexpr const char* kActiveUsage =
    "vellora enable|disable pagelayout <projectPath> dynamic <dynamicLayoutId>";

// What a kind form has at hand once the settings are loaded.
struct KindContext {
  // The reference members point at locals and arguments of HandlePageLayoutKind, so a context must
  // not outlive that call. It is brace-initialised by position: keep the field order in step with
  // it.
  const std::string& verb;
  const std::string& project;
  const Words& words;  // after the kind word
  std::ostream& out;
  const config::Config& cfg;
  const std::string& cwd;

  void post(std::string_view path, const json& body) const {
    PostClass(out, project, cfg, "setup", path, body);
  }
  // The usage text with the verb filled in when fewer than `n` words were given.
  void need(size_t n, std::string_view usage) const {
    // The usage text is a runtime format string: its {} takes the verb, and a literal brace in it
    // would have to be doubled. Only the number of words is checked, so a blank word still counts.
    if (words.size() < n) throw Error(fmt::format(fmt::runtime(usage), verb));
  }
};

bool IsBlank(std::string_view word) { return base::TrimSpace(word).empty(); }

bool IsVerbAmong(std::string_view verb, std::initializer_list<std::string_view> verbs) {
  for (std::string_view v : verbs) {
    if (v == verb) return true;
  }
  return false;
}

// Gives null for a missing key and for a value that is no object alike, so lookups can be chained
// without checking each level. The result is a copy.
json ValueOf(const json& object, const char* key) {
  if (!object.is_object()) return json();
  auto it = object.find(key);
  return it == object.end() ? json() : *it;
}

// The dynamic body: an encoded object, or a layout id followed by one (the id fills a missing
// layoutId). A word beginning "@" names a file: when it cannot be read that is the error, never a
// layout id.
json PageLayoutDynamicBody(const Words& words, const std::string& label, const std::string& cwd) {
  if (words.empty() || IsBlank(words[0])) throw Error(label + " requires an encoded JSON body");
  try {
    // When the first word reads as an object it is the whole body, and a second word is not looked
    // at.
    return ParsePageLayoutEncodedObject(words[0], label, cwd);
  } catch (const Error&) {
    // The first error stands unless a second, non-blank word can be the body. For example, the
    // words a01 {"name":"x"} fail here on a01, then give {"name":"x","layoutId":"a01"} below.
    if (words.size() < 2 || IsBlank(words[1]) || base::TrimSpace(words[0]).starts_with("@")) throw;
  }
  json body = ParsePageLayoutEncodedObject(words[1], label, cwd);
  // A layoutId already in the body wins over the typed word.
  if (!body.contains("layoutId")) body["layoutId"] = words[0];
  return body;
}

// Serves enable and disable, which differ only in the flag sent.
void PageLayoutDynamicActive(const KindContext& k, bool active) {
  if (k.words.empty()) throw Error(kActiveUsage);
  json body = json::object();
  // The extra JSON is optional, and a blank word counts as not given.
  if (k.words.size() >= 2 && !IsBlank(k.words[1])) {
    body = ParsePageLayoutEncodedObject(k.words[1], "vellora enable|disable pagelayout dynamic", k.cwd);
  }
  // Set after the optional JSON is read, so the typed id and the verb override any id or isActive
  // in it.
  body["id"] = k.words[0];
  body["isActive"] = active;
  k.post(kEditDynamic, body);
}

void HandlePageLayoutRow(const KindContext& k) {
  if (IsVerbAmong(k.verb, {"get", "query", "detail"})) {
    k.need(2, "vellora {} pagelayout <projectPath> row <prefix> <layoutId>");
    return k.post("/api/modifyLayoutSolvane/queryMultiLayout",
                  {{"prefix", k.words[0]}, {"layoutId", k.words[1]}});
  }
  if (IsVerbAmong(k.verb, {"save", "update"})) {
    // Both field lists are passed on as typed text; they are not split or checked here.
    k.need(3, "vellora {} pagelayout <projectPath> row <layoutId> <requiredFieldIds> <optionalFieldIds>");
    return k.post(
        "/api/modifyLayoutSolvane/saveMultiLayout",
        {{"layoutId", k.words[0]}, {"selectedrequiredFields", k.words[1]}, {"selectedFieldIds", k.words[2]}});
  }
  cli::UnsupportedAction("row pagelayout", k.verb);
}

void HandlePageLayoutHover(const KindContext& k) {
  if (IsVerbAmong(k.verb, {"get", "query", "detail"})) {
    k.need(1, "vellora {} pagelayout <projectPath> hover <layoutId>");
    return k.post("/api/modifyLayoutSolvane/queryMiniLayout", {{"layoutId", k.words[0]}});
  }
  if (IsVerbAmong(k.verb, {"save", "update"})) {
    k.need(2, "vellora {} pagelayout <projectPath> hover <layoutId> <fieldIds> [miniRelationlistJSON]");
    json body = {{"layoutId", k.words[0]}, {"selectedFieldIds", k.words[1]}};
    // Sent as a string exactly as typed, without being parsed; when the word is blank the key is
    // left out altogether.
    if (k.words.size() >= 3 && !IsBlank(k.words[2])) body["miniRelationlistjson"] = k.words[2];
    return k.post("/api/modifyLayoutSolvane/saveMiniLayout", body);
  }
  cli::UnsupportedAction("hover pagelayout", k.verb);
}

// The first word changes meaning with the verb: it is the layout id for a save or the buttons, but
// the object id for detail, where the layout id comes second.
void HandlePageLayoutMobile(const KindContext& k) {
  if (IsVerbAmong(k.verb, {"save", "update"})) {
    k.need(2, "vellora {} pagelayout <projectPath> mobile <layoutId> <encodedLayoutJSON>");
    json layout = ParsePageLayoutEncodedObject(k.words[1], "vellora " + k.verb + " pagelayout mobile", k.cwd);
    // The typed layout id takes precedence; only an empty word lets the id inside the JSON be
    // used.
    auto [text, id] = NormalizePageLayoutJSON(layout, k.words[0]);
    return k.post(kSaveLayout, {{"layoutId", id}, {"layoutJson", text}, {"type", "mobile"}});
  }
  if (IsVerbAmong(k.verb, {"detail", "editInfo"})) {
    k.need(2, "vellora {} pagelayout <projectPath> mobile <objId> <layoutId>");
    return k.post(kQueryLayout, {{"objId", k.words[0]}, {"layoutId", k.words[1]}, {"type", "mobile"}});
  }
  if (IsVerbAmong(k.verb, {"buttons", "queryButtons", "query-buttons"})) {
    k.need(1, "vellora {} pagelayout <projectPath> mobile <layoutId>");
    return k.post("/api/modifyLayoutSolvane/queryMobileLayoutButton",
                  {{"layoutId", k.words[0]}, {"type", "mobile"}});
  }
  cli::UnsupportedAction("mobile pagelayout", k.verb);
}

void HandlePageLayoutDynamic(const KindContext& k) {
  const std::string label = "vellora " + k.verb + " pagelayout dynamic";
  if (IsVerbAmong(k.verb, {"add", "create"})) {
    // Create and save read their body the same way, so both accept either one JSON word or a
    // layout id followed by JSON.
    return k.post("/api/dynamicPageLayout/add", PageLayoutDynamicBody(k.words, label, k.cwd));
  }
  if (IsVerbAmong(k.verb, {"get", "list", "getList"})) {
    k.need(1, "vellora {} pagelayout <projectPath> dynamic <layoutId>");
    // The list is asked for by the parent layout's id, sent as layoutId; the delete and detail
    // forms below send the dynamic layout's own id as id.
    return k.post("/api/dynamicPageLayout/getDynamicLayoutList", {{"layoutId", k.words[0]}});
  }
  if (IsVerbAmong(k.verb, {"save", "update", "editSave"}))
    return k.post(kEditDynamic, PageLayoutDynamicBody(k.words, label, k.cwd));
  if (IsVerbAmong(k.verb, {"enable", "activate"})) return PageLayoutDynamicActive(k, true);
  if (IsVerbAmong(k.verb, {"disable", "deactivate"})) return PageLayoutDynamicActive(k, false);
  if (IsVerbAmong(k.verb, {"delete", "remove"})) {
    // A blank id would ask the service to delete no layout, or every layout.
    if (k.words.empty() || IsBlank(k.words[0])) {
      throw Error("vellora delete pagelayout <projectPath> dynamic <dynamicLayoutId>");
    }
    return k.post("/api/dynamicPageLayout/deleteDynamicLayout", {{"id", k.words[0]}});
  }
  if (IsVerbAmong(k.verb, {"detail", "editInfo"})) {
    k.need(1, "vellora {} pagelayout <projectPath> dynamic <dynamicLayoutId>");
    return k.post("/api/dynamicPageLayout/queryDynamicPageLayout", {{"id", k.words[0]}});
  }
  cli::UnsupportedAction("dynamic pagelayout", k.verb);
}

// The paths a dynamic layout's child kind saves and deletes through.
struct ChildPaths {
  // Used for create, update and save alike; the body alone tells the service which is meant.
  std::string_view save;
  std::string_view remove;
};

// The child kinds, each a single word compared as typed, under any verb.
using ChildRoute = cli::BasicRow<ChildPaths>;
// The verb is judged later, in HandlePageLayoutDynamicChild, so a wrong verb on a known kind is
// reported under that kind's name.
constexpr ChildRoute kChildRoutes[] = {
    {"",
     "dynamic-main-condition",
     {"/api/dynamicPageLayout/saveMainCondition", "/api/dynamicPageLayout/deleteMainCondition"}},
    {"",
     "dynamic-second-condition",
     {"/api/dynamicPageLayout/saveSecondCondition", "/api/dynamicPageLayout/deleteSecondCondition"}},
    {"", "dynamic-action", {"/api/dynamicPageLayout/saveAction", "/api/dynamicPageLayout/deleteAction"}},
};

// True when `body` carries the id of the child itself: a member "id", or one whose name ends in
// "id" other than the parent's "layoutId", with a value that can name a record.
bool NamesChild(const json& body) {
  // Keys are compared in lower case: {"layoutId":"a1"} names no child, while
  // {"layoutId":"a1","conditionId":"b2"} does, provided IsIdValue accepts b2.
  for (const auto& [key, value] : body.items()) {
    const std::string lower = base::ToLower(key);
    if (lower.ends_with("id") && lower != "layoutid" && jsonx::IsIdValue(value)) return true;
  }
  return false;
}

// The body is read before the verb is looked at, so a missing or unreadable body is reported ahead
// of an unsupported verb.
void HandlePageLayoutDynamicChild(const KindContext& k, const ChildRoute& route) {
  const std::string label = fmt::format("vellora {} pagelayout {}", k.verb, route.targets);
  json body = PageLayoutDynamicBody(k.words, label, k.cwd);
  if (IsVerbAmong(k.verb, {"create", "update", "save"})) return k.post(route.handler.save, body);
  if (k.verb == "delete") {
    // PageLayoutDynamicBody may have filled in layoutId from a typed word. That names only the
    // parent, so a delete needs an id of the child as well.
    if (!NamesChild(body)) throw Error(label + ": the JSON body names no record to delete (give \"id\")");
    return k.post(route.handler.remove, body);
  }
  cli::UnsupportedAction(fmt::format("{} pagelayout", route.targets), k.verb);
}

// Declared ahead because the pc kind goes back into Dispatch, which itself calls
// HandlePageLayoutKind.
void Dispatch(const std::string& verb, const Words& words, std::ostream& out, const std::string& cwd);

void HandlePageLayoutKind(const std::string& verb, const std::string& kind, const Words& words,
                          std::ostream& out, const std::string& cwd) {
  const std::string project = ProjectPath(words, cwd);
  config::Config cfg = config::Load(TypedProjectPath(words, cwd));
  // Drops the project path and the kind word. Dispatch has checked that there are at least two
  // words, which keeps this range valid.
  Words rest(words.begin() + 2, words.end());
  if (kind == "pc") {
    // Puts the resolved project back in front so the plain forms find their words in the usual
    // places: "p pc o1 l1" becomes the project, o1, l1.
    rest.insert(rest.begin(), project);
    return Dispatch(verb, rest, out, cwd);
  }
  KindContext k{verb, project, rest, out, cfg, cwd};
  if (kind == "row") return HandlePageLayoutRow(k);
  if (kind == "hover") return HandlePageLayoutHover(k);
  if (kind == "mobile") return HandlePageLayoutMobile(k);
  if (kind == "dynamic") return HandlePageLayoutDynamic(k);
  if (const ChildRoute* route = cli::Find(kChildRoutes, verb, kind))
    return HandlePageLayoutDynamicChild(k, *route);
  cli::UnsupportedAction("pagelayout", verb);
}

// The caller has already built the body when this runs, so usage and JSON errors come before any
// error from loading the settings.
void PostPlain(std::ostream& out, const Words& words, const std::string& cwd, std::string_view path,
               const json& body) {
  const std::string project = ProjectPath(words, cwd);
  config::Config cfg = config::Load(TypedProjectPath(words, cwd));
  PostClass(out, project, cfg, "setup", path, body);
}

void PageLayoutList(const Words& words, std::ostream& out, const std::string& cwd) {
  if (words.size() < 2) throw Error("vellora get pagelayout <projectPath> <prefix>");
  PostPlain(out, words, cwd, "/api/layout/queryPageLayout", {{"prefix", base::TrimSpace(words[1])}});
}

void PageLayoutDetail(const Words& words, std::ostream& out, const std::string& cwd) {
  if (words.size() < 3) throw Error("vellora detail pagelayout <projectPath> <objId> <layoutId> [type]");
  json body = {{"objId", words[1]}, {"layoutId", words[2]}};
  // The type key is sent only when a non-blank fourth word is given.
  if (words.size() >= 4 && !IsBlank(words[3])) body["type"] = words[3];
  PostPlain(out, words, cwd, kQueryLayout, body);
}

void PageLayoutSave(const Words& words, std::ostream& out, const std::string& cwd) {
  if (words.size() < 3) throw Error("vellora update pagelayout <projectPath> <layoutId> <encodedLayoutJSON>");
  json layout = ParsePageLayoutEncodedObject(words[2], "vellora update pagelayout", cwd);
  // Checks and cleans the layout before PostPlain loads the settings or sends anything.
  auto [text, id] = NormalizePageLayoutJSON(layout, words[1]);
  PostPlain(out, words, cwd, kSaveLayout, {{"layoutId", id}, {"layoutJson", text}});
}

void Dispatch(const std::string& verb, const Words& words, std::ostream& out, const std::string& cwd) {
  if (words.size() >= 2) {
    // An empty result means the word is no kind. The test comes before the verbs, so a kind word
    // in second place is never taken as a prefix or an object id.
    if (std::string kind = shortcuts::NormalizePageLayoutKind(words[1]); !kind.empty()) {
      return HandlePageLayoutKind(verb, kind, words, out, cwd);
    }
  }
  if (verb == "get") return PageLayoutList(words, out, cwd);
  if (verb == "detail") return PageLayoutDetail(words, out, cwd);
  if (verb == "save" || verb == "update") return PageLayoutSave(words, out, cwd);
  // Verbs without a handler of their own are looked up in the endpoint table.
  const Endpoint* row = FindEndpoint(kPageLayoutModule, verb);
  // This call must not return, since row is dereferenced right after it.
  if (row == nullptr) cli::UnsupportedAction("pagelayout", verb);
  // PostClass is handed over as the printer, the same function the other forms post through.
  CallGenericWithPrinter(row->base, row->path, verb, std::string(kPageLayoutModule), PostClass, words, out,
                         cwd);
}

}  // namespace

void HandlePageLayout(const cli::Invocation& inv) { Dispatch(inv.verb, inv.rest, inv.out, inv.cwd); }

json ParsePageLayoutEncodedObject(std::string_view text, std::string_view label, const std::string& cwd) {
  try {
    return jsonx::ParseEncodedObject(text, label, cwd);
  } catch (const Error&) {
    // Text that is JSON as it stands (a "%" that is no escape); read so integers keep their digits.
    json raw;
    // Caught separately so that a failure of this second reading does not replace the first error.
    try {
      raw = jsonx::Parse(text);
    } catch (const Error&) {
      raw = nullptr;
    }
    // An array, a number or other JSON that is no object is refused too, and the throw below
    // passes on the first error.
    if (raw.is_object()) return raw;
    throw;
  }
}

std::pair<std::string, std::string> NormalizePageLayoutJSON(const json& layout,
                                                            const std::string& layout_id_word) {
  const json data = ValueOf(layout, "data");
  // Three shapes are accepted: {"sections":[...]}, {"data":{"sections":[...]}} and {"data":[...]}.
  // A top-level sections member is taken first, even when data is present.
  json sections = layout.contains("sections") ? layout["sections"]
                  : data.is_object()          ? ValueOf(data, "sections")
                                              : data;
  if (!sections.is_array()) throw Error("invalid layout payload: sections is required and must be an array");
  // Edits the local copy of the sections; the caller's layout stays as it was.
  for (json& section : sections) {
    if (!section.is_object()) throw Error("invalid layout payload: each section must be an object");
    // Either spelling of the key is read, and the value is stored as sectionId so the sent text
    // has that spelling in each section.
    json id = FirstAny({ValueOf(section, "sectionId"), ValueOf(section, "sectionid")});
    if (id.is_null()) throw Error("invalid layout payload: each section must include sectionId");
    section["sectionId"] = id;
    // These keys are removed from each section before it is sent; its other members are kept.
    for (const char* key : {"sortOrder", "categoriesAllowed", "canChangeColumns", "canDeleteSection"}) {
      section.erase(key);
    }
  }
  std::string id = layout_id_word;
  if (id.empty()) {
    // The id inside data is tried before one at the top level of the payload.
    json found = data.is_object() ? FirstAny({ValueOf(data, "layoutid"), ValueOf(data, "layoutId")}) : json();
    if (found.is_null()) found = FirstAny({ValueOf(layout, "layoutid"), ValueOf(layout, "layoutId")});
    id = AnyString(found);
  }
  if (id.empty()) throw Error("layoutId is required");
  // Only the sections go into the text, so the payload's other top-level members are not sent.
  return {jsonx::MarshalRequest(json{{"sections", sections}}), id};
}

}  // namespace vellora::modules
