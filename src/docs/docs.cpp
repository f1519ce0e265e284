#include "docs/docs.h"

namespace vellora::docs {

// The documentation tree is not part of this build yet: say so instead of printing an empty page.
void Handle(const command::Invocation& inv) { command::UnsupportedLine(inv); }

}  // namespace vellora::docs
