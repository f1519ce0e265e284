#include <fmt/format.h>

#include "base/error.h"
#include "vador/shortcut.h"

namespace vellora::vador {

// The shortcut adapters are not part of this build yet: every shortcut is refused rather than
// reported as done.
void HandleLowCodeShortcut(const std::string& verb, const std::string& object_word,
                           const std::vector<std::string>&, std::ostream&, const std::string&) {
  throw Error(fmt::format("unsupported command: vellora {} {}", verb, object_word));
}

}  // namespace vellora::vador
