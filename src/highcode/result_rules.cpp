/*
 * Reads the business outcome out of a decoded answer whose layout varies. The lookups by key go
 * through one depth-limited recursive search, which prefers a value at the current level to one
 * inside a wrapper. The failure check looks at the top-level flags first and at the code only when
 * neither flag is false, so a true flag does not hide a failing code. Texts meant for messages
 * pass through secrets::Message before they leave.
 */
#include "highcode/result_rules.h"

#include <fmt/format.h>

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "base/gotext.h"
#include "base/redact.h"
#include "base/unicode.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"
#include "secrets/secrets.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

// The wrappers the search enters, in this order.
constexpr std::string_view kWrappers[] = {"data", "body", "resultData", "trigger", "record", "item"};

// The code values that mean success.
constexpr std::string_view kSuccessCodes[] = {"200", "1", "0"};

// `fallback` stands last in the list, so it shows only when the answer has no usable message of
// its own.
std::string MessageOf(const json& answer, std::string fallback) {
  return secrets::Message(
      jsonx::FirstText({RecursiveStringValue(answer, "returnInfo"), RecursiveStringValue(answer, "message"),
                        RecursiveStringValue(answer, "msg"), std::move(fallback)}));
}

// The number 0 and null are not false here: their text forms are "0" and "<nil>".
bool IsFalse(const json& value) {
  if (value.is_boolean()) return !value.get<bool>();
  return base::EqualFold(base::FormatValueV(value), "false");
}

// With the key "code", {"code":null,"data":[{},{"code":7}]} gives "7": the null is passed over,
// the wrapper entered, and the first element yields nothing. An empty result sends the caller's
// loop on to the next element or wrapper.
std::string Search(const json& value, std::string_view key, int depth, bool scalars_only) {
  if (depth > kMaxResultSearchDepth) return "";
  if (value.is_array()) {
    for (const json& element : value) {
      std::string found = Search(element, key, depth + 1, scalars_only);
      if (!found.empty()) return found;
    }
    return "";
  }
  if (!value.is_object()) return "";
  auto it = value.find(key);
  if (it != value.end() && !it->is_null() && !it->is_object() && !(scalars_only && it->is_array())) {
    // A text is its own text form, so an empty one ends the search here; one that reads as a
    // printed nil does not.
    std::string text = base::FormatValueV(*it);
    if (text != base::kNilText) return text;
  }
  for (std::string_view wrapper : kWrappers) {
    auto member = value.find(wrapper);
    if (member == value.end()) continue;
    std::string found = Search(*member, key, depth + 1, scalars_only);
    if (!found.empty()) return found;
  }
  return "";
}

}  // namespace

std::string RecursiveStringValue(const json& value, std::string_view key) {
  return Search(value, key, 0, false);
}

std::string RecursiveIdValue(const json& value, std::string_view key) { return Search(value, key, 0, true); }

std::string VelloraResponseFailure(const json& answer) {
  if (answer.is_object()) {
    for (std::string_view flag : {"success", "result"}) {
      auto it = answer.find(flag);
      if (it != answer.end() && IsFalse(*it)) return MessageOf(answer, std::string(flag) + "=false");
    }
  }
  // A usable returnCode anywhere in the search wins over a top-level code, because each key is
  // searched through the whole answer before the next one counts.
  std::string code =
      jsonx::FirstText({RecursiveStringValue(answer, "returnCode"), RecursiveStringValue(answer, "code")});
  if (code.empty()) return "";
  for (std::string_view ok : kSuccessCodes) {
    if (code == ok) return "";
  }
  return MessageOf(answer, "code=" + code);
}

Error ResponseFailureError(std::string_view prefix, const json& answer) {
  std::string message = jsonx::FirstText(
      {RecursiveStringValue(answer, "returnInfo"), RecursiveStringValue(answer, "message"),
       RecursiveStringValue(answer, "msg"), RecursiveStringValue(answer, "errormsg"), "unknown error"});
  // The body is passed through secrets::Message as well, since it can repeat what the message
  // holds.
  return Error(fmt::format("{}: {}; responseBody={}", prefix, secrets::Message(message),
                           secrets::Message(jsonx::Marshal(answer))));
}

std::string ResponseDataString(const json& answer) { return jsonx::TextOf(answer, "data", kResultText); }

}  // namespace vellora::highcode
