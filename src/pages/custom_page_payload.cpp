/*
 * Reads a page payload argument, checks that a page's layout and component list agree, and builds
 * the merged, restored and summarised forms of a page. Validation refuses summary members first,
 * then reads both lists, collects the component ids into a set and holds the layout against that
 * set, so the component list has to be walked before the layout. Merge and restore fit together:
 * the restore's output is meant to be passed as the merge's update, where its nulls overwrite. The
 * summary uses the lenient list reader, so a page with a malformed layout can still be shown.
 * Nothing is kept between calls.
 */
#include "pages/custom_page_payload.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <set>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "modules/request.h"
#include "pages/custom_page_wire.h"

namespace vellora::pages {
namespace {

using jsonx::Member;
using nlohmann::json;

// The current page's keys an update carries, in the order they are taken.
constexpr const char* kCarriedKeys[] = {
    "id",       "pageLabel", "pageApi",       "pageContent", "canvasStyleData",
    "compList", "orgId",     "renderVersion", "version",     "isTemplate",
    "apiName",  "createBy",  "createDate"};

// What an update replaces and a restore puts back, beside the id and API name that name the page.
constexpr const char* kRestoredKeys[] = {"pageContent", "canvasStyleData", "compList"};

// Shared by the merge and the restore so that both find the same name for a page. Empty text means
// the page has no name, and both callers test for that before using it.
std::string ApiNameOf(const json& page) {
  return modules::FirstAnyString({Member(page, "pageApi"), Member(page, "apiName"), Member(page, "apiname")});
}

// The text of a reference's version: the entry's own, else its componentInfo's.
std::string ReferenceVersion(const json& entry) {
  // The entry's own members win: {"renderVersion": "3", "componentInfo": {"version": "2"}} gives
  // "3".
  std::string version = modules::FirstAnyString({Member(entry, "version"), Member(entry, "renderVersion")});
  if (!version.empty()) return version;
  const json& info = Member(entry, "componentInfo");
  if (!info.is_object()) return "";
  return modules::FirstAnyString(
      {Member(info, "version"), Member(info, "renderVersion"), Member(info, "buildVersion")});
}

json WorkspaceURL(const json& entry) {
  // A propObj that is JSON text rather than an object is not parsed here and gives "" too.
  const json& props = Member(entry, "propObj");
  if (!props.is_object()) return "";
  return modules::FirstAny({Member(props, "workspaceUrl"), Member(props, "url")});
}

// Checks the list and fills `known` in one pass, stopping at the first bad entry. Repeated ids are
// accepted, since the set simply keeps one.
void ValidateCompList(const std::vector<json>& components, std::set<std::string>& known) {
  for (const json& component : components) {
    std::string id = modules::AnyString(Member(component, "id"));
    if (id.empty()) throw Error("customPage compList entries must include id");
    if (modules::AnyString(Member(component, "compUniName")).empty()) {
      throw Error("customPage compList entries must include compUniName; compName alone is not accepted");
    }
    known.insert(std::move(id));
  }
}

// The two ids are compared before the component list is consulted, so comId "a" with
// componentInfo.id "b" reports the mismatch even when compList is empty.
void ValidateEntry(const json& entry, size_t index, const std::set<std::string>& known) {
  const std::string com_id = modules::AnyString(Member(entry, "comId"));
  const json& info = Member(entry, "componentInfo");
  const std::string info_id = info.is_object() ? modules::AnyString(Member(info, "id")) : "";
  if (com_id.empty()) {
    if (!info_id.empty()) {
      throw Error(
          fmt::format("customPage pageContent[{}] with componentInfo.id must include matching comId", index));
    }
    // An entry with neither id refers to no component, so there is nothing to look up.
    return;
  }
  if (!info_id.empty() && info_id != com_id) {
    throw Error(fmt::format("customPage pageContent[{}] comId {} must match componentInfo.id {}", index,
                            base::Quote(com_id), base::Quote(info_id)));
  }
  // Tested apart from membership so that a missing, null or empty compList is reported as such,
  // not as one unknown id.
  if (known.empty()) {
    throw Error(fmt::format("customPage compList is required when pageContent references comId {}",
                            base::Quote(com_id)));
  }
  if (!known.contains(com_id)) {
    throw Error(
        fmt::format("customPage pageContent comId {} is not present in compList ids", base::Quote(com_id)));
  }
}

}  // namespace

// The raw reading is a second chance for JSON text that fails once percent-decoded. Text that
// decodes well is used decoded, so {"a": "100%25"} arrives as 100%.
json CustomPagePayload(std::string_view argument, std::string_view label, const std::string& cwd) {
  try {
    return jsonx::ParseEncodedObject(argument, label, cwd);
  } catch (const Error&) {
    if (base::TrimSpace(argument).starts_with("@")) throw;
    // Kept so that the first failure can be rethrown whatever the second attempt does. Raw text
    // such as [1] parses but is no object, so it ends in the first failure as well.
    const std::exception_ptr first = std::current_exception();
    try {
      json raw = jsonx::Parse(argument);
      if (raw.is_object()) return raw;
    } catch (const Error&) {
    }
    std::rethrow_exception(first);
  }
}

// A payload member that only the summary has: a summary taken for a payload.
void RefuseSummaryMembers(const json& payload) {
  if (!payload.is_object()) return;
  // The summary of an empty object still has the full set of summary keys, so the list of keys to
  // refuse comes from the builder itself and follows changes made there.
  const json summary = CustomPageSummary(json::object());
  for (const auto& [key, value] : summary.items()) {
    // Of the six summary keys, five are also carried page fields and pass; componentRefs is the
    // one left to refuse.
    if (!payload.contains(key) || std::ranges::find(kCarriedKeys, key) != std::end(kCarriedKeys)) continue;
    throw Error(fmt::format(
        "customPage {} is a summary member, not a page field: the payload that restores a page is "
        "printed by vellora detail customPage <projectPath> <pageApi|id> --payload",
        key));
  }
}

void ValidateCustomPagePayload(const json& payload) {
  RefuseSummaryMembers(payload);
  // Both lists are read before the entries of either are checked, so a malformed pageContent is
  // reported ahead of a compList entry without an id.
  const std::vector<json> components = CustomPageObjectListStrict(Member(payload, "compList"), "compList");
  const std::vector<json> entries = CustomPageObjectListStrict(Member(payload, "pageContent"), "pageContent");
  std::set<std::string> known;
  ValidateCompList(components, known);
  // The strict reader drops no element, so i is also the entry's position in the page's own array.
  for (size_t i = 0; i < entries.size(); ++i) ValidateEntry(entries[i], i, known);
}

// For example, current {"id": "1", "pageLabel": "A", "x": 2} with update {"pageLabel": null} gives
// {"id": "1", "pageLabel": null}: x is not a carried key, and the update's null wins.
json MergeCustomPageUpdatePayload(const json& current, const json& update) {
  const std::string current_id =
      modules::FirstAnyString({Member(current, "id"), Member(current, "customPageId")});
  const std::string update_id = modules::AnyString(Member(update, "id"));
  // A side without an id is no conflict, so an update need not repeat it.
  if (!current_id.empty() && !update_id.empty() && current_id != update_id) {
    throw Error(fmt::format("customPage update id {} does not match current id {}", base::Quote(update_id),
                            base::Quote(current_id)));
  }
  const std::string current_api = ApiNameOf(current);
  const std::string update_api = modules::AnyString(Member(update, "pageApi"));
  if (!current_api.empty() && !update_api.empty() && current_api != update_api) {
    throw Error(fmt::format("customPage update pageApi {} does not match current pageApi {}",
                            base::Quote(update_api), base::Quote(current_api)));
  }
  json merged = json::object();
  for (const char* key : kCarriedKeys) {
    const json& value = Member(current, key);
    if (!value.is_null()) merged[key] = value;
  }
  // Whole values are replaced, not merged in depth: an update's pageContent takes the place of the
  // entire current layout.
  if (update.is_object()) {
    for (auto it = update.begin(); it != update.end(); ++it) merged[it.key()] = it.value();
  }
  // These come last because an update with a null or empty id passes the check above and would
  // otherwise blank it. An id known just as customPageId also lands under id here.
  if (!current_id.empty()) merged["id"] = current_id;
  if (!current_api.empty()) merged["pageApi"] = current_api;
  return merged;
}

json CustomPageRestorePayload(const json& page) {
  json payload = json::object();
  // The id keeps its JSON type here, whereas the merge writes it as text.
  if (json id = modules::FirstAny({Member(page, "id"), Member(page, "customPageId")}); !id.is_null())
    payload["id"] = id;
  if (std::string api = ApiNameOf(page); !api.empty()) payload["pageApi"] = api;
  if (const json& label = Member(page, "pageLabel"); !label.is_null()) payload["pageLabel"] = label;
  // Written without a null test, unlike the members above, because the merge would keep the page's
  // present value for a key that is left out.
  for (const char* key : kRestoredKeys) payload[key] = Member(page, key);
  return payload;
}

json CustomPageComponentRefs(const json& page) {
  json refs = json::array();
  for (const json& entry : CustomPageObjectList(Member(page, "pageContent"))) {
    json embedded = modules::FirstAny({Member(entry, "embedded")});
    // An entry without ids still gives a reference, with comId null, so there is one reference per
    // layout object.
    json ref = {{"comId", modules::FirstAny({Member(entry, "comId"), Member(entry, "id")})},
                {"embedded", embedded.is_null() ? json(false) : embedded},
                {"name", modules::FirstAny({Member(entry, "name"), Member(entry, "component"),
                                            Member(entry, "compUniName")})},
                {"workspaceUrl", WorkspaceURL(entry)}};
    if (std::string version = ReferenceVersion(entry); !version.empty()) ref["version"] = version;
    refs.push_back(std::move(ref));
  }
  return refs;
}

// The key set is fixed: missing values appear as null and a page without a layout has
// componentRefs []. RefuseSummaryMembers depends on this to learn the keys.
json CustomPageSummary(const json& page) {
  return {{"canvasStyleData", modules::FirstAny({Member(page, "canvasStyleData")})},
          {"componentRefs", CustomPageComponentRefs(page)},
          {"id", modules::FirstAny({Member(page, "id"), Member(page, "customPageId")})},
          {"pageApi",
           modules::FirstAny({Member(page, "pageApi"), Member(page, "apiName"), Member(page, "apiname")})},
          {"pageLabel",
           modules::FirstAny({Member(page, "pageLabel"), Member(page, "label"), Member(page, "name")})},
          {"renderVersion", modules::FirstAny({Member(page, "renderVersion"), Member(page, "version")})}};
}

json CustomPageListOutput(const json& answer) {
  // Starting from an array, not a default value, makes an answer without pages come out as []
  // instead of null.
  json pages = json::array();
  for (const json& page : ResponseList(answer)) pages.push_back(CustomPageSummary(page));
  return pages;
}

}  // namespace vellora::pages
