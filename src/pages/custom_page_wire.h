// Custom pages on the wire: the developer-console envelope head and bodies of the four custom
// page requests (list, detail, save, delete), the conversion of a page payload into what the save
// sends, the readers that turn a JSON value into a list of objects, and the business success rule
// every custom page answer passes.
//
// Every request goes through PostDevconsoleRawEnvelopeResponse (so meridane configurations are
// refused, a rejected token is renewed once, and transport failures pass through unchanged) with
// CustomPageDevconsoleHeader as its head; the token travels in that head only.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "config/config.h"

namespace vellora::pages {

inline constexpr std::string_view kCustomPageListPath = "/custom/pc/1.0/post/pageCustomPage";
inline constexpr std::string_view kCustomPageDetailPath = "/custom/pc/1.0/post/detailCustomPage";
inline constexpr std::string_view kCustomPageSavePath = "/custom/pc/1.0/post/insertCustomPage";
inline constexpr std::string_view kCustomPageDeletePath = "/custom/pc/1.0/post/deleteCustomPage";

// The envelope head: {accessToken, appType, appVersion, source, version}. accessToken is the
// configuration's accessToken, else its pluginToken (config::StringValue texts, the first that is
// not empty), else null; version is the configuration's version text, else "public".
nlohmann::json CustomPageDevconsoleHeader(const config::Config& cfg);

// The detail and delete body: {"id": s} when the trimmed selector is exactly 24 hexadecimal
// digits (either case), otherwise {"pageApi": s}; s is the trimmed selector, "" included. Throws
// "customPage selector <quoted> is not valid UTF-8" for a selector that is not.
nlohmann::json CustomPageIdentifierBody(std::string_view selector);

// The list body: {"condition": {"pageApi": filter, "pageLabel": ""}, "pageNo": 1, "pageSize": 2000}.
nlohmann::json CustomPageListBody(std::string_view filter);

// Posts {"head", "body"} to the developer console at `path` and returns the decoded answer
// (JSON null for a null body), whatever its business result. Throws the transport's failures.
nlohmann::json CustomPagePost(const std::string& project, const config::Config& cfg, std::string_view path,
                              const nlohmann::json& body);

// As CustomPagePost, followed by RequireVelloraSuccess(answer, label).
nlohmann::json CustomPageRequest(const std::string& project, const config::Config& cfg, std::string_view path,
                                 const nlohmann::json& body, std::string_view label);

// Compact JSON text (keys ascending, integers exact) of a page field. A text is trimmed: blank
// gives "", otherwise it must be JSON ("customPage <field> must contain valid JSON: <reason>")
// and is re-encoded; any other value is encoded ("customPage <field> could not be encoded as
// JSON: <reason>").
std::string CustomPageJSONString(const nlohmann::json& value, std::string_view field);

// The objects a page field holds, strictly: null -> none; an object -> itself; an array -> its
// elements, each an object ("customPage <field>[<i>] must be an object"); a text -> trimmed, blank
// gives none, JSON text of an array whose elements are all objects or null gives them (null as
// {}), of another array is read as that array, of an object gives it, anything else fails with
// "customPage <field> must be a JSON object or array when supplied as a string"; a number or a
// boolean fails with "customPage <field> must be an object, array, or JSON string".
std::vector<nlohmann::json> CustomPageObjectListStrict(const nlohmann::json& value, std::string_view field);

// The same shapes leniently, for a page the platform sent: what the strict reader would refuse is
// dropped (elements) or gives no objects (the whole value); a JSON text, once decoded, passes the
// server-text door (jsonx::ParseHeldText). Never fails.
std::vector<nlohmann::json> CustomPageObjectList(const nlohmann::json& value);

// The lenient objects of the first usable (FirstAny) of data.list, data.records and data.data;
// none when the answer's data is no object.
std::vector<nlohmann::json> ResponseList(const nlohmann::json& answer);

// What the save sends for `payload` (a copy; the caller's object is unchanged): pageApi, then
// pageLabel must have text ("customPage pageApi is required", "customPage pageLabel is
// required"); pageContent and canvasStyleData, when present and not null, become their JSON text;
// a present compList (null included) becomes the array of its strict objects. Every other key is
// passed on as it is.
nlohmann::json CustomPageWirePayload(const nlohmann::json& payload);

// The answer as compact JSON (keys ascending), or "null" when it is no object.
std::string VelloraResponseBody(const nlohmann::json& answer);

// The error "<label>: <message text>; responseBody=<VelloraResponseBody(answer)>"; a text message
// is written as it is, other values in their base::FormatValueV form.
Error VelloraFailure(std::string_view label, const nlohmann::json& answer, const nlohmann::json& message);

// Throws unless `answer` reports success. The code (first usable of returnCode, code, trimmed)
// decides when it is not blank: "200", "1" and any code that ends in "OK" once upper-cased pass,
// except a negation ("...NOK", "...NOT_OK", "...NOT-OK", "...NOTOK"); other codes fail with the
// first usable of returnInfo, msg. Without a code: a boolean `result` decides (false fails as
// above); a `status` other than "" or "200" fails as above; a present `error` key fails with the
// first usable of error, message; an answer of at most two keys holding `message` fails with it;
// any other answer with a key passes. Messages default to "unknown error". An empty object or no
// answer object fails with "<label>: empty response"; the others with VelloraFailure.
void RequireVelloraSuccess(const nlohmann::json& answer, std::string_view label);

// The page object of the detail request for `selector`, in the project at `project` ("" = the
// process's working directory). Throws the configuration's or the request's failure, the success
// rule's "Get CustomPage Details Failed: ...", or "Get CustomPage Details Failed: empty response
// data" when the answer's data is no object.
nlohmann::json CustomPageDetailData(const base::TypedPath& project, std::string_view selector);

// Converts `payload` with CustomPageWirePayload (its failure comes before any request) and posts
// the save request; the answer is left in `answer` for the caller's own success check.
void CustomPageSavePost(const std::string& project, const config::Config& cfg, const nlohmann::json& payload,
                        nlohmann::json& answer);

}  // namespace vellora::pages
