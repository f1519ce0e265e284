#include "openapi/openapi.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "cli/invocation.h"
#include "console/request_note.h"
#include "httpclient/transport.h"
#include "jsonx/jsonx.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"
#include "openapi/internal.h"

namespace vellora::openapi {
namespace {

[[noreturn]] void PointToDocs(const cli::Invocation&) {
  throw Error("use vellora doc platform/openapi introduction|devguide");
}

constexpr cli::Row kRows[] = {
    {"query pageQuery create update delete upsert", "", RecordOperation},
    {"uploadAttachment", "", UploadAttachment},
    {"submitApproval", "", SubmitApproval},
    {"doc", "", PointToDocs},
};

// The query that shows the records of the object a write named: the project as typed ("." when
// none was) and the argument object's objectApiName, when it names one.
std::string QueryFindOut(const cli::Invocation& inv) {
  const std::string project = !inv.rest.empty() && !inv.rest[0].empty() ? inv.rest[0] : ".";
  nlohmann::json query = nlohmann::json::object();
  if (inv.rest.size() > 1) {
    try {
      const nlohmann::json args = jsonx::ParseEncodedObject(inv.rest[1], "openapi", inv.cwd);
      if (std::string object = jsonx::TextOf(args, "objectApiName"); !object.empty()) query["objectApiName"] = object;
    } catch (const Error&) {
      // An argument that does not parse names no object; the write was refused before it was sent.
    }
  }
  return fmt::format("vellora query openapi {} {}", console::ShellWord(project),
                     console::ShellWord(jsonx::Marshal(query)));
}

}  // namespace

void Handle(const cli::Invocation& inv) {
  const cli::Row* row = cli::Find(kRows, inv.verb, "");
  if (row == nullptr) cli::UnsupportedAction("openapi", inv.verb);
  const httpclient::ScopedFindOut find_out([&] { return QueryFindOut(inv); });
  row->handler(inv);
}

}  // namespace vellora::openapi
