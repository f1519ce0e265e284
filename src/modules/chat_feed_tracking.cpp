/*
 * Lists, reads and changes which fields of an object are feed tracked, through the chat setup
 * service. The handler picks the action by verb and argument count. ReadState turns the service's
 * varying member names into one state shape, which get and candidates print and Save builds on. A
 * change, whether from update or clear, reads the state, resolves the wanted names against its
 * candidates, posts the full layout, then reads again and compares before printing. Nothing is
 * kept between commands, so each one starts from a fresh read.
 */
#include "modules/chat_feed_tracking.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/number.h"
#include "jsonx/request.h"
#include "jsonx/writer.h"
#include "modules/chat_common.h"
#include "modules/request.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kListPath = "/api/feedTrack/queryObjectList";
constexpr std::string_view kReadPath = "/api/feedTrack/queryObjectFieldList";
constexpr std::string_view kSavePath = "/api/feedTrack/saveTrack";
// Update enforces this limit on the number of requested names, and the candidates output reports
// it.
constexpr size_t kFieldLimit = 20;
// The order matters to VlchatRows, which takes the first of these arrays that yields rows;
// ValidateList accepts any of them.
constexpr const char* kRowArrays[] = {"objList", "objects", "list", "rows"};

// Field ids and API names are compared in this form, so ASCII letter case does not tell two of
// them apart.
std::string LowerId(const json& value) { return base::AsciiToLower(AnyString(value)); }

[[noreturn]] void Usage(const std::string& verb) {
  std::string hint;
  if (verb == "get" || verb == "candidates" || verb == "clear") hint = "<object>";
  if (verb == "update") hint = "<encodedSpecJson|@file>";
  throw Error(fmt::format("vellora {} vlchat <projectPath> feedTracking {}", verb, hint));
}

// Fetches one object's tracking state and rebuilds it under fixed member names, whichever spelling
// the service used. The result holds all candidates and, as a subset, those already tracked. An
// answer without identity, prefix or a fields array is refused, because Save copies the first two
// into its request and resolves names against the third.
json ReadState(const std::string& project, const config::Config& cfg, const std::string& object) {
  json answer;
  {
    // The state before a save and its read-back only read.
    const httpclient::ScopedReads reads;
    PostVlchatResponse(project, cfg, kReadPath, json{{"objId", object}}, answer);
  }
  const json data = VlchatData(answer);
  const json identity = FirstAnyMember(data, {"objid", "objectId"});
  auto fields = data.find("fields");
  if (AnyString(identity).empty() || AnyString(data.value("prefix", json())).empty() ||
      fields == data.end() || !fields->is_array()) {
    throw Error(
        "vlchat_setup_response_invalid: feedTracking.read is missing object identity, prefix, or fields");
  }
  json candidates = json::array();
  json tracked = json::array();
  for (const json& f : *fields) {
    if (!f.is_object()) continue;
    json entry = {{"fieldId", FirstAnyMember(f, {"id", "fieldId"})},
                  {"apiName", FirstAnyMember(f, {"apiname", "api", "apiName"})},
                  {"label", FirstAnyMember(f, {"label", "name"})},
                  {"fieldType", FirstAnyMember(f, {"type", "fieldType"})},
                  {"datafield", FirstAnyMember(f, {"datafield", "dataField"})},
                  {"tracked", TruthyAny(FirstAnyMember(f, {"istracked", "isTracked"}))}};
    // One incomplete field fails the whole read instead of being dropped. These four values are
    // what a save sends for a field; the label may be empty, as it is only shown.
    for (const char* key : {"fieldId", "apiName", "fieldType", "datafield"}) {
      if (AnyString(entry[key]).empty()) {
        throw Error(
            "vlchat_setup_response_invalid: feedTracking candidate is missing identity or physical mapping");
      }
    }
    // The copy into tracked must come before the move, which leaves entry without its content.
    if (entry["tracked"].get<bool>()) tracked.push_back(entry);
    candidates.push_back(std::move(entry));
  }
  return json{{"domain", "vlchat"},
              {"resource", "feedTracking"},
              {"objectId", identity},
              {"prefix", data["prefix"]},
              {"enabled", TruthyAny(FirstAnyMember(data, {"istracked", "isTracked"}))},
              {"trackedFields", std::move(tracked)},
              {"candidateFields", std::move(candidates)}};
}

json WithoutCandidates(json state) {
  state.erase("candidateFields");
  return state;
}

// Separates an empty list from an answer of the wrong shape, which VlchatRows would both turn into
// no rows. For example, {"data":{"rows":[]}} passes and {"data":{}} throws.
void ValidateList(const json& answer) {
  json value = answer.contains("data") ? answer["data"] : answer;
  if (value.is_string()) {
    try {
      value = jsonx::Parse(value.get_ref<const std::string&>());
    } catch (const Error&) {
      throw Error("vlchat_setup_response_invalid: feedTracking.list data is not valid JSON");
    }
  }
  if (value.is_array()) return;
  if (value.is_object()) {
    for (const char* key : kRowArrays) {
      if (value.contains(key) && value[key].is_array()) return;
    }
  }
  throw Error("vlchat_setup_response_invalid: feedTracking.list object array is missing");
}

// A value that is no array, such as the null passed for an absent key, gives an empty array.
// Elements that are not objects are skipped, and a count that is no whole number becomes 0.
json ObjectElements(const json& list) {
  json rows = json::array();
  if (!list.is_array()) return rows;
  for (const json& e : list) {
    if (!e.is_object()) continue;
    rows.push_back(
        json{{"objectId", FirstAnyMember(e, {"id", "objId", "objectId"})},
             {"apiName", FirstAnyMember(e, {"apiName", "apiname"})},
             {"label", FirstAnyMember(e, {"label", "name", "objLabel"})},
             {"prefix", e.value("prefix", json())},
             {"enabled", TruthyAny(FirstAnyMember(e, {"isTracked", "istracked", "tracked"}))},
             {"trackedCount",
              jsonx::WholeNumberOfText(FirstAnyMember(e, {"numsTracked", "trackednums", "trackedCount"}))
                  .value_or(0)}});
  }
  return rows;
}

// The candidates resolved from the requested names, in request order.
json ResolveFields(const json& state, const std::vector<std::string>& names) {
  // Each candidate is entered under its id and its API name, and a multimap keeps clashes visible.
  // The pointers refer into state, which must stay unchanged while the index is used.
  std::multimap<std::string, const json*> index;
  for (const json& c : state["candidateFields"]) {
    const std::string id = LowerId(c["fieldId"]);
    const std::string api = LowerId(c["apiName"]);
    if (!id.empty()) index.emplace(id, &c);
    // A candidate whose id and API name are equal is entered once; a second entry would make it
    // look ambiguous with itself.
    if (!api.empty() && api != id) index.emplace(api, &c);
  }
  json resolved = json::array();
  std::vector<std::string> seen;
  for (const std::string& name : names) {
    const std::string quoted = base::Quote(name);
    auto [from, to] = index.equal_range(base::AsciiToLower(name));
    if (from == to) throw Error(fmt::format("vlchat_field_not_candidate: {} is not eligible", quoted));
    // With candidates f1/Name and f2/name, the request "NAME" finds two entries and is refused,
    // while "F1" finds one.
    if (std::next(from) != to) {
      throw Error(fmt::format("vlchat_field_ambiguous: {} matches more than one eligible field", quoted));
    }
    const std::string id = LowerId((*from->second)["fieldId"]);
    // Duplicates are judged by the resolved id, not the typed name: asking for both the id and the
    // API name of one field is refused.
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
      throw Error(fmt::format("vlchat_field_duplicate: {} resolves more than once", quoted));
    }
    seen.push_back(id);
    resolved.push_back(*from->second);
  }
  return resolved;
}

std::vector<std::string> SortedIds(const json& fields) {
  std::vector<std::string> ids;
  for (const json& f : fields) ids.push_back(LowerId(f["fieldId"]));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The names are the complete set wanted, not an addition: the comparison at the end fails if a
// field tracked earlier but not named is still tracked. An empty list asks for no tracked fields.
void Save(const std::string& project, const config::Config& cfg, const std::string& object, bool on,
          const std::vector<std::string>& names, std::ostream& out) {
  const json state = ReadState(project, cfg, object);
  const json resolved = ResolveFields(state, names);
  json fields = json::array();
  for (const json& c : resolved) {
    fields.push_back(json{{"fieldId", config::StringValue(c["fieldId"])},
                          {"api", c["apiName"]},
                          {"fieldType", c["fieldType"]},
                          {"datafield", c["datafield"]}});
  }
  // Identity and prefix come from the state just read, not from the object as typed.
  const json layout = {
      {"objid", state["objectId"]}, {"prefix", state["prefix"]}, {"istracked", on}, {"fields", fields}};
  json saved;
  // The layout travels as JSON text inside layoutJson, not as a nested object.
  PostVlchatResponse(project, cfg, kSavePath, json{{"layoutJson", jsonx::MarshalRequest(layout)}}, saved);
  json readback;
  // The service has already accepted the save here, so a failure of this read does not mean that
  // nothing changed; the added prefix says so.
  try {
    readback = ReadState(project, cfg, config::StringValue(state["objectId"]));
  } catch (const std::exception&) {
    RethrowWrapped("VLChat feed tracking was submitted but readback failed: ");
  }
  // Sorting makes the order of fields irrelevant: a request for f2, f1 matches a readback of F1,
  // f2, since both become f1, f2. A missing or extra field is a mismatch.
  const bool matches = readback["enabled"].get<bool>() == on &&
                       config::StringValue(readback["objectId"]) == config::StringValue(state["objectId"]) &&
                       config::StringValue(readback["prefix"]) == config::StringValue(state["prefix"]) &&
                       SortedIds(resolved) == SortedIds(readback["trackedFields"]);
  if (!matches)
    throw Error("vlchat_readback_mismatch: saved feed tracking does not match setup-service readback");
  jsonx::Print(out, WithoutCandidates(std::move(readback)), jsonx::kLine);
  console::CheckWritten(out);
}

// The spec's own rules are all checked before Save sends its first request; whether a name is a
// real candidate is known only after that read. An empty object is reported last, so a spec with
// several problems names the others first.
void Update(const std::string& project, const config::Config& cfg, const std::string& arg, std::ostream& out,
            const std::string& cwd) {
  const json spec = jsonx::ParseEncodedObject(arg, "update vlchat feedTracking", cwd);
  // Keys iterate in ascending order, so the first unknown one is named.
  for (auto it = spec.begin(); it != spec.end(); ++it) {
    if (it.key() != "object" && it.key() != "enabled" && it.key() != "trackedFields") {
      throw Error("vlchat_feed_tracking_invalid: unknown or server-derived field " + it.key());
    }
  }
  const std::string object = AnyString(spec.value("object", json()));
  auto enabled = spec.find("enabled");
  if (enabled == spec.end() || !enabled->is_boolean()) {
    throw Error("vlchat_feed_tracking_invalid: enabled must be a boolean");
  }
  // An absent list is refused instead of being read as "no fields"; clearing the fields takes an
  // explicit [].
  auto fields = spec.find("trackedFields");
  if (fields == spec.end() || !fields->is_array()) {
    throw Error("vlchat_feed_tracking_invalid: trackedFields must be an explicit array");
  }
  // Entries are counted as given, before duplicates are looked for, so 21 entries fail even if two
  // name the same field.
  if (fields->size() > kFieldLimit)
    throw Error("vlchat_field_limit_exceeded: at most 20 fields may be tracked");
  std::vector<std::string> names;
  for (const json& f : *fields) {
    if (!f.is_string() || base::TrimSpace(f.get_ref<const std::string&>()).empty()) {
      throw Error("vlchat_field_not_candidate: every trackedFields item must be a non-empty string");
    }
    names.push_back(base::TrimSpace(f.get_ref<const std::string&>()));
  }
  if (object.empty()) throw Error("vlchat_object_required: object is required");
  Save(project, cfg, object, enabled->get<bool>(), names, out);
}

}  // namespace

// The answer must be an object, as PostVlchatResponse leaves it, because value() throws on other
// types. An array without object elements does not end the search: with "objects" empty and "rows"
// filled, the rows are used.
json VlchatRows(const json& answer) {
  const json data = VlchatData(answer);
  for (const char* key : kRowArrays) {
    json rows = ObjectElements(data.value(key, json()));
    if (!rows.empty()) return rows;
  }
  // Reached when no named array gave rows, which includes data being an array itself: VlchatData
  // then returns the whole answer, and its data member is read here.
  json list = answer.value("data", json());
  if (list.is_string()) {
    // JSON text of an array passes the list check, so its objects are the rows too.
    try {
      list = jsonx::ParseHeldText(list.get_ref<const std::string&>());
    } catch (const Error&) {
      return json::array();
    }
  }
  return ObjectElements(list);
}

void HandleVlchatFeedTracking(const std::string& verb, const std::string& project, const config::Config& cfg,
                              const std::vector<std::string>& args, std::ostream& out,
                              const std::string& cwd) {
  if (verb == "getList" && args.empty()) {
    json answer;
    PostVlchatResponse(project, cfg, kListPath, json::object(), answer);
    // The shape check has to come first, since VlchatRows reports a malformed answer as an empty
    // list.
    ValidateList(answer);
    jsonx::Print(out, json{{"domain", "vlchat"}, {"resource", "feedTracking"}, {"items", VlchatRows(answer)}},
                 jsonx::kLine);
    return console::CheckWritten(out);
  }
  if (verb == "update" && args.size() == 1) return Update(project, cfg, args[0], out, cwd);
  // Also catches getList with exactly one argument only further down, at the verb test; any other
  // wrong count stops here.
  if (args.size() != 1) Usage(verb);
  const std::string object = base::TrimSpace(args[0]);
  // A blank object gets its own error here, whereas get and candidates answer it with the usage
  // message.
  if (verb == "clear") {
    if (object.empty()) throw Error("vlchat_object_required: object is required");
    return Save(project, cfg, object, false, {}, out);
  }
  if ((verb != "get" && verb != "candidates") || object.empty()) Usage(verb);
  const json state = ReadState(project, cfg, object);
  if (verb == "get") {
    jsonx::Print(out, WithoutCandidates(state), jsonx::kLine);
    return console::CheckWritten(out);
  }
  jsonx::Print(out,
               json{{"domain", "vlchat"},
                    {"resource", "feedTrackingCandidates"},
                    {"objectId", state["objectId"]},
                    {"fields", state["candidateFields"]},
                    {"limit", kFieldLimit}},
               jsonx::kLine);
  console::CheckWritten(out);
}

}  // namespace vellora::modules
