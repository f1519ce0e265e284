#include "vador/dispatcher.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vellora::vador {

// The MetadataService client is not part of this build yet: every verb is refused rather than
// reported as done.
void Handle(const std::string& verb, const std::string& target, const std::vector<std::string>&,
            std::ostream&, const std::string&) {
  throw Error(fmt::format("unsupported command: vellora {} {}", verb, target));
}

}  // namespace vellora::vador
