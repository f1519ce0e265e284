// The six record operations: the solvane road through /openApi/common and the meridane road
// through the main application's distributor.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "base/error.h"
#include "cli/invocation.h"
#include "config/cache.h"
#include "console/guarded.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/record_id.h"
#include "jsonx/writer.h"
#include "meridane/client.h"
#include "modules/generic.h"
#include "openapi/internal.h"
#include "openapi/openapi.h"
#include "secrets/secrets.h"

namespace vellora::openapi {
namespace {

using nlohmann::json;

// Exact match on the verb. HandleMeridane relies on this to decide whether a failed call may be
// sent again, so a verb that changes records must not be listed here.
bool IsRead(std::string_view verb) { return verb == "query" || verb == "pageQuery"; }

// A returnCode reading "-2" is taken as a lost meridane session. HandleMeridane then acquires a
// new session for a read, but reports an ambiguous result for a write.
bool SessionLost(const json& answer) { return jsonx::TextOf(answer, "returnCode", kOpenAPIText) == "-2"; }

// The answer on standard output, then the write's success line framed by empty lines on
// standard error; nothing at all for a silent command.
void PrintSuccess(const cli::Invocation& inv, const Spec& op, const json& answer, bool silent) {
  if (silent) return;
  jsonx::Print(inv.out, answer, jsonx::kLine);
  console::CheckWritten(inv.out);
  if (!op.successLabel.empty()) inv.err << '\n' << op.successLabel << "\n\n";
}

// Posts one JSON body and never sends it again. The argument's members are copied over
// serviceName, so one of the same name replaces it; the record data is normalized last.
void HandleSolvane(const cli::Invocation& inv, const Spec& op, const json& args, bool silent,
                   const config::Config& cfg) {
  Endpoint endpoint = EndpointOf(cfg);
  RequireEndpoint(endpoint);
  json body = {{"serviceName", op.serviceName}};
  for (const auto& [key, value] : args.items()) body[key] = value;
  // "Data" is accepted as another spelling and travels as "data". The lower-case member is handled
  // after it and wins: {"Data": A, "data": B} sends B alone.
  if (auto it = args.find("Data"); it != args.end()) {
    body.erase("Data");
    body["data"] = NormalizeData(*it, op.wrapArray);
  }
  if (auto it = args.find("data"); it != args.end()) body["data"] = NormalizeData(*it, op.wrapArray);

  json answer;
  {
    // An operation without a success line only reads (query, pageQuery).
    std::optional<httpclient::ScopedReads> reads;
    // The mark lasts until the end of this block, so it covers this one post and nothing after it.
    if (op.successLabel.empty()) reads.emplace();
    answer = PostClass(endpoint.address + "/openApi/common", body, endpoint.token);
  }
  // The reason shown is the first text found in returnInfo, then message, and "Unknown error" when
  // neither holds one.
  if (!Succeeded(answer)) {
    throw Error(fmt::format(
        "{} OpenAPI Failed: {}", op.label,
        secrets::Message(jsonx::FirstText(
            {jsonx::FirstTextOf(answer, {"returnInfo", "message"}, kOpenAPIText), "Unknown error"},
            kOpenAPIText))));
  }
  PrintSuccess(inv, op, answer, silent);
}

// The meridane counterpart of the body in HandleSolvane: each field is a list holding one text.
// `binding` ties the form to a session and is the only field a repeated read replaces.
meridane::Form BuildForm(const Spec& op, const std::string& binding, const json& args) {
  meridane::Form form;
  form["serviceName"] = {std::string(op.serviceName)};
  form["binding"] = {binding};
  for (const auto& [key, value] : args.items()) {
    if (key != "Data" && key != "data") form[key] = {MeridaneFormValue(value)};
  }
  // "data" comes last so that it overwrites "Data", the same precedence as in HandleSolvane and
  // DeletesARecord. All three must agree, or a delete could be checked on one value and sent with
  // the other.
  for (const char* key : {"Data", "data"}) {
    if (auto it = args.find(key); it != args.end()) form["data"] = {NormalizeData(*it, op.wrapArray)};
  }
  return form;
}

// A write is posted once at most; a read may be posted a second time after a lost session. Keep
// that split when changing the error paths, since a repeated create would add a second record.
void HandleMeridane(const cli::Invocation& inv, const Spec& op, const json& args, bool silent,
                    const std::string& project, const config::Config& cfg) {
  const bool read = IsRead(inv.verb);
  meridane::Client client =
      meridane::NewWithHTTPClient(cfg.settings().main_app_url.value,
                                  meridane::DefaultTransport().WithTimeout(CurrentTimeLimits().request));
  // The session is acquired outside the try below: a failure here happens before the operation is
  // posted, so it must not be reported as an ambiguous write.
  meridane::Form form = BuildForm(op, client.AcquireSession(project, cfg).binding, args);

  json answer;
  try {
    answer = client.Post(form, read ? httpclient::Effect::kReads : httpclient::Effect::kWrites);
  } catch (const std::exception& e) {
    // A read changes nothing, so its error passes on as it is. A write may have been applied
    // before the failure, and its message has to say so.
    if (read) throw;
    const std::string message =
        fmt::format("WRITE_RESULT_AMBIGUOUS: {} OpenAPI did not receive a conclusive response; the write "
                    "was not replayed. Verify the record before retrying: {}",
                    op.label, e.what());
    // The type is kept for callers that tell an unknown outcome from a plain error; both branches
    // carry the original exception along.
    if (dynamic_cast<const httpclient::OutcomeUnknownError*>(&e) != nullptr)
      throw httpclient::OutcomeUnknownError(message, std::current_exception());
    throw Error(message, std::current_exception());
  }

  // One repeat, not a loop: if the second answer reads "-2" as well, it falls through to the
  // ordinary failure at the end.
  if (!Succeeded(answer) && SessionLost(answer) && read) {
    try {
      // The cached session goes first, so that the next AcquireSession does not hand back the one
      // just refused.
      config::ClearCacheEntry(project);
    } catch (const std::exception&) {
      RethrowWrapped("AUTH_BINDING_EXPIRED: cannot clear meridane session cache: ");
    }
    form["binding"] = {client.AcquireSession(project, cfg).binding};
    answer = client.Post(form, httpclient::Effect::kReads);
  }

  if (Succeeded(answer)) return PrintSuccess(inv, op, answer, silent);
  if (SessionLost(answer) && !read) {
    throw Error(
        fmt::format("WRITE_RESULT_AMBIGUOUS: {} OpenAPI lost its meridane session; the write was not "
                    "replayed. Verify the record before retrying",
                    op.label));
  }
  throw Error(ResponseError(op.label, answer, "meridane " + inv.verb + " failed"));
}

// The data sent is `data`, or `Data` when there is no `data`. It must name its records by id:
// a record without one would be sent as a delete of nothing and reported done.
bool DeletesARecord(const json& args) {
  auto it = args.find("data");
  if (it == args.end()) it = args.find("Data");
  // Wrapped again under "data", so NamesRecord sees the same shape whichever spelling was typed.
  return it != args.end() && jsonx::NamesRecord(json{{"data", *it}});
}

}  // namespace

// Verb, argument and the delete check are settled before the configuration is loaded, so a refused
// command has sent nothing. The configuration then picks the road.
void RecordOperation(const cli::Invocation& inv) {
  const Spec* found = FindSpec(inv.verb);
  if (found == nullptr) cli::UnsupportedAction("openapi", inv.verb);
  const Spec& op = *found;
  const std::vector<std::string>& args = inv.rest;
  std::string project = ProjectPath(args, inv.cwd);
  json object =
      jsonx::ParseEncodedObject(args.size() > 1 ? args[1] : "", std::string(op.label) + " OpenAPI", inv.cwd);
  // Just these two spellings silence the command; "TRUE" or "yes" leaves the output on.
  bool silent = args.size() > 2 && (args[2] == "true" || args[2] == "1");
  if (inv.verb == "delete" && !DeletesARecord(object)) {
    throw Error("Delete OpenAPI: the JSON body names no record to delete (give \"data\")");
  }

  config::Config cfg = config::Load(modules::TypedProjectPath(args, inv.cwd));
  if (cfg.settings().IsMeridane()) return HandleMeridane(inv, op, object, silent, project, cfg);
  HandleSolvane(inv, op, object, silent, cfg);
}

}  // namespace vellora::openapi
