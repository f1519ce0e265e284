// The offline documentation built into the program: vellora doc [list | <module> [kind]].
#pragma once

#include "command/invocation.h"

namespace vellora::docs {

// Prints the module index or one page on `inv.out`; the words after "doc" (`inv.AfterVerb()`)
// name what to print. Throws vellora::Error when the module or page does not exist.
void Handle(const command::Invocation& inv);

}  // namespace vellora::docs
