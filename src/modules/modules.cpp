#include "modules/modules.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vellora::modules {

// No module handler or endpoint row is part of this build yet, so every pair is unsupported.
void Handle(const std::string& verb, const std::string& module, const std::vector<std::string>&,
            std::ostream&, std::ostream&, const std::string&) {
  throw Error(fmt::format("unsupported command: vellora {} {}", verb, module));
}

}  // namespace vellora::modules
