// The platform module commands: every command of a verb and a module word that no other part of
// the tool claims.
#pragma once

#include "command/invocation.h"

namespace vellora::modules {

// Runs `inv.verb` on the module `inv.target` (`inv.rest` are the words after the module word, the
// project path first). Prints the result on `inv.out`, progress and warnings on `inv.err`. Throws
// vellora::Error; a pair that is not served fails through command::Unsupported.
void Handle(const command::Invocation& inv);

}  // namespace vellora::modules
