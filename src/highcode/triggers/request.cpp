#include "highcode/triggers/request.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/gotext.h"
#include "base/unicode.h"
#include "highcode/result_rules.h"
#include "jsonx/writer.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

bool usable(const json& value) { return !modules::anyString(value).empty(); }

bool successCode(const std::string& code) {
  return code.empty() || code == "1" || code == "200" || code == "000-000" ||
         code.find("-000-") != std::string::npos || base::EqualFold(code, "success");
}

bool rowMatches(const json& row, const std::string& selector) {
  for (std::string_view key : {"id", "name", "apiname", "apiName"}) {
    if (base::EqualFold(modules::anyString(triggerMember(row, key)), selector)) return true;
  }
  return false;
}

}  // namespace

const json& triggerMember(const json& object, std::string_view key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

Error triggerFailure(std::string_view label, const json& answer) {
  json message = modules::firstAny(
      {triggerMember(answer, "returnInfo"), triggerMember(answer, "msg"), triggerMember(answer, "errormsg")});
  std::string text = message.is_null() ? "unknown error" : base::FormatValueV(message);
  return Error(fmt::format("{}: {}; responseBody={}", label, text, jsonx::Marshal(answer)));
}

json triggerRequest(const std::string& project, const config::Config& cfg, std::string_view path,
                    const json& body, std::string_view label) {
  json answer;
  modules::postClassResponse(project, cfg, "setup", path, body, answer);
  const json& result = triggerMember(answer, "result");
  if (result.is_boolean() && !result.get<bool>()) throw triggerFailure(label, answer);
  if (!successCode(
          modules::firstAnyString({triggerMember(answer, "returnCode"), triggerMember(answer, "code")}))) {
    throw triggerFailure(label, answer);
  }
  return answer;
}

json triggerListRequest(std::string_view s) {
  return json{{"shownum", "2000"}, {"showpage", "1"}, {"sname", base::TrimSpace(s)},
              {"objId", ""},       {"fid", ""},       {"rptcond", "lastmodifydate"},
              {"rptorder", "desc"}};
}

std::vector<json> triggerListItems(const json& answer) {
  const json& data = triggerMember(answer, "data");
  for (const json* candidate : {&triggerMember(answer, "list"), &data, &triggerMember(data, "list"),
                                &triggerMember(data, "rows"), &triggerMember(data, "records")}) {
    if (!candidate->is_array()) continue;
    std::vector<json> rows;
    for (const json& element : *candidate) {
      if (element.is_object()) rows.push_back(element);
    }
    return rows;
  }
  return {};
}

json triggerDetailRecord(const json& answer) {
  for (std::string_view key : {"trigger", "data"}) {
    const json& holder = triggerMember(answer, key);
    if (!holder.is_object()) continue;
    const json& inner = triggerMember(holder, "trigger");
    if (inner.is_object()) return inner;
    if (usable(triggerMember(holder, "id"))) return holder;
  }
  std::vector<json> rows = triggerListItems(answer);
  return rows.size() == 1 ? rows.front() : json();
}

std::string normalizeTriggerIsActive(const json& value) {
  if (value.is_number()) return value == 0 ? "false" : "true";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  std::string text = base::ToLower(base::TrimSpace(base::FormatValueV(value)));
  return text == "0" || text == "false" ? "false" : "true";
}

bool triggerSpecSourceEncoded(const json& spec) {
  for (std::string_view key : {"sourceEncoded", "triggerSourceEncoded"}) {
    const json& value = triggerMember(spec, key);
    if (value.is_boolean() && value.get<bool>()) return true;
    if (value.is_string() && base::EqualFold(base::TrimSpace(value.get<std::string>()), "true")) return true;
  }
  return false;
}

std::string resolveTriggerID(const std::string& project, const config::Config& cfg,
                             const std::string& selector) {
  const std::string wanted = base::TrimSpace(selector);
  json listed =
      triggerRequest(project, cfg, kTriggerListPath, triggerListRequest(wanted), "Resolve Trigger Failed");
  std::vector<json> matches;
  for (const json& row : triggerListItems(listed)) {
    if (rowMatches(row, wanted)) matches.push_back(row);
  }
  if (matches.size() > 1) {
    throw Error(fmt::format("ambiguous trigger selector {} matched {} tp_sys_trigger rows; use the unique id",
                            base::Quote(wanted), matches.size()));
  }
  if (matches.size() == 1) {
    std::string id = modules::anyString(triggerMember(matches.front(), "id"));
    if (id.empty())
      throw Error(fmt::format("trigger selector {} matched a row without id", base::Quote(wanted)));
    return id;
  }
  json detail =
      triggerRequest(project, cfg, kTriggerDetailPath, json{{"id", wanted}}, "Resolve Trigger ID Failed");
  json record = triggerDetailRecord(detail);
  if (record.is_null())
    throw Error(fmt::format("trigger {} was not found in tp_sys_trigger", base::Quote(wanted)));
  json id = triggerMember(record, "id");
  std::string text = modules::anyString(id.is_null() ? json(wanted) : id);
  if (text.empty())
    throw Error(fmt::format("trigger {} detail response contained no id", base::Quote(wanted)));
  return text;
}

std::string triggerRecordVersion(const json& answer) {
  return base::TrimSpace(recursiveStringValue(answer, "version"));
}

}  // namespace vellora::highcode
