#include "openapi/openapi.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vellora::openapi {

// The business-data requests are not part of this build yet: every verb but the documentation
// pointer is refused rather than reported as done.
void Handle(const std::string& verb, const std::vector<std::string>&, std::ostream&, std::ostream&,
            const std::string&) {
  if (verb == "doc") throw Error("use vellora doc platform/openapi introduction|devguide");
  throw Error(fmt::format("unsupported command: vellora {} openapi", verb));
}

}  // namespace vellora::openapi
