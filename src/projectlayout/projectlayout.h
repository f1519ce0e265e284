// The project layout registry commands: vellora init|doctor project-layout [projectPath].
#pragma once

#include "command/invocation.h"

namespace vellora::projectlayout {

// Runs `inv.verb` ("init" or "doctor") on the project named by `inv.rest` (at most one word; a
// relative path is joined to `inv.cwd`, none means `inv.cwd`). Prints the result on `inv.out`.
// Throws vellora::Error.
void Handle(const command::Invocation& inv);

}  // namespace vellora::projectlayout
