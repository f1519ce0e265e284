/*
 * Builds and posts the custom page requests, converts payloads for the save, and judges and
 * unpacks the answers. A detail call loads the configuration, posts the selector's body, applies
 * the success rule and then takes the data, in that order. A save converts its payload before
 * posting and hands back the answer unjudged. Object lists are read in two ways: the strict reader
 * throws on what it cannot use, the lenient one drops it, and both accept JSON text in place of
 * the value it encodes.
 */
#include "pages/custom_page_wire.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/ascii.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
#include "modules/request.h"
#include "secrets/secrets.h"

namespace vellora::pages {
namespace {

using jsonx::Member;
using nlohmann::json;

constexpr size_t kRecordIDLength = 24;

bool IsRecordID(std::string_view s) {
  return s.size() == kRecordIDLength &&
         std::all_of(s.begin(), s.end(), [](char c) { return base::HexValue(c) >= 0; });
}

// The message of a failed answer: the first usable of `keys`, else "unknown error".
json FailureMessage(const json& answer, std::string_view first, std::string_view second) {
  // The message keeps its JSON type, so an object or number found here is turned into text later,
  // by VelloraFailure.
  json message = modules::FirstAny({Member(answer, first), Member(answer, second)});
  return message.is_null() ? json("unknown error") : message;
}

// Codes that end in "OK" but say the opposite.
constexpr std::string_view kNegatedCodes[] = {"NOK", "NOT_OK", "NOT-OK", "NOTOK"};

bool SuccessCode(const std::string& code) {
  // These two have to match in full: "200" passes, "2000" does not.
  if (code == "200" || code == "1") return true;
  const std::string upper = base::ToUpper(code);
  if (!upper.ends_with("OK")) return false;
  // "OK" is a suffix of its own negations, so the suffix test alone would let them through:
  // "save_ok" passes, while "save_nok" becomes "SAVE_NOK" and is refused.
  return std::none_of(std::begin(kNegatedCodes), std::end(kNegatedCodes),
                      [&](std::string_view negation) { return upper.ends_with(negation); });
}

// The parsed JSON text of a page field, or nullopt when the text is not JSON. A field of a page the
// platform sent is server text again once decoded (jsonx::ParseHeldText); one of the user's own
// payload is taken as written.
std::optional<json> ParseFieldText(const std::string& text, bool from_server) {
  try {
    return from_server ? jsonx::ParseHeldText(text) : jsonx::Parse(text);
  } catch (const Error&) {
    // The parser's reason is dropped. The strict reader answers nullopt with its own error, the
    // lenient one with an empty list.
    return std::nullopt;
  }
}

// The elements of an array read from JSON text whose elements are all objects or null (null
// becoming {}), or nullopt when some element is neither.
std::optional<std::vector<json>> ObjectOrNullElements(const json& array) {
  std::vector<json> objects;
  objects.reserve(array.size());
  for (const json& element : array) {
    if (element.is_null()) {
      objects.push_back(json::object());
    } else if (element.is_object()) {
      objects.push_back(element);
    } else {
      // One such element gives up on the whole array, and the caller reads it again under its own
      // element rule, where null is no longer taken as {}. The text "[null,1]" therefore fails
      // strictly at index 0 and gives no objects leniently.
      return std::nullopt;
    }
  }
  return objects;
}

// The strict array rule: every element must be an object.
std::vector<json> StrictElements(const json& array, std::string_view field) {
  for (size_t i = 0; i < array.size(); ++i) {
    if (!array[i].is_object()) throw Error(fmt::format("customPage {}[{}] must be an object", field, i));
  }
  return array.get<std::vector<json>>();
}

// Skipped elements leave no gap, so positions in the result need not match those in the array.
std::vector<json> LenientElements(const json& array) {
  std::vector<json> objects;
  for (const json& element : array) {
    if (element.is_object()) objects.push_back(element);
  }
  return objects;
}

}  // namespace

json CustomPageDevconsoleHeader(const config::Config& cfg) {
  json token = modules::FirstAny({cfg.settings().access_token.value, cfg.settings().plugin_token.value});
  json version = modules::FirstAny({cfg.settings().version.value});
  return {{"accessToken", token},
          {"appType", "solvane-devconsole"},
          {"appVersion", "0.0.1"},
          {"source", "solvane-devconsole"},
          {"version", version.is_null() ? json("public") : version}};
}

json CustomPageIdentifierBody(std::string_view selector) {
  std::string trimmed = base::TrimSpace(selector);
  // The JSON writer would send U+FFFD in place of the bytes, naming another page.
  if (!base::ValidUTF8(trimmed))
    throw Error(fmt::format("customPage selector {} is not valid UTF-8", base::Quote(trimmed)));
  // The form of the selector alone decides: 24 hexadecimal digits go out as id, while 23 of them,
  // or 24 characters with a "g" among them, go out as pageApi.
  const char* key = IsRecordID(trimmed) ? "id" : "pageApi";
  // The key is settled in its own statement first, because the text is moved from here.
  return {{key, std::move(trimmed)}};
}

// Asks for the first page alone, with up to 2000 records; no later page is requested here.
json CustomPageListBody(std::string_view filter) {
  return {{"condition", {{"pageApi", filter}, {"pageLabel", ""}}}, {"pageNo", 1}, {"pageSize", 2000}};
}

json CustomPagePost(const std::string& project, const config::Config& cfg, std::string_view path,
                    const json& body) {
  json answer;
  // The list and the detail only read; every other custom page path changes the tenant.
  std::optional<httpclient::ScopedReads> reads;
  // The guard has to outlive the post below, so it is held in an optional at function scope and
  // stays empty for other paths. A new path that just reads has to be added to this test to be
  // covered.
  if (path == kCustomPageListPath || path == kCustomPageDetailPath) reads.emplace();
  // The head is passed as a function, not as a built value, so its token comes from whichever
  // configuration the function is called with.
  modules::PostDevconsoleRawEnvelopeResponse(project, cfg, path, body, CustomPageDevconsoleHeader, answer);
  return answer;
}

json CustomPageRequest(const std::string& project, const config::Config& cfg, std::string_view path,
                       const json& body, std::string_view label) {
  json answer = CustomPagePost(project, cfg, path, body);
  RequireVelloraSuccess(answer, label);
  return answer;
}

std::string CustomPageJSONString(const json& value, std::string_view field) {
  if (value.is_string()) {
    const std::string text = base::TrimSpace(value.get<std::string>());
    // Blank text stays "", which is not itself JSON, instead of being refused by the parser.
    if (text.empty()) return "";
    try {
      // Parsing and writing again normalises the text: { "b": 1, "a": 2 } becomes {"a":2,"b":1}.
      // Bare text such as abc is refused, while "abc" with its quotes is valid JSON.
      return jsonx::Marshal(jsonx::Parse(text));
    } catch (const Error& e) {
      throw Error(fmt::format("customPage {} must contain valid JSON: {}", field, e.what()),
                  std::current_exception());
    }
  }
  try {
    return jsonx::Marshal(value);
  } catch (const Error& e) {
    throw Error(fmt::format("customPage {} could not be encoded as JSON: {}", field, e.what()),
                std::current_exception());
  }
}

std::vector<json> CustomPageObjectListStrict(const json& value, std::string_view field) {
  if (value.is_null()) return {};
  if (value.is_object()) return {value};
  if (value.is_array()) return StrictElements(value, field);
  if (!value.is_string()) {
    throw Error(fmt::format("customPage {} must be an object, array, or JSON string", field));
  }
  const std::string text = base::TrimSpace(value.get<std::string>());
  if (text.empty()) return {};
  std::optional<json> parsed = ParseFieldText(text, false);
  if (parsed && parsed->is_array()) {
    // Null elements are accepted in a list given as text but not in a real array: the text
    // "[null]" gives one {}, whereas the array [null] is refused at index 0.
    if (auto objects = ObjectOrNullElements(*parsed)) return *std::move(objects);
    return StrictElements(*parsed, field);
  }
  if (parsed && parsed->is_object()) return {*std::move(parsed)};
  // Reached by text that is not JSON and also by JSON text of a scalar, such as "5" or "null".
  throw Error(fmt::format("customPage {} must be a JSON object or array when supplied as a string", field));
}

// Takes the cases in much the same order as the strict reader, with nothing thrown: {"a": 1} gives
// one object, [1, {}] gives one, and 5 gives none.
std::vector<json> CustomPageObjectList(const json& value) {
  if (value.is_object()) return {value};
  if (value.is_array()) return LenientElements(value);
  if (!value.is_string()) return {};
  const std::string text = base::TrimSpace(value.get<std::string>());
  if (text.empty()) return {};
  std::optional<json> parsed = ParseFieldText(text, true);
  if (parsed && parsed->is_array()) {
    if (auto objects = ObjectOrNullElements(*parsed)) return *std::move(objects);
    return LenientElements(*parsed);
  }
  if (parsed && parsed->is_object()) return {*std::move(parsed)};
  return {};
}

std::vector<json> ResponseList(const json& answer) {
  const json& data = Member(answer, "data");
  if (!data.is_object()) return {};
  // One member is chosen before its elements are looked at, and the lists are not joined. A
  // data.list holding just numbers gives no pages even when data.records holds objects.
  return CustomPageObjectList(
      modules::FirstAny({Member(data, "list"), Member(data, "records"), Member(data, "data")}));
}

json CustomPageWirePayload(const json& payload) {
  // A payload that is no object is treated as {}, so it fails below as lacking pageApi.
  json wire = payload.is_object() ? payload : json::object();
  for (const char* required : {"pageApi", "pageLabel"}) {
    if (modules::AnyString(Member(wire, required)).empty())
      throw Error(fmt::format("customPage {} is required", required));
  }
  for (const char* field : {"pageContent", "canvasStyleData"}) {
    auto it = wire.find(field);
    // Null is left as null instead of becoming the text "null"; an object {"a": 1} becomes the
    // string {"a":1}.
    if (it != wire.end() && !it->is_null()) *it = CustomPageJSONString(*it, field);
  }
  // There is no null test here, so a null compList is sent as []. An absent one stays absent.
  if (auto it = wire.find("compList"); it != wire.end()) *it = CustomPageObjectListStrict(*it, "compList");
  return wire;
}

std::string VelloraResponseBody(const json& answer) {
  return answer.is_object() ? jsonx::Marshal(answer) : "null";
}

// The message and the body each pass through secrets::Message before they enter the error text.
// Further text taken from an answer needs the same step.
Error VelloraFailure(std::string_view label, const json& answer, const json& message) {
  return Error(fmt::format("{}: {}; responseBody={}", label,
                           secrets::Message(base::FormatValueV(message)),
                           secrets::Message(VelloraResponseBody(answer))));
}

void RequireVelloraSuccess(const json& answer, std::string_view label) {
  // The evidence is ranked, and the first kind that decides ends the check: {"returnCode": "200",
  // "result": false} passes because the code is read first.
  const std::string code = modules::FirstAnyString({Member(answer, "returnCode"), Member(answer, "code")});
  if (!code.empty()) {
    if (SuccessCode(code)) return;
    throw VelloraFailure(label, answer, FailureMessage(answer, "returnInfo", "msg"));
  }
  // Only a JSON boolean decides here; the text "false" falls through to the status.
  const json& result = Member(answer, "result");
  if (result.is_boolean()) {
    if (result.get<bool>()) return;
    throw VelloraFailure(label, answer, FailureMessage(answer, "returnInfo", "msg"));
  }
  const std::string status = modules::AnyString(Member(answer, "status"));
  // A status of "200" is no proof of success, it merely lets the later checks run: {"status":
  // "200", "error": "x"} still fails.
  if (!status.empty() && status != "200") {
    throw VelloraFailure(label, answer, FailureMessage(answer, "returnInfo", "msg"));
  }
  if (answer.is_object() && answer.contains("error")) {
    throw VelloraFailure(label, answer, FailureMessage(answer, "error", "message"));
  }
  // A message with at most one other key is taken as a bare error. {"status": "200", "message":
  // "x"} fails, but with a third key that is not an error the answer passes.
  if (answer.is_object() && answer.contains("message") && answer.size() <= 2) {
    json message = modules::FirstAny({Member(answer, "message")});
    throw VelloraFailure(label, answer, message.is_null() ? json("unknown error") : message);
  }
  if (answer.is_object() && !answer.empty()) return;
  throw Error(fmt::format("{}: empty response", label));
}

json CustomPageDetailData(const base::TypedPath& project, std::string_view selector) {
  constexpr std::string_view kLabel = "Get CustomPage Details Failed";
  config::Config cfg = config::Load(project);
  json answer =
      CustomPageRequest(project.open, cfg, kCustomPageDetailPath, CustomPageIdentifierBody(selector), kLabel);
  const json& data = Member(answer, "data");
  // The success rule does not look at data, so {"returnCode": "200"} gets this far and has to be
  // caught here.
  if (!data.is_object()) throw Error(fmt::format("{}: empty response data", kLabel));
  return data;
}

void CustomPageSavePost(const std::string& project, const config::Config& cfg, const json& payload,
                        json& answer) {
  // If the conversion or the post throws, the caller's `answer` keeps its earlier value.
  json wire = CustomPageWirePayload(payload);
  answer = CustomPagePost(project, cfg, kCustomPageSavePath, wire);
}

}  // namespace vellora::pages
