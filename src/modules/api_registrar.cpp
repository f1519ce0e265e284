/*
 * Checks an API registrar debug body by fixed rules and, separately, posts a request and prints
 * its answer redacted. The command check loads the configuration and applies the remote check,
 * then hands over to the argument check, which reads the body and picks the JSON or XML rules by
 * content type. The first broken rule throws, so the order of the checks decides which message the
 * user sees. The printing path shares no state with the checks.
 */
#include "modules/api_registrar.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/generic.h"
#include "modules/log_redaction.h"
#include "modules/request.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kMethods[] = {"GET", "POST"};
constexpr std::string_view kContentTypes[] = {"JSON", "FORM", "MULTIPART", "XML"};

[[noreturn]] void Fail(const std::string& verb, std::string_view what) {
  throw Error(fmt::format("vellora {} apiRegistrar: {}", verb, what));
}

// The member trimmed and upper-cased, or "" when it is absent, no text or blank.
std::string UpperText(const json& body, const char* key) {
  // The "" result matches no entry of kMethods or kContentTypes, so a missing, non-text or blank
  // member ends in the same refusal as a wrong word.
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return "";
  return base::ToUpper(base::TrimSpace(it->get_ref<const std::string&>()));
}

template <size_t N>
bool OneOf(const std::string& word, const std::string_view (&words)[N]) {
  for (std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

// The request body is JSON held as text inside the JSON body, so it is parsed a second time here.
// Absent or blank text passes. The text [1,2] passes with POST but is refused with GET, which
// takes only an object.
void CheckJSONBody(const std::string& verb, const json& body, const std::string& method) {
  auto it = body.find("requestBody");
  if (it == body.end()) return;
  if (!it->is_string()) Fail(verb, "JSON requestBody must be a string");
  const std::string& text = it->get_ref<const std::string&>();
  if (base::TrimSpace(text).empty()) return;
  json parsed;
  try {
    parsed = jsonx::Parse(text);
  } catch (const Error&) {
    Fail(verb, "JSON requestBody must contain valid JSON");
  }
  if (method == "GET" && !parsed.is_object())
    Fail(verb, "JSON array or scalar requestBody only supports POST");
}

// Unlike the JSON rule, a missing or blank body is refused here. The method is tested first, and
// the XML itself is not parsed.
void CheckXMLBody(const std::string& verb, const json& body, const std::string& method) {
  if (method != "POST") Fail(verb, "XML requests only support POST");
  auto it = body.find("requestBody");
  if (it == body.end() || !it->is_string() || base::TrimSpace(it->get_ref<const std::string&>()).empty()) {
    Fail(verb, "XML requestBody must be a nonblank raw XML string");
  }
}

}  // namespace

void ValidateApiRegistrarDebugCommand(const std::string& verb, const std::vector<std::string>& args,
                                      const std::string& cwd) {
  const config::Config cfg = config::Load(TypedProjectPath(args, cwd));
  RequireSolvaneRemote(cfg, "API registrar runtime action");
  ValidateApiRegistrarDebugArgs(verb, args, cwd);
}

void ValidateApiRegistrarDebugArgs(const std::string& verb, const std::vector<std::string>& args,
                                   const std::string& cwd) {
  // The first argument is the project path, so the body counts only in second place.
  if (args.size() < 2 || base::TrimSpace(args[1]).empty()) {
    throw Error(fmt::format("vellora {} apiRegistrar <projectPath> <@debug.json|encodedBodyJson>", verb));
  }
  const json body = jsonx::ParseEncodedObject(args[1], verb + " apiRegistrar", cwd);
  auto code = body.find("apiCode");
  if (code == body.end() || !code->is_string() ||
      base::TrimSpace(code->get_ref<const std::string&>()).empty()) {
    Fail(verb, "apiCode must be a nonblank string");
  }
  const std::string method = UpperText(body, "method");
  if (!OneOf(method, kMethods)) Fail(verb, "method must be GET or POST");
  const std::string type = UpperText(body, "contentType");
  if (!OneOf(type, kContentTypes)) Fail(verb, "contentType must be JSON, FORM, MULTIPART, or XML");
  // FORM and MULTIPART bodies end their check here: their requestBody is not examined.
  if (type == "JSON") CheckJSONBody(verb, body, method);
  if (type == "XML") CheckXMLBody(verb, body, method);
}

void PostClassRedacted(std::ostream& out, const std::string& project, const config::Config& cfg,
                       std::string_view base, std::string_view path, const json& body) {
  json answer;
  try {
    PostClassResponse(project, cfg, base, path, body, answer);
  } catch (const Error& e) {
    // A failed call's message echoes the answer ("http 500: <body>"): redacted like the answer.
    throw Error(RedactApiRegistrarLogString(e.what()), std::current_exception());
  }
  // Printing stands outside the try, so an output error keeps its own message.
  jsonx::Print(out, RedactApiRegistrarLogValue(answer), jsonx::kLineUnescaped);
  console::CheckWritten(out);
}

}  // namespace vellora::modules
