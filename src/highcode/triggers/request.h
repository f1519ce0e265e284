// The trigger records of tp_sys_trigger on the setup service: one request road with the trigger
// answers' own success rule, the rows and the record those answers carry, and the resolution of
// a user's selector (id, name or API name) to one record id.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"

namespace vellora::highcode {

inline constexpr std::string_view kTriggerListPath = "/api/triggerSetup/getTriggerByCondition";
inline constexpr std::string_view kTriggerDetailPath = "/api/trigger/newobjtrigger";
inline constexpr std::string_view kTriggerDeletePath = "/api/triggerSetup/deleteTrigger";
inline constexpr std::string_view kTriggerSavePath = "/api/triggerSetup/saveTrigger";
inline constexpr std::string_view kTriggerValidatePath = "/api/trigger/validate";

// Posts `body` to the setup service at `path` (PostClassResponse) and returns the answer. Throws
// the request's failure unchanged, or TriggerFailure(label, answer) when the answer's `result`
// is false, or its code (the first usable of returnCode and code, trimmed) is present and is
// none of "1", "200", "000-000", a text holding "-000-", or "success" in any case.
nlohmann::json TriggerRequest(const std::string& project, const config::Config& cfg, std::string_view path,
                              const nlohmann::json& body, std::string_view label);

// "<label>: <message>; responseBody=<answer as compact JSON>", the message being the first
// usable of returnInfo, msg and errormsg, else "unknown error".
Error TriggerFailure(std::string_view label, const nlohmann::json& answer);

// The list request body for selector `s` (trimmed into `sname`).
nlohmann::json TriggerListRequest(std::string_view s);

// The object rows of the first array among the answer's list, data, data.list, data.rows and
// data.records; none when there is no such array.
std::vector<nlohmann::json> TriggerListItems(const nlohmann::json& answer);

// The trigger record of a detail answer: for `trigger` then `data` when an object, its own
// `trigger` object, else itself when its `id` is usable; else the single list row; else null.
nlohmann::json TriggerDetailRecord(const nlohmann::json& answer);

// "true" or "false": numbers are false only at 0, booleans are themselves, anything else is
// false only when its trimmed, lower-cased text is "0" or "false" (null gives "true").
std::string NormalizeTriggerIsActive(const nlohmann::json& value);

// True when the document's sourceEncoded or triggerSourceEncoded is true or a text "true" in any case.
bool TriggerSpecSourceEncoded(const nlohmann::json& spec);

// The record id that `selector` names: the one listed row whose id, name, apiname or apiName
// equals the trimmed selector ignoring case, else the detail record read with the selector as
// id. Throws the request failures, "ambiguous trigger selector %q matched %d tp_sys_trigger rows;
// use the unique id", "trigger selector %q matched a row without id", "trigger %q was not found
// in tp_sys_trigger" or "trigger %q detail response contained no id".
std::string ResolveTriggerID(const std::string& project, const config::Config& cfg,
                             const std::string& selector);

// The member `key` of `object`; null when it is absent or `object` is no object.
const nlohmann::json& TriggerMember(const nlohmann::json& object, std::string_view key);

// The version that a trigger answer carries (anywhere in its usual wrappers); "" when none.
std::string TriggerRecordVersion(const nlohmann::json& answer);

}  // namespace vellora::highcode
