#include "openapi/openapi.h"

#include "base/error.h"
#include "command/invocation.h"
#include "openapi/internal.h"

namespace vellora::openapi {
namespace {

[[noreturn]] void PointToDocs(const command::Invocation&) {
  throw Error("use vellora doc platform/openapi introduction|devguide");
}

constexpr command::Row kRows[] = {
    {"query pageQuery create update delete upsert", "", recordOperation},
    {"uploadAttachment", "", uploadAttachment},
    {"submitApproval", "", submitApproval},
    {"doc", "", PointToDocs},
};

}  // namespace

void Handle(const command::Invocation& inv) {
  const command::Row* row = command::Find(kRows, inv.verb, "");
  if (row == nullptr) command::UnsupportedAction("openapi", inv.verb);
  row->handler(inv);
}

}  // namespace vellora::openapi
