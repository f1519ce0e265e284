#include "openapi/openapi.h"

#include "base/error.h"
#include "cli/invocation.h"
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

}  // namespace

void Handle(const cli::Invocation& inv) {
  const cli::Row* row = cli::Find(kRows, inv.verb, "");
  if (row == nullptr) cli::UnsupportedAction("openapi", inv.verb);
  row->handler(inv);
}

}  // namespace vellora::openapi
