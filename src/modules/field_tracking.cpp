/*
 * Reads which fields of an object have their history tracked, and replaces that set, through two
 * setup service endpoints. HandleFieldTracking resolves the project, loads the configuration and
 * then chooses by verb. A read goes through ReadCandidates and NormalizeFieldTrackingResponse and
 * is printed as one JSON view; a write gets its object and fields from ReadSpec, or its object
 * alone for clear, and ends in WriteTracking. Both directions take their rows from
 * FieldTrackingRows, so the view and the save agree on what a candidate is. WriteTracking reads
 * the candidates again before saving, because the save carries ids while the user may have typed
 * API names.
 */
#include "modules/field_tracking.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "console/guarded.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::modules {
namespace {

using cli::InList;
using nlohmann::json;

constexpr std::string_view kTrackingReadPath = "/api/fieldTrackManage/queryFieldToTrack";
constexpr std::string_view kTrackingSavePath = "/api/fieldTrackManage/saveButton";
constexpr std::string_view kTrackingReadVerbs = "get getList candidates";
constexpr std::string_view kTrackingWriteVerbs = "update save";

// An object or a list under the first key is taken, and reads as not tracked.
bool TrackedFlag(const json& row) {
  // Only the boolean true and the texts "1" and "true" (in any case) count as tracked; a bare
  // number 1 reads as false.
  const json value = FirstWholeMember(row, {"isTracked", "is_tracked"});
  if (value.is_boolean()) return value.get<bool>();
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  return text == "1" || base::ToLower(text) == "true";
}

// Keeps the object elements in their order. A value that is not an array gives an empty list, so
// RowsOf can treat a member of the wrong type like a missing one.
std::vector<json> ObjectsOf(const json& list) {
  std::vector<json> got;
  if (!list.is_array()) return got;
  for (const json& item : list) {
    if (item.is_object()) got.push_back(item);
  }
  return got;
}

// The first three keys are alternatives, the last four are parts of one list. With "fields": []
// and two objects under "fieldList" those two are returned; with one object under "tracklist" and
// two under "typelist" the result is three rows, in that key order.
std::vector<json> RowsOf(const json& container) {
  for (const char* key : {"fields", "fieldlist", "fieldList"}) {
    auto it = container.find(key);
    if (it == container.end()) continue;
    std::vector<json> rows = ObjectsOf(*it);
    if (!rows.empty()) return rows;
  }
  std::vector<json> rows;
  for (const char* key : {"tracklist", "trackList", "typelist", "typeList"}) {
    auto it = container.find(key);
    if (it == container.end()) continue;
    std::vector<json> more = ObjectsOf(*it);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

json ReadCandidates(const std::string& project, const config::Config& cfg, const std::string& object) {
  json answer;
  // Named so that it lasts through the post below and ends on return: it covers this request, not
  // the save that WriteTracking sends afterwards.
  const httpclient::ScopedReads reads;
  PostClassResponse(project, cfg, "setup", kTrackingReadPath, json{{"objid", object}}, answer);
  return answer;
}

// The second argument trimmed; exactly two arguments, the second not blank.
std::string ObjectArgument(const std::vector<std::string>& args, const std::string& usage) {
  if (args.size() != 2) throw Error(usage);
  std::string object = base::TrimSpace(args[1]);
  if (object.empty()) throw Error(usage);
  return object;
}

// What an update asks for: a trimmed, non-empty object and the trimmed fields in the order given,
// possibly none. Whether the fields are candidates is not known until WriteTracking looks them up.
struct TrackingSpec {
  std::string object;
  std::vector<std::string> fields;
};

TrackingSpec ReadSpec(const std::string& verb, const std::vector<std::string>& args, const std::string& cwd) {
  if (args.size() != 2)
    throw Error(fmt::format("vellora {} fieldTracking <projectPath> <@tracking.json>", verb));
  const json spec = jsonx::ParseEncodedObject(args[1], verb + " fieldTracking", cwd);
  TrackingSpec got;
  auto object = spec.find("object");
  // An object that is not a text leaves got.object empty and so meets the same refusal below as a
  // missing one.
  if (object != spec.end() && object->is_string()) got.object = base::TrimSpace(object->get<std::string>());
  auto fields = spec.find("trackedFields");
  // An empty array is accepted and sends the same save as clear; a missing one is refused, so
  // leaving the key out cannot empty the tracked set.
  if (got.object.empty() || fields == spec.end() || !fields->is_array()) {
    throw Error("fieldTracking update requires object and an explicit trackedFields array");
  }
  for (const json& field : *fields) {
    // A null entry reads "<nil>", which then names no candidate field.
    std::string text = base::TrimSpace(base::FormatScalarV(field));
    if (text.empty()) throw Error("trackedFields must contain non-empty field IDs or API names");
    got.fields.push_back(std::move(text));
  }
  return got;
}

void WriteTracking(std::ostream& out, const std::string& project, const config::Config& cfg,
                   const std::string& object, const std::vector<std::string>& requested) {
  const json answer = ReadCandidates(project, cfg, object);
  // Lower-cased id or API name to the id as the platform wrote it. A row with id "F01" and apiname
  // "Amount" gives "f01" and "amount", both leading to "F01", so a request for "AMOUNT" saves
  // "F01".
  std::map<std::string, std::string> lookup;
  for (const json& row : FieldTrackingRows(answer)) {
    const json id = FirstAnyMember(row, {"id", "ID"});
    const std::string id_text = AnyString(id);
    // Without an id there is nothing the save could send for this row, so its API name is not
    // entered either.
    if (id_text.empty()) continue;
    lookup[base::ToLower(id_text)] = id_text;
    const json name = FirstAnyMember(row, {"apiname", "apiName", "schemefieldName"});
    const std::string name_text = AnyString(name);
    if (!name_text.empty()) lookup[base::ToLower(name_text)] = id_text;
  }
  std::vector<std::string> ids;
  std::set<std::string> taken;
  for (const std::string& field : requested) {
    auto it = lookup.find(base::ToLower(field));
    if (it == lookup.end()) {
      throw Error(fmt::format("field {} is not an eligible field-tracking candidate on object {}",
                              base::Quote(field), object));
    }
    // Compared by resolved id, not by the word typed, so a field named once by id and once by API
    // name is caught as a duplicate.
    if (!taken.insert(it->second).second) {
      throw Error(fmt::format("trackedFields resolves to duplicate field {}", it->second));
    }
    ids.push_back(it->second);
  }
  // The ids travel as one comma-separated text in the order requested, such as "F01,F02"; no
  // requested fields give an empty text.
  PostClass(out, project, cfg, "setup", kTrackingSavePath,
            json{{"objid", object}, {"id", fmt::format("{}", fmt::join(ids, ","))}});
}

}  // namespace

std::vector<json> FieldTrackingRows(const json& answer) {
  if (!answer.is_object()) return {};
  std::vector<json> rows = RowsOf(answer);
  if (!rows.empty()) return rows;
  auto data = answer.find("data");
  // Consulted only when the answer itself gave no rows, so rows of the two levels are never mixed.
  if (data != answer.end() && data->is_object()) return RowsOf(*data);
  return {};
}

json NormalizeFieldTrackingResponse(const std::string& object, const json& answer) {
  json fields = json::array();
  int selected = 0;
  for (const json& row : FieldTrackingRows(answer)) {
    const json type = FirstAnyMember(row, {"schemefieldType", "schemefield_type"});
    // Upper-cased before the comparison below, so "img" and "IMG" both give change-only.
    const std::string field_type = base::ToUpper(AnyString(type));
    const bool tracked = TrackedFlag(row);
    selected += tracked ? 1 : 0;
    // The view shows the row's id, name and label as the platform gave them; the type is a text.
    fields.push_back({{"id", FirstWholeMember(row, {"id", "ID"})},
                      {"apiName", FirstWholeMember(row, {"apiname", "apiName", "schemefieldName"})},
                      {"label", FirstWholeMember(row, {"labelName", "label_name", "name"})},
                      {"fieldType", field_type},
                      {"trackingMode", InList("J A IMG", field_type) ? "change-only" : "old-and-new"},
                      {"selected", tracked},
                      {"systemManaged", false}});
  }
  return {{"object", {{"apiName", object}}},    {"fields", fields},
          {"selectedCount", selected},          {"projection", "read-only-field-tracking"},
          {"quotaEnforcedBy", "setup-service"}, {"limit", nullptr}};
}

void HandleFieldTracking(const cli::Invocation& inv) {
  const std::string project = ProjectPath(inv.rest, inv.cwd);
  // Loaded before the verb and the remaining words are checked, so a configuration failure is
  // reported ahead of a usage error.
  const config::Config cfg = config::Load(TypedProjectPath(inv.rest, inv.cwd));
  const std::string& verb = inv.verb;
  if (InList(kTrackingReadVerbs, verb)) {
    const std::string object =
        ObjectArgument(inv.rest, fmt::format("vellora {} fieldTracking <projectPath> <object>", verb));
    jsonx::Print(inv.out, NormalizeFieldTrackingResponse(object, ReadCandidates(project, cfg, object)),
                 jsonx::kLine);
    console::CheckWritten(inv.out);
    return;
  }
  if (InList(kTrackingWriteVerbs, verb)) {
    const TrackingSpec spec = ReadSpec(verb, inv.rest, inv.cwd);
    return WriteTracking(inv.out, project, cfg, spec.object, spec.fields);
  }
  if (verb == "clear") {
    const std::string object = ObjectArgument(inv.rest, "vellora clear fieldTracking <projectPath> <object>");
    // The empty list skips the resolving loop in WriteTracking, but the candidates are still read
    // first, so a failed read stops the clear as well.
    return WriteTracking(inv.out, project, cfg, object, {});
  }
  cli::UnsupportedAction("fieldTracking", verb);
}

}  // namespace vellora::modules
