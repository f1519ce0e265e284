#include "vador/shortcut.h"

namespace vellora::vador {

// The shortcut adapters are not part of this build yet: every shortcut is refused rather than
// reported as done.
void HandleLowCodeShortcut(const command::Invocation& inv) { command::Unsupported(inv); }

}  // namespace vellora::vador
