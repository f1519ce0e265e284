#include "modules/modules.h"

namespace vellora::modules {

// No module handler or endpoint row is part of this build yet, so every pair is unsupported.
void Handle(const command::Invocation& inv) { command::Unsupported(inv); }

}  // namespace vellora::modules
