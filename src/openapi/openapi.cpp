#include "openapi/openapi.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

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

// The query that shows the records of the object a write named: the project as typed ("." when
// none was) and the argument object's objectApiName, when it names one.
httpclient::WriteNote QueryFindOut(const cli::Invocation& inv) {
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
  return {"",
          fmt::format("vellora query openapi {} {}", console::ShellWord(project),
                      console::ShellWord(jsonx::Marshal(query))),
          "its answer shows the record among the object's records"};
}

// No command of this tool reads a record's attachments or approvals back: the note names the
// record to look at on the platform.
httpclient::WriteNote AttachmentFindOut(const cli::Invocation& inv) {
  const std::string record = inv.rest.size() > 1 ? inv.rest[1] : "";
  return {"", "",
          fmt::format("no command of this tool lists a record's attachments: look at the attachments of record "
                      "{} before uploading the file again",
                      console::MessageText(record))};
}

httpclient::WriteNote ApprovalFindOut(const cli::Invocation& inv) {
  std::string record;
  if (inv.rest.size() > 1) {
    try {
      record = jsonx::TextOf(jsonx::ParseEncodedObject(inv.rest[1], "openapi", inv.cwd), "relatedId");
    } catch (const Error&) {
      // Refused before anything was sent.
    }
  }
  return {"", "",
          fmt::format("no command of this tool shows a record's approvals: look at the approval history of record "
                      "{} before submitting it again",
                      console::MessageText(record))};
}

httpclient::WriteNote NothingToFindOut(const cli::Invocation&) { return {}; }

using FindOutOf = httpclient::WriteNote (*)(const cli::Invocation&);

// Each verb's find-out, declared with it: the record operations that only read (query,
// pageQuery) mark their posts themselves.
struct Action {
  cli::Handler run;
  FindOutOf find_out;
};

constexpr cli::BasicRow<Action> kRows[] = {
    {"query pageQuery create update delete upsert", "", {RecordOperation, QueryFindOut}},
    {"uploadAttachment", "", {UploadAttachment, AttachmentFindOut}},
    {"submitApproval", "", {SubmitApproval, ApprovalFindOut}},
    {"doc", "", {PointToDocs, NothingToFindOut}},
};

}  // namespace

void Handle(const cli::Invocation& inv) {
  const auto* row = cli::Find(kRows, inv.verb, "");
  if (row == nullptr) cli::UnsupportedAction("openapi", inv.verb);
  std::optional<httpclient::WriteNote> note;
  auto find_out = [&]() -> const httpclient::WriteNote& {
    if (!note) note = row->handler.find_out(inv);
    return *note;
  };
  const httpclient::ScopedFindOut scoped([&] { return find_out().check; }, [&] { return find_out().more; });
  row->handler.run(inv);
}

}  // namespace vellora::openapi
