// submitApproval: one record handed to the approval process through /api/approval/submitApproval.
#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
#include "openapi/internal.h"

namespace vellora::openapi {
namespace {

using nlohmann::json;

constexpr std::string_view kFailed = "Submit Approval OpenAPI Failed";
constexpr std::array<std::string_view, 4> kFields = {"relatedId", "fprId", "appPath", "comments"};

// The body's checks, in the order they are reported.
void CheckBody(const json& body) {
  for (const auto& [key, value] : body.items()) {  // ascending: the first refused key is stable
    bool allowed = false;
    for (std::string_view k : kFields) allowed = allowed || k == key;
    if (!allowed) throw Error(fmt::format("{}: unsupported field {}", kFailed, base::Quote(key)));
  }
  // Only text passes: a numeric relatedId such as 12 is refused with the same message as a missing
  // or blank one.
  const json& related = jsonx::Member(body, "relatedId");
  if (!related.is_string() || base::TrimSpace(related.get<std::string>()).empty()) {
    throw Error(fmt::format("{}: relatedId is required", kFailed));
  }
  // These fields may be left out, but one present as null is refused, because null is not a
  // string.
  for (const char* key : {"fprId", "appPath", "comments"}) {
    auto it = body.find(key);
    if (it != body.end() && !it->is_string())
      throw Error(fmt::format("{}: {} must be a string", kFailed, key));
  }
}

}  // namespace

// The body is parsed and checked before LoadEndpoint, so a bad field is reported without reading
// the configuration or sending a request.
void SubmitApproval(const cli::Invocation& inv) {
  const std::vector<std::string>& args = inv.rest;
  if (args.size() < 2) throw Error("usage: vellora submitApproval openapi <projectPath> <bodyJson|@file>");
  json body = jsonx::ParseEncodedObject(args[1], "Submit Approval OpenAPI", inv.cwd);
  CheckBody(body);
  Endpoint endpoint = LoadEndpoint(ProjectPath(args, inv.cwd));

  json answer;
  // The try covers the post alone, which includes an answer that is not an object. Configuration
  // errors and the failures thrown further down keep their own wording.
  try {
    answer = PostClass(endpoint.address + "/api/approval/submitApproval", body, endpoint.token);
  } catch (const std::exception&) {
    RethrowWrapped(std::string(kFailed) + ": ");
  }
  if (Succeeded(answer)) {
    jsonx::Print(inv.out, answer, jsonx::kLine);
    return console::CheckWritten(inv.out);
  }
  // Reached only when Succeeded said no, so an answer with result true is printed even if its
  // returnCode is "Manual". Without this case the user would get the general failure text and no
  // hint to supply fprId.
  if (jsonx::TextOf(answer, "returnCode", kOpenAPIText) == "Manual") {
    throw Error(fmt::format(
        "{} [Manual]: the approval process requires an explicit next approver; retry with fprId", kFailed));
  }
  // An answer with returnCode "E1" and no message ends as "Submit Approval OpenAPI Failed [E1]:
  // submission failed".
  throw Error(ResponseError("Submit Approval", answer, "submission failed"));
}

}  // namespace vellora::openapi
