/*
 * Posts trigger requests to the setup service, judges the answers and digs rows, records and ids
 * out of their varying shapes. TriggerMember carries the rest: it gives null for a missing key or
 * a value that is no object, so look-ups can be chained without checks in between.
 * ResolveTriggerID joins the parts, asking for the list first and for the detail only when no row
 * matches. Rows and records are returned as copies, members as references into the caller's JSON.
 */
#include "highcode/triggers/request.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "base/gotext.h"
#include "base/unicode.h"
#include "highcode/result_rules.h"
#include "httpclient/transport.h"
#include "jsonx/writer.h"
#include "modules/request.h"
#include "secrets/secrets.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

bool Usable(const json& value) { return !modules::AnyString(value).empty(); }

// No code at all counts as success, which leaves the verdict to `result`. "100-000-200" passes by
// its inner "-000-"; "000-000" has no dash after its last zeros and needs its own test; "0" fails.
bool SuccessCode(const std::string& code) {
  return code.empty() || code == "1" || code == "200" || code == "000-000" ||
         code.find("-000-") != std::string::npos || base::EqualFold(code, "success");
}

// One equal key is enough, so a row's name and another row's API name can both match one selector;
// ResolveTriggerID refuses such a case as ambiguous.
bool RowMatches(const json& row, const std::string& selector) {
  for (std::string_view key : {"id", "name", "apiname", "apiName"}) {
    if (base::EqualFold(modules::AnyString(TriggerMember(row, key)), selector)) return true;
  }
  return false;
}

}  // namespace

// The static null gives the missing case something to refer to after the return. A found member
// lives only as long as `object`, so never keep the result of a call on a temporary.
const json& TriggerMember(const json& object, std::string_view key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

Error TriggerFailure(std::string_view label, const json& answer) {
  json message = modules::FirstAny(
      {TriggerMember(answer, "returnInfo"), TriggerMember(answer, "msg"), TriggerMember(answer, "errormsg")});
  std::string text = message.is_null() ? "unknown error" : base::FormatValueV(message);
  return Error(fmt::format("{}: {}; responseBody={}", label, secrets::Message(text),
                           secrets::Message(jsonx::Marshal(answer))));
}

json TriggerRequest(const std::string& project, const config::Config& cfg, std::string_view path,
                    const json& body, std::string_view label) {
  json answer;
  {
    // The list and the detail only read; every other trigger path changes the tenant.
    std::optional<httpclient::ScopedReads> reads;
    if (path == kTriggerListPath || path == kTriggerDetailPath) reads.emplace();
    modules::PostClassResponse(project, cfg, "setup", path, body, answer);
  }
  // Only a boolean false fails here; a missing `result` or the text "false" goes on to the code
  // test, which a true `result` must pass as well.
  const json& result = TriggerMember(answer, "result");
  if (result.is_boolean() && !result.get<bool>()) throw TriggerFailure(label, answer);
  if (!SuccessCode(
          modules::FirstAnyString({TriggerMember(answer, "returnCode"), TriggerMember(answer, "code")}))) {
    throw TriggerFailure(label, answer);
  }
  return answer;
}

json TriggerListRequest(std::string_view s) {
  return json{{"shownum", "2000"}, {"showpage", "1"}, {"sname", base::TrimSpace(s)},
              {"objId", ""},       {"fid", ""},       {"rptcond", "lastmodifydate"},
              {"rptorder", "desc"}};
}

std::vector<json> TriggerListItems(const json& answer) {
  const json& data = TriggerMember(answer, "data");
  // The first array wins even when empty: {"list":[],"data":[{"id":"7"}]} gives no rows. Entries
  // that are no objects are dropped without an error.
  for (const json* candidate : {&TriggerMember(answer, "list"), &data, &TriggerMember(data, "list"),
                                &TriggerMember(data, "rows"), &TriggerMember(data, "records")}) {
    if (!candidate->is_array()) continue;
    std::vector<json> rows;
    for (const json& element : *candidate) {
      if (element.is_object()) rows.push_back(element);
    }
    return rows;
  }
  return {};
}

// An answer {"data":{"trigger":{...}}} gives the inner object, even one without an id, while
// {"data":{"id":"7"}} gives `data` itself. Several list rows give null, as nothing here tells
// which one was meant.
json TriggerDetailRecord(const json& answer) {
  for (std::string_view key : {"trigger", "data"}) {
    const json& holder = TriggerMember(answer, key);
    if (!holder.is_object()) continue;
    const json& inner = TriggerMember(holder, "trigger");
    if (inner.is_object()) return inner;
    if (Usable(TriggerMember(holder, "id"))) return holder;
  }
  std::vector<json> rows = TriggerListItems(answer);
  return rows.size() == 1 ? rows.front() : json();
}

std::string NormalizeTriggerIsActive(const json& value) {
  if (value.is_number()) return value == 0 ? "false" : "true";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  std::string text = base::ToLower(base::TrimSpace(base::FormatValueV(value)));
  return text == "0" || text == "false" ? "false" : "true";
}

// A false under the first key does not end the search, and a number such as 1 is not taken as
// true.
bool TriggerSpecSourceEncoded(const json& spec) {
  for (std::string_view key : {"sourceEncoded", "triggerSourceEncoded"}) {
    const json& value = TriggerMember(spec, key);
    if (value.is_boolean() && value.get<bool>()) return true;
    if (value.is_string() && base::EqualFold(base::TrimSpace(value.get<std::string>()), "true")) return true;
  }
  return false;
}

std::string ResolveTriggerID(const std::string& project, const config::Config& cfg,
                             const std::string& selector) {
  const std::string wanted = base::TrimSpace(selector);
  json listed =
      TriggerRequest(project, cfg, kTriggerListPath, TriggerListRequest(wanted), "Resolve Trigger Failed");
  std::vector<json> matches;
  for (const json& row : TriggerListItems(listed)) {
    if (RowMatches(row, wanted)) matches.push_back(row);
  }
  if (matches.size() > 1) {
    throw Error(fmt::format("ambiguous trigger selector {} matched {} tp_sys_trigger rows; use the unique id",
                            base::Quote(wanted), matches.size()));
  }
  if (matches.size() == 1) {
    std::string id = modules::AnyString(TriggerMember(matches.front(), "id"));
    if (id.empty())
      throw Error(fmt::format("trigger selector {} matched a row without id", base::Quote(wanted)));
    return id;
  }
  // No row matched, so the selector may itself be an id that the list did not show.
  json detail =
      TriggerRequest(project, cfg, kTriggerDetailPath, json{{"id", wanted}}, "Resolve Trigger ID Failed");
  json record = TriggerDetailRecord(detail);
  if (record.is_null())
    throw Error(fmt::format("trigger {} was not found in tp_sys_trigger", base::Quote(wanted)));
  json id = TriggerMember(record, "id");
  // A record without an id member is answered with the id that was asked for; one whose id is
  // present but empty fails below.
  std::string text = modules::AnyString(id.is_null() ? json(wanted) : id);
  if (text.empty())
    throw Error(fmt::format("trigger {} detail response contained no id", base::Quote(wanted)));
  return text;
}

std::string TriggerRecordVersion(const json& answer) {
  return base::TrimSpace(RecursiveStringValue(answer, "version"));
}

}  // namespace vellora::highcode
