#include "projectlayout/projectlayout.h"

namespace vellora::projectlayout {

// The layout registry is not part of this build yet: refuse rather than report a check that did
// not run.
void Handle(const command::Invocation& inv) { command::Unsupported(inv); }

}  // namespace vellora::projectlayout
