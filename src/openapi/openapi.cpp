#include "openapi/openapi.h"

#include "base/error.h"

namespace vellora::openapi {
namespace {

[[noreturn]] void PointToDocs(const command::Invocation&) {
  throw Error("use vellora doc platform/openapi introduction|devguide");
}

// The business-data requests are not part of this build yet: every verb but the documentation
// pointer is refused rather than reported as done.
constexpr command::Row kRows[] = {
    {"doc", "", PointToDocs},
};

}  // namespace

void Handle(const command::Invocation& inv) { command::Dispatch(kRows, inv); }

}  // namespace vellora::openapi
