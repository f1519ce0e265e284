// How the setup service and the class gateway report a business failure inside a successful
// HTTP answer. The answers spell their result in several ways: a boolean "success" or "result",
// a "returnCode" or "code" (text or number), a message under "returnInfo", "message", "msg" or
// "errormsg", at the top level or inside a wrapper ("data", "body", ...). These rules read them;
// all are pure and never fail.
//
// Text form: a value's base::FormatValueV form, integers written exactly ("1234567",
// never "1.234567e+06"), null "<nil>". A candidate text is "usable" when jsonx::FirstText takes
// it: trimmed, neither empty nor "<nil>"; the trimmed text is what is taken.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "base/error.h"
#include "jsonx/text.h"

namespace vellora::highcode {

// A scalar's text as these rules read it: trimmed, integers exact, a text "<nil>" kept (the
// first-usable choice passes it over), objects and lists absent.
inline constexpr jsonx::TextRule kResultText{.nilIsEmpty = false};

// How deep RecursiveStringValue looks into nested wrappers; deeper values are not found.
inline constexpr int kMaxResultSearchDepth = 64;

// The failure text of `answer`, or "" when it counts as a success:
//   1. "success", then "result" (top level only) that is false or a text equal to "false" in
//      any case: the first usable of the returnInfo, message and msg values, else "<key>=false";
//   2. the code, the first usable of the returnCode and code values: none, "200", "1" or "0" is
//      a success;
//   3. any other code: the first usable of returnInfo, message, msg, else "code=<code>".
std::string VelloraResponseFailure(const nlohmann::json& answer);

// The error "<prefix>: <message>; responseBody=<answer as compact JSON, HTML characters
// escaped>", the message being the first usable of the returnInfo, message, msg and errormsg
// values, else "unknown error".
Error ResponseFailureError(std::string_view prefix, const nlohmann::json& answer);

// The trimmed text form of a top-level "data" member that is neither null, an object nor a list,
// else "": a list of saved records names no id.
std::string ResponseDataString(const nlohmann::json& answer);

// The value of `key` searched in `value`: in an object, the key's own value when present, not
// null and not "<nil>" (a text as stored, untrimmed, even empty, which ends the search in that
// object; another non-object value as its text form; an object value is passed over); then the
// members data, body, resultData, trigger, record and item in this order; in an array each
// element in order. The first non-empty result wins; "" when none.
std::string RecursiveStringValue(const nlohmann::json& value, std::string_view key);

// RecursiveStringValue for a value that becomes an id: a list under `key` is passed over too.
std::string RecursiveIdValue(const nlohmann::json& value, std::string_view key);

}  // namespace vellora::highcode
