#include "projectlayout/projectlayout.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vellora::projectlayout {

// The layout registry is not part of this build yet: refuse rather than report a check that did
// not run.
void Handle(const std::string& verb, const std::vector<std::string>&, std::ostream&, const std::string&) {
  throw Error(fmt::format("unsupported command: vellora {} project-layout", verb));
}

}  // namespace vellora::projectlayout
